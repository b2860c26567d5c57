#pragma once
// ReportRowList: the body of a report card, a column of ReportRows, or a muted text in their place
// when there is none. The rows are kept and reused from one setRows to the next.

#include "reports/screens/report_row.h"

#include <QList>
#include <QWidget>

#include <vector>

class QLabel;
class QVBoxLayout;

namespace calvera {

class ReportRowList : public QWidget {
    Q_OBJECT
public:
    explicit ReportRowList(QWidget* parent = nullptr);

    // Shows one row per text, in order; emptyText alone when texts is empty.
    void setRows(const std::vector<ReportRowText>& texts, const QString& emptyText);

    // The rows shown, in order.
    QList<ReportRow*> rows() const;
    // The text shown when there is no row (hidden otherwise).
    QLabel* emptyText() const { return empty_; }

private:
    QVBoxLayout* column_;
    QList<ReportRow*> rows_;  // shown ones first; the rest hidden
    int shown_ = 0;
    QLabel* empty_;
};

}  // namespace calvera
