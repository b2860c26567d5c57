#pragma once
// The fields of the catalogue that the product index searches, kept by catalogue position: each
// product's lower-cased name, generic name, SKU, barcode and category (one arena of text, read in
// order), the starts of the words of its name and generic name, a mask of the characters and
// character pairs in them, its active flag and the number of its exact category text; beside them
// the positions in name order and a table of the lower-cased SKUs and barcodes.
//
// The fields follow the catalogue's stamp: while it stays, they are trusted as they are; once it
// has moved, every product is looked at again, and an entry is made again whenever one of its five
// texts is not the very text it was made from (see sameText in the source). Owned by one
// ProductIndex, used on one thread at a time.

#include "catalogue/code_table.h"
#include "records/product_catalogue.h"

#include <QHash>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace calvera {

using TextView = std::u16string_view;

// The white space that separates words: the platform's, and the zero-width no-break space.
bool isWhite(char16_t c);
// Where the words of a generic name break: "Paracetamol/Caffeine", "Paracetamol + Caffeine".
bool isGenericBreak(char16_t c);
TextView viewOf(const QString& s);
size_t hashText(TextView t);

// Which characters and which pairs of neighbouring characters occur in a set of texts (hashed into
// 64 and 256 bits). A text that contains the query holds all of the query's.
struct TextMask {
    uint64_t chars = 0;
    uint64_t pairs[4] = {};

    void add(const char16_t* t, size_t n);
    bool covers(const TextMask& q) const {
        return (q.chars & ~chars) == 0 && (q.pairs[0] & ~pairs[0]) == 0 && (q.pairs[1] & ~pairs[1]) == 0 &&
               (q.pairs[2] & ~pairs[2]) == 0 && (q.pairs[3] & ~pairs[3]) == 0;
    }
};

class SearchFields {
public:
    static constexpr int kFields = 5;  // name, generic, SKU, barcode, category, in this order
    static constexpr int kName = 0, kGeneric = 1, kSku = 2, kBarcode = 3, kCategory = 4;
    // Between the fields of one entry in the arena; a query holding it is searched field by field.
    static constexpr char16_t kSep = 0xFFFF;

    struct Entry {
        const Product* product = nullptr;  // compared only, never followed
        uint32_t at = 0;             // start of the entry's texts in the arena
        uint32_t end[kFields] = {};  // end of each field from at; a field starts after the previous end
        uint32_t wordsAt = 0;        // first word start in the word arena
        uint32_t nameWords = 0;      // starts of the name's words after its first character...
        uint32_t genericWords = 0;   // ...then of the generic name's, relative to at
        bool made = false;

        uint32_t start(int f) const { return f == 0 ? 0 : end[f - 1] + 1; }
        uint32_t length() const { return end[kFields - 1]; }
    };

    // True when the fields were brought up to date at the catalogue's present stamp.
    bool followsStamp(const ProductCatalogue& products) const { return stamp_ == products.stamp(); }
    // Brings the fields up to date with the catalogue, unless they already follow its stamp.
    void bringUpToDate(const ProductCatalogue& products);
    // Empty when every kept entry matches its product (the same record, the very same five texts,
    // the same active flag); otherwise a description of the first difference. Reads every product.
    QString difference(const ProductCatalogue& products) const;
    // Whether the entry at k still matches the product (cheap; for the few products a lookup gives).
    bool matches(uint32_t k, const Product& p) const;
    // Looks at every product again at the next bringUpToDate.
    void forget() { stamp_ = 0; }

    size_t size() const { return entries_.size(); }
    const Entry& entry(uint32_t k) const { return entries_[k]; }
    const char16_t* textOf(uint32_t k) const { return text_.data() + entries_[k].at; }
    const uint32_t* wordsOf(uint32_t k) const { return words_.data() + entries_[k].wordsAt; }
    TextView field(uint32_t k, int f) const;
    TextView name(uint32_t k) const { return field(k, kName); }
    const TextMask& mask(uint32_t k) const { return masks_[k]; }
    // A made entry of an active product.
    bool live(uint32_t k) const { return live_[k] != 0; }
    // The number of the exact category text of the product at k, and of a text (-1: no product
    // has it).
    uint32_t categoryOf(uint32_t k) const { return categoryOf_[k]; }
    int64_t categoryNumber(const QString& category) const;
    // The category texts of the active products, as stored, each once.
    std::vector<QString> liveCategories() const;
    // Positions by (lower-cased name, position).
    const std::vector<uint32_t>& order() const { return order_; }
    // True when a before b in the name order.
    bool nameBefore(uint32_t a, uint32_t b) const;
    // Calls visit(position) for each entry whose lower-cased SKU or barcode may be code (by hash).
    template <class Visit>
    void forEachCode(TextView code, Visit visit) const {
        codes_.forEach(hashText(code), visit);
    }

private:
    bool makeEntry(size_t k, const Product* p);
    bool current(uint32_t k, const Product& p) const;
    void addCodes(uint32_t k);
    void removeCodes(uint32_t k);
    void rebuildCodes();
    void alignEntries(const ProductCatalogue& products);
    void markMoved(uint32_t pos);
    void placeMoved();
    void sortByName(std::vector<uint32_t>& positions) const;
    void compactArenas();

    uint64_t stamp_ = 0;  // the catalogue stamp the fields were brought up to date at
    std::vector<Entry> entries_;                          // by catalogue position
    std::vector<std::array<QString, kFields>> kept_;      // the texts each entry was made from
    // Read by every search for every position, so kept apart from the entries.
    std::vector<TextMask> masks_;
    std::vector<uint8_t> live_;
    std::vector<uint32_t> categoryOf_;
    QHash<QString, uint32_t> categories_;  // exact category text -> its number
    std::vector<QString> categoryTexts_;   // by number
    std::vector<char16_t> text_;   // arena of the lower-cased fields
    std::vector<uint32_t> words_;  // arena of word starts
    size_t deadText_ = 0, deadWords_ = 0;  // arena space of replaced entries
    std::vector<uint32_t> order_;
    // Lower-cased SKU or barcode (by its hash) -> position. Kept up to date entry by entry while
    // codesValid_; made afresh when positions move.
    CodeTable codes_;
    bool codesValid_ = true;
    std::vector<uint32_t> moved_;  // positions whose place in order_ must be found again
    std::vector<uint8_t> isMoved_;
};

}  // namespace calvera
