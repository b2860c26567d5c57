#pragma once
// The first worksheet of an XLSX workbook as rows of cell texts, for the product import. The ZIP
// container is read by XlsxArchive with its limits; every part is XML without document type or
// entity declarations; the sheet is found through the workbook's relationships; shared strings,
// inline strings, booleans, errors, and date- and percent-styled numbers become text. Every
// failure is an ImportError; no partial result is given.

#include "catalogue/import_types.h"
#include "catalogue/xlsx_archive.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

#include <pugixml.hpp>

namespace calvera {

// A sheet's rows, gaps included, may hold at most this many cells in all: many rows with a cell
// far to the right would otherwise ask for gigabytes of empty cells.
inline constexpr int64_t kXlsxSheetCellBudget = 10000000;
inline constexpr int kXlsxMaxColumns = 16384;

// The rows of the first worksheet: each row's texts from column 0 to its last used column, rows
// without any text left out.
std::vector<TextRow> readXlsxRows(const QByteArray& bytes);

// A parsed XML part over its own text (the parser works in place).
struct XmlPart : pugi::xml_document {
    QByteArray text;
};

// The parsed part, or ImportError: unsupported declarations are refused before parsing; a part
// that does not parse gives "The XLSX file contains invalid {label}.".
std::unique_ptr<XmlPart> parseXmlPart(QByteArray bytes, const QString& label);

// One text per shared string (its runs, phonetic ones included, joined); empty without the part.
QStringList sharedStrings(XlsxArchive& archive);
// The cell-style indexes whose number format shows a date or a time, and those (not dates) whose
// format shows a percentage.
struct NumberStyles {
    QSet<int> dates;
    QSet<int> percents;
};
NumberStyles numberStyles(XlsxArchive& archive);
// True for a number format that shows a percentage: the built-in formats 9 and 10, and a custom
// code (empty for none) with a "%" outside its quoted literals, escapes and bracketed sections.
bool percentFormat(int64_t id, const QString& code);
// A number as a percent format shows it: times 100, to fifteen significant digits, with "%"
// ("0.01" gives "1%"); any other text unchanged.
QString percentText(const QString& text);
// The rows of a parsed worksheet; ImportError when they would pass the cell budget.
std::vector<TextRow> readSheetRows(const pugi::xml_document& sheet, const QStringList& shared,
                                   const NumberStyles& styles, bool date1904);
// A day serial number as year-month-day; any other text unchanged.
QString serialDateText(const QString& text, bool date1904);
// The column of a cell reference (A1 gives 0, XFD1 16,383), -1 without letters, at most 1,048,576.
int64_t columnIndex(const QString& reference);
int64_t columnIndex(const char* reference);
// The value of the sheet element's first attribute whose local name is "id", or an empty text.
QString relationshipId(const pugi::xml_node& sheet);
// A relationship target as an entry name: from the root when it starts with "/", else from xl/.
QString resolvePartPath(const QString& target);

}  // namespace calvera
