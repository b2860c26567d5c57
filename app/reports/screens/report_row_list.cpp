/*
 * Keeps a pool of row widgets that grows to the largest number of texts asked for so far and does
 * not shrink. setRows adds the missing rows, fills the first ones, hides the rest and notes how
 * many are in use; rows() cuts the pool to that number.
 */
#include "reports/screens/report_row_list.h"

#include "frame/screens/controls.h"

#include <QLabel>
#include <QVBoxLayout>

namespace calvera {

ReportRowList::ReportRowList(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("reportRows"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    empty_ = plainLabel(QString(), this);
    empty_->setObjectName(QStringLiteral("emptyText"));
    empty_->setWordWrap(true);
    empty_->setContentsMargins(0, 4, 0, 4);
    setMuted(empty_);
    column_->addWidget(empty_);
}

void ReportRowList::setRows(const std::vector<ReportRowText>& texts, const QString& emptyText) {
    while (rows_.size() < qsizetype(texts.size())) {
        auto* row = new ReportRow(QString(), QString(), RowTone::plain, this);
        // The empty text stays the column's last item: with 2 rows present, the third goes in at
        // index 2 and pushes the text to index 3.
        column_->insertWidget(int(rows_.size()), row);
        rows_.append(row);
    }
    for (size_t i = 0; i < texts.size(); ++i) rows_[qsizetype(i)]->setTexts(texts[i].label, texts[i].value, texts[i].tone);
    for (qsizetype i = 0; i < rows_.size(); ++i) rows_[i]->setVisible(i < qsizetype(texts.size()));
    shown_ = int(texts.size());
    if (empty_->text() != emptyText) empty_->setText(emptyText);
    empty_->setVisible(texts.empty());
}

QList<ReportRow*> ReportRowList::rows() const { return rows_.mid(0, shown_); }

}  // namespace calvera
