#include "catalogue/product_index.h"

#include "frame/translations.h"
#include "records/app_data.h"
#include "records/values.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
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

void add(AppData& data, std::shared_ptr<const Product> p) { data.products.insertOrAssign(p->id, p); }

// A stored record changed in place behind the catalogue's back, against its rule (which its const
// records allow only through a cast): the index must not trust such a record either.
Product& behindTheCatalogue(const std::shared_ptr<const Product>& p) { return const_cast<Product&>(*p); }

AppData catalogueOf(std::initializer_list<Spec> specs) {
    AppData data;
    for (const Spec& s : specs) add(data, make(s));
    return data;
}

std::vector<std::string> names(const std::vector<std::shared_ptr<const Product>>& ps) {
    std::vector<std::string> out;
    for (const auto& p : ps) out.push_back(p->name.toStdString());
    return out;
}

// A stored product changed the way writers change one: a copy, stored under its id.
std::shared_ptr<const Product> edit(AppData& data, const QString& id, const std::function<void(Product&)>& change) {
    auto copy = std::make_shared<Product>(**data.products.find(id));
    change(*copy);
    data.products.insertOrAssign(id, copy);
    return copy;
}

using Names = std::vector<std::string>;

// One index, as its owner keeps it, for the whole of a test.
class IndexTest : public ::testing::Test {
protected:
    ProductIndex index;

    std::vector<std::string> search(const AppData& data, const char* query, int limit = 100,
                                    std::optional<QString> category = std::nullopt) {
        return names(index.search(data.products, u(query), limit, category));
    }
    // After every change and lookup the index must still match the catalogue.
    void expectMatches(const AppData& data) { EXPECT_EQ(index.difference(data.products), QString()); }
};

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

using SearchProducts = IndexTest;
using FindProductByCode = IndexTest;
using CategoryOptions = IndexTest;

}  // namespace

TEST_F(SearchProducts, RanksAndOrdersMatches) {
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

TEST_F(SearchProducts, LimitAndCategory) {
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

TEST_F(SearchProducts, OrdersByUtf16CodeUnitsAndKeepsCatalogueOrderForTies) {
    AppData data;
    // U+FF41 (fullwidth a) is above the surrogates of U+1F600 in code points but below them in
    // UTF-16 code units; the two "Same" products tie and keep the catalogue's order.
    for (const char* name : {"\uFF21 wide", "Same", "\U0001F600 smile", "Zeta", "Éclair", "same"}) {
        add(data, make({name}));
    }
    const auto found = index.search(data.products, QString(), 100);
    EXPECT_EQ(names(found), (Names{"Same", "same", "Zeta", "Éclair", "\U0001F600 smile", "\uFF21 wide"}));
    const Product* first = found[0].get();

    // Moving the first "Same" to the end of the catalogue (erase, then insert) flips the tie.
    const QString id = first->id;
    auto moved = *data.products.find(id);
    data.products.erase(id);
    add(data, moved);
    const auto after = index.search(data.products, QString(), 100);
    EXPECT_EQ(names(after), (Names{"same", "Same", "Zeta", "Éclair", "\U0001F600 smile", "\uFF21 wide"}));
    EXPECT_EQ(after[1].get(), first);
}

// The search keeps lower-cased fields between calls; every kind of change a writer makes must show
// in the next search.
TEST_F(SearchProducts, SeesEveryChangeOfTheCatalogue) {
    AppData data = shelf();
    ASSERT_EQ(search(data, "zzz"), Names{});
    const QString ibu = data.products.at(5).first;
    ASSERT_EQ(data.products.at(5).second->name, u("Ibuprofen 400"));

    // Stored again as a changed copy: renamed, appended to, one character changed.
    edit(data, ibu, [](Product& p) { p.name = u("Zzz tonic"); });
    EXPECT_EQ(search(data, "zzz"), Names{"Zzz tonic"});
    edit(data, ibu, [](Product& p) { p.name.append(u(" syrup")); });
    EXPECT_EQ(search(data, "tonic syrup"), Names{"Zzz tonic syrup"});
    edit(data, ibu, [](Product& p) { p.name[0] = QLatin1Char('Q'); });
    EXPECT_EQ(search(data, "qzz"), Names{"Qzz tonic syrup"});
    EXPECT_EQ(search(data, "zzz"), Names{});
    EXPECT_EQ(search(data, "zz"), Names{"Qzz tonic syrup"});
    // Its place in the name order follows the new name.
    EXPECT_EQ(search(data, "", 100, u("Pain relief")),
              (Names{"aspirin", "Panadol Extra", "Paracetamol 500 mg", "Qzz tonic syrup"}));
    edit(data, ibu, [](Product& p) { p.sku = u("NEW-1"); });
    EXPECT_EQ(search(data, "new-1"), Names{"Qzz tonic syrup"});
    EXPECT_EQ(search(data, "ibu-400"), Names{});
    edit(data, ibu, [](Product& p) {
        p.barcode = u("777");
        p.generic = u("Tonicum");
        p.category = u("Tonics");
    });
    EXPECT_EQ(search(data, "777"), Names{"Qzz tonic syrup"});
    EXPECT_EQ(search(data, "tonicum"), Names{"Qzz tonic syrup"});
    EXPECT_EQ(search(data, "", 100, u("Tonics")), Names{"Qzz tonic syrup"});
    // Hidden and shown again in place.
    data.products.setActive(ibu, false);
    EXPECT_EQ(search(data, "777"), Names{});
    data.products.setActive(ibu, true);
    EXPECT_EQ(search(data, "777"), Names{"Qzz tonic syrup"});
    expectMatches(data);

    // Replaced by a new record under the same id, as a saved edit does.
    const QString amxId = data.products.at(1).first;
    auto replacement = make({"Amoxil 250", "Amoxicillin", "AMX-250", "", "Antibiotics"});
    replacement->id = amxId;
    data.products.insertOrAssign(amxId, replacement);
    EXPECT_EQ(search(data, "amx-"), (Names{"AMX-500 Forte", "Amoxil 250"}));

    // Removed, added at the end.
    data.products.erase(data.products.at(0).first);
    EXPECT_EQ(search(data, "pcm-500"), Names{});
    add(data, make({"Abacus", "", "ABC-1"}));
    EXPECT_EQ(search(data, "ab"), (Names{"Abacus", " Zinc tablets"}));
    EXPECT_EQ(search(data, "", 3), (Names{" Zinc tablets", "Abacus", "Amoxil 250"}));

    // Many names changed at once.
    int i = 0;
    for (const QString& id : data.products.keys())
        edit(data, id, [&](Product& p) { p.name = QStringLiteral("Item %1").arg(99 - i++, 2, 10, QLatin1Char('0')); });
    const auto all = search(data, "item");
    ASSERT_EQ(all.size(), data.products.size() - 1);  // one product is hidden
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    expectMatches(data);

    // A second catalogue searched in between through the same index does not confuse the first.
    const AppData other = catalogueOf({{"Other one"}});
    EXPECT_EQ(search(other, "o"), Names{"Other one"});
    EXPECT_EQ(search(data, "abacus"), Names{});
    EXPECT_EQ(search(data, "abc-1").size(), 1u);
}

// A product changed in place against the rule is told apart, naming the product and the field;
// the next change through the catalogue makes its entry again.
TEST_F(SearchProducts, TellsAChangeInPlaceApart) {
    struct Case {
        const char* what;
        std::function<void(Product&)> change;
        const char* expected;
    };
    const Case cases[] = {
        {"name", [](Product& p) { p.name[0] = QLatin1Char('Q'); }, "its name was changed in place"},
        {"generic", [](Product& p) { p.generic = u("Other"); }, "its generic name was changed in place"},
        {"sku", [](Product& p) { p.sku.append(u("x")); }, "its SKU was changed in place"},
        {"barcode", [](Product& p) { p.barcode = u("1"); }, "its barcode was changed in place"},
        {"category", [](Product& p) { p.category = u("Other"); }, "its category was changed in place"},
        {"active", [](Product& p) { p.active = false; }, "its active flag was changed in place"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppData data = shelf();
        ProductIndex fresh;
        fresh.prepare(data.products);
        ASSERT_EQ(fresh.difference(data.products), QString());
        const QString ibuId = data.products.at(5).first;
        data.products.change(ibuId, [](Product& p) {
            p.stock = 99;  // other fields change in place without moving the stamp
            p.price = 1;
        });
        EXPECT_EQ(fresh.difference(data.products), QString());
        c.change(behindTheCatalogue(data.products.at(5).second));
        const QString difference = fresh.difference(data.products);
        EXPECT_TRUE(difference.contains(data.products.at(5).first)) << difference.toStdString();
        EXPECT_TRUE(difference.endsWith(u(c.expected))) << difference.toStdString();
        // Any change through the catalogue moves the stamp; the entry is made again.
        data.products.setActive(data.products.at(0).first, true);
        fresh.prepare(data.products);
        EXPECT_EQ(fresh.difference(data.products), QString());
    }
}

// In a large catalogue the best match can stand last by name, behind thousands of others: a
// small limit must still find it before a weaker match that comes early.
TEST_F(SearchProducts, FindsALateMatchInALargeCatalogue) {
    AppData data;
    for (int i = 0; i < 3000; ++i) {
        const QByteArray name = QStringLiteral("Item %1").arg(i, 4, 10, QLatin1Char('0')).toUtf8();
        add(data, make({name.constData()}));
    }
    ASSERT_EQ(search(data, "zol", 5), Names{});
    edit(data, data.products.at(2999).first, [](Product& p) { p.generic = u("Zolpidem"); });  // rank 2
    edit(data, data.products.at(1).first, [](Product& p) { p.category = u("Xzol"); });        // rank 3
    EXPECT_EQ(search(data, "zol", 5), (Names{"Item 2999", "Item 0001"}));
    EXPECT_EQ(search(data, "zol", 1), Names{"Item 2999"});
}

// A catalogue loaded in place of another (same size, other records) is searched afresh, and so is
// one moved to another owner.
TEST_F(SearchProducts, SeesAReplacedCatalogueAndChangesOfSize) {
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

std::vector<std::shared_ptr<const Product>> plainSearch(const AppData& data, const QString& query,
                                                        int limit, const std::optional<QString>& category) {
    const QString q = trimText(query).toLower();
    std::vector<std::pair<int, std::shared_ptr<const Product>>> ranked;
    for (const auto& [id, p] : data.products) {
        if (!p->active || (category && p->category != *category)) continue;
        const int r = q.isEmpty() ? 0 : plainRank(*p, q);
        if (r >= 0) ranked.emplace_back(r, p);
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return a.second->name.toLower() < b.second->name.toLower();
    });
    std::vector<std::shared_ptr<const Product>> out;
    for (const auto& [r, p] : ranked) {
        if (int(out.size()) >= limit) break;
        out.push_back(p);
    }
    return out;
}

std::shared_ptr<const Product> plainFindByCode(const AppData& data, const QString& text) {
    const QString q = trimText(text).toLower();
    if (q.isEmpty()) return nullptr;
    for (const auto& [id, p] : data.products)
        if (p->active && (p->barcode.toLower() == q || p->sku.toLower() == q)) return p;
    return nullptr;
}

QStringList plainCategoryOptions(const AppData& data) {
    QStringList found;
    for (const auto& [id, p] : data.products) {
        const QString c = trimText(p->category);
        if (p->active && !c.isEmpty() && !found.contains(c)) found.push_back(c);
    }
    std::sort(found.begin(), found.end(), [](const QString& a, const QString& b) {
        return a.toLower() != b.toLower() ? a.toLower() < b.toLower() : a < b;
    });
    return found;
}

}  // namespace

// Random catalogues, random changes of every kind and random queries: the search must give what
// the plain rules give, product for product.
TEST_F(SearchProducts, AgreesWithThePlainRulesThroughRandomChanges) {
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
            // A change, made the way writers make it: a changed copy stored under its id, or the
            // active flag set through the catalogue.
            const size_t n = data.products.size();
            const QString someId = data.products.at(rng() % n).first;
            const Product& some = **data.products.find(someId);
            auto change = [&](const std::function<void(Product&)>& f) { edit(data, someId, f); };
            switch (rng() % 13) {
            case 0: change([&](Product& p) { p.name = text(5); }); break;
            case 1: change([&](Product& p) { p.name.append(parts[rng() % parts.size()]); }); break;
            case 2: change([&](Product& p) { if (!p.name.isEmpty()) p.name[0] = QLatin1Char('k'); }); break;
            case 3: change([&](Product& p) { p.generic = text(4); }); break;
            case 4: change([&](Product& p) { p.sku = text(2); }); break;
            case 5: change([&](Product& p) { p.barcode = QString::number(rng() % 1000); }); break;
            case 6: change([&](Product& p) { p.category = categories[rng() % categories.size()]; }); break;
            case 7: data.products.setActive(someId, !some.active); break;
            case 12: {
                // Against the rule: a text changed in place, then another change through the
                // catalogue. The index makes that product's entry again too.
                Product& inPlace = behindTheCatalogue(data.products.at(rng() % n).second);
                inPlace.name = text(5);
                inPlace.barcode = QString::number(rng() % 1000);
                data.products.setActive(someId, some.active);
                break;
            }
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

            const auto got = index.search(data.products, q, limit, category);
            const auto want = plainSearch(data, q, limit, category);
            ASSERT_EQ(got, want) << "world " << world << " round " << round << " query \""
                                 << q.toStdString() << "\"";
            ASSERT_EQ(index.findByCode(data.products, q), plainFindByCode(data, q)) << "round " << round;
            ASSERT_EQ(index.categoryOptions(data.products), plainCategoryOptions(data)) << "round " << round;
            ASSERT_EQ(index.difference(data.products), QString()) << "round " << round;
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

TEST_F(FindProductByCode, MatchesBarcodeOrSkuIgnoringCaseAndSpaces) {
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
    for (const Case& c : cases) {
        const auto found = index.findByCode(data.products, u(c.text));
        EXPECT_EQ(found ? found->name.toStdString() : "none", c.expected ? c.expected : "none") << c.text;
    }
}

TEST_F(FindProductByCode, StaysCorrectThroughChanges) {
    AppData data = codeShelf();
    auto find = [&](const char* code) { return index.findByCode(data.products, u(code)); };
    ASSERT_EQ(find("pcm-500")->name, u("Paracetamol"));
    const QString paraId = data.products.at(0).first;

    data.products.setActive(paraId, false);
    EXPECT_EQ(find("pcm-500"), nullptr);
    data.products.setActive(paraId, true);
    EXPECT_EQ(find("pcm-500")->name, u("Paracetamol"));

    data.products.erase(data.products.at(2).first);
    EXPECT_EQ(find("4000000000002")->name, u("Later by barcode"));
    add(data, make({"New", "", "NEW-9"}));
    EXPECT_EQ(find("new-9")->name, u("New"));

    // A code changed on a stored copy, or a product replaced by a new record.
    edit(data, paraId, [](Product& p) { p.sku = u("PCM-650"); });
    EXPECT_EQ(find("pcm-650")->name, u("Paracetamol"));
    EXPECT_EQ(find("pcm-500"), nullptr);
    auto replacement = make({"Paracetamol 1 g", "", "PCM-1000", "5012345678900"});
    replacement->id = paraId;
    data.products.insertOrAssign(replacement->id, replacement);
    EXPECT_EQ(find("pcm-1000"), replacement);
    EXPECT_EQ(find("5012345678900"), replacement);
    EXPECT_EQ(find("pcm-650"), nullptr);
    expectMatches(data);

    // Against the rule, a code changed in place: a product whose entry no longer holds the code
    // is never given for it, and the index looks at the catalogue again.
    behindTheCatalogue(replacement).barcode = u("1");
    EXPECT_EQ(find("5012345678900"), nullptr);
    EXPECT_EQ(find("1"), replacement);

    // Another catalogue through the same index.
    const AppData other = catalogueOf({{"Other", "", "PCM-1000"}});
    EXPECT_EQ(index.findByCode(other.products, u("pcm-1000"))->name, u("Other"));
    EXPECT_EQ(find("pcm-1000"), replacement);
}

// ---- categories ----

TEST_F(CategoryOptions, TrimsMergesAndSorts) {
    AppData data;
    for (const char* c : {"vitamins", " Pain relief ", "Pain relief", "pain relief", "", "  ",
                          "Antibiotics", "Éclair", "Zeta", "Hidden only"}) {
        add(data, make({"x", "", "", "", c, std::string(c) != "Hidden only"}));
    }
    const QStringList expected{u("Antibiotics"), u("Pain relief"), u("pain relief"), u("vitamins"), u("Zeta"),
                               u("Éclair")};
    EXPECT_EQ(index.categoryOptions(data.products), expected);
    // Kept while the catalogue stays: the very same list.
    const QStringList kept = index.categoryOptions(data.products);
    EXPECT_EQ(index.categoryOptions(data.products).constData(), kept.constData());
    // Made again when it changes.
    data.products.setActive(data.products.at(0).first, false);
    EXPECT_EQ(index.categoryOptions(data.products),
              (QStringList{u("Antibiotics"), u("Pain relief"), u("pain relief"), u("Zeta"), u("Éclair")}));
    add(data, make({"y", "", "", "", "Allergy"}));
    EXPECT_EQ(index.categoryOptions(data.products).front(), u("Allergy"));

    ProductIndex fresh;
    EXPECT_TRUE(fresh.categoryOptions(AppData{}.products).isEmpty());
}
