#include "catalogue/import_types.h"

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

QStringView TextRow::cell(qsizetype column) const {
    if (column < 0 || column >= cellCount()) return {};
    const int32_t start = column == 0 ? 0 : ends_[size_t(column - 1)];
    return QStringView(text_).sliced(start, ends_[size_t(column)] - start);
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
