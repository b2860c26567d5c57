#include "frame/screens/home_shell.h"

#include "frame/app_state.h"
#include "frame/title_bar/app_header.h"
#include "frame/title_bar/fonts.h"
#include "frame/title_bar/update_service.h"
#include "frame/screens/controls.h"
#include "frame/screens/load_error_banner.h"
#include "frame/screens/panel.h"
#include "frame/screens/setup_screen.h"
#include "frame/screens/state_notices.h"
#include "frame/screens/theme.h"
#include "frame/translations.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QFocusEvent>
#include <QResizeEvent>

#include <array>
#include <cmath>
#include <vector>

namespace calvera {

namespace {

// The chosen section lives on the AppState (one per run), not on a shell, which is rebuilt.
constexpr const char* kSelectedIndexProperty = "calvera.homeShell.selectedIndex";

constexpr int kIconSize = 24;
constexpr int kRailMinWidth = 80;
constexpr int kRailMaxWidth = 128;
constexpr int kRailItemHeight = 60;
constexpr int kBarHeight = 80;
constexpr int kLabelPixelSize = 12;

// The icon font has outlined glyphs only. The filled form of a glyph fills the inside of each
// stroke: a hole that takes a good part of the contour around it is the inside of an outline and is
// dropped, while small holes (the keys of the till) and the details inside an outline stay cut out.
QPainterPath filledFrom(const QPainterPath& outline) {
    const QList<QPolygonF> contours = outline.toSubpathPolygons();
    const qsizetype n = contours.size();
    std::vector<double> area(size_t(n), 0.0);
    for (qsizetype i = 0; i < n; ++i) {
        const QPolygonF& c = contours[i];
        double twice = 0;
        for (qsizetype k = 0; k < c.size(); ++k) {
            const QPointF& a = c[k];
            const QPointF& b = c[(k + 1) % c.size()];
            twice += a.x() * b.y() - b.x() * a.y();
        }
        area[size_t(i)] = std::abs(twice) / 2;
    }
    QPainterPath filled;
    filled.setFillRule(Qt::OddEvenFill);
    for (qsizetype i = 0; i < n; ++i) {
        if (contours[i].isEmpty()) continue;
        const QPointF probe = contours[i].first();
        int depth = 0;
        double around = -1;  // the area of the nearest contour around this one
        for (qsizetype j = 0; j < n; ++j) {
            if (j == i || !contours[j].containsPoint(probe, Qt::OddEvenFill)) continue;
            ++depth;
            if (around < 0 || area[size_t(j)] < around) around = area[size_t(j)];
        }
        const bool insideOfStroke = depth % 2 == 1 && area[size_t(i)] >= 0.1 * around;
        if (!insideOfStroke) filled.addPolygon(contours[i]);
    }
    return filled;
}

// The glyph of an icon, centred in a square of size px at the origin as text is centred.
const QPainterPath& iconPath(const QString& name, int px, bool filled) {
    static QHash<QString, QPainterPath> cache;
    const QString key = name + QLatin1Char('/') + QString::number(px) + (filled ? u'f' : u'o');
    auto it = cache.find(key);
    if (it != cache.end()) return *it;
    const QFont font = iconFont(px);
    const QFontMetricsF metrics(font);
    const qreal x = (px - metrics.horizontalAdvance(name)) / 2;
    const qreal baseline = (px - metrics.height()) / 2 + metrics.ascent();
    QPainterPath path;
    path.addText(QPointF(x, baseline), font, name);
    return *cache.insert(key, filled ? filledFrom(path) : path);
}

void drawIcon(QPainter& painter, const QString& name, const QPointF& topLeft, bool filled,
              const QColor& color) {
    painter.save();
    painter.translate(topLeft);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(iconPath(name, kIconSize, filled));
    painter.restore();
}

QFont labelFont(const QFont& base, bool selected) {
    QFont font = base;
    font.setPixelSize(kLabelPixelSize);
    font.setWeight(selected ? QFont::DemiBold : QFont::Medium);
    return font;
}

// One destination of the rail or the bar: the icon in its indicator and the label under it. The
// selected one shows its filled icon on the indicator; in the bar only it shows its label.
class NavItem : public PaintedButton {
public:
    NavItem(ShellSection section, bool rail, QWidget* parent)
        : PaintedButton(parent), section_(section), rail_(rail) {
        setObjectName(QStringLiteral("navItem"));
        setProperty("section", int(section));
        setText(translate(shellSectionLabel(section)));
        setAccessibleName(text());
        if (!rail) setToolTip(text());
        setCursor(Qt::PointingHandCursor);
        // A click takes the focus too (showing no ring), so that an item reached with Tab
        // before does not keep its ring once another section has been chosen.
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        setSizePolicy(rail ? QSizePolicy::Preferred : QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    ShellSection section() const { return section_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected) {
        if (selected_ == selected) return;
        selected_ = selected;
        update();
    }

    QSize sizeHint() const override {
        if (!rail_) return {64, kBarHeight};
        const QFontMetrics metrics(labelFont(font(), true));
        return {metrics.horizontalAdvance(text()) + 16, kRailItemHeight};
    }
    QSize minimumSizeHint() const override { return {rail_ ? 56 : 48, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        const Theme& theme = currentTheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QSizeF indicatorSize = rail_ ? QSizeF(56, 32) : QSizeF(64, 32);
        const qreal top = rail_ ? 2 : 12;
        const QRectF indicator(QPointF((width() - indicatorSize.width()) / 2, top), indicatorSize);
        const qreal radius = indicatorSize.height() / 2;
        QPainterPath pill;
        pill.addRoundedRect(indicator, radius, radius);
        if (selected_) painter.fillPath(pill, theme.secondaryContainer);
        paintStateLayer(painter, pill, theme.onSurface);
        if (focusVisible()) {
            painter.setPen(QPen(theme.primary, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(indicator.adjusted(-1, -1, 1, 1), radius + 1, radius + 1);
        }
        const QPointF iconAt(indicator.center().x() - kIconSize / 2.0,
                             indicator.center().y() - kIconSize / 2.0);
        drawIcon(painter, shellSectionIcon(section_), iconAt, selected_,
                 selected_ ? theme.onSecondaryContainer : theme.onSurfaceVariant);

        if (rail_ || selected_) {
            const QFont font = labelFont(this->font(), selected_);
            painter.setFont(font);
            painter.setPen(selected_ ? theme.onSurface : theme.onSurfaceVariant);
            const QFontMetrics metrics(font);
            const QRect line(0, int(indicator.bottom()) + 4, width(), metrics.height());
            painter.drawText(line.adjusted(4, 0, -4, 0), Qt::AlignHCenter | Qt::AlignTop,
                             metrics.elidedText(text(), Qt::ElideRight, width() - 8));
        }
    }

private:
    ShellSection section_;
    bool rail_;
    bool selected_ = false;
};

// The rail (on the start side, labels always shown) or the bar (at the bottom, the label of the
// selected section only) with the six sections.
class Navigation : public QWidget {
public:
    Navigation(bool rail, QWidget* parent) : QWidget(parent), rail_(rail) {
        setObjectName(rail ? QStringLiteral("navigationRail") : QStringLiteral("navigationBar"));
        QBoxLayout* layout = rail ? static_cast<QBoxLayout*>(new QVBoxLayout(this))
                                  : static_cast<QBoxLayout*>(new QHBoxLayout(this));
        layout->setContentsMargins(0, rail ? 12 : 0, 0, 0);
        layout->setSpacing(rail ? 12 : 0);
        int widest = kRailMinWidth;
        for (int i = 0; i < kShellSectionCount; ++i) {
            auto* item = new NavItem(ShellSection(i), rail, this);
            items_[i] = item;
            layout->addWidget(item, rail ? 0 : 1);
            widest = std::max(widest, item->sizeHint().width());
        }
        if (rail) {
            layout->addStretch(1);
            setFixedWidth(std::min(widest, kRailMaxWidth));
        } else {
            setFixedHeight(kBarHeight);
        }
    }

    NavItem* item(int i) const { return items_[i]; }
    void setSelected(ShellSection section) {
        for (NavItem* item : items_) item->setSelected(item->section() == section);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The rail lies on the page background; the bar is a surface of its own.
        if (rail_) return;
        QPainter painter(this);
        painter.fillRect(rect(), currentTheme().surface);
        painter.fillRect(QRect(0, 0, width(), 1), withOpacity(currentTheme().outlineVariant, 0.6));
    }

private:
    bool rail_;
    std::array<NavItem*, kShellSectionCount> items_{};
};

// The vertical line between the rail and the body.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("navigationDivider"));
        setFixedWidth(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), currentTheme().outlineVariant);
    }
};

QWidget* placeholderPage(ShellSection section, QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("placeholderPage"));
    auto* column = new QVBoxLayout(page);
    auto* label = plainLabel(translate(shellSectionLabel(section)), page);
    setMuted(label);
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
    return page;
}

}  // namespace

ShellSection shellSectionAt(int index) {
    return index >= 0 && index < kShellSectionCount ? ShellSection(index) : ShellSection::settings;
}

QString shellSectionLabel(ShellSection section) {
    switch (section) {
    case ShellSection::sell: return QStringLiteral("Sell");
    case ShellSection::sales: return QStringLiteral("Sales");
    case ShellSection::products: return QStringLiteral("Products");
    case ShellSection::customers: return QStringLiteral("Customers");
    case ShellSection::reports: return QStringLiteral("Reports");
    case ShellSection::settings: break;
    }
    return QStringLiteral("Settings");
}

QString shellSectionIcon(ShellSection section) {
    switch (section) {
    case ShellSection::sell: return QStringLiteral("point_of_sale");
    case ShellSection::sales: return QStringLiteral("receipt_long");
    case ShellSection::products: return QStringLiteral("inventory_2");
    case ShellSection::customers: return QStringLiteral("group");
    case ShellSection::reports: return QStringLiteral("insights");
    case ShellSection::settings: break;
    }
    return QStringLiteral("settings");
}

HomeShell::HomeShell(AppState& state, SectionPages pages, QWidget* parent)
    : HomeShell(state, std::move(pages), nullptr, parent) {}

HomeShell::HomeShell(AppState& state, SectionPages pages, UpdateService* updates, QWidget* parent)
    : QWidget(parent), state_(state), pages_(std::move(pages)), updates_(updates) {
    setObjectName(QStringLiteral("HomeShell"));
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    root_->setSpacing(0);
    connect(&state_, &AppState::changed, this, &HomeShell::refresh);
    build();
}

int HomeShell::selectedIndex() const {
    bool ok = false;
    const int index = state_.property(kSelectedIndexProperty).toInt(&ok);
    return ok ? index : 0;
}

void HomeShell::selectSection(int index) {
    // The page is keyed by the index: choosing the section shown keeps its page as it is.
    if (index == selectedIndex() && page_) return;
    state_.setProperty(kSelectedIndexProperty, index);
    if (showsSetup_ || !content_) return;
    static_cast<Navigation*>(navigation_.data())->setSelected(shellSectionAt(index));
    buildPage();
}

bool HomeShell::wantsSetup() const {
    // After a failed load the empty settings say set-up is not done; the set-up must not be offered
    // then, or it would write over the unreadable documents.
    return !state_.data().settings.setupDone && !state_.loadError();
}

bool HomeShell::windowIsWide() const { return window()->width() >= kWideWindowWidth; }

void HomeShell::refresh() {
    if (wantsSetup() != showsSetup_) {
        build();
        return;
    }
    if (!showsSetup_) updateBanner();
}

void HomeShell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!showsSetup_ && windowIsWide() != wide_) build();
}

void HomeShell::retire(QWidget* widget) {
    if (!widget) return;
    widget->hide();
    if (QWidget* parent = widget->parentWidget(); parent && parent->layout())
        parent->layout()->removeWidget(widget);
    // Later: the widget may be the one whose signal led here.
    widget->deleteLater();
}

void HomeShell::build() {
    retire(content_);
    content_ = setup_ = navigation_ = bannerHolder_ = page_ = nullptr;
    notices_ = nullptr;
    header_ = nullptr;
    banner_ = nullptr;
    body_ = nullptr;
    showsSetup_ = wantsSetup();
    wide_ = windowIsWide();

    if (showsSetup_) {
        // The shop's notices above the set-up, which is the screen a shop opens on until it is done.
        content_ = new QWidget(this);
        content_->setObjectName(QStringLiteral("setupHolder"));
        auto* column = new QVBoxLayout(content_);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        notices_ = new StateNotices(state_, content_);
        column->addWidget(notices_);
        setup_ = new SetupScreen(state_, content_);
        column->addWidget(setup_, 1);
        root_->addWidget(content_);
        content_->show();
        return;
    }

    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("shellSections"));
    root_->addWidget(content_);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_ = new AppHeader(updates_.data(), content_);
    column->addWidget(header_);

    auto* nav = new Navigation(wide_, content_);
    navigation_ = nav;
    nav->setSelected(shellSectionAt(selectedIndex()));
    for (int i = 0; i < kShellSectionCount; ++i)
        connect(nav->item(i), &QAbstractButton::clicked, this, [this, i] { selectSection(i); });

    auto* body = new QWidget(content_);
    body->setObjectName(QStringLiteral("shellBody"));
    body_ = new QVBoxLayout(body);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(0);

    if (wide_) {
        // The row follows the layout direction, so the rail stands on the right in Arabic and Urdu.
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(nav);
        row->addWidget(new Divider(content_));
        row->addWidget(body, 1);
        column->addLayout(row, 1);
    } else {
        column->addWidget(body, 1);
        column->addWidget(nav);
    }
    // The shop's notices under the load-error banner (which updateBanner puts first), above the page.
    notices_ = new StateNotices(state_, body);
    body_->addWidget(notices_);
    updateBanner();
    buildPage();
    content_->show();
}

void HomeShell::updateBanner() {
    if (!body_) return;
    const std::optional<QString>& error = state_.loadError();
    if (banner_ && (!error || banner_->text() != *error)) {
        retire(bannerHolder_);
        bannerHolder_ = nullptr;
        banner_ = nullptr;
    }
    if (!error || banner_) return;
    QWidget* body = body_->parentWidget();
    bannerHolder_ = new QWidget(body);
    bannerHolder_->setObjectName(QStringLiteral("loadErrorHolder"));
    auto* holder = new QVBoxLayout(bannerHolder_);
    holder->setContentsMargins(16, 12, 16, 0);
    banner_ = new LoadErrorBanner(*error, bannerHolder_);
    holder->addWidget(banner_);
    body_->insertWidget(0, bannerHolder_);
    bannerHolder_->show();
}

void HomeShell::buildPage() {
    if (!body_) return;
    retire(page_);
    QWidget* body = body_->parentWidget();
    const ShellSection section = shellSectionAt(selectedIndex());
    const SectionPages::PageFactory& factory = pages_.of(section);
    QWidget* page = factory ? factory(state_, body) : nullptr;
    if (!page) page = placeholderPage(section, body);
    if (page->parentWidget() != body) page->setParent(body);
    page_ = page;
    body_->addWidget(page, 1);
    page->show();
}

}  // namespace calvera
