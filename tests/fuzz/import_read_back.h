#pragma once
// What an import of a table stores must read back the same: each product rowsToProducts makes,
// written as the products document writes it, read by the product reader and written again, gives
// the same text. A value the record cannot hold (a quantity past its limit, a number that is not
// finite) shows as a difference or as a writer that refuses.

#include "fuzz_target.h"

#include "catalogue/import_rows.h"
#include "records/catalogue_records.h"
#include "records/json.h"

#include <exception>
#include <optional>
#include <string>

namespace calvera::fuzz {

inline void checkImportReadsBack(const ImportTable& table) {
    const ImportResult result = rowsToProducts(table, {}, Currency{});
    for (const Product& p : result.products) {
        std::string written;
        try {
            written = p.toJson();
        } catch (const std::exception& e) {
            FUZZ_CHECK(false, std::string("an imported product cannot be written: ") + e.what());
        }
        const std::optional<JsonDocument> doc = JsonDocument::parse(written);
        FUZZ_CHECK(doc && doc->root().isObject(), "an imported product written does not parse: " + written);
        const std::string again = Product::fromJson(doc->root().object()).toJson();
        FUZZ_CHECK(again == written, "an imported product reads back changed: " + written + " -> " + again);
    }
}

}  // namespace calvera::fuzz
