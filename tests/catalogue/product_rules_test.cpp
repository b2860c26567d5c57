#include "catalogue/product_rules.h"

#include "frame/translations.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace calvera;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

struct Spec {
    const char* name;
    const char* generic = "";
    const char* sku = "";
    const char* barcode = "";
    const char* category = "";
    bool active = true;
};

std::shared_ptr<Product> make(const Spec& s) {
    auto p = std::make_shared<Product>(u(s.name), QStringLiteral("pack"), 100);
    p->generic = u(s.generic);
    p->sku = u(s.sku);
    p->barcode = u(s.barcode);
    p->category = u(s.category);
    p->active = s.active;
    return p;
}

void add(AppData& data, std::shared_ptr<Product> p) { data.products.insertOrAssign(p->id, p); }

AppData catalogueOf(std::initializer_list<Spec> specs) {
    AppData data;
    for (const Spec& s : specs) add(data, make(s));
    return data;
}

std::vector<std::string> names(const std::vector<std::shared_ptr<Product>>& ps) {
    std::vector<std::string> out;
    for (const auto& p : ps) out.push_back(p->name.toStdString());
    return out;
}

std::vector<std::string> search(const AppData& data, const char* query, int limit = 100,
                                std::optional<QString> category = std::nullopt) {
    return names(searchProducts(data, u(query), limit, category));
}

using Names = std::vector<std::string>;

// A small pharmacy shelf: every rank, a hidden product, a name with a leading space, combined
// generic names and a non-ASCII name.
AppData shelf() {
    return catalogueOf({
        {"Paracetamol 500 mg", "Paracetamol", "PCM-500", "5012345678900", "Pain relief"},
        {"Amoxicillin 500 mg", "Amoxicillin", "AMX-500", "5012345678901", "Antibiotics"},
        {"AMX-500 Forte", "Amoxicillin", "AMF-1", "", "Antibiotics"},
        {"Panadol Extra", "Paracetamol/Caffeine", "PAN-X", "0000000000116", "Pain relief"},
        {"Co-amoxiclav", "Amoxicillin + Clavulanic acid", "CAM-1", "", "Antibiotics"},
        {"Ibuprofen 400", "Ibuprofen", "IBU-400", "", "Pain relief"},
        {"aspirin", "Acetylsalicylic acid", "ASP-1", "", "Pain relief"},
        {" Zinc tablets", "Zinc", "ZN-2", "", "Vitamins"},
        {"Zinc sulfate", "Zinc", "ZN-1", "", "Vitamins"},
        {"Ácido fólico", "Folic acid", "AF-1", "", "Vitamins"},
        {"Hidden tonic", "Tonic", "HID-1", "999000", "Pain relief", false},
    });
}

}  // namespace

TEST(SearchProducts, RanksAndOrdersMatches) {
    const AppData data = shelf();
    struct Case {
        const char* query;
        Names expected;
    };
    const Case cases[] = {
        // Blank queries give every active product by lower-cased name (code-unit order: the
        // name with a leading space first, "á" after every ASCII letter).
        {"", {" Zinc tablets", "Amoxicillin 500 mg", "AMX-500 Forte", "aspirin", "Co-amoxiclav",
              "Ibuprofen 400", "Panadol Extra", "Paracetamol 500 mg", "Zinc sulfate", "Ácido fólico"}},
        {"  \t ", {" Zinc tablets", "Amoxicillin 500 mg", "AMX-500 Forte", "aspirin", "Co-amoxiclav",
                   "Ibuprofen 400", "Panadol Extra", "Paracetamol 500 mg", "Zinc sulfate",
                   "Ácido fólico"}},
        // The SKU in other letter case comes before the name that starts with it.
        {"amx-500", {"Amoxicillin 500 mg", "AMX-500 Forte"}},
        // Rank 1 by name before rank 2 by generic (Co-amoxiclav's generic starts with amox).
        {"amox", {"Amoxicillin 500 mg", "AMX-500 Forte", "Co-amoxiclav"}},
        // A word of the name (rank 2); the barcodes and SKUs holding 500 come after (rank 3).
        {"500", {"Amoxicillin 500 mg", "Paracetamol 500 mg", "AMX-500 Forte"}},
        // Words of generic names split at "/", "+" and white space.
        {"caff", {"Panadol Extra"}},
        {"clav", {"Co-amoxiclav"}},
        // A query holding a break character cannot start a word, but can start the generic name.
        {"paracetamol/caf", {"Panadol Extra"}},
        {"+ clav", {"Co-amoxiclav"}},
        // Rank 3 inside a barcode and inside a category.
        {"0116", {"Panadol Extra"}},
        {"pain", {"aspirin", "Ibuprofen 400", "Panadol Extra", "Paracetamol 500 mg"}},
        // A barcode equal to the query is rank 0 even though other products contain it.
        {"5012345678900", {"Paracetamol 500 mg"}},
        {"501234567890", {"Amoxicillin 500 mg", "Paracetamol 500 mg"}},
        // Two rank-2 matches by lower-cased name: aspirin before Ibuprofen.
        {"acid", {"aspirin", "Co-amoxiclav", "Ácido fólico"}},
        // The empty first word of a name with a leading space never matches; its second word does.
        {"zinc", {"Zinc sulfate", " Zinc tablets"}},
        // Query text is trimmed and lower-cased, non-ASCII letters included.
        {"  ÁCIDO ", {"Ácido fólico"}},
        {"amoxicillin 5", {"Amoxicillin 500 mg"}},
        {"cillin 500", {"Amoxicillin 500 mg"}},
        // Hidden products are never found, not even by their exact barcode.
        {"999000", {}},
        {"tonic", {}},
        {"no such thing", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(search(data, c.query), c.expected) << c.query;
}

TEST(SearchProducts, LimitAndCategory) {
    const AppData data = shelf();
    EXPECT_EQ(search(data, "", 2), (Names{" Zinc tablets", "Amoxicillin 500 mg"}));
    EXPECT_EQ(search(data, "a", 1), (Names{"Amoxicillin 500 mg"}));
    EXPECT_TRUE(search(data, "", 0).empty());
    EXPECT_TRUE(search(data, "a", -5).empty());
    // The category is compared exactly, case and spaces included.
    EXPECT_EQ(search(data, "", 100, u("Vitamins")), (Names{" Zinc tablets", "Zinc sulfate", "Ácido fólico"}));
    EXPECT_EQ(search(data, "500", 100, u("Antibiotics")), (Names{"Amoxicillin 500 mg", "AMX-500 Forte"}));
    EXPECT_TRUE(search(data, "", 100, u("vitamins")).empty());
    EXPECT_TRUE(search(data, "", 100, u("Vitamins ")).empty());
}

TEST(SearchProducts, OrdersByUtf16CodeUnitsAndKeepsCatalogueOrderForTies) {
    AppData data;
    // U+FF41 (fullwidth a) is above the surrogates of U+1F600 in code points but below them in
    // UTF-16 code units; the two "Same" products tie and keep the catalogue's order.
    for (const char* name : {"\uFF21 wide", "Same", "\U0001F600 smile", "Zeta", "Éclair", "same"}) {
        add(data, make({name}));
    }
    const auto found = searchProducts(data, QString(), 100);
    EXPECT_EQ(names(found), (Names{"Same", "same", "Zeta", "Éclair", "\U0001F600 smile", "\uFF21 wide"}));
    const Product* first = found[0].get();

    // Moving the first "Same" to the end of the catalogue (erase, then insert) flips the tie.
    const QString id = first->id;
    auto moved = *data.products.find(id);
    data.products.erase(id);
    add(data, moved);
    data.touchProducts();
    const auto after = searchProducts(data, QString(), 100);
    EXPECT_EQ(names(after), (Names{"same", "Same", "Zeta", "Éclair", "\U0001F600 smile", "\uFF21 wide"}));
    EXPECT_EQ(after[1].get(), first);
}

// The search keeps lower-cased fields between calls; every kind of change must show once the
// catalogue is touched.
TEST(SearchProducts, SeesEveryChangeOfTheCatalogue) {
    AppData data = shelf();
    ASSERT_EQ(search(data, "zzz"), Names{});
    Product& ibu = **data.products.find(data.products.at(5).first);
    ASSERT_EQ(ibu.name, u("Ibuprofen 400"));

    // Edited in place: reassigned, appended to, one character changed.
    ibu.name = u("Zzz tonic");
    data.touchProducts();
    EXPECT_EQ(search(data, "zzz"), Names{"Zzz tonic"});
    ibu.name.append(u(" syrup"));
    data.touchProducts();
    EXPECT_EQ(search(data, "tonic syrup"), Names{"Zzz tonic syrup"});
    ibu.name[0] = QLatin1Char('Q');
    data.touchProducts();
    EXPECT_EQ(search(data, "qzz"), Names{"Qzz tonic syrup"});
    EXPECT_EQ(search(data, "zzz"), Names{});
    EXPECT_EQ(search(data, "zz"), Names{"Qzz tonic syrup"});
    // Its place in the name order follows the new name.
    EXPECT_EQ(search(data, "", 100, u("Pain relief")),
              (Names{"aspirin", "Panadol Extra", "Paracetamol 500 mg", "Qzz tonic syrup"}));
    ibu.sku = u("NEW-1");
    data.touchProducts();
    EXPECT_EQ(search(data, "new-1"), Names{"Qzz tonic syrup"});
    EXPECT_EQ(search(data, "ibu-400"), Names{});
    ibu.barcode = u("777");
    ibu.generic = u("Tonicum");
    ibu.category = u("Tonics");
    data.touchProducts();
    EXPECT_EQ(search(data, "777"), Names{"Qzz tonic syrup"});
    EXPECT_EQ(search(data, "tonicum"), Names{"Qzz tonic syrup"});
    EXPECT_EQ(search(data, "", 100, u("Tonics")), Names{"Qzz tonic syrup"});
    ibu.active = false;
    data.touchProducts();
    EXPECT_EQ(search(data, "777"), Names{});
    ibu.active = true;
    data.touchProducts();

    // Replaced by a new record under the same id, as a saved edit does.
    const QString amxId = data.products.at(1).first;
    auto replacement = make({"Amoxil 250", "Amoxicillin", "AMX-250", "", "Antibiotics"});
    replacement->id = amxId;
    data.products.insertOrAssign(amxId, replacement);
    data.touchProducts();
    EXPECT_EQ(search(data, "amx-"), (Names{"AMX-500 Forte", "Amoxil 250"}));

    // Removed, added at the end.
    data.products.erase(data.products.at(0).first);
    data.touchProducts();
    EXPECT_EQ(search(data, "pcm-500"), Names{});
    add(data, make({"Abacus", "", "ABC-1"}));
    data.touchProducts();
    EXPECT_EQ(search(data, "ab"), (Names{"Abacus", " Zinc tablets"}));
    EXPECT_EQ(search(data, "", 3), (Names{" Zinc tablets", "Abacus", "Amoxil 250"}));

    // Many names changed at once.
    int i = 0;
    for (auto& [id, p] : data.products) p->name = QStringLiteral("Item %1").arg(99 - i++, 2, 10, QLatin1Char('0'));
    data.touchProducts();
    const auto all = search(data, "item");
    ASSERT_EQ(all.size(), data.products.size() - 1);  // one product is hidden
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));

    // A second catalogue searched in between does not confuse the first.
    const AppData other = catalogueOf({{"Other one"}});
    EXPECT_EQ(search(other, "o"), Names{"Other one"});
    EXPECT_EQ(search(data, "abacus"), Names{});
    EXPECT_EQ(search(data, "abc-1").size(), 1u);
}

// In a large catalogue the best match can stand last by name, behind thousands of others: a
// small limit must still find it before a weaker match that comes early.
TEST(SearchProducts, FindsALateMatchInALargeCatalogue) {
    AppData data;
    for (int i = 0; i < 3000; ++i) {
        const QByteArray name = QStringLiteral("Item %1").arg(i, 4, 10, QLatin1Char('0')).toUtf8();
        add(data, make({name.constData()}));
    }
    data.products.at(2999).second->generic = u("Zolpidem");  // rank 2: the generic starts with it
    data.products.at(1).second->category = u("Xzol");        // rank 3: inside the category
    data.touchProducts();
    EXPECT_EQ(search(data, "zol", 5), (Names{"Item 2999", "Item 0001"}));
    EXPECT_EQ(search(data, "zol", 1), Names{"Item 2999"});
}

// A catalogue loaded in place of another (same size, other records) is searched afresh, and
// products added or removed are seen even before anyone touches the catalogue.
TEST(SearchProducts, SeesAReplacedCatalogueAndChangesOfSize) {
    AppData data = catalogueOf({{"Amoxil 500"}, {"Brufen 400"}});
    ASSERT_EQ(search(data, "amox"), Names{"Amoxil 500"});
    data = catalogueOf({{"Calpol 120"}, {"Amoxicillin 250"}});
    EXPECT_EQ(search(data, "amox"), Names{"Amoxicillin 250"});
    EXPECT_EQ(search(data, "cal"), Names{"Calpol 120"});
    AppData moved = std::move(data);
    EXPECT_EQ(search(moved, "", 1), Names{"Amoxicillin 250"});

    add(moved, make({"Amoxicillin 125"}));
    EXPECT_EQ(search(moved, "amox"), (Names{"Amoxicillin 125", "Amoxicillin 250"}));
    moved.products.erase(moved.products.at(1).first);
    EXPECT_EQ(search(moved, "amox"), Names{"Amoxicillin 125"});
}

namespace {

// The rules written out plainly, as the oracle of the randomised comparison below.
bool isWhiteChar(QChar c) { return c.isSpace() || c.unicode() == 0xFEFF; }

QStringList wordsOf(const QString& s, bool generic) {
    QStringList out;
    QString cur;
    for (QChar c : s) {
        const bool brk = isWhiteChar(c) || (generic && (c == u'+' || c == u'/' || c == u','));
        if (brk) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

int plainRank(const Product& p, const QString& q) {
    const QString name = p.name.toLower(), generic = p.generic.toLower();
    if (p.barcode.toLower() == q || p.sku.toLower() == q) return 0;
    if (name.startsWith(q)) return 1;
    for (const QString& w : wordsOf(name, false))
        if (!w.isEmpty() && w.startsWith(q)) return 2;
    if (generic.startsWith(q)) return 2;
    for (const QString& w : wordsOf(generic, true))
        if (!w.isEmpty() && w.startsWith(q)) return 2;
    if (name.contains(q) || generic.contains(q) || p.sku.toLower().contains(q) ||
        p.barcode.toLower().contains(q) || p.category.toLower().contains(q))
        return 3;
    return -1;
}

std::vector<std::shared_ptr<Product>> plainSearch(const AppData& data, const QString& query,
                                                  int limit, const std::optional<QString>& category) {
    const QString q = trimText(query).toLower();
    std::vector<std::pair<int, std::shared_ptr<Product>>> ranked;
    for (const auto& [id, p] : data.products) {
        if (!p->active || (category && p->category != *category)) continue;
        const int r = q.isEmpty() ? 0 : plainRank(*p, q);
        if (r >= 0) ranked.emplace_back(r, p);
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return a.second->name.toLower() < b.second->name.toLower();
    });
    std::vector<std::shared_ptr<Product>> out;
    for (const auto& [r, p] : ranked) {
        if (int(out.size()) >= limit) break;
        out.push_back(p);
    }
    return out;
}

}  // namespace

// Random catalogues, random changes of every kind and random queries: the search must give what
// the plain rules give, product for product.
TEST(SearchProducts, AgreesWithThePlainRulesThroughRandomChanges) {
    std::mt19937 rng(7);
    const std::vector<QString> parts{
        u("para"), u("cet"), u("amol"), u("AMOX"), u("cillin"), u("Zinc"), u(" "), u("  "), u("+"),
        u("/"), u(", "), u("500"), u("mg"), u("É"), u("é"), u("İ"), u("ß"), u("\U0001F600"),
        u("\uFF21"), u("\uFFFF"), u("\u00A0"), u("x"), u("-"), u("a"), u("b"), QString(QChar(0)),
        u("paracetamol-caffeine-codeine-hydrochloride")};
    auto text = [&](int maxParts) {
        QString s;
        const int n = int(rng() % (maxParts + 1));
        for (int i = 0; i < n; ++i) s += parts[rng() % parts.size()];
        return s;
    };
    auto randomProduct = [&] {
        auto p = std::make_shared<Product>(text(5), QStringLiteral("pc"), 1);
        p->generic = text(4);
        p->sku = text(2);
        p->barcode = rng() % 3 ? QString::number(rng() % 100000) : QString();
        p->category = rng() % 4 ? parts[rng() % 6] : QString();
        p->active = rng() % 10 != 0;
        return p;
    };
    const std::vector<QString> categories{u("para"), u("cet"), u("amol"), u("")};

    // Small catalogues, and one large enough that a walk of the name order gives up halfway.
    const struct {
        int products, rounds;
    } worlds[] = {{120, 250}, {120, 250}, {120, 250}, {3000, 60}};
    for (int world = 0; world < 4; ++world) {
        AppData data;
        for (int i = 0; i < worlds[world].products; ++i) add(data, randomProduct());
        for (int round = 0; round < worlds[world].rounds; ++round) {
            // A change.
            const size_t n = data.products.size();
            Product& some = *data.products.at(rng() % n).second;
            switch (rng() % 12) {
            case 0: some.name = text(5); break;
            case 1: some.name.append(parts[rng() % parts.size()]); break;
            case 2: if (!some.name.isEmpty()) some.name[0] = QLatin1Char('k'); break;
            case 3: some.generic = text(4); break;
            case 4: some.sku = text(2); break;
            case 5: some.barcode = QString::number(rng() % 1000); break;
            case 6: some.category = categories[rng() % categories.size()]; break;
            case 7: some.active = !some.active; break;
            case 8: {
                auto r = randomProduct();
                r->id = some.id;
                data.products.insertOrAssign(r->id, r);
                break;
            }
            case 9: if (n > 20) data.products.erase(data.products.at(rng() % n).first); break;
            case 10: add(data, randomProduct()); break;
            default: {
                auto p = data.products.at(rng() % n).second;
                data.products.erase(p->id);
                add(data, p);
            }
            }
            data.touchProducts();
            // A query: part of a stored text in some letter case, or random text.
            QString q;
            const Product& pick = *data.products.at(rng() % data.products.size()).second;
            const QString src = std::array{pick.name, pick.generic, pick.sku, pick.barcode,
                                            pick.category}[rng() % 5];
            if (rng() % 3 && !src.isEmpty()) {
                const int from = int(rng() % src.size());
                q = src.mid(from, 1 + int(rng() % 6));
                if (rng() % 2) q = q.toUpper();
                if (rng() % 4 == 0) q = u(" ") + q + u("\t");
            } else {
                q = text(2);
            }
            const int limit = std::array{1, 2, 7, 100000}[rng() % 4];
            std::optional<QString> category;
            if (rng() % 5 == 0) category = categories[rng() % categories.size()];

            const auto got = searchProducts(data, q, limit, category);
            const auto want = plainSearch(data, q, limit, category);
            ASSERT_EQ(got, want) << "world " << world << " round " << round << " query \""
                                 << q.toStdString() << "\"";
        }
    }
}

// ---- lookup by code ----

namespace {

AppData codeShelf() {
    return catalogueOf({
        {"Paracetamol", "", "PCM-500", "5012345678900"},
        {"Hidden", "", "HID-1", "4000000000001", "", false},
        {"Early by SKU", "", "4000000000002", "111"},
        {"Later by barcode", "", "LATE-1", "4000000000002"},
        {"Umlaut", "", "ÄB-1", ""},
        {"Dotted", "", "İX", ""},
    });
}

}  // namespace

TEST(FindProductByCode, MatchesBarcodeOrSkuIgnoringCaseAndSpaces) {
    struct Case {
        const char* text;
        const char* expected;  // nullptr: none
    };
    const Case cases[] = {
        {"PCM-500", "Paracetamol"},
        {"  pcm-500 \n", "Paracetamol"},
        {"5012345678900", "Paracetamol"},
        {"\u00A05012345678900\uFEFF", "Paracetamol"},
        // The first in catalogue order wins, whether it matches by SKU or by barcode.
        {"4000000000002", "Early by SKU"},
        // Hidden products are never found, not even by their exact barcode.
        {"4000000000001", nullptr},
        {"HID-1", nullptr},
        {"äb-1", "Umlaut"},
        {"ÄB-1", "Umlaut"},
        // İ lower-cases to two code units: i and a combining dot.
        {"i\u0307x", "Dotted"},
        {"ix", nullptr},
        {"pcm", nullptr},
        {"", nullptr},
        {"   ", nullptr},
    };
    const AppData data = codeShelf();
    ProductCodeIndex index;
    for (const Case& c : cases) {
        const auto walked = findProductByCode(data, u(c.text));
        const auto indexed = index.find(data, u(c.text));
        EXPECT_EQ(walked ? walked->name.toStdString() : "none", c.expected ? c.expected : "none") << c.text;
        EXPECT_EQ(indexed, walked) << c.text;
    }
}

TEST(ProductCodeIndex, StaysCorrectThroughChanges) {
    AppData data = codeShelf();
    ProductCodeIndex index;
    ASSERT_EQ(index.find(data, u("pcm-500"))->name, u("Paracetamol"));

    // Hiding needs no call: the found product is checked against its live fields.
    Product& para = *data.products.at(0).second;
    para.active = false;
    EXPECT_EQ(index.find(data, u("pcm-500")), nullptr);
    para.active = true;

    // A product removed or added changes the catalogue's size, which the index notices.
    data.products.erase(data.products.at(2).first);
    EXPECT_EQ(index.find(data, u("4000000000002"))->name, u("Later by barcode"));
    add(data, make({"New", "", "NEW-9"}));
    EXPECT_EQ(index.find(data, u("new-9"))->name, u("New"));

    // A code edited in place, or a product replaced: found once the index is told.
    para.sku = u("PCM-650");
    index.invalidate();
    EXPECT_EQ(index.find(data, u("pcm-650"))->name, u("Paracetamol"));
    EXPECT_EQ(index.find(data, u("pcm-500")), nullptr);
    auto replacement = make({"Paracetamol 1 g", "", "PCM-1000", "5012345678900"});
    replacement->id = para.id;
    data.products.insertOrAssign(replacement->id, replacement);
    index.invalidate();
    EXPECT_EQ(index.find(data, u("pcm-1000")), replacement);
    EXPECT_EQ(index.find(data, u("5012345678900")), replacement);
    EXPECT_EQ(index.find(data, u("pcm-650")), nullptr);

    // A touch of the catalogue is enough to be told.
    replacement->sku = u("PCM-1001");
    data.touchProducts();
    EXPECT_EQ(index.find(data, u("pcm-1001")), replacement);
    EXPECT_EQ(index.find(data, u("pcm-1000")), nullptr);

    // A product whose stale entry no longer holds its code is never given, even untold.
    replacement->barcode = u("1");
    EXPECT_EQ(index.find(data, u("5012345678900")), nullptr);

    // Another catalogue.
    const AppData other = catalogueOf({{"Other", "", "PCM-1000"}});
    EXPECT_EQ(index.find(other, u("pcm-1000"))->name, u("Other"));
    EXPECT_EQ(index.find(data, u("pcm-1001")), replacement);
}

// ---- texts ----

TEST(CategoryOptions, TrimsMergesAndSorts) {
    AppData data;
    for (const char* c : {"vitamins", " Pain relief ", "Pain relief", "pain relief", "", "  ",
                          "Antibiotics", "Éclair", "Zeta", "Hidden only"}) {
        add(data, make({"x", "", "", "", c, std::string(c) != "Hidden only"}));
    }
    EXPECT_EQ(categoryOptions(data), (QStringList{u("Antibiotics"), u("Pain relief"), u("pain relief"),
                                                  u("vitamins"), u("Zeta"), u("Éclair")}));
    EXPECT_TRUE(categoryOptions(AppData{}).isEmpty());
}

TEST(ProductDescription, LeavesOutWhatTheNameSays) {
    struct Case {
        const char* name;
        const char* generic;
        const char* strength;
        const char* form;
        const char* expected;
    };
    const Case cases[] = {
        {"Panadol", "Paracetamol", "500 mg", "Tablet", "Paracetamol 500 mg · Tablet"},
        {"Paracetamol 500 mg", "Paracetamol", "500 mg", "Tablet", "Tablet"},
        {"PARACETAMOL tabs", "paracetamol", "", "", ""},
        // The strength's number standing as a number of its own in the name.
        {"Paracetamol 500", "Paracetamol", "500 mg", "Tablet", "Tablet"},
        {"Amoxil 2500", "Amoxicillin", "500 mg", "Capsule", "Amoxicillin 500 mg · Capsule"},
        {"500 Tabs", "", "500 mg", "", ""},
        {"Tabs 500", "", "500 mg", "", ""},
        {"X-500", "", "500 mg", "", ""},
        {"V1.500", "", "500 mg", "", "500 mg"},
        {"V500,1", "", "500 mg", "", "500 mg"},
        {"Syrup 2.5", "", "2.5 ml", "Syrup", "Syrup"},
        {"Syrup 12.5", "", "2.5 ml", "Syrup", "2.5 ml · Syrup"},
        {"Syrup 2.55", "", "2.5 ml", "", "2.5 ml"},
        {"Gel 1,5", "", "1,5 g", "Gel", "Gel"},
        {"Gel 1.5", "", "1,5 g", "", "1,5 g"},
        {"Tabs 5 + 500", "", "500 mg", "", ""},
        {"Caps 10", "", "mg 10 / 5", "", ""},
        // A strength without digits is dropped only when the name contains it.
        {"Calpol Forte", "", "forte", "", ""},
        {"Calpol", "", "Forte", "Syrup", "Forte · Syrup"},
        // Non-ASCII names are lower-cased too.
        {"ÁCIDO FÓLICO 5 mg", "Ácido fólico", "5 mg", "", ""},
        {"Folsäure", "Ácido fólico", "", "", "Ácido fólico"},
        {"Name", "", "", "", ""},
        {"Name", "Generic", "", "", "Generic"},
        {"Name", "", "", "Drops", "Drops"},
        {"Name", "", "10 mg", "", "10 mg"},
    };
    for (const Case& c : cases) {
        Product p(u(c.name), QStringLiteral("pc"), 0);
        p.generic = u(c.generic);
        p.strength = u(c.strength);
        p.form = u(c.form);
        EXPECT_EQ(productDescription(p).toStdString(), c.expected) << c.name << " / " << c.strength;
    }
}

// Descriptions are remembered per record; every edit in place must show in the next one.
TEST(ProductDescription, FollowsEditsOfTheSameRecord) {
    Product p(u("Panadol"), QStringLiteral("pc"), 0);
    p.generic = u("Paracetamol");
    p.strength = u("500 mg");
    p.form = u("Tablet");
    ASSERT_EQ(productDescription(p), u("Paracetamol 500 mg · Tablet"));
    p.name.append(u(" 500"));
    EXPECT_EQ(productDescription(p), u("Paracetamol · Tablet"));
    p.generic[0] = QLatin1Char('p');
    EXPECT_EQ(productDescription(p), u("paracetamol · Tablet"));
    p.name = u("Paracetamol 500 mg");
    EXPECT_EQ(productDescription(p), u("Tablet"));
    p.strength = u("1 g");
    p.form.clear();
    EXPECT_EQ(productDescription(p), u("1 g"));
    // A record made in the same place with other texts.
    p.~Product();
    new (&p) Product(u("Calpol"), QStringLiteral("pc"), 0);
    p.form = u("Syrup");
    EXPECT_EQ(productDescription(p), u("Syrup"));
}

TEST(StockText, PacksAndLooseUnits) {
    struct Case {
        double stock;
        int packSize;
        const char* unit;
        const char* expected;
    };
    const Case cases[] = {
        {2.5, 20, "pack", "2 + 10 units"},
        {3.0, 20, "pack", "3 pack"},
        {-1.5, 10, "pack", "-1 + -5 units"},
        {-0.5, 10, "box", "0 + -5 units"},
        {-3, 10, "box", "-3 box"},
        {7, 1, "pc", "7 pc"},
        {2.5, 1, "box", "2.5 box"},
        {-2.25, 1, "box", "-2.25 box"},
        {1.0 / 3.0, 1, "bottle", "0.333 bottle"},
        {0, 12, "strip", "0 strip"},
        {0, 0, "tube", "0 tube"},  // a pack size below 1 reads as 1
        // A millionth of a pack of binary error does not make a loose unit.
        {2.9999999, 20, "pack", "3 pack"},
        {-2.9999999, 20, "pack", "-3 pack"},
        {2.99, 20, "pack", "2 + 20 units"},
        {0.05, 10, "pack", "0 + 1 units"},
    };
    for (const Case& c : cases) {
        Product p(u("x"), u(c.unit), 0);
        p.stock = c.stock;
        p.packSize = c.packSize;
        EXPECT_EQ(stockText(p).toStdString(), c.expected) << c.stock << " / " << c.packSize;
    }
}

TEST(StockText, TranslatesTheUnitAndTheLooseText) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile table(dir.filePath(QStringLiteral("de.json")));
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    table.write(R"({"pack": "Packung", "{packs} + {units} units": "{packs} + {units} Stück"})");
    table.close();
    const QString previous = translationSource();
    setTranslationSource(dir.path() + QLatin1Char('/'));
    setLanguage(QStringLiteral("de"));

    Product p(u("x"), u("pack"), 0);
    p.packSize = 20;
    p.stock = 3;
    EXPECT_EQ(stockText(p), u("3 Packung"));
    p.stock = 2.5;
    EXPECT_EQ(stockText(p), u("2 + 10 Stück"));
    p.unit = u("bottle");  // not in this table: shown as stored
    p.packSize = 1;
    EXPECT_EQ(stockText(p), u("2.5 bottle"));

    setLanguage(QStringLiteral("en"));
    setTranslationSource(previous);
}

// ---- dates ----

namespace {

LocalTime at(int y, int m, int d, int h = 0, int min = 0) { return LocalTime::fromParts(y, m, d, h, min); }

// Sets the process's time zone for one test and puts the previous one back.
class ZoneGuard {
public:
    explicit ZoneGuard(const char* zone) {
        had_ = qEnvironmentVariableIsSet("TZ");
        previous_ = qgetenv("TZ");
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneGuard() {
        if (had_) qputenv("TZ", previous_);
        else qunsetenv("TZ");
        tzset();
    }

private:
    bool had_ = false;
    QByteArray previous_;
};

}  // namespace

TEST(DaysToExpiry, CountsCalendarDays) {
    const ZoneGuard zone("Europe/Berlin");
    struct Case {
        LocalTime date, today;
        int64_t expected;
    };
    const Case cases[] = {
        {at(2025, 6, 10), at(2025, 6, 10, 23, 59), 0},
        {at(2025, 6, 11, 0, 1), at(2025, 6, 10, 23, 59), 1},
        {at(2025, 6, 9, 23, 59), at(2025, 6, 10, 0, 0), -1},
        // Across the spring change (30 March 2025, a 23-hour day) and the autumn change
        // (26 October 2025, a 25-hour day).
        {at(2025, 3, 31, 0, 15), at(2025, 3, 29, 23, 30), 2},
        {at(2025, 3, 30, 23, 0), at(2025, 3, 30, 1, 0), 0},
        {at(2025, 10, 27, 0, 30), at(2025, 10, 25, 23, 30), 2},
        {at(2025, 10, 26, 23, 59), at(2025, 10, 26, 0, 0), 0},
        {at(2026, 3, 1), at(2025, 3, 1), 365},
        {at(2024, 3, 1), at(2024, 2, 28), 2},  // leap year
        {at(2024, 12, 31), at(2025, 1, 1), -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(daysToExpiry(c.date, c.today), c.expected)
            << c.date.toIso().toStdString() << " from " << c.today.toIso().toStdString();
}

TEST(ExpiryTone, BadWarnOrNone) {
    const LocalTime today = at(2025, 6, 10, 15, 30);
    struct Case {
        std::optional<LocalTime> expiry;
        int warnDays;
        ExpiryTone expected;
    };
    const Case cases[] = {
        {std::nullopt, 90, ExpiryTone::none},
        {at(2025, 6, 10), 90, ExpiryTone::bad},
        {at(2024, 1, 1), 90, ExpiryTone::bad},
        {at(2025, 6, 11), 1, ExpiryTone::warn},
        {at(2025, 6, 11), 730, ExpiryTone::warn},
        {at(2025, 6, 12), 1, ExpiryTone::none},
        {today.addDays(90), 90, ExpiryTone::warn},
        {today.addDays(91), 90, ExpiryTone::none},
    };
    for (const Case& c : cases) EXPECT_EQ(expiryTone(c.expiry, today, c.warnDays), c.expected);

    struct Colors {
        int good = 1, bad = 2, warn = 3, info = 4;
    } colors;
    EXPECT_EQ(expiryColor(colors, at(2025, 6, 1), today, 90), 2);
    EXPECT_EQ(expiryColor(colors, at(2025, 7, 1), today, 90), 3);
    EXPECT_EQ(expiryColor(colors, std::nullopt, today, 90), std::nullopt);
}

TEST(StockRules, LowStock) {
    Settings settings;  // lowStockDefault 5
    struct Case {
        double stock;
        std::optional<double> own;
        bool track, active, expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {5, std::nullopt, true, true, true},
        {5.5, std::nullopt, true, true, false},
        {-2, std::nullopt, true, true, true},
        {5, std::nullopt, false, true, false},
        {5, std::nullopt, true, false, false},
        {8, 10.0, true, true, true},
        {3, 2.0, true, true, false},
        {0, 0.0, true, true, true},
        {nan, std::nullopt, true, true, false},
        {1, nan, true, true, false},
    };
    for (const Case& c : cases) {
        Product p;
        p.stock = c.stock;
        p.lowStockAt = c.own;
        p.trackStock = c.track;
        p.active = c.active;
        EXPECT_EQ(isLowStock(p, settings), c.expected) << c.stock;
    }
}

TEST(StockRules, ExpiringSoon) {
    Settings settings;
    settings.expiryWarnDays = 30;
    const LocalTime today = at(2025, 6, 10, 12);
    auto batch = [](double qty, std::optional<LocalTime> expiry) {
        Batch b;
        b.qty = qty;
        b.expiry = expiry;
        return b;
    };
    struct Case {
        const char* what;
        std::vector<Batch> batches;
        bool expected;
    };
    const Case cases[] = {
        {"no batches", {}, false},
        {"no expiry", {batch(5, std::nullopt)}, false},
        {"at the window", {batch(5, today.addDays(30))}, true},
        {"past the window", {batch(5, today.addDays(31))}, false},
        {"expired", {batch(5, at(2020, 1, 1))}, true},
        {"empty batch ignored", {batch(0, today), batch(5, today.addDays(60))}, false},
        {"tiny batch ignored", {batch(1e-10, today), batch(5, today.addDays(60))}, false},
        {"earliest of several", {batch(5, today.addDays(60)), batch(1, today.addDays(3))}, true},
    };
    for (const Case& c : cases) {
        Product p;
        p.batches = c.batches;
        EXPECT_EQ(isExpiringSoon(p, settings, today), c.expected) << c.what;
        p.active = false;
        p.trackStock = false;
        EXPECT_EQ(isExpiringSoon(p, settings, today), c.expected) << c.what << " (hidden)";
    }
}

TEST(StockRules, StockValue) {
    auto item = [](double stock, Money cost, bool active = true, bool track = true) {
        auto p = std::make_shared<Product>();
        p->stock = stock;
        p->cost = cost;
        p->active = active;
        p->trackStock = track;
        return p;
    };
    // Each product rounded before adding: 252.5 -> 253 and 0.5 -> 1.
    EXPECT_EQ(stockValue({item(2.5, 101), item(0.5, 1)}), 254);
    EXPECT_EQ(stockValue({item(2.5, 101), item(-3, 100), item(0, 100), item(4, 100, false),
                          item(4, 100, true, false)}),
              253);
    EXPECT_EQ(stockValue(std::vector<std::shared_ptr<Product>>{}), 0);
    EXPECT_EQ(stockValue({item(2.5, -101)}), -253);
    // Sums that would pass the int64 range stay at its bounds.
    const Money big = std::numeric_limits<Money>::max() / 4;
    EXPECT_EQ(stockValue({item(3, big), item(3, big)}), std::numeric_limits<Money>::max());
    EXPECT_EQ(stockValue({item(1e300, 5)}), std::numeric_limits<Money>::max());
    EXPECT_EQ(stockValue({item(3, -big), item(3, -big), item(1, 10)}), std::numeric_limits<Money>::min() + 10);

    AppData data;
    add(data, item(2.5, 101));
    add(data, item(1, 7, false));
    EXPECT_EQ(stockValue(data.products), 253);
}

TEST(ParseQuantity, ReadsTypedQuantities) {
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"2", 2},
        {"1,25", 1.25},
        {"0.0015", 0.002},
        {"0.0004", 0},  // the range test comes before the rounding
        {" 3 ", 3},
        {"\u00A03\u2003", 3},
        {"+4.5", 4.5},
        {".5", 0.5},
        {"1e3", 1000},
        {"1,000", 1},  // no thousands separators
        {"1000000", 1000000},
        {"999999.9999", 1000000},
        {"2.0625", 2.063},
        {"0", std::nullopt},
        {"-3", std::nullopt},
        {"-0", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"1000000.5", std::nullopt},
        {"1e7", std::nullopt},
        {"1e400", std::nullopt},
        {"inf", std::nullopt},
        {"NaN", std::nullopt},
        {"0x10", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1,5,0", std::nullopt},
        {"2 packs", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseQuantity(u(c.text)), c.expected) << c.text;
}
