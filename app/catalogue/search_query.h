#pragma once
// One query of the product search, lower-cased and trimmed, with what the search needs to rank an
// entry of the kept fields against it quickly.

#include "catalogue/search_fields.h"

#include <cstdint>

namespace calvera {

class SearchQuery {
public:
    static constexpr uint8_t kNoMatch = 0xFF;

    // text: the trimmed, lower-cased query; it must outlive the SearchQuery.
    explicit SearchQuery(TextView text);

    TextView text() const { return q_; }
    bool empty() const { return q_.empty(); }
    const TextMask& mask() const { return mask_; }

    // The rank of the entry at k (0 to 3), or kNoMatch:
    //   0  lower-cased barcode or SKU equals the query;
    //   1  the name starts with it;
    //   2  a word of the name (split at white space), the generic name, or a word of the generic
    //      name (split at white space, "+", "/" and ",") starts with it;
    //   3  it occurs in the name, generic name, SKU, barcode or category.
    uint8_t rank(const SearchFields& fields, uint32_t k) const;

private:
    bool startsAt(const char16_t* t, uint32_t pos, uint32_t end) const;
    bool equals(const char16_t* t, uint32_t pos, uint32_t end) const;
    bool occursIn(const char16_t* t, uint32_t pos, uint32_t end) const;

    TextView q_;
    TextMask mask_;
    bool hasWhite_ = false, hasBreak_ = false, hasSep_ = false;
};

}  // namespace calvera
