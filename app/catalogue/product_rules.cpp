#include "catalogue/product_rules.h"

#include "frame/formatters.h"
#include "frame/translations.h"
#include "records/record_io.h"

#include <QSet>

#include <array>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>

namespace calvera {

namespace {

using Products = OrderedMap<QString, std::shared_ptr<Product>>;

bool isWhite(char16_t c) {
    if (c < 0x80) return c == u' ' || unsigned(c - 9) <= 4;  // space, tab to carriage return
    return QChar::isSpace(c) || c == 0xFEFF;
}
// Where the words of a generic name break: "Paracetamol/Caffeine", "Paracetamol + Caffeine".
bool isGenericBreak(char16_t c) { return isWhite(c) || c == u'+' || c == u'/' || c == u','; }

// True when b is the very text a was taken from. A kept copy shares the original's buffer, so
// that buffer cannot be freed or reused while it is kept; any edit of the original detaches it to
// another buffer. Comparing the buffers and sizes is therefore an exact test of "unchanged".
bool sameText(const QString& a, const QString& b) {
    return a.constData() == b.constData() && a.size() == b.size();
}

std::u16string_view view(const QString& s) {
    return {reinterpret_cast<const char16_t*>(s.constData()), size_t(s.size())};
}

bool isAscii(const QString& s) {
    for (QChar c : s)
        if (c.unicode() >= 0x80) return false;
    return true;
}

// lower(s) == lowered, without making the lower-cased copy for ASCII texts.
bool lowerEquals(const QString& s, const QString& lowered) {
    if (!isAscii(s)) return s.toLower() == lowered;
    if (s.size() != lowered.size()) return false;
    const char16_t* a = reinterpret_cast<const char16_t*>(s.constData());
    const char16_t* b = reinterpret_cast<const char16_t*>(lowered.constData());
    for (qsizetype i = 0; i < s.size(); ++i) {
        char16_t c = a[i];
        if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
        if (c != b[i]) return false;
    }
    return true;
}

// ---- the kept search fields ----
//
// For each catalogue position the search keeps the product's lower-cased name, generic name, SKU,
// barcode and category, the starts of the words of the name and the generic name, a mask of the
// characters and character pairs in them, the active flag and the category's number. The texts
// live in one arena and the word starts in another, so a search reads them in order. The kept
// fields are brought up to date when the catalogue's stamp has moved: an entry is made again
// whenever one of the five texts is not the very text it was made from. Beside them the search
// keeps the positions in name order and the positions of each lower-cased SKU and barcode.

constexpr int kFields = 5;  // name, generic, SKU, barcode, category, in this order
constexpr int kName = 0, kGeneric = 1, kSku = 2, kBarcode = 3, kCategory = 4;

// Between the fields of one entry in the arena; a query holding it is searched field by field.
constexpr char16_t kSep = 0xFFFF;

const QString& fieldOf(const Product& p, int f) {
    switch (f) {
    case kName: return p.name;
    case kGeneric: return p.generic;
    case kSku: return p.sku;
    case kBarcode: return p.barcode;
    default: return p.category;
    }
}

// Which characters and which pairs of neighbouring characters occur in a set of texts (hashed
// into 64 and 256 bits). A text that contains the query holds all of the query's.
struct Mask {
    uint64_t chars = 0;
    uint64_t pairs[4] = {};

    void add(const char16_t* t, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            chars |= uint64_t(1) << ((uint32_t(t[i]) * 0x9E3779B1u) >> 26);
            if (i == 0) continue;
            uint32_t h = uint32_t(t[i - 1]) * 0x9E3779B1u ^ uint32_t(t[i]) * 0x85EBCA77u;
            h ^= h >> 15;
            pairs[(h >> 6) & 3] |= uint64_t(1) << (h & 63);
        }
    }
    bool covers(const Mask& q) const {
        return (q.chars & ~chars) == 0 && (q.pairs[0] & ~pairs[0]) == 0 &&
               (q.pairs[1] & ~pairs[1]) == 0 && (q.pairs[2] & ~pairs[2]) == 0 &&
               (q.pairs[3] & ~pairs[3]) == 0;
    }
};

struct Entry {
    const Product* product = nullptr;  // compared only, never followed
    // Buffer and size of each text the entry was made from (the buffers are held in
    // SearchCache::kept, see sameText).
    const QChar* source[kFields] = {};
    qsizetype sourceSize[kFields] = {};
    uint32_t at = 0;              // start of the entry's texts in the arena
    uint32_t end[kFields] = {};   // end of each field from at; a field starts after the previous end
    uint32_t wordsAt = 0;         // first word start in the word arena
    uint32_t nameWords = 0;       // starts of the name's words after its first character...
    uint32_t genericWords = 0;    // ...then of the generic name's, relative to at
    bool made = false;

    uint32_t start(int f) const { return f == 0 ? 0 : end[f - 1] + 1; }
    uint32_t length() const { return end[kFields - 1]; }

    bool current(const Product& p) const {
        return same(p.name, kName) && same(p.sku, kSku) && same(p.barcode, kBarcode) &&
               same(p.category, kCategory) && same(p.generic, kGeneric);
    }
    bool same(const QString& s, int f) const {
        return s.constData() == source[f] && s.size() == sourceSize[f];
    }
};

using TextView = std::u16string_view;

// Hash of a text -> positions: open addressing with linear probing, each slot holding the whole
// hash, so one table of plain slots serves a catalogue of any size without a node per code.
class CodeTable {
public:
    void clear(size_t expected) {
        slots_.assign(capacityFor(expected), Slot{});
        used_ = live_ = 0;
    }
    void insert(size_t hash, uint32_t pos) {
        if ((used_ + 1) * 4 > slots_.size() * 3) regrow();
        size_t i = hash & (slots_.size() - 1);
        while (slots_[i].state != kEmpty) i = (i + 1) & (slots_.size() - 1);
        slots_[i] = Slot{hash, pos, kUsed};
        ++used_;
        ++live_;
    }
    void remove(size_t hash, uint32_t pos) {
        if (slots_.empty()) return;
        for (size_t i = hash & (slots_.size() - 1); slots_[i].state != kEmpty;
             i = (i + 1) & (slots_.size() - 1)) {
            Slot& s = slots_[i];
            if (s.state == kUsed && s.hash == hash && s.pos == pos) {
                s.state = kRemoved;
                --live_;
                return;
            }
        }
    }
    template <class Visit>
    void forEach(size_t hash, Visit visit) const {
        if (slots_.empty()) return;
        for (size_t i = hash & (slots_.size() - 1); slots_[i].state != kEmpty;
             i = (i + 1) & (slots_.size() - 1))
            if (slots_[i].state == kUsed && slots_[i].hash == hash) visit(slots_[i].pos);
    }

private:
    enum : uint32_t { kEmpty, kUsed, kRemoved };
    struct Slot {
        size_t hash = 0;
        uint32_t pos = 0;
        uint32_t state = kEmpty;
    };
    static size_t capacityFor(size_t count) {
        size_t c = 16;
        while (c * 3 < (count + 1) * 4 * 2) c *= 2;  // at most three eighths full
        return c;
    }
    // Room for more; removed slots are dropped on the way.
    void regrow() {
        std::vector<Slot> old = std::move(slots_);
        clear(live_ + 1);
        for (const Slot& s : old)
            if (s.state == kUsed) insert(s.hash, s.pos);
    }
    std::vector<Slot> slots_;
    size_t used_ = 0, live_ = 0;  // used_ counts removed slots too
};

struct SearchCache {
    std::mutex mutex;
    uint64_t stamp = 0;  // the catalogue stamp the kept fields were brought up to date at
    std::vector<Entry> entries;                      // by catalogue position
    std::vector<std::array<QString, kFields>> kept;  // the texts each entry was made from
    // Read by every search for every position, so kept apart from the entries.
    std::vector<Mask> masks;
    std::vector<uint8_t> live;         // a made entry of an active product
    std::vector<uint32_t> categoryOf;  // number of the exact category text
    QHash<QString, uint32_t> categories;
    std::vector<char16_t> text;   // arena of the lower-cased fields
    std::vector<uint32_t> words;  // arena of word starts
    size_t deadText = 0, deadWords = 0;  // arena space of replaced entries
    std::vector<uint32_t> order;  // positions by (lower-cased name, position)
    // Lower-cased SKU or barcode (by its hash) -> position; a hit is checked against the text.
    // Kept up to date entry by entry while codesValid; made afresh when positions move.
    CodeTable codes;
    bool codesValid = true;
    std::vector<uint8_t> rank;    // per position, for the call in progress
    std::vector<uint32_t> moved;  // positions whose place in order must be found again
    std::vector<uint8_t> isMoved;

    TextView field(uint32_t k, int f) const {
        const Entry& e = entries[k];
        if (!e.made) return {};
        return {text.data() + e.at + e.start(f), e.end[f] - e.start(f)};
    }
    TextView name(uint32_t k) const { return field(k, kName); }
};

SearchCache& searchCache() {
    static SearchCache c;
    return c;
}

size_t hashText(TextView t) { return std::hash<TextView>{}(t); }

void addCodes(SearchCache& c, uint32_t k) {
    const TextView sku = c.field(k, kSku), barcode = c.field(k, kBarcode);
    if (!sku.empty()) c.codes.insert(hashText(sku), k);
    if (!barcode.empty() && barcode != sku) c.codes.insert(hashText(barcode), k);
}

void removeCodes(SearchCache& c, uint32_t k) {
    const TextView sku = c.field(k, kSku), barcode = c.field(k, kBarcode);
    if (!sku.empty()) c.codes.remove(hashText(sku), k);
    if (!barcode.empty() && barcode != sku) c.codes.remove(hashText(barcode), k);
}

void rebuildCodes(SearchCache& c) {
    c.codes.clear(c.entries.size() * 2);
    for (uint32_t k = 0; k < c.entries.size(); ++k) addCodes(c, k);
    c.codesValid = true;
}

void appendLower(std::vector<char16_t>& out, const QString& s) {
    if (isAscii(s)) {
        for (QChar ch : s) {
            char16_t c = ch.unicode();
            out.push_back(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
        }
        return;
    }
    const QString low = s.toLower();
    const std::u16string_view v = view(low);
    out.insert(out.end(), v.begin(), v.end());
}

// Makes the entry at position k from p; gives true when its lower-cased name changed.
bool makeEntry(SearchCache& c, size_t k, const Product* p) {
    Entry& e = c.entries[k];
    const bool had = e.made;
    const uint32_t oldAt = e.at, oldNameLength = had ? e.end[kName] : 0;
    if (had) {
        if (c.codesValid) removeCodes(c, uint32_t(k));
        c.deadText += e.length();
        c.deadWords += e.nameWords + e.genericWords;
    }

    std::array<QString, kFields>& kept = c.kept[k];
    Mask& mask = c.masks[k];
    e.product = p;
    e.at = uint32_t(c.text.size());
    mask = Mask{};
    for (int f = 0; f < kFields; ++f) {
        kept[f] = fieldOf(*p, f);
        e.source[f] = kept[f].constData();
        e.sourceSize[f] = kept[f].size();
        if (f > 0) c.text.push_back(kSep);
        const size_t from = c.text.size();
        appendLower(c.text, kept[f]);
        mask.add(c.text.data() + from, c.text.size() - from);
        e.end[f] = uint32_t(c.text.size() - e.at);
    }
    const auto category = c.categories.constFind(kept[kCategory]);
    if (category != c.categories.cend()) {
        c.categoryOf[k] = *category;
    } else {
        c.categoryOf[k] = uint32_t(c.categories.size());
        c.categories.insert(kept[kCategory], c.categoryOf[k]);
    }

    const char16_t* t = c.text.data() + e.at;
    e.wordsAt = uint32_t(c.words.size());
    for (uint32_t i = 1; i < e.end[kName]; ++i)
        if (isWhite(t[i - 1]) && !isWhite(t[i])) c.words.push_back(i);
    e.nameWords = uint32_t(c.words.size() - e.wordsAt);
    for (uint32_t i = e.start(kGeneric) + 1; i < e.end[kGeneric]; ++i)
        if (isGenericBreak(t[i - 1]) && !isGenericBreak(t[i])) c.words.push_back(i);
    e.genericWords = uint32_t(c.words.size() - e.wordsAt) - e.nameWords;
    e.made = true;
    if (c.codesValid) addCodes(c, uint32_t(k));
    return !had || TextView(c.text.data() + oldAt, oldNameLength) != c.name(uint32_t(k));
}

// Copies the live entries' texts and word starts into fresh arenas once replaced entries have
// left more dead space than live.
void compactArenas(SearchCache& c) {
    if (c.deadText < (1u << 20) || c.deadText < c.text.size() / 2) return;
    std::vector<char16_t> text;
    std::vector<uint32_t> words;
    text.reserve(c.text.size() - c.deadText);
    words.reserve(c.words.size() - c.deadWords);
    for (Entry& e : c.entries) {
        if (!e.made) continue;
        const uint32_t at = uint32_t(text.size()), wordsAt = uint32_t(words.size());
        text.insert(text.end(), c.text.begin() + e.at, c.text.begin() + e.at + e.length());
        words.insert(words.end(), c.words.begin() + e.wordsAt,
                     c.words.begin() + e.wordsAt + e.nameWords + e.genericWords);
        e.at = at;
        e.wordsAt = wordsAt;
    }
    c.text = std::move(text);
    c.words = std::move(words);
    c.deadText = c.deadWords = 0;
}

bool nameBefore(const SearchCache& c, uint32_t a, uint32_t b) {
    const int r = c.name(a).compare(c.name(b));
    return r < 0 || (r == 0 && a < b);
}

// Sorts positions by (lower-cased name, position). The first 32 code units of each name are
// packed beside its length and position, so names of up to 32 units are compared without a look
// at the arena (whose names lie in catalogue order, far apart for a sort).
void sortByName(const SearchCache& c, std::vector<uint32_t>& positions) {
    constexpr size_t kWords = 8, kUnits = kWords * 4;
    struct Keyed {
        uint64_t head[kWords];  // big-endian: integer order is code-unit order
        uint32_t length;
        uint32_t pos;
    };
    std::vector<Keyed> keyed(positions.size());
    for (size_t i = 0; i < positions.size(); ++i) {
        Keyed& e = keyed[i];
        const TextView n = c.name(positions[i]);
        std::fill(std::begin(e.head), std::end(e.head), 0);
        for (size_t u = 0; u < kUnits && u < n.size(); ++u)
            e.head[u / 4] |= uint64_t(n[u]) << (48 - 16 * (u % 4));
        e.length = uint32_t(std::min<size_t>(n.size(), UINT32_MAX));
        e.pos = positions[i];
    }
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        for (size_t w = 0; w < kWords; ++w)
            if (a.head[w] != b.head[w]) return a.head[w] < b.head[w];
        // Equal heads: two short names differ only in length (zero padding); otherwise the
        // whole names decide.
        if (a.length <= kUnits && b.length <= kUnits) {
            if (a.length != b.length) return a.length < b.length;
            return a.pos < b.pos;
        }
        return nameBefore(c, a.pos, b.pos);
    });
    for (size_t i = 0; i < keyed.size(); ++i) positions[i] = keyed[i].pos;
}

void markMoved(SearchCache& c, uint32_t pos) {
    if (c.isMoved[pos]) return;
    c.isMoved[pos] = 1;
    c.moved.push_back(pos);
}

// Makes the kept entries line up with the catalogue's products, reusing the entry of each product
// still there. New entries are made at once and marked for placing in the name order.
void alignEntries(SearchCache& c, const Products& products) {
    const size_t n = products.size(), m = c.entries.size();
    auto ptr = [&](size_t k) { return products.at(k).second.get(); };
    size_t same = 0;
    while (same < n && same < m && c.entries[same].product == ptr(same)) ++same;
    c.isMoved.assign(n, 0);
    c.moved.clear();
    // Room for the entries about to be made (an estimate; the arenas grow as needed).
    const size_t fresh = n - same;
    c.text.reserve(c.text.size() + fresh * 96);
    c.words.reserve(c.words.size() + fresh * 4);
    auto resizeColumns = [&c](size_t size) {
        c.masks.resize(size);
        c.live.resize(size);
        c.categoryOf.resize(size);
    };
    if (same == m) {  // unchanged, or products added at the end
        c.entries.resize(n);
        c.kept.resize(n);
        resizeColumns(n);
        for (size_t k = m; k < n; ++k) {
            if (const Product* p = ptr(k)) makeEntry(c, k, p);
            markMoved(c, uint32_t(k));
        }
        return;
    }

    // Products removed, replaced or reordered: map each position to the old entry of its product.
    std::vector<int64_t> from(n, -1);
    QHash<const Product*, uint32_t> oldAt;
    std::vector<uint8_t> taken(m, 0);
    auto take = [&](size_t k, size_t j) {
        from[k] = int64_t(j);
        taken[j] = 1;
    };
    size_t j = 0;
    for (size_t k = 0; k < n; ++k) {
        const Product* p = ptr(k);
        if (!p) continue;
        if (j < m && c.entries[j].product == p && !taken[j]) {
            take(k, j++);
        } else if (j + 1 < m && c.entries[j + 1].product == p && !taken[j + 1]) {
            take(k, j + 1);  // the product at j was removed
            j += 2;
        } else if (j + 1 < m && k + 1 < n && c.entries[j + 1].product == ptr(k + 1)) {
            ++j;  // the product at j was replaced by a new one
        } else {
            if (oldAt.isEmpty())
                for (size_t o = 0; o < m; ++o)
                    if (c.entries[o].product) oldAt.insert(c.entries[o].product, uint32_t(o));
            auto it = oldAt.constFind(p);
            if (it != oldAt.cend() && !taken[*it]) {
                take(k, *it);
                j = *it + 1;
            }
        }
    }

    std::vector<Entry> entries(n);
    std::vector<std::array<QString, kFields>> kept(n);
    std::vector<Mask> masks(n);
    std::vector<uint32_t> categoryOf(n, 0);
    std::vector<int64_t> newAt(m, -1);
    bool monotonic = true;
    int64_t last = -1;
    for (size_t k = 0; k < n; ++k) {
        if (from[k] < 0) continue;
        const size_t o = size_t(from[k]);
        entries[k] = c.entries[o];
        kept[k] = std::move(c.kept[o]);
        masks[k] = c.masks[o];
        categoryOf[k] = c.categoryOf[o];
        newAt[o] = int64_t(k);
        if (from[k] < last) monotonic = false;
        last = from[k];
    }
    for (size_t o = 0; o < m; ++o) {
        const Entry& e = c.entries[o];
        if (newAt[o] >= 0 || !e.made) continue;
        c.deadText += e.length();
        c.deadWords += e.nameWords + e.genericWords;
    }
    c.entries = std::move(entries);
    c.kept = std::move(kept);
    c.masks = std::move(masks);
    c.categoryOf = std::move(categoryOf);
    c.live.assign(n, 0);  // set again for every position by the caller
    c.codesValid = false;  // the positions move: made afresh below
    for (size_t k = 0; k < n; ++k) {
        if (from[k] >= 0) continue;
        if (const Product* p = ptr(k)) makeEntry(c, k, p);
        markMoved(c, uint32_t(k));
    }
    rebuildCodes(c);  // the positions have moved

    // The kept order in the new positions; it stays sorted when the kept products kept their
    // relative order (the tie-break by position is then unchanged).
    std::vector<uint32_t> order;
    order.reserve(n);
    if (monotonic) {
        for (uint32_t o : c.order)
            if (newAt[o] >= 0) order.push_back(uint32_t(newAt[o]));
    } else {
        for (size_t k = 0; k < n; ++k)
            if (!c.isMoved[k]) order.push_back(uint32_t(k));
        sortByName(c, order);
    }
    c.order = std::move(order);
}

// Puts the moved positions into their places in the name order.
void placeMoved(SearchCache& c) {
    if (c.moved.empty()) return;
    auto before = [&](uint32_t a, uint32_t b) { return nameBefore(c, a, b); };
    std::erase_if(c.order, [&](uint32_t k) { return c.isMoved[k] != 0; });
    sortByName(c, c.moved);
    if (c.moved.size() <= 32) {
        for (uint32_t k : c.moved)
            c.order.insert(std::lower_bound(c.order.begin(), c.order.end(), k, before), k);
    } else {
        std::vector<uint32_t> merged;
        merged.reserve(c.order.size() + c.moved.size());
        std::merge(c.order.begin(), c.order.end(), c.moved.begin(), c.moved.end(),
                   std::back_inserter(merged), before);
        c.order = std::move(merged);
    }
    for (uint32_t k : c.moved) c.isMoved[k] = 0;
    c.moved.clear();
}

// Loads the cache lines of a product that the update reads (its texts' headers and the active
// flag) before they are needed.
constexpr size_t kAhead = 12;
void prefetchProduct(const Product* p) {
    if (!p) return;
    const char* b = reinterpret_cast<const char*>(p);
    __builtin_prefetch(b);
    __builtin_prefetch(b + offsetof(Product, category));
    __builtin_prefetch(b + offsetof(Product, active));
    __builtin_prefetch(b + offsetof(Product, generic));
}

// Brings the kept fields up to date with the catalogue: skipped while its stamp has not moved.
// Otherwise every product is looked at, so edits in place made before the touch are seen.
void bringUpToDate(SearchCache& c, const AppData& data) {
    const Products& products = data.products;
    const size_t n = products.size();
    if (c.stamp == data.productsStamp.value() && c.entries.size() == n) return;
    alignEntries(c, products);
    for (size_t k = 0; k < n; ++k) {
        // The products lie apart in memory: ask for them ahead.
        if (k + kAhead < n) prefetchProduct(products.at(k + kAhead).second.get());
        const Product* p = products.at(k).second.get();
        if (!p) {
            c.live[k] = 0;
            continue;
        }
        if (!c.entries[k].current(*p) && makeEntry(c, k, p)) markMoved(c, uint32_t(k));
        c.live[k] = p->active ? 1 : 0;
    }
    placeMoved(c);
    compactArenas(c);
    c.stamp = data.productsStamp.value();
}

constexpr uint8_t kNoMatch = 0xFF;

// The walk of the name order for ranks 2 and 3 serves limits up to kWalkMost and looks at no more
// than the larger of kWalkLooks and 16 times the places left to fill.
constexpr size_t kWalkMost = 1000;
constexpr size_t kWalkLooks = 2048;

struct Query {
    std::u16string_view q;
    Mask mask;
    bool hasWhite = false, hasBreak = false, hasSep = false;

    explicit Query(std::u16string_view text) : q(text) {
        mask.add(q.data(), q.size());
        for (char16_t ch : q) {
            hasWhite = hasWhite || isWhite(ch);
            hasBreak = hasBreak || isGenericBreak(ch);
            hasSep = hasSep || ch == kSep;
        }
    }

    // The text from pos to end starts with q.
    // The first unit is compared inline: most comparisons end there.
    bool startsAt(const char16_t* t, uint32_t pos, uint32_t end) const {
        return end >= pos && end - pos >= q.size() && t[pos] == q[0] &&
               std::memcmp(t + pos + 1, q.data() + 1, (q.size() - 1) * sizeof(char16_t)) == 0;
    }
    bool equals(const char16_t* t, uint32_t pos, uint32_t end) const {
        return end - pos == q.size() && t[pos] == q[0] &&
               std::memcmp(t + pos + 1, q.data() + 1, (q.size() - 1) * sizeof(char16_t)) == 0;
    }
    // The texts are short: a plain scan for the first unit beats a general string search.
    bool occursIn(const char16_t* t, uint32_t pos, uint32_t end) const {
        const size_t n = q.size();
        if (end - pos < n) return false;
        const char16_t first = q[0];
        const char16_t* rest = q.data() + 1;
        for (const char16_t *i = t + pos, *last = t + end - n; i <= last; ++i)
            if (*i == first && std::memcmp(i + 1, rest, (n - 1) * sizeof(char16_t)) == 0) return true;
        return false;
    }

    // t: the entry's texts; w: its word starts.
    uint8_t rank(const Entry& e, const char16_t* t, const uint32_t* w) const {
        if (equals(t, e.start(kBarcode), e.end[kBarcode]) || equals(t, e.start(kSku), e.end[kSku]))
            return 0;
        if (startsAt(t, 0, e.end[kName])) return 1;
        // A word holds no break character, so a query with one cannot start a word.
        if (!hasWhite)
            for (uint32_t i = 0; i < e.nameWords; ++i)
                if (startsAt(t, w[i], e.end[kName])) return 2;
        if (startsAt(t, e.start(kGeneric), e.end[kGeneric])) return 2;
        if (!hasBreak)
            for (uint32_t i = e.nameWords; i < e.nameWords + e.genericWords; ++i)
                if (startsAt(t, w[i], e.end[kGeneric])) return 2;
        if (!hasSep) return occursIn(t, 0, e.length()) ? 3 : kNoMatch;  // cannot span a separator
        for (int f = 0; f < kFields; ++f)
            if (occursIn(t, e.start(f), e.end[f])) return 3;
        return kNoMatch;
    }
};

QString plainWhole(double x) {
    if (std::isfinite(x) && std::fabs(x) < 9.2e18) return QString::number(qint64(x));
    return formatQty(x);
}

// The first run of digits in s, with a following "." or "," and digits: "500", "2.5", "1,5".
QStringView strengthNumber(const QString& s) {
    auto digit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    const qsizetype n = s.size();
    qsizetype a = 0;
    while (a < n && !digit(s[a])) ++a;
    if (a == n) return {};
    qsizetype b = a;
    while (b < n && digit(s[b])) ++b;
    if (b + 1 < n && (s[b] == u'.' || s[b] == u',') && digit(s[b + 1])) {
        b += 2;
        while (b < n && digit(s[b])) ++b;
    }
    return QStringView(s).mid(a, b - a);
}

// name holds number with neither side touching a digit, "." or ",".
bool standsAsNumber(const QString& name, QStringView number) {
    auto touching = [](QChar c) { return (c >= u'0' && c <= u'9') || c == u'.' || c == u','; };
    for (qsizetype from = 0;;) {
        const qsizetype k = QStringView(name).indexOf(number, from);
        if (k < 0) return false;
        const qsizetype end = k + number.size();
        if ((k == 0 || !touching(name[k - 1])) && (end == name.size() || !touching(name[end])))
            return true;
        from = k + 1;
    }
}

// lower(text) contains lower(part), without lower-cased copies when both are ASCII (where
// ignoring case is lower-casing). textAscii: whether text is ASCII, found once by the caller.
bool containsLowered(const QString& text, bool textAscii, const QString& part) {
    if (!textAscii || !isAscii(part)) return text.toLower().contains(part.toLower());
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    const qsizetype n = part.size();
    if (n == 0) return true;
    if (n > text.size()) return false;
    const char16_t* t = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* p = reinterpret_cast<const char16_t*>(part.constData());
    // The first character in either case; the rest only where it stands.
    const char16_t first = lower(p[0]);
    const char16_t firstUpper = first >= u'a' && first <= u'z' ? char16_t(first - 32) : first;
    for (qsizetype i = 0, last = text.size() - n; i <= last; ++i) {
        if (t[i] != first && t[i] != firstUpper) continue;
        qsizetype j = 1;
        while (j < n && lower(t[i + j]) == lower(p[j])) ++j;
        if (j == n) return true;
    }
    return false;
}

}  // namespace

// ---- search ----

namespace {

// The shared records of the picked positions. Copying a shared pointer writes its count, far
// apart for products in name order: the entries and the counts are asked for ahead.
std::vector<std::shared_ptr<Product>> productsAt(const Products& products,
                                                 const std::vector<uint32_t>& picked) {
    std::vector<std::shared_ptr<Product>> out;
    out.reserve(picked.size());
    for (size_t i = 0; i < picked.size(); ++i) {
        if (i + 16 < picked.size()) __builtin_prefetch(&products.at(picked[i + 16]));
        if (i + 8 < picked.size()) {
            // The count sits just before a product made by make_shared.
            const auto at = reinterpret_cast<uintptr_t>(products.at(picked[i + 8]).second.get());
            __builtin_prefetch(reinterpret_cast<const void*>(at - 16), 1);
        }
        out.push_back(products.at(picked[i]).second);
    }
    return out;
}

}  // namespace

std::vector<std::shared_ptr<Product>> searchProducts(const AppData& data, const QString& query,
                                                     int limit,
                                                     const std::optional<QString>& category) {
    if (limit <= 0) return {};
    const QString low = trimText(query).toLower();
    const Query q(view(low));

    SearchCache& c = searchCache();
    std::lock_guard lock(c.mutex);
    bringUpToDate(c, data);
    const size_t n = data.products.size();
    const size_t want = size_t(limit);

    // The candidates: active products, of the category when one is given.
    uint32_t categoryId = 0;
    if (category) {
        const auto it = c.categories.constFind(*category);
        if (it == c.categories.cend()) return {};
        categoryId = *it;
    }
    auto candidate = [&](uint32_t k) {
        return c.live[k] && (!category || c.categoryOf[k] == categoryId);
    };

    std::vector<uint32_t> picked;
    if (q.q.empty()) {
        for (uint32_t k : c.order) {
            if (!candidate(k)) continue;
            picked.push_back(k);
            if (picked.size() == want) break;
        }
        return productsAt(data.products, picked);
    }

    // Rank 0 from the codes, rank 1 from the run of names that start with the query in the name
    // order. When these two fill the limit, no other product can come before them.
    c.codes.forEach(hashText(q.q), [&](uint32_t k) {
        if (candidate(k) && (c.field(k, kSku) == q.q || c.field(k, kBarcode) == q.q))
            picked.push_back(k);
    });
    std::sort(picked.begin(), picked.end(), [&](uint32_t a, uint32_t b) { return nameBefore(c, a, b); });
    picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
    if (picked.size() >= want) {
        picked.resize(want);
        return productsAt(data.products, picked);
    }
    std::vector<uint32_t> exact(picked);  // by position, to be looked up
    std::sort(exact.begin(), exact.end());
    auto isExact = [&](uint32_t k) { return std::binary_search(exact.begin(), exact.end(), k); };
    auto run = std::lower_bound(c.order.begin(), c.order.end(), q.q,
                                [&](uint32_t k, TextView t) { return c.name(k) < t; });
    for (; run != c.order.end() && c.name(*run).starts_with(q.q); ++run) {
        if (!candidate(*run) || isExact(*run)) continue;
        picked.push_back(*run);
        if (picked.size() == want) return productsAt(data.products, picked);
    }

    // Ranks 2 and 3 by a walk of the name order: where matches lie close together (a word inside
    // most names) the first ones fill a small limit long before the end. The walk reads entries
    // out of their order, so it stops after a bounded number of looks and leaves the rest to the
    // pass below.
    const size_t need = want - picked.size();
    if (need <= kWalkMost) {
        std::vector<uint32_t> second, third;
        const size_t looks = std::max(kWalkLooks, 16 * need);
        size_t looked = 0;
        for (uint32_t k : c.order) {
            if (++looked > looks) break;
            if (!candidate(k) || !c.masks[k].covers(q.mask)) continue;
            const Entry& e = c.entries[k];
            const uint8_t r = q.rank(e, c.text.data() + e.at, c.words.data() + e.wordsAt);
            if (r == 2) {
                second.push_back(k);
                if (second.size() == need) break;
            } else if (r == 3 && third.size() < need) {
                third.push_back(k);
            }
        }
        if (second.size() == need || looked <= looks) {  // filled, or the whole order seen
            picked.insert(picked.end(), second.begin(), second.end());
            picked.insert(picked.end(), third.begin(),
                          third.begin() + ptrdiff_t(std::min(third.size(), want - picked.size())));
            return productsAt(data.products, picked);
        }
    }

    // Not enough: rank every candidate. Every rank needs the query inside one of the texts, so
    // the mask turns most others away at once.
    c.rank.assign(n, kNoMatch);
    size_t matches = 0;
    for (uint32_t k = 0; k < n; ++k) {
        if (!candidate(k) || !c.masks[k].covers(q.mask)) continue;
        const Entry& e = c.entries[k];
        const uint8_t r = q.rank(e, c.text.data() + e.at, c.words.data() + e.wordsAt);
        c.rank[k] = r;
        matches += r != kNoMatch;
    }
    picked.clear();
    if (matches == 0) return {};

    // By rank, then in the name order: one walk of the order fills the four ranks.
    const size_t take = std::min(matches, want);
    std::vector<uint32_t> ranked[4];
    for (uint32_t k : c.order) {
        const uint8_t r = c.rank[k];
        if (r == kNoMatch || ranked[r].size() == take) continue;
        ranked[r].push_back(k);
        if (r == 0 && ranked[0].size() == take) break;
    }
    picked = std::move(ranked[0]);
    for (int r = 1; r < 4 && picked.size() < take; ++r)
        picked.insert(picked.end(), ranked[r].begin(),
                      ranked[r].begin() + ptrdiff_t(std::min(ranked[r].size(), take - picked.size())));
    return productsAt(data.products, picked);
}

void prepareProductSearch(const AppData& data) {
    SearchCache& c = searchCache();
    std::lock_guard lock(c.mutex);
    bringUpToDate(c, data);
}

// ---- lookup by code ----

std::shared_ptr<Product> findProductByCode(const AppData& data, const QString& text) {
    const QString q = trimText(text).toLower();
    if (q.isEmpty()) return nullptr;
    for (const auto& [id, p] : data.products) {
        if (!p || !p->active) continue;
        if (lowerEquals(p->barcode, q) || lowerEquals(p->sku, q)) return p;
    }
    return nullptr;
}

void ProductCodeIndex::invalidate() {
    SearchCache& c = searchCache();
    std::lock_guard lock(c.mutex);
    c.stamp = 0;  // no stamp has this value: every product is looked at again
}

std::shared_ptr<Product> ProductCodeIndex::find(const AppData& data, const QString& text) {
    const QString low = trimText(text).toLower();
    if (low.isEmpty()) return nullptr;
    const TextView code = view(low);
    SearchCache& c = searchCache();
    std::lock_guard lock(c.mutex);
    for (int attempt = 0; attempt < 2; ++attempt) {
        bringUpToDate(c, data);
        std::vector<uint32_t> found;
        c.codes.forEach(hashText(code), [&](uint32_t k) {
            if (c.field(k, kSku) == code || c.field(k, kBarcode) == code) found.push_back(k);
        });
        std::sort(found.begin(), found.end());  // catalogue order
        bool stale = false;
        for (uint32_t k : found) {
            const std::shared_ptr<Product>& p = data.products.at(k).second;
            if (!p || c.entries[k].product != p.get() || !c.entries[k].current(*p)) {
                stale = true;  // edited in place without a touch
                break;
            }
            if (p->active) return p;
        }
        if (!stale) return nullptr;
        c.stamp = 0;
    }
    return findProductByCode(data, text);
}

// ---- texts ----

QStringList categoryOptions(const AppData& data) {
    QSet<QString> seen;
    std::vector<std::pair<QString, QString>> found;  // lower-cased, as stored
    for (const auto& [id, p] : data.products) {
        if (!p || !p->active) continue;
        QString c = trimText(p->category);
        if (c.isEmpty() || seen.contains(c)) continue;
        seen.insert(c);
        found.emplace_back(c.toLower(), c);
    }
    std::sort(found.begin(), found.end());
    QStringList out;
    out.reserve(qsizetype(found.size()));
    for (auto& f : found) out.push_back(std::move(f.second));
    return out;
}

namespace {

QString describe(const Product& product) {
    const QString& name = product.name;
    const bool asciiName = isAscii(name);
    const bool showGeneric =
        !product.generic.isEmpty() && !containsLowered(name, asciiName, product.generic);
    bool showStrength =
        !product.strength.isEmpty() && !containsLowered(name, asciiName, product.strength);
    if (showStrength) {
        // Lower-casing neither makes nor removes digits, points or commas, so the number is
        // looked for in the name as stored.
        const QStringView number = strengthNumber(product.strength);
        showStrength = number.isEmpty() || !standsAsNumber(name, number);
    }
    if (!showGeneric && !showStrength) return product.form;  // shares the stored text

    const QString& generic = showGeneric ? product.generic : QString();
    const QString& strength = showStrength ? product.strength : QString();
    const QString& form = product.form;
    QString out;
    out.reserve(generic.size() + strength.size() + form.size() + 4);
    out += generic;
    if (!generic.isEmpty() && !strength.isEmpty()) out += QLatin1Char(' ');
    out += strength;
    if (!form.isEmpty()) {
        out += QStringLiteral(" \u00B7 ");
        out += form;
    }
    return out;
}

// The lines of the products described lately, per thread: the cart's totals describe every line
// on each change of the cart, and so do the lists on each repaint. An item is used only while
// the product's four texts are the very texts it was made from (see sameText; the item's copies
// keep those buffers alive), so it is never stale.
class DescriptionMemo {
public:
    QString of(const Product& p) {
        auto it = items_.find(&p);
        if (it != items_.end() && sameText(it->name, p.name) && sameText(it->generic, p.generic) &&
            sameText(it->strength, p.strength) && sameText(it->form, p.form))
            return it->line;
        if (it == items_.end() && items_.size() >= kMost) items_.clear();
        Item item{p.name, p.generic, p.strength, p.form, describe(p)};
        QString line = item.line;
        items_.insert(&p, std::move(item));
        return line;
    }

private:
    static constexpr qsizetype kMost = 4096;
    struct Item {
        QString name, generic, strength, form, line;
    };
    QHash<const Product*, Item> items_;
};

}  // namespace

QString productDescription(const Product& product) {
    thread_local DescriptionMemo memo;
    return memo.of(product);
}

QString stockText(const Product& product) {
    const QString unit = translate(product.unit);
    const double stock = product.stock;
    if (product.packSize <= 1) return formatQty(stock) + QLatin1Char(' ') + unit;
    // Whole packs toward zero, forgiving a millionth of a pack of binary error.
    const double whole = stock >= 0 ? std::floor(stock + 0.000001) : std::ceil(stock - 0.000001);
    const int64_t loose = roundHalfAway((stock - whole) * double(product.packSize));
    if (loose != 0)
        return translateWith(QStringLiteral("{packs} + {units} units"),
                             {{QStringLiteral("packs"), plainWhole(whole)},
                              {QStringLiteral("units"), QString::number(loose)}});
    return plainWhole(whole) + QLatin1Char(' ') + unit;
}

// ---- dates and stock ----

int64_t daysToExpiry(const LocalTime& date, const LocalTime& today) {
    // Calendar dates only: no instants, so no daylight-saving hour can shift the count.
    return today.date().daysTo(date.date());
}

ExpiryTone expiryTone(const std::optional<LocalTime>& expiry, const LocalTime& today, int warnDays) {
    if (!expiry) return ExpiryTone::none;
    const int64_t d = daysToExpiry(*expiry, today);
    if (d <= 0) return ExpiryTone::bad;
    if (d <= warnDays) return ExpiryTone::warn;
    return ExpiryTone::none;
}

bool isLowStock(const Product& product, const Settings& settings) {
    if (!product.trackStock || !product.active) return false;
    const double threshold = product.lowStockAt.value_or(settings.lowStockDefault);
    return product.stock <= threshold;  // false for NaN
}

bool isExpiringSoon(const Product& product, const Settings& settings, const LocalTime& today) {
    const std::optional<LocalTime> e = product.earliestExpiry();
    return e && daysToExpiry(*e, today) <= settings.expiryWarnDays;
}

namespace {
Money addStockValue(Money sum, const Product* p) {
    if (!p || !p->active || !p->trackStock || !(p->stock > 0)) return sum;
    return recordio::saturatingAdd(sum, roundHalfAway(p->stock * double(p->cost)));
}
}  // namespace

Money stockValue(const std::vector<std::shared_ptr<Product>>& products) {
    Money sum = 0;
    for (const auto& p : products) sum = addStockValue(sum, p.get());
    return sum;
}

Money stockValue(const OrderedMap<QString, std::shared_ptr<Product>>& products) {
    Money sum = 0;
    for (const auto& [id, p] : products) sum = addStockValue(sum, p.get());
    return sum;
}

std::optional<double> parseQuantity(const QString& text) {
    QString t = trimText(text);
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    const std::optional<double> v = parseDecimal(QStringView(t));
    if (!v || !std::isfinite(*v) || *v <= 0 || *v > 1000000) return std::nullopt;
    return double(roundHalfAway(*v * 1000)) / 1000;
}

}  // namespace calvera
