/*
 * Builds the title bar as one row: a painted brand mark, two name labels that shorten themselves,
 * a stretch, and a slot at the end. An update service, when given, is wrapped in a badge that
 * enters the slot through setTrailingWidget(), like any later widget; the slot holds one at a
 * time.
 */
#include "frame/title_bar/app_header.h"

#include "frame/title_bar/fonts.h"
#include "frame/title_bar/update_badge.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace calvera {

namespace {

constexpr int kHeaderHeight = 64;
const QColor kBrandColor(0x06, 0x81, 0xAE);

// The 32 by 32 rounded square in the brand colour with the white pharmacy icon.
class BrandMark : public QWidget {
public:
    explicit BrandMark(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("appHeaderMark"));
        setFixedSize(32, 32);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, kBrandColor);
        p.setPen(Qt::white);
        p.setFont(iconFont(20));
        // This is a ligature name, drawn as one glyph because the icon font was set on the painter
        // first.
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("local_pharmacy"));
    }
};

// A one-line label that gives up width before its text and then cuts it with an ellipsis.
class ElidingLabel : public QLabel {
public:
    // full_ keeps the whole text, because QLabel's own text may be the cut form.
    ElidingLabel(const QString& text, QWidget* parent) : QLabel(parent), full_(text) {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setMinimumWidth(0);
        QLabel::setText(full_);
    }
    // QLabel's own minimum width would follow its text and stop the layout from squeezing it; zero
    // lifts that limit.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override {
        // Measured on full_, not on the text shown, or a label once cut would never ask for its
        // room back.
        return {fontMetrics().horizontalAdvance(full_) + 1, QLabel::sizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        // Cut afresh from full_, so the text comes back when the label widens. The width hints do
        // not depend on the text shown, so setting it here does not change the width asked for.
        QLabel::setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
    }
    void changeEvent(QEvent* e) override {
        QLabel::changeEvent(e);
        // A new font or style can change the text's width, so the text is cut again and the layout
        // is told to ask for new hints.
        if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) {
            QLabel::setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
            updateGeometry();
        }
    }

private:
    QString full_;
};

}  // namespace

AppHeader::AppHeader(UpdateService* updates, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AppHeader"));
    // A plain QWidget subclass paints a style sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    setFixedHeight(kHeaderHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* row = new QHBoxLayout(this);
    // Spacers rather than margins, so that the sides swap in right-to-left languages.
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addSpacing(20);

    row->addWidget(new BrandMark(this), 0, Qt::AlignVCenter);
    row->addSpacing(12);

    // The product name and the maker line are the same in every language.
    auto* names = new QWidget(this);
    // Maximum lets the names shrink but not grow past their hint; spare width goes to the stretch.
    names->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(names);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* product = new ElidingLabel(QStringLiteral("Calvera"), names);
    product->setObjectName(QStringLiteral("appHeaderProduct"));
    QFont productFont = product->font();
    productFont.setPixelSize(18);
    productFont.setWeight(QFont::Bold);
    product->setFont(productFont);
    auto* maker = new ElidingLabel(QStringLiteral("by Norvale"), names);
    maker->setObjectName(QStringLiteral("appHeaderMaker"));
    maker->setProperty("role", QStringLiteral("muted"));
    QFont makerFont = maker->font();
    makerFont.setPixelSize(12);
    maker->setFont(makerFont);
    column->addWidget(product);
    column->addWidget(maker);
    row->addWidget(names, 0, Qt::AlignVCenter);

    row->addStretch(1);
    // A layout of its own keeps the place before the last 8 pixels, so a replacement lands where
    // the old widget was.
    trailingSlot_ = new QHBoxLayout;
    trailingSlot_->setContentsMargins(0, 0, 0, 0);
    trailingSlot_->setSpacing(0);
    row->addLayout(trailingSlot_);
    row->addSpacing(8);

    // The first title bar of the run starts the update check; later ones show its result.
    if (updates) setTrailingWidget(new UpdateBadge(*updates, this));
}

void AppHeader::setTrailingWidget(QWidget* widget) {
    // Without this return, passing the present widget again would delete it and then add the
    // deleted pointer.
    if (trailing_ == widget) return;
    if (trailing_) {
        trailingSlot_->removeWidget(trailing_);
        delete trailing_;
    }
    trailing_ = widget;
    // Null just leaves the slot empty. Adding also makes the header the widget's parent.
    if (widget) trailingSlot_->addWidget(widget, 0, Qt::AlignVCenter);
}

QSize AppHeader::sizeHint() const { return {QWidget::sizeHint().width(), kHeaderHeight}; }

}  // namespace calvera
