/*
 * Builds the placeholder of the sell grid as one centred column of icon, title, message and
 * button, and picks its wording from the catalogue. The constructor creates the labels and the
 * button without text and ends with refresh(), which fills them in. Nothing here listens to the
 * AppState, so the owner calls refresh() when the placeholder is about to show.
 */
#include "selling/screens/sell_empty_state.h"

#include "catalogue/screens/example_products_action.h"
#include "frame/app_state.h"
#include "frame/title_bar/fonts.h"
#include "frame/screens/controls.h"
#include "frame/screens/theme.h"
#include "frame/translations.h"
#include "selling/screens/product_tile.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace calvera {

SellEmptyState::SellEmptyState(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("sellEmptyState"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(8);
    column->addStretch(1);
    icon_ = iconLabel(QStringLiteral("inventory_2"), 64, this);
    setMuted(icon_);
    column->addWidget(icon_, 0, Qt::AlignHCenter);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("sellEmptyTitle"));
    QFont titleFont = title_->font();
    titleFont.setPixelSize(18);
    titleFont.setWeight(QFont::Bold);
    title_->setFont(titleFont);
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    column->addWidget(title_);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("sellEmptyMessage"));
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    setMuted(message_);
    column->addWidget(message_);
    column->addSpacing(8);
    examples_ = makeButton(ButtonVariant::Filled, QString(), this);
    examples_->setObjectName(QStringLiteral("addExampleProducts"));
    examples_->setIconSize(QSize(20, 20));
    column->addWidget(examples_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    connect(examples_, &QPushButton::clicked, this, [this] { addExampleProductsAction(examples_, state_); });
    refresh();
}

void SellEmptyState::refresh() {
    // Tests the whole catalogue, not the search result: with 3 products and a search that finds
    // none of them, this is false, so the hint about another search shows and the example button
    // is hidden.
    const bool none = state_.data().products.empty();
    title_->setText(none ? translate(QStringLiteral("No products yet"))
                         : translate(QStringLiteral("No matching products")));
    message_->setText(
        none ? translate(QStringLiteral("Add products in the Products tab, import a spreadsheet, or start with examples."))
             : translate(QStringLiteral("Try another name, SKU or barcode.")));
    examples_->setText(translate(QStringLiteral("Add example products")));
    examples_->setIcon(glyphIcon(QStringLiteral("auto_awesome"), currentTheme().onPrimary));
    examples_->setVisible(none);
}

void SellEmptyState::changeEvent(QEvent* event) {
    // The icon is made with the theme's colour of that moment, so a new palette needs a new icon.
    // The texts do not depend on the palette and stay.
    if (event->type() == QEvent::PaletteChange) examples_->setIcon(glyphIcon(QStringLiteral("auto_awesome"), currentTheme().onPrimary));
    QWidget::changeEvent(event);
}

}  // namespace calvera
