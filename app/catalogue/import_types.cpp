#include "catalogue/import_types.h"

namespace calvera {

ImportRow::ImportRow(int rowNumber, const QStringList& cells) : rowNumber(rowNumber) {
    ends_.reserve(size_t(cells.size()));
    for (const QString& c : cells) appendCell(c);
}

void ImportRow::appendCell(QStringView text) {
    text_.append(text);
    ends_.push_back(int32_t(text_.size()));
}

QStringView ImportRow::cell(qsizetype column) const {
    if (column < 0 || column >= cellCount()) return {};
    const int32_t start = column == 0 ? 0 : ends_[size_t(column - 1)];
    return QStringView(text_).sliced(start, ends_[size_t(column)] - start);
}

QStringList ImportRow::cells() const {
    QStringList out;
    out.reserve(cellCount());
    for (qsizetype i = 0; i < cellCount(); ++i) out << cell(i).toString();
    return out;
}

QStringView ImportTable::cell(const ImportRow& row, const QString& key) const {
    return row.cell(columnOf(key));
}

}  // namespace calvera
