/*
 * Builds a line out of a label and a value and lets both be refilled in place. The constructor
 * makes the two widgets and hands the first texts to setTexts, the path that later changes take
 * too. The label widget keeps its full text apart from the cut one it displays, and cuts it again
 * at each resize. The tone reaches the theme as a dynamic property on the value's widget, so the
 * style has to be applied anew when it changes.
 */
#include "reports/screens/report_row.h"

#include "frame/screens/controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QStyle>

namespace calvera {

namespace {

// A one-line label that shows as much of its text as fits, then an ellipsis.
class ElidingLabel : public QLabel {
public:
    explicit ElidingLabel(QWidget* parent) : QLabel(parent) {
        setTextFormat(Qt::PlainText);
        // Ignored lets the layout make the label narrower than its text; otherwise the text's
        // width would be its minimum and a long label would widen the row instead of being cut.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        alignToStart(this);
    }
    void setFullText(const QString& text) {
        full_ = text;
        setToolTip(text);
        setAccessibleName(text);
        elide();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    void elide() {
        const QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, contentsRect().width());
        // Setting a text asks the layout for a new pass, so an unchanged one is left alone during
        // resizes.
        if (shown != text()) setText(shown);
    }
    QString full_;
};

const char* statusOf(RowTone tone) {
    switch (tone) {
    case RowTone::good: return "good";
    case RowTone::warn: return "warn";
    case RowTone::bad: return "bad";
    case RowTone::plain: break;
    }
    return "";
}

}  // namespace

ReportRow::ReportRow(const QString& label, const QString& value, RowTone tone, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("reportRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 5, 0, 5);
    row->setSpacing(12);
    labelText_ = new ElidingLabel(this);
    labelText_->setObjectName(QStringLiteral("rowLabel"));
    valueText_ = new QLabel(this);
    valueText_->setObjectName(QStringLiteral("rowValue"));
    valueText_->setTextFormat(Qt::PlainText);
    QFont semiBold = valueText_->font();
    semiBold.setWeight(QFont::DemiBold);
    valueText_->setFont(semiBold);
    row->addWidget(labelText_, 1);
    row->addWidget(valueText_, 0);
    setTexts(label, value, tone);
}

void ReportRow::setTexts(const QString& label, const QString& value, RowTone tone) {
    if (label != label_ || labelText_->text().isEmpty()) {
        label_ = label;
        // The constructor puts nothing but an ElidingLabel in labelText_, which makes this cast
        // valid.
        static_cast<ElidingLabel*>(labelText_)->setFullText(label);
    }
    if (valueText_->text() != value) valueText_->setText(value);
    const QString status = QString::fromLatin1(statusOf(tone));
    if (tone != tone_ || valueText_->property("status").toString() != status) {
        tone_ = tone;
        valueText_->setProperty("status", status);
        // Style sheets match property selectors when a widget is polished, so a polished one needs
        // a second round to show the new status. Before the first polish there is nothing to undo.
        if (valueText_->testAttribute(Qt::WA_WState_Polished)) {
            valueText_->style()->unpolish(valueText_);
            valueText_->style()->polish(valueText_);
        }
    }
}

QString ReportRow::value() const { return valueText_->text(); }

QString ReportRow::shownLabel() const { return labelText_->text(); }

}  // namespace calvera
