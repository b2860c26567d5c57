// parseImportFile on any bytes read as delimited text: it gives a table within the limits, with a
// unique key a column and rows numbered from 2, or an ImportError with a message; it never crashes.
// What an import of the table stores reads back the same.

#include "fuzz_target.h"
#include "import_read_back.h"

#include "catalogue/import_file.h"

#include <QByteArray>
#include <QSet>

using namespace calvera;

CALVERA_FUZZ_TARGET(import_text) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const ImportTable table = parseImportFile(bytes, QStringLiteral("list.csv"));
        FUZZ_CHECK(!table.rows.empty(), "a table without data rows");
        FUZZ_CHECK(qsizetype(table.rows.size()) < kMaxImportRows, "more rows than the limit");
        FUZZ_CHECK(table.keys.size() == table.headers.size(), "a key missing for a header");
        FUZZ_CHECK(QSet<QString>(table.keys.begin(), table.keys.end()).size() == table.keys.size(), "two columns with one key");
        int number = 2;
        for (const ImportRow& row : table.rows) {
            FUZZ_CHECK(row.rowNumber == number++, "rows numbered out of order");
            FUZZ_CHECK(row.cellCount() <= table.keys.size(), "a row with a cell past the keys");
        }
        fuzz::checkImportReadsBack(table);
    } catch (const ImportError& e) {
        FUZZ_CHECK(!e.message().isEmpty(), "an import error without a message");
    }
}
