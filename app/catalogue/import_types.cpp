/*
 * Packs the cell texts of a row into one string and finds each again from the end offsets. Cells
 * can only be appended, so columns rise in order, which the slicing in cell and the binary search
 * in storedNumber both rely on. Number fields go through numberCell, which prefers the stored
 * number.
 */
#include "catalogue/import_types.h"

#include <algorithm>

namespace calvera {

TextRow::TextRow(const QStringList& cells) {
    ends_.reserve(size_t(cells.size()));
    for (const QString& c : cells) appendCell(c);
}

void TextRow::reserve(qsizetype columns, qsizetype chars) {
    ends_.reserve(size_t(columns));
    text_.reserve(chars);
}

void TextRow::appendCell(QStringView text) {
    text_.append(text);
    ends_.push_back(int32_t(text_.size()));
}

// The view points into text_, so it must not be used after a further append, which may move the
// characters.
QStringView TextRow::cell(qsizetype column) const {
    if (column < 0 || column >= cellCount()) return {};
    // For the cells "ab", "" and "c" the ends are 2, 2 and 3, so column 1 is empty and column 2
    // runs from 2 to 3.
    const int32_t start = column == 0 ? 0 : ends_[size_t(column - 1)];
    return QStringView(text_).sliced(start, ends_[size_t(column)] - start);
}

void TextRow::appendStyledCell(QStringView text, QStringView storedNumber) {
    appendCell(text);
    stored_.push_back(StoredNumber{int32_t(ends_.size() - 1), storedNumber.toString()});
}

std::optional<QStringView> TextRow::storedNumber(qsizetype column) const {
    if (stored_.empty()) return std::nullopt;
    const auto it = std::lower_bound(stored_.begin(), stored_.end(), column,
                                     [](const StoredNumber& s, qsizetype c) { return s.column < c; });
    if (it == stored_.end() || it->column != column) return std::nullopt;
    return QStringView(it->number);
}

QStringView TextRow::numberCell(qsizetype column) const {
    if (const std::optional<QStringView> stored = storedNumber(column)) return *stored;
    return cell(column);
}

qsizetype TextRow::storedSize() const {
    qsizetype n = 0;
    for (const StoredNumber& s : stored_) n += s.number.size();
    return n;
}

QStringList TextRow::cells() const {
    QStringList out;
    out.reserve(cellCount());
    for (qsizetype i = 0; i < cellCount(); ++i) out << cell(i).toString();
    return out;
}

QStringView ImportTable::cell(const ImportRow& row, const QString& key) const {
    return row.cell(columnOf(key));
}

}  // namespace calvera
