#pragma once
// The types shared by the product import: the picked file, the table read from it, the result of
// turning its rows into products, and the error that ends an import.

#include "records/catalogue_records.h"
#include "records/values.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace calvera {

inline constexpr qsizetype kMaxImportBytes = 15728640;  // 15 MiB
inline constexpr qsizetype kMaxImportRows = 200000;     // non-blank rows, the header row included
inline constexpr qsizetype kMaxImportColumns = 16384;   // columns with text, as many as XLSX has

// A file the user picked: its name (with extension) and its whole content.
struct PickedImportFile {
    QString name;
    QByteArray bytes;
};

// The cell texts of one row, kept one after another in one text, so a sheet of 200,000 rows costs
// two allocations a row, not one a cell, and an empty cell costs four bytes.
//
// A workbook cell whose number is shown through its style (a date, a percentage) has two readings:
// its text is the number as the sheet shows it ("2027-03-31", "5%"), which text fields take, and
// its stored number ("46477", "0.05"), which number fields take. The stored number is kept beside
// the texts for such cells only; every other cell reads the same either way.
class TextRow {
public:
    TextRow() = default;
    explicit TextRow(const QStringList& cells);

    // Appends the next column's text.
    void appendCell(QStringView text);
    // Appends the next column's text, shown from the stored number through its style.
    void appendStyledCell(QStringView text, QStringView storedNumber);
    void reserve(qsizetype columns, qsizetype chars);
    qsizetype cellCount() const { return qsizetype(ends_.size()); }
    // The text of the column at index, or an empty text past the last column.
    QStringView cell(qsizetype column) const;
    // What a field that takes a number reads in the column: the stored number of a styled cell,
    // else the text.
    QStringView numberCell(qsizetype column) const;
    // The stored number of the column's cell when it is styled, else nothing.
    std::optional<QStringView> storedNumber(qsizetype column) const;
    QStringList cells() const;
    // The characters of all cells together, and of the stored numbers kept beside them.
    qsizetype textSize() const { return text_.size(); }
    qsizetype storedSize() const;

private:
    struct StoredNumber {
        int32_t column;
        QString number;
    };
    QString text_;
    std::vector<int32_t> ends_;
    std::vector<StoredNumber> stored_;  // by column; empty unless a cell is styled
};

// One data row of an imported table: its number as shown in messages, and one trimmed cell text
// for every column key of its table (by column position).
class ImportRow : public TextRow {
public:
    ImportRow() = default;
    explicit ImportRow(int rowNumber) : rowNumber(rowNumber) {}
    ImportRow(int rowNumber, const QStringList& cells) : TextRow(cells), rowNumber(rowNumber) {}

    int rowNumber = 0;
};

// The table read from an imported file: the trimmed header texts in column order, one unique key a
// column, and the data rows that are not blank.
struct ImportTable {
    QStringList headers;
    QStringList keys;
    std::vector<ImportRow> rows;

    // The position of key among the keys, or -1.
    qsizetype columnOf(const QString& key) const { return keys.indexOf(key); }
    // The text of row under key, or an empty text when there is no such column.
    QStringView cell(const ImportRow& row, const QString& key) const;
};

// A problem met while reading rows: an English message (its translation key) and its arguments.
using ImportProblem = std::pair<QString, TextArgs>;

// What an import turns into: the products to store (new ones and changed copies of stored ones,
// each id once), the counts, and the problems in row order.
struct ImportResult {
    std::vector<Product> products;
    int added = 0;
    int updated = 0;
    std::vector<ImportProblem> problems;
};

// A failure that ends an import with nothing stored. The message is shown as it is, untranslated.
class ImportError : public std::exception {
public:
    explicit ImportError(QString message) : message_(std::move(message)), what_(message_.toStdString()) {}
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    QString message_;
    std::string what_;
};

}  // namespace calvera
