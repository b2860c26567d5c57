#include "catalogue/search_query.h"

#include <cstring>

namespace calvera {

using F = SearchFields;

SearchQuery::SearchQuery(TextView text) : q_(text) {
    mask_.add(q_.data(), q_.size());
    for (char16_t ch : q_) {
        hasWhite_ = hasWhite_ || isWhite(ch);
        hasBreak_ = hasBreak_ || isGenericBreak(ch);
        hasSep_ = hasSep_ || ch == F::kSep;
    }
}

// The text from pos to end starts with q. The first unit is compared inline: most comparisons end
// there.
bool SearchQuery::startsAt(const char16_t* t, uint32_t pos, uint32_t end) const {
    return end >= pos && end - pos >= q_.size() && t[pos] == q_[0] &&
           std::memcmp(t + pos + 1, q_.data() + 1, (q_.size() - 1) * sizeof(char16_t)) == 0;
}

bool SearchQuery::equals(const char16_t* t, uint32_t pos, uint32_t end) const {
    return end - pos == q_.size() && t[pos] == q_[0] &&
           std::memcmp(t + pos + 1, q_.data() + 1, (q_.size() - 1) * sizeof(char16_t)) == 0;
}

// The texts are short: a plain scan for the first unit beats a general string search.
bool SearchQuery::occursIn(const char16_t* t, uint32_t pos, uint32_t end) const {
    const size_t n = q_.size();
    if (end - pos < n) return false;
    const char16_t first = q_[0];
    const char16_t* rest = q_.data() + 1;
    for (const char16_t *i = t + pos, *last = t + end - n; i <= last; ++i)
        if (*i == first && std::memcmp(i + 1, rest, (n - 1) * sizeof(char16_t)) == 0) return true;
    return false;
}

uint8_t SearchQuery::rank(const SearchFields& fields, uint32_t k) const {
    const F::Entry& e = fields.entry(k);
    const char16_t* t = fields.textOf(k);
    const uint32_t* w = fields.wordsOf(k);
    if (equals(t, e.start(F::kBarcode), e.end[F::kBarcode]) || equals(t, e.start(F::kSku), e.end[F::kSku])) return 0;
    if (startsAt(t, 0, e.end[F::kName])) return 1;
    // A word holds no break character, so a query with one cannot start a word.
    if (!hasWhite_)
        for (uint32_t i = 0; i < e.nameWords; ++i)
            if (startsAt(t, w[i], e.end[F::kName])) return 2;
    if (startsAt(t, e.start(F::kGeneric), e.end[F::kGeneric])) return 2;
    if (!hasBreak_)
        for (uint32_t i = e.nameWords; i < e.nameWords + e.genericWords; ++i)
            if (startsAt(t, w[i], e.end[F::kGeneric])) return 2;
    if (!hasSep_) return occursIn(t, 0, e.length()) ? 3 : kNoMatch;  // cannot span a separator
    for (int f = 0; f < F::kFields; ++f)
        if (occursIn(t, e.start(f), e.end[f])) return 3;
    return kNoMatch;
}

}  // namespace calvera
