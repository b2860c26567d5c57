/*
 * Lays out a section as a custom-painted tab bar above a stack of two pages. A change of the bar's
 * current index switches the stack, and each AppState notification sets the tab titles again. Tab
 * indexes, stack indexes and the Tab enum must stay in the same order, because the same number is
 * used for all three.
 */
#include "accounts/screens/customers_page.h"

#include "accounts/screens/customers_tab.h"
#include "accounts/screens/suppliers_tab.h"
#include "frame/app_state.h"
#include "frame/screens/theme.h"
#include "frame/translations.h"

#include <QFocusEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QStyleOptionTab>
#include <QVBoxLayout>

namespace calvera {

// ---- tab bar ----

namespace {
constexpr int kTabHeight = 48;
constexpr int kTabMinWidth = 120;
constexpr int kTabPadding = 24;
constexpr int kIndicator = 3;
}  // namespace

SectionTabBar::SectionTabBar(QWidget* parent) : QTabBar(parent) {
    setObjectName(QStringLiteral("sectionTabs"));
    setDrawBase(false);
    setExpanding(false);
    setUsesScrollButtons(false);
    setElideMode(Qt::ElideRight);
    setDocumentMode(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont f = font();
    f.setWeight(QFont::DemiBold);
    setFont(f);
}

// The text width plus padding on both sides, but not under the minimum: a 60 pixel title needs 60
// + 48 = 108 and gets 120, while a 100 pixel title gets 148.
QSize SectionTabBar::tabSizeHint(int index) const {
    const QFontMetrics fm(font());
    return {std::max(kTabMinWidth, fm.horizontalAdvance(tabText(index)) + 2 * kTabPadding), kTabHeight};
}

// Paints everything itself and never calls the base class. The divider is drawn before the tabs,
// so the selected tab's indicator covers it.
void SectionTabBar::paintEvent(QPaintEvent*) {
    const Theme& theme = currentTheme();
    QPainter painter(this);
    painter.fillRect(rect(), theme.background);
    painter.fillRect(QRect(0, height() - 1, width(), 1), theme.outlineVariant);
    painter.setFont(font());
    for (int i = 0; i < count(); ++i) {
        const QRect r = tabRect(i);
        const bool selected = i == currentIndex();
        QStyleOptionTab option;
        initStyleOption(&option, i);
        if (option.state & QStyle::State_MouseOver) painter.fillRect(r, withOpacity(theme.onSurface, 0.06));
        painter.setPen(selected ? theme.primary : theme.onSurfaceVariant);
        // The text area loses 12 pixels on each side, matching the 24 taken off the width for
        // eliding, and 3 at the bottom to keep clear of the indicator.
        painter.drawText(r.adjusted(kTabPadding / 2, 0, -kTabPadding / 2, -kIndicator), Qt::AlignCenter,
                         QFontMetrics(font()).elidedText(tabText(i), Qt::ElideRight, r.width() - kTabPadding));
        if (selected) {
            // A 120 pixel tab gets an indicator 72 wide. It starts 3 pixels above the tab's lower
            // edge but is 5 high, so its lower rounded corners fall beyond that edge and only the
            // top looks rounded.
            const int w = std::max(r.width() - 2 * kTabPadding, 24);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(theme.primary);
            painter.drawRoundedRect(QRectF(r.center().x() - w / 2.0, r.bottom() + 1 - kIndicator, w, kIndicator + 2),
                                    kIndicator, kIndicator);
        }
        // The flag keeps its value after the focus has left, so hasFocus() must be tested as well.
        if (keyboardFocus_ && hasFocus() && option.state & QStyle::State_HasFocus) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(withOpacity(theme.primary, 0.5), 2));
            painter.drawRoundedRect(QRectF(r).adjusted(4, 6, -4, -8), 8, 8);
        }
    }
}

// Tab, Backtab and shortcuts count as keyboard focus; any other reason, such as a mouse click,
// clears the flag.
void SectionTabBar::focusInEvent(QFocusEvent* event) {
    keyboardFocus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
                     event->reason() == Qt::ShortcutFocusReason;
    QTabBar::focusInEvent(event);
}

// ---- page ----

CustomersPage::CustomersPage(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("customersPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    tabs_ = new SectionTabBar(this);
    // Added without titles, which retranslate() fills in; it addresses the tabs by index, so both
    // must exist before it runs.
    tabs_->addTab(QString());
    tabs_->addTab(QString());
    column->addWidget(tabs_);

    stack_ = new QStackedWidget(this);
    customers_ = new CustomersTab(state, stack_);
    suppliers_ = new SuppliersTab(state, stack_);
    stack_->addWidget(customers_);
    stack_->addWidget(suppliers_);
    column->addWidget(stack_, 1);

    connect(tabs_, &QTabBar::currentChanged, stack_, &QStackedWidget::setCurrentIndex);
    // The tab titles follow the language, which a notification announces.
    connect(&state_, &AppState::changed, this, &CustomersPage::retranslate);
    retranslate();
    showTab(Customers);
}

// The bar signals only a real change of index, so the stack is set directly too and ends on the
// right page even if the bar was already there.
void CustomersPage::showTab(Tab tab) {
    tabs_->setCurrentIndex(tab);
    stack_->setCurrentIndex(tab);
}

void CustomersPage::retranslate() {
    tabs_->setTabText(Customers, translate(QStringLiteral("Customers")));
    tabs_->setTabText(Suppliers, translate(QStringLiteral("Suppliers")));
}

}  // namespace calvera
