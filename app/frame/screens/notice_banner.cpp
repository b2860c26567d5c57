/*
 * Lays out an icon, a wrapping text and any added buttons in one row over a hand-painted tinted
 * box. The status given at construction colours both the icon, through a style sheet property, and
 * the box, through the theme colours looked up at each paint.
 */
#include "frame/screens/notice_banner.h"

#include "frame/title_bar/fonts.h"
#include "frame/screens/controls.h"
#include "frame/screens/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace calvera {

NoticeBanner::NoticeBanner(const QString& name, const QString& icon, const QString& status, QWidget* parent)
    : QFrame(parent), status_(status) {
    setObjectName(name + QStringLiteral("Banner"));
    // The height hint is an upper limit, so spare height in the window goes to other widgets.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(12, 12, 12, 12);
    row_->setSpacing(10);

    // The icon takes its colour from the style sheet's status rule, so it follows the theme.
    auto* mark = iconLabel(icon, 20, this);
    mark->setObjectName(name + QStringLiteral("Icon"));
    mark->setProperty("status", status);
    row_->addWidget(mark, 0, Qt::AlignTop);

    text_ = plainLabel(QString(), this);
    text_->setObjectName(name + QStringLiteral("Text"));
    text_->setWordWrap(true);
    text_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The stretch gives the text the spare width, which keeps later buttons at the end of the row.
    row_->addWidget(text_, 1);
}

QString NoticeBanner::text() const { return text_->text(); }

void NoticeBanner::setText(const QString& text) {
    if (text_->text() != text) text_->setText(text);
}

void NoticeBanner::addButton(QPushButton* button) {
    // From here the banner owns the button and deletes it with itself.
    button->setParent(this);
    row_->addWidget(button, 0, Qt::AlignVCenter);
}

void NoticeBanner::paintEvent(QPaintEvent*) {
    const StatusColors colors = statusColors(this);
    // Every status other than "bad" is painted in the warning colour.
    const QColor tone = status_ == QLatin1String("bad") ? colors.bad : colors.warn;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen 1 wide is centred on its path: at width 300 the path runs from 0.5 to 299.5, so the
    // stroke covers 0 to 300 uncut.
    QPainterPath box;
    // The border is drawn inside the edge.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(box, withOpacity(tone, 0.08));
    painter.setPen(QPen(withOpacity(tone, 0.4), 1));
    painter.drawPath(box);
}

}  // namespace calvera
