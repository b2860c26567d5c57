#include "frame/screens/load_error_banner.h"

#include "frame/title_bar/fonts.h"
#include "frame/screens/controls.h"
#include "frame/screens/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace calvera {

LoadErrorBanner::LoadErrorBanner(const QString& text, QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("loadErrorBanner"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);

    // The icon takes its colour from the style sheet's status rule, so it follows the theme.
    auto* icon = iconLabel(QStringLiteral("info"), 20, this);
    icon->setObjectName(QStringLiteral("loadErrorIcon"));
    icon->setProperty("status", QStringLiteral("warn"));
    row->addWidget(icon, 0, Qt::AlignTop);

    // Deliberately not translated: the text is the same in every language.
    text_ = plainLabel(text, this);
    text_->setObjectName(QStringLiteral("loadErrorText"));
    text_->setWordWrap(true);
    text_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(text_, 1);
}

QString LoadErrorBanner::text() const { return text_->text(); }

void LoadErrorBanner::paintEvent(QPaintEvent*) {
    const QColor warn = statusColors(this).warn;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    // The border is drawn inside the edge.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(box, withOpacity(warn, 0.08));
    painter.setPen(QPen(withOpacity(warn, 0.4), 1));
    painter.drawPath(box);
}

}  // namespace calvera
