/*
 * Edits one cart line in a panel, working on copies until Save. A shared editor state takes the
 * line's quantity, price and discount as the panel opens; the fields write each change into it,
 * and the discount button replaces its pending discount through the discount dialog. Save parses
 * the texts, refuses bad ones with a snack, and otherwise applies the values to the line found
 * again by its id. Remove skips the state and acts on the cart directly.
 */
#include "selling/screens/line_editor.h"

#include "selling/cart_pricing.h"

#include "catalogue/stock_rules.h"
#include "frame/app_state.h"
#include "frame/formatters.h"
#include "frame/screens/controls.h"
#include "frame/screens/money_field.h"
#include "frame/screens/panel.h"
#include "frame/screens/snack.h"
#include "frame/screens/theme.h"
#include "frame/translations.h"
#include "selling/screens/discount_dialog.h"
#include "selling/screens/product_tile.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace calvera {

namespace {

// What the fields hold, shared by the content and the actions. The numbers stay as typed text and
// are parsed only at Save, so a half-typed value is no error while editing.
struct EditorState {
    QString qtyText;
    QString priceText;
    Discount pending;
};

}  // namespace

QString editorPercentText(double percent) {
    // QString::number writes a point whatever the locale, so the test below is reliable, and the
    // 'f' format keeps exponents out: 10 gives "10" and becomes "10.0", while 12.5 stays "12.5".
    QString text = QString::number(percent, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
    return text;
}

QString editorDiscountLabel(const Discount& d, const Currency& currency) {
    if (d.percent == 0 && d.amount == 0) return translate(QStringLiteral("Add discount"));
    // A percentage above 0 takes precedence; the amount is shown only when there is none.
    const QString n = d.percent > 0 ? editorPercentText(d.percent) + QStringLiteral("%") : moneyText(d.amount, currency);
    return translate(QStringLiteral("Discount: {n}"), {{QStringLiteral("n"), n}});
}

void showLineEditor(QWidget* place, AppState& state, CartLineId lineId) {
    const CartLine* line = findLine(state.cart(), lineId);
    if (!place || !line) return;
    // Currency, unit and name are copied because the cart and the settings can change while the
    // panel is open. The line pointer is not used after this setup, and the price is parsed in the
    // currency it was formatted in.
    const Currency currency = state.data().settings.currency;
    auto editor = std::make_shared<EditorState>();
    editor->qtyText = formatQty(line->qty);
    editor->priceText = formatMoneyPlain(line->unitPrice, currency);
    editor->pending = line->discount;
    const QString unit = line->product->unit;
    const QString title = line->product->name;

    const PanelContent content = [editor, currency, unit](QWidget* panelPlace) -> QWidget* {
        auto* body = new QWidget();
        body->setObjectName(QStringLiteral("lineEditor"));
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);

        auto* qtyLabel = new QLabel(translate(QStringLiteral("Quantity ({unit})"), {{QStringLiteral("unit"), unit}}), body);
        auto* qty = new QLineEdit(editor->qtyText, body);
        qty->setObjectName(QStringLiteral("lineQty"));
        qty->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        qtyLabel->setBuddy(qty);
        column->addWidget(qtyLabel);
        column->addWidget(qty);
        QObject::connect(qty, &QLineEdit::textChanged, body, [editor](const QString& t) { editor->qtyText = t; });

        auto* price = new MoneyField(currency, translate(QStringLiteral("Price for this sale")), false, {}, body);
        price->setObjectName(QStringLiteral("linePrice"));
        price->setText(editor->priceText);
        column->addWidget(price);
        QObject::connect(price, &MoneyField::textChanged, body, [editor](const QString& t) { editor->priceText = t; });

        auto* discount = makeButton(ButtonVariant::Outlined, editorDiscountLabel(editor->pending, currency), body);
        discount->setObjectName(QStringLiteral("lineDiscount"));
        discount->setIcon(glyphIcon(QStringLiteral("percent"), currentTheme().primary));
        column->addWidget(discount, 0, Qt::AlignLeading);
        QPointer<QPushButton> discountGuard(discount);
        QObject::connect(discount, &QPushButton::clicked, body, [discountGuard, editor, currency] {
            // This call waits for the second dialog, and the editor can close in the meantime. The
            // guard is therefore tested again before the button gets its new label.
            const std::optional<Discount> chosen = showDiscountDialog(
                discountGuard, currency, editor->pending, translate(QStringLiteral("Discount on item")));
            if (!chosen) return;
            editor->pending = *chosen;
            if (discountGuard) discountGuard->setText(editorDiscountLabel(editor->pending, currency));
        });

        // The quantity takes the focus once the panel is shown.
        QPointer<QLineEdit> focus(qty);
        QTimer::singleShot(0, qty, [focus] {
            if (!focus) return;
            focus->setFocus(Qt::OtherFocusReason);
            focus->selectAll();
        });
        // Enter clicks the Save button itself, so it passes the same checks. The button is created
        // by the other builder and is found by its object name: "saveLine" must stay the same in
        // both places and belong to a QPushButton.
        QObject::connect(qty, &QLineEdit::returnPressed, body, [panelPlace] {
            if (Panel* panel = Panel::of(panelPlace)) {
                for (QWidget* a : panel->actions())
                    if (a->objectName() == QLatin1String("saveLine")) static_cast<QPushButton*>(a)->click();
            }
        });
        return body;
    };

    const PanelActions actions = [&state, editor, currency, lineId](QWidget* panelPlace) -> QList<QWidget*> {
        auto* remove = makeButton(ButtonVariant::Text, translate(QStringLiteral("Remove")));
        remove->setObjectName(QStringLiteral("removeLine"));
        remove->setProperty("tone", QStringLiteral("bad"));
        remove->setIcon(glyphIcon(QStringLiteral("delete"), statusColors(panelPlace).bad));
        QObject::connect(remove, &QPushButton::clicked, remove, [&state, lineId, panelPlace] {
            state.removeLine(lineId);
            dismissPanel(panelPlace);
        });
        auto* save = makeButton(ButtonVariant::Filled, translate(QStringLiteral("Save")));
        save->setObjectName(QStringLiteral("saveLine"));
        QObject::connect(save, &QPushButton::clicked, save, [&state, editor, currency, lineId, panelPlace] {
            const std::optional<double> qty = parseQuantity(editor->qtyText);
            const std::optional<Money> price = parseMoney(editor->priceText, currency);
            // Zero passes for both values: a price of 0 is allowed, and a quantity of 0 takes the
            // line out. A negative price or an unreadable text leaves the panel open with the
            // typed values intact.
            if (!qty || !price || *price < 0) {
                showSnack(panelPlace, translate(QStringLiteral("Check the quantity and price.")), true);
                return;
            }
            // The line may have moved or left the cart while the editor was open (other lines
            // removed or added, the sale held elsewhere): the changes find it by its id, and change
            // nothing once it is gone. A quantity of 0 removes it.
            if (findLine(state.cart(), lineId)) {
                state.setLineQty(lineId, *qty);
                // After a quantity of 0 there is no line left to take a price or a discount.
                if (*qty > 0) {
                    state.setLinePrice(lineId, *price);
                    state.setLineDiscount(lineId, editor->pending);
                }
            }
            // Reached also when the line had already left the cart; showLineEditor does not use
            // the value given here.
            closePanel(panelPlace, true);
        });
        return {remove, save};
    };

    execPanel(openPanel(place, title, content, actions, 420));
}

}  // namespace calvera
