#pragma once
// The first worksheet of an XLSX workbook as rows of cell texts, for the product import. The ZIP
// container is read by XlsxArchive with its limits; every part is XML without document type or
// entity declarations; the sheet is found through the workbook's relationships; shared strings,
// inline strings, booleans, errors, and date- and percent-styled numbers become text (a styled
// number keeps its stored form beside the text, for the fields that take numbers). Every failure
// is an ImportError; no partial result is given.
//
// Bounds. Each part is read once, as one stream of tokens straight from its inflated bytes
// (XmlScanner): the work is linear in the part's bytes, whatever tokens it holds (a comment, a
// text or an attribute of 32 MiB costs its bytes once), and a part is never held twice nor
// converted before it is read. Elements nest at most kXmlMaxDepth deep ("The XLSX file contains
// elements nested too deeply."), and nothing is kept per open element but where its name stands.
// What is kept from the parts is bounded too: the shared strings are one text with one 4-byte end
// each; the styles one format id each while the styles part is read, then two bits each; the
// sheet's rows are held to the budgets below. So any workbook within the archive's limits is read
// or refused within the import's bounds (import_file.h).

#include "catalogue/import_types.h"
#include "catalogue/xlsx_archive.h"
#include "catalogue/xml_scanner.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace calvera {

// A sheet's rows, the empty cells of their gaps included, may hold at most this many cells in all:
// many rows with a cell far to the right would otherwise ask for gigabytes of empty cells.
inline constexpr int64_t kXlsxSheetCellBudget = 10000000;
// And at most this many characters of cell text in all, a shared string counted every time a cell
// uses it (one long string used by every cell would otherwise multiply), and the stored number of
// a styled cell counted beside its text: as many as the largest delimited file can hold.
inline constexpr int64_t kXlsxSheetCharBudget = kMaxImportBytes;
// Columns from XFD on are skipped.
inline constexpr int kXlsxMaxColumns = 16384;

// The rows of the first worksheet: each row's texts from column 0 to its last used column, rows
// without any text left out; a number shown as a date or a percentage by its style is that text,
// with the stored number kept beside it (TextRow::numberCell). ImportError "The file has more than 200000 rows." as soon as the
// sheet has more rows with text than an import takes, and "The first worksheet of this XLSX file
// is too large to open safely." past the cell or character budget.
std::vector<TextRow> readXlsxRows(const QByteArray& bytes);

// True for a number format that shows a percentage: the built-in formats 9 and 10, and a custom
// code (empty for none) with a "%" outside its quoted literals, escapes and bracketed sections.
bool percentFormat(int64_t id, const QString& code);
// A number as a percent format shows it: times 100, to fifteen significant digits, with "%"
// ("0.01" gives "1%"); any other text unchanged.
QString percentText(const QString& text);
// A day serial number as year-month-day; any other text unchanged.
QString serialDateText(const QString& text, bool date1904);
// The column of a cell reference (A1 gives 0, XFD1 16,383), -1 without letters, at most 1,048,576.
int64_t columnIndex(QStringView reference);
// A relationship target as an entry name: from the root when it starts with "/", else from xl/.
QString resolvePartPath(const QString& target);

}  // namespace calvera
