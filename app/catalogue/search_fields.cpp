#include "catalogue/search_fields.h"

#include <QChar>

#include <algorithm>
#include <functional>
#include <iterator>
#include <utility>

namespace calvera {

bool isWhite(char16_t c) {
    if (c < 0x80) return c == u' ' || unsigned(c - 9) <= 4;  // space, tab to carriage return
    return QChar::isSpace(c) || c == 0xFEFF;
}

bool isGenericBreak(char16_t c) { return isWhite(c) || c == u'+' || c == u'/' || c == u','; }

TextView viewOf(const QString& s) { return {reinterpret_cast<const char16_t*>(s.constData()), size_t(s.size())}; }

size_t hashText(TextView t) { return std::hash<TextView>{}(t); }

void TextMask::add(const char16_t* t, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        chars |= uint64_t(1) << ((uint32_t(t[i]) * 0x9E3779B1u) >> 26);
        if (i == 0) continue;
        uint32_t h = uint32_t(t[i - 1]) * 0x9E3779B1u ^ uint32_t(t[i]) * 0x85EBCA77u;
        h ^= h >> 15;
        pairs[(h >> 6) & 3] |= uint64_t(1) << (h & 63);
    }
}

namespace {

using F = SearchFields;

const QString& fieldOf(const Product& p, int f) {
    switch (f) {
    case F::kName: return p.name;
    case F::kGeneric: return p.generic;
    case F::kSku: return p.sku;
    case F::kBarcode: return p.barcode;
    default: return p.category;
    }
}

const char* fieldName(int f) {
    static const char* names[] = {"name", "generic name", "SKU", "barcode", "category"};
    return names[f];
}

// True when a is the text b was taken from. A kept copy shares the original's buffer, so that buffer
// cannot be freed or reused while it is kept, and an edit of the original detaches it to another
// buffer: the same buffer and size mean the same text. Another buffer is compared by content, since
// some reads give a text a buffer of its own too (utf16() of a literal).
bool sameText(const QString& a, const QString& b) {
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

bool isAscii(const QString& s) {
    for (QChar c : s)
        if (c.unicode() >= 0x80) return false;
    return true;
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
    const TextView v = viewOf(low);
    out.insert(out.end(), v.begin(), v.end());
}

}  // namespace

TextView SearchFields::field(uint32_t k, int f) const {
    const Entry& e = entries_[k];
    if (!e.made) return {};
    return {text_.data() + e.at + e.start(f), e.end[f] - e.start(f)};
}

int64_t SearchFields::categoryNumber(const QString& category) const {
    const auto it = categories_.constFind(category);
    return it == categories_.cend() ? -1 : int64_t(*it);
}

std::vector<QString> SearchFields::liveCategories() const {
    std::vector<uint8_t> seen(categoryTexts_.size(), 0);
    std::vector<QString> out;
    for (size_t k = 0; k < entries_.size(); ++k) {
        if (!live_[k] || seen[categoryOf_[k]]) continue;
        seen[categoryOf_[k]] = 1;
        out.push_back(categoryTexts_[categoryOf_[k]]);
    }
    return out;
}

bool SearchFields::current(uint32_t k, const Product& p) const {
    const std::array<QString, kFields>& kept = kept_[k];
    return sameText(p.name, kept[kName]) && sameText(p.sku, kept[kSku]) && sameText(p.barcode, kept[kBarcode]) &&
           sameText(p.category, kept[kCategory]) && sameText(p.generic, kept[kGeneric]);
}

bool SearchFields::matches(uint32_t k, const Product& p) const {
    return k < entries_.size() && entries_[k].product == &p && current(k, p) && live_[k] == (p.active ? 1 : 0);
}

QString SearchFields::difference(const ProductCatalogue& products) const {
    if (products.size() != entries_.size())
        return QStringLiteral("the index holds %1 products, the catalogue %2").arg(entries_.size()).arg(products.size());
    for (uint32_t k = 0; k < entries_.size(); ++k) {
        const Product* p = products.at(k).second.get();
        const QString where = QStringLiteral("product %1 (\"%2\") at %3").arg(products.at(k).first, p ? p->name : QString()).arg(k);
        if (entries_[k].product != p) return where + QStringLiteral(" is another record than the index holds");
        if (!p) continue;
        for (int f = 0; f < kFields; ++f)
            if (!sameText(fieldOf(*p, f), kept_[k][f]))
                return where + QStringLiteral(": its %1 was changed in place").arg(QLatin1String(fieldName(f)));
        if (live_[k] != (p->active ? 1 : 0)) return where + QStringLiteral(": its active flag was changed in place");
    }
    return {};
}

void SearchFields::addCodes(uint32_t k) {
    const TextView sku = field(k, kSku), barcode = field(k, kBarcode);
    if (!sku.empty()) codes_.insert(hashText(sku), k);
    if (!barcode.empty() && barcode != sku) codes_.insert(hashText(barcode), k);
}

void SearchFields::removeCodes(uint32_t k) {
    const TextView sku = field(k, kSku), barcode = field(k, kBarcode);
    if (!sku.empty()) codes_.remove(hashText(sku), k);
    if (!barcode.empty() && barcode != sku) codes_.remove(hashText(barcode), k);
}

void SearchFields::rebuildCodes() {
    codes_.clear(entries_.size() * 2);
    for (uint32_t k = 0; k < entries_.size(); ++k) addCodes(k);
    codesValid_ = true;
}

// Makes the entry at position k from p; gives true when its lower-cased name changed.
bool SearchFields::makeEntry(size_t k, const Product* p) {
    Entry& e = entries_[k];
    const bool had = e.made;
    const uint32_t oldAt = e.at, oldNameLength = had ? e.end[kName] : 0;
    if (had) {
        if (codesValid_) removeCodes(uint32_t(k));
        deadText_ += e.length();
        deadWords_ += e.nameWords + e.genericWords;
    }

    std::array<QString, kFields>& kept = kept_[k];
    TextMask& mask = masks_[k];
    e.product = p;
    e.at = uint32_t(text_.size());
    mask = TextMask{};
    for (int f = 0; f < kFields; ++f) {
        kept[f] = fieldOf(*p, f);
        if (f > 0) text_.push_back(kSep);
        const size_t from = text_.size();
        appendLower(text_, kept[f]);
        mask.add(text_.data() + from, text_.size() - from);
        e.end[f] = uint32_t(text_.size() - e.at);
    }
    const auto category = categories_.constFind(kept[kCategory]);
    if (category != categories_.cend()) {
        categoryOf_[k] = *category;
    } else {
        categoryOf_[k] = uint32_t(categoryTexts_.size());
        categories_.insert(kept[kCategory], categoryOf_[k]);
        categoryTexts_.push_back(kept[kCategory]);
    }

    const char16_t* t = text_.data() + e.at;
    e.wordsAt = uint32_t(words_.size());
    for (uint32_t i = 1; i < e.end[kName]; ++i)
        if (isWhite(t[i - 1]) && !isWhite(t[i])) words_.push_back(i);
    e.nameWords = uint32_t(words_.size() - e.wordsAt);
    for (uint32_t i = e.start(kGeneric) + 1; i < e.end[kGeneric]; ++i)
        if (isGenericBreak(t[i - 1]) && !isGenericBreak(t[i])) words_.push_back(i);
    e.genericWords = uint32_t(words_.size() - e.wordsAt) - e.nameWords;
    e.made = true;
    if (codesValid_) addCodes(uint32_t(k));
    return !had || TextView(text_.data() + oldAt, oldNameLength) != name(uint32_t(k));
}

// Copies the live entries' texts and word starts into fresh arenas once replaced entries have
// left more dead space than live.
void SearchFields::compactArenas() {
    if (deadText_ < (1u << 20) || deadText_ < text_.size() / 2) return;
    std::vector<char16_t> text;
    std::vector<uint32_t> words;
    text.reserve(text_.size() - deadText_);
    words.reserve(words_.size() - deadWords_);
    for (Entry& e : entries_) {
        if (!e.made) continue;
        const uint32_t at = uint32_t(text.size()), wordsAt = uint32_t(words.size());
        text.insert(text.end(), text_.begin() + e.at, text_.begin() + e.at + e.length());
        words.insert(words.end(), words_.begin() + e.wordsAt,
                     words_.begin() + e.wordsAt + e.nameWords + e.genericWords);
        e.at = at;
        e.wordsAt = wordsAt;
    }
    text_ = std::move(text);
    words_ = std::move(words);
    deadText_ = deadWords_ = 0;
}

bool SearchFields::nameBefore(uint32_t a, uint32_t b) const {
    const int r = name(a).compare(name(b));
    return r < 0 || (r == 0 && a < b);
}

// Sorts positions by (lower-cased name, position). The first 32 code units of each name are packed
// beside its length and position, so names of up to 32 units are compared without a look at the
// arena (whose names lie in catalogue order, far apart for a sort).
void SearchFields::sortByName(std::vector<uint32_t>& positions) const {
    constexpr size_t kWords = 8, kUnits = kWords * 4;
    struct Keyed {
        uint64_t head[kWords];  // big-endian: integer order is code-unit order
        uint32_t length;
        uint32_t pos;
    };
    std::vector<Keyed> keyed(positions.size());
    for (size_t i = 0; i < positions.size(); ++i) {
        Keyed& e = keyed[i];
        const TextView n = name(positions[i]);
        std::fill(std::begin(e.head), std::end(e.head), 0);
        for (size_t u = 0; u < kUnits && u < n.size(); ++u) e.head[u / 4] |= uint64_t(n[u]) << (48 - 16 * (u % 4));
        e.length = uint32_t(std::min<size_t>(n.size(), UINT32_MAX));
        e.pos = positions[i];
    }
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        for (size_t w = 0; w < kWords; ++w)
            if (a.head[w] != b.head[w]) return a.head[w] < b.head[w];
        // Equal heads: two short names differ only in length (zero padding); otherwise the whole
        // names decide.
        if (a.length <= kUnits && b.length <= kUnits) {
            if (a.length != b.length) return a.length < b.length;
            return a.pos < b.pos;
        }
        return nameBefore(a.pos, b.pos);
    });
    for (size_t i = 0; i < keyed.size(); ++i) positions[i] = keyed[i].pos;
}

void SearchFields::markMoved(uint32_t pos) {
    if (isMoved_[pos]) return;
    isMoved_[pos] = 1;
    moved_.push_back(pos);
}

// Makes the kept entries line up with the catalogue's products, reusing the entry of each product
// still there. New entries are made at once and marked for placing in the name order.
void SearchFields::alignEntries(const ProductCatalogue& products) {
    const size_t n = products.size(), m = entries_.size();
    auto ptr = [&](size_t k) { return products.at(k).second.get(); };
    size_t same = 0;
    while (same < n && same < m && entries_[same].product == ptr(same)) ++same;
    isMoved_.assign(n, 0);
    moved_.clear();
    // Room for the entries about to be made (an estimate; the arenas grow as needed).
    const size_t fresh = n - same;
    text_.reserve(text_.size() + fresh * 96);
    words_.reserve(words_.size() + fresh * 4);
    if (same == m) {  // unchanged, or products added at the end
        entries_.resize(n);
        kept_.resize(n);
        masks_.resize(n);
        live_.resize(n);
        categoryOf_.resize(n);
        for (size_t k = m; k < n; ++k) {
            if (const Product* p = ptr(k)) makeEntry(k, p);
            markMoved(uint32_t(k));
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
        if (j < m && entries_[j].product == p && !taken[j]) {
            take(k, j++);
        } else if (j + 1 < m && entries_[j + 1].product == p && !taken[j + 1]) {
            take(k, j + 1);  // the product at j was removed
            j += 2;
        } else if (j + 1 < m && k + 1 < n && entries_[j + 1].product == ptr(k + 1)) {
            ++j;  // the product at j was replaced by a new one
        } else {
            if (oldAt.isEmpty())
                for (size_t o = 0; o < m; ++o)
                    if (entries_[o].product) oldAt.insert(entries_[o].product, uint32_t(o));
            auto it = oldAt.constFind(p);
            if (it != oldAt.cend() && !taken[*it]) {
                take(k, *it);
                j = *it + 1;
            }
        }
    }

    std::vector<Entry> entries(n);
    std::vector<std::array<QString, kFields>> kept(n);
    std::vector<TextMask> masks(n);
    std::vector<uint32_t> categoryOf(n, 0);
    std::vector<int64_t> newAt(m, -1);
    bool monotonic = true;
    int64_t last = -1;
    for (size_t k = 0; k < n; ++k) {
        if (from[k] < 0) continue;
        const size_t o = size_t(from[k]);
        entries[k] = entries_[o];
        kept[k] = std::move(kept_[o]);
        masks[k] = masks_[o];
        categoryOf[k] = categoryOf_[o];
        newAt[o] = int64_t(k);
        if (from[k] < last) monotonic = false;
        last = from[k];
    }
    for (size_t o = 0; o < m; ++o) {
        const Entry& e = entries_[o];
        if (newAt[o] >= 0 || !e.made) continue;
        deadText_ += e.length();
        deadWords_ += e.nameWords + e.genericWords;
    }
    entries_ = std::move(entries);
    kept_ = std::move(kept);
    masks_ = std::move(masks);
    categoryOf_ = std::move(categoryOf);
    live_.assign(n, 0);     // set again for every position by the caller
    codesValid_ = false;    // the positions move: made afresh below
    for (size_t k = 0; k < n; ++k) {
        if (from[k] >= 0) continue;
        if (const Product* p = ptr(k)) makeEntry(k, p);
        markMoved(uint32_t(k));
    }
    rebuildCodes();

    // The kept order in the new positions; it stays sorted when the kept products kept their
    // relative order (the tie-break by position is then unchanged).
    std::vector<uint32_t> order;
    order.reserve(n);
    if (monotonic) {
        for (uint32_t o : order_)
            if (newAt[o] >= 0) order.push_back(uint32_t(newAt[o]));
    } else {
        for (size_t k = 0; k < n; ++k)
            if (!isMoved_[k]) order.push_back(uint32_t(k));
        sortByName(order);
    }
    order_ = std::move(order);
}

// Puts the moved positions into their places in the name order.
void SearchFields::placeMoved() {
    if (moved_.empty()) return;
    auto before = [&](uint32_t a, uint32_t b) { return nameBefore(a, b); };
    std::erase_if(order_, [&](uint32_t k) { return isMoved_[k] != 0; });
    sortByName(moved_);
    if (moved_.size() <= 32) {
        for (uint32_t k : moved_) order_.insert(std::lower_bound(order_.begin(), order_.end(), k, before), k);
    } else {
        std::vector<uint32_t> merged;
        merged.reserve(order_.size() + moved_.size());
        std::merge(order_.begin(), order_.end(), moved_.begin(), moved_.end(), std::back_inserter(merged), before);
        order_ = std::move(merged);
    }
    for (uint32_t k : moved_) isMoved_[k] = 0;
    moved_.clear();
}

void SearchFields::bringUpToDate(const ProductCatalogue& products) {
    if (followsStamp(products)) return;
    const size_t n = products.size();
    alignEntries(products);
    for (size_t k = 0; k < n; ++k) {
        const Product* p = products.at(k).second.get();
        if (!p) {
            live_[k] = 0;
            continue;
        }
        if (!current(uint32_t(k), *p) && makeEntry(k, p)) markMoved(uint32_t(k));
        live_[k] = p->active ? 1 : 0;
    }
    placeMoved();
    compactArenas();
    stamp_ = products.stamp();
}

}  // namespace calvera
