// The XLSX reader. An input that starts with "PK" is taken as a whole workbook file. Any other is
// the text of a workbook's parts, separated by NUL bytes: the first worksheet's XML, then the
// shared strings, then the styles; they are zipped into a workbook, so that every mutation reaches
// the cell reader and not only the archive checks. Either way the reader gives rows within the
// sheet's limits or an ImportError with a message, never crashes, leaks or allocates past its
// budgets (the stored numbers of styled cells counted with the texts); and what an import of those
// rows stores reads back the same. Kept inputs include the hostile workbooks of issue 54 (a long
// comment, deep nesting, styled cells), each within the fuzzer's 16 KB input length.

#include "fuzz_target.h"
#include "import_read_back.h"

#include "../catalogue/xlsx_builder.h"
#include "catalogue/import_file.h"
#include "catalogue/xlsx_reader.h"

#include <QByteArray>
#include <QList>

using namespace calvera;

namespace {

QByteArray workbookOf(const QByteArray& input) {
    if (input.startsWith("PK")) return input;
    const QList<QByteArray> parts = input.split('\0');
    xlsx_test::Workbook w;
    w.method = 0;  // stored: the parts reach the reader as the fuzzer wrote them
    w.sheet = parts.value(0);
    w.shared = parts.value(1);
    w.styles = parts.value(2);
    return w.zip();
}

}  // namespace

CALVERA_FUZZ_TARGET(xlsx) {
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    std::vector<TextRow> rows;
    try {
        rows = readXlsxRows(workbookOf(input));
    } catch (const ImportError& e) {
        FUZZ_CHECK(!e.message().isEmpty(), "an import error without a message");
        return;
    }
    FUZZ_CHECK(qsizetype(rows.size()) <= kMaxImportRows, "more rows than an import takes");
    int64_t cells = 0, chars = 0;
    for (const TextRow& row : rows) {
        FUZZ_CHECK(row.cellCount() > 0 && row.cellCount() <= kXlsxMaxColumns, "a row outside the columns");
        bool blank = true;
        for (qsizetype i = 0; i < row.cellCount() && blank; ++i)
            blank = trimText(row.cell(i).toString()).isEmpty();
        FUZZ_CHECK(!blank, "a blank row was kept");
        cells += row.cellCount();
        chars += row.textSize() + row.storedSize();
        for (qsizetype i = 0; i < row.cellCount(); ++i)
            FUZZ_CHECK(!row.storedNumber(i) || !row.cell(i).isEmpty(), "a stored number behind an empty cell");
    }
    FUZZ_CHECK(cells <= kXlsxSheetCellBudget, "more cells than the sheet budget");
    FUZZ_CHECK(chars <= kXlsxSheetCharBudget, "more characters than the sheet budget");
    try {
        fuzz::checkImportReadsBack(buildImportTable(std::move(rows)));
    } catch (const ImportError& e) {
        FUZZ_CHECK(!e.message().isEmpty(), "an import error without a message");
    }
}
