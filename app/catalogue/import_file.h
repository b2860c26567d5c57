#pragma once
// Reading an imported product list into an ImportTable: the size and row limits, the choice
// between delimited text and an XLSX workbook, text decoding, delimiter detection, delimited-text
// parsing and the table of headers, column keys and rows. Every refusal is an ImportError.

#include "catalogue/import_types.h"

#include <QByteArray>
#include <QChar>
#include <QString>

#include <vector>

namespace calvera {

inline constexpr qsizetype kMaxImportBytes = 15728640;  // 15 MiB
inline constexpr qsizetype kMaxImportRows = 200000;     // non-blank rows, the header row included

// The table of a picked file. Checks in order: empty, larger than 15 MB, a workbook (by its name
// .xlsx/.xlsm or by the ZIP local-header signature PK 03 04) read by readXlsxRows, an old .xls
// refused, anything else read as delimited text.
ImportTable parseImportFile(const QByteArray& bytes, const QString& fileName);

// UTF-16 little-endian after the mark FF FE; otherwise strict UTF-8 without its mark, or Latin-1
// when that fails.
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
