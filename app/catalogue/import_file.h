#pragma once
// Reading an imported product list into an ImportTable: the size and row limits, the choice
// between delimited text and an XLSX workbook, text decoding, delimiter detection, delimited-text
// parsing and the table of headers, column keys and rows. Every refusal is an ImportError.
//
// Bounds. A picked file is outside input, so what any file within the limits can cost is bounded:
// - at most kMaxImportBytes of file, kMaxImportRows non-blank rows (the header included) and
//   kMaxImportColumns columns with text (a delimited row with text past the last one is refused;
//   blank cells past it cost nothing, and workbook cells past XFD are skipped);
// - a row keeps one 4-byte end and the characters of each of its cells (and the stored number of a
//   styled workbook cell); a table row keeps its cells only up to its last one with text, so a
//   wide header costs nothing in short rows;
// - a workbook is read within the archive limits (xlsx_archive.h) and the sheet limits
//   (xlsx_reader.h): each XML part is read once as a stream, in time linear in its bytes whatever
//   its tokens, its elements nested at most kXmlMaxDepth deep; the cells of a sheet, the empty
//   cells of its gaps included, and the characters its cells expand to (a shared string once
//   every time a cell uses it) have budgets;
// - text is decoded once, one character a byte at most (UTF-16, UTF-8 or Windows-1252);
// - turning rows into products costs the same for every row whatever came before it, and keeps at
//   most one problem a row (import_rows.h).
// Within these, parseImportFile and the rows' turning into products stay below 256 MB above the
// program's own memory and finish, with a table or a refusal, in well under 3 s on one core (see
// bench/import_limits_bench.cpp for the worst inputs known, each measured).

#include "catalogue/import_types.h"

#include <QByteArray>
#include <QChar>
#include <QString>

#include <vector>

namespace calvera {


// The table of a picked file. Checks in order: empty, larger than 15 MB, a workbook (by its name
// .xlsx/.xlsm or by the ZIP local-header signature PK 03 04) read by readXlsxRows, an old .xls
// refused, anything else read as delimited text.
ImportTable parseImportFile(const QByteArray& bytes, const QString& fileName);

// UTF-16 little-endian after the mark FF FE; otherwise strict UTF-8 without its mark, or
// Windows-1252 when that fails (not Latin-1, which reads the bytes 0x80 to 0x9F that Western
// Windows writes for € ‚ „ … ‘ ’ “ ” – — ™ and the like as invisible controls).
QString decodeImportText(const QByteArray& bytes);

// ',', ';' or tab: the one found most often outside quotes in the first 8 lines (ties to the
// earlier of comma, semicolon, tab).
QChar sniffDelimiter(const QString& text);

// The non-blank rows of delimited text, cells untrimmed; ImportError past 200,000 rows.
std::vector<TextRow> parseCsv(const QString& text);

// The header row and the data rows (trimmed, blank ones left out, numbered from 2); ImportError
// with fewer than two rows. The rows are consumed as they are read.
ImportTable buildImportTable(std::vector<TextRow> rows);

// The key of one column before duplicates are numbered: letters and digits of the lower-cased
// header, "column{n}" when none are left, "column_{n}" for names that objects reserve.
QString columnKey(const QString& header, qsizetype columnIndex);

}  // namespace calvera
