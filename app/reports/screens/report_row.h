#pragma once
// ReportRow: one line of a report card. The label stands at the start of the line, takes the free
// width and is cut with an ellipsis when it does not fit; the value stands at the end, semi-bold,
// in a status colour of the theme when it has one.

#include <QString>
#include <QWidget>

class QLabel;

namespace calvera {

// The colour of a row's value: the text colour, or one of the theme's StatusColors.
enum class RowTone { plain, good, warn, bad };

// What one row shows.
struct ReportRowText {
    QString label;
    QString value;
    RowTone tone = RowTone::plain;
};

class ReportRow : public QWidget {
    Q_OBJECT
public:
    ReportRow(const QString& label, const QString& value, RowTone tone = RowTone::plain, QWidget* parent = nullptr);

    // Shows other texts (a row reused for another line).
    void setTexts(const QString& label, const QString& value, RowTone tone = RowTone::plain);

    QString label() const { return label_; }
    QString value() const;
    RowTone tone() const { return tone_; }
    // The label as shown, with its ellipsis when cut.
    QString shownLabel() const;

private:
    QString label_;
    RowTone tone_ = RowTone::plain;
    QLabel* labelText_;
    QLabel* valueText_;
};

}  // namespace calvera
