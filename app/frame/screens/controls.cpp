#include "frame/screens/controls.h"

#include <QEvent>
#include <cmath>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace calvera {

namespace {

QString iconFamily() {
    static const QString family = [] {
        const QString wanted = QStringLiteral("Material Symbols Outlined");
        if (QFontDatabase::families().contains(wanted)) return wanted;
        const int id = QFontDatabase::addApplicationFont(
            QStringLiteral(":/assets/fonts/MaterialSymbolsOutlined_400Regular.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? wanted : families.front();
    }();
    return family;
}

double luminance(const QColor& c) {
    auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

QPushButton* makeButton(ButtonVariant variant, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    const char* name = variant == ButtonVariant::Filled     ? "filled"
                       : variant == ButtonVariant::Outlined ? "outlined"
                                                            : "text";
    button->setProperty("variant", QString::fromLatin1(name));
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QFont iconFont(int pixelSize) {
    QFont font(iconFamily());
    font.setPixelSize(pixelSize);
    return font;
}

QToolButton* makeIconButton(char16_t glyph, const QString& tooltip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setProperty("variant", QStringLiteral("icon"));
    button->setFont(iconFont(24));
    button->setText(QString(QChar(glyph)));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(40, 40);
    return button;
}

QColor textColorOn(const QColor& background, const QPalette& palette) {
    const QColor a = palette.color(QPalette::Window);
    const QColor b = palette.color(QPalette::WindowText);
    return contrast(background, a) >= contrast(background, b) ? a : b;
}

SectionTitle::SectionTitle(const QString& title, QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("sectionTitle"));
    setTextFormat(Qt::PlainText);
    setText(title);
    setWordWrap(true);
    QFont f = font();
    f.setWeight(QFont::Bold);
    setFont(f);
    setContentsMargins(4, 8, 4, 10);
}

ColorBadge::ColorBadge(const QString& text, const QColor& color, QWidget* parent)
    : QWidget(parent), text_(text), color_(color) {
    setObjectName(QStringLiteral("colorBadge"));
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    setFont(f);
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ColorBadge::setText(const QString& text) {
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void ColorBadge::setColor(const QColor& color) {
    color_ = color;
    update();
}

QSize ColorBadge::sizeHint() const {
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(text_) + 16, fm.height() + 6};
}

void ColorBadge::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) updateGeometry();
    QWidget::changeEvent(event);
}

void ColorBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = color_;
    fill.setAlphaF(0.12f);
    const QRectF box(rect());
    QPainterPath path;
    path.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(path, fill);
    painter.setPen(color_);
    painter.setFont(font());
    painter.drawText(rect().adjusted(8, 3, -8, -3), Qt::AlignCenter | Qt::TextSingleLine, text_);
}

TitledCard::TitledCard(const QString& title, QWidget* child, QWidget* parent)
    : QFrame(parent), title_(new SectionTitle(title, this)), child_(child) {
    setObjectName(QStringLiteral("titledCard"));
    setProperty("role", QStringLiteral("card"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 14);
    layout->setSpacing(0);
    layout->addWidget(title_);
    if (child_) layout->addWidget(child_);
}

RadioRow::RadioRow(const QString& title, const QString& subtitle, bool checked, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("radioRow"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(12);
    radio_ = new QRadioButton(this);
    radio_->setChecked(checked);
    // The row takes the click, so that a row is chosen as a whole and never unchecked.
    radio_->setAttribute(Qt::WA_TransparentForMouseEvents);
    radio_->setFocusPolicy(Qt::NoFocus);
    row->addWidget(radio_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = plainLabel(title, this);
    title_->setWordWrap(true);
    texts->addWidget(title_);
    if (!subtitle.isEmpty()) {
        subtitle_ = plainLabel(subtitle, this);
        subtitle_->setObjectName(QStringLiteral("radioRowSubtitle"));
        subtitle_->setWordWrap(true);
        subtitle_->setForegroundRole(QPalette::PlaceholderText);
        texts->addWidget(subtitle_);
    }
    row->addLayout(texts, 1);
}

bool RadioRow::isChecked() const { return radio_->isChecked(); }
QString RadioRow::title() const { return title_->text(); }
QString RadioRow::subtitle() const { return subtitle_ ? subtitle_->text() : QString(); }

void RadioRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        radio_->setChecked(true);
        Q_EMIT chosen();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void RadioRow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        radio_->setChecked(true);
        Q_EMIT chosen();
        return;
    }
    QFrame::keyPressEvent(event);
}

}  // namespace calvera
