// The XLSX reader on any bytes: it either gives rows within the caps or an ImportError with a
// message; it never crashes, leaks or allocates past its limits.

#include "fuzz_target.h"

#include "catalogue/xlsx_reader.h"

#include <QByteArray>

using namespace calvera;

CALVERA_FUZZ_TARGET(xlsx) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const std::vector<TextRow> rows = readXlsxRows(bytes);
        int64_t cells = 0;
        for (const TextRow& row : rows) {
            FUZZ_CHECK(row.cellCount() > 0 && row.cellCount() <= kXlsxMaxColumns, "a row outside the columns");
            bool blank = true;
            for (qsizetype i = 0; i < row.cellCount() && blank; ++i)
                blank = trimText(row.cell(i).toString()).isEmpty();
            FUZZ_CHECK(!blank, "a blank row was kept");
            cells += row.cellCount();
        }
        FUZZ_CHECK(cells <= kXlsxSheetCellBudget, "more cells than the sheet budget");
    } catch (const ImportError& e) {
        FUZZ_CHECK(!e.message().isEmpty(), "an import error without a message");
    }
}
