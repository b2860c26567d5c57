#include "selling/screens/held_sales_panel.h"

#include "frame/app_state.h"
#include "frame/formatters.h"
#include "frame/screens/controls.h"
#include "frame/screens/line_direction.h"
#include "frame/screens/panel.h"
#include "frame/screens/run_save.h"
#include "frame/translations.h"
#include "selling/cart_pricing.h"
#include "selling/held_sales.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace calvera {

namespace {

const QString kDot = QStringLiteral(" · ");

QString heldTitle(const Cart& cart, const Settings& settings) {
    return translateWith(QStringLiteral("{n} items"), {{QStringLiteral("n"), formatQty(cart.itemCount())}}) +
           kDot + moneyText(cartTotals(cart, settings).total, settings.currency);
}

QString heldSubtitle(const Cart& cart) {
    QString text = formatDate(cart.createdAt) + QStringLiteral(", ") + formatTime(cart.createdAt);
    if (cart.customer) text += kDot + cart.customer->name;
    return text;
}

// What the rows of one open panel share: whether a press's write is still running, and when the
// last press was. The rows are rebuilt after each press, so another sale's button may lie where
// the pointer was: a second press while the write runs, or within a double click's interval,
// does nothing.
struct HeldPresses {
    SaveGate saving;
    QElapsedTimer sinceLast;

    bool take() {
        if (saving.busy()) return false;
        if (sinceLast.isValid() && sinceLast.elapsed() < QApplication::doubleClickInterval()) return false;
        sinceLast.start();
        return true;
    }
};

// One row of a held cart: its texts, then Delete and Resume.
QWidget* heldRow(AppState& state, const Cart& cart, QWidget* panelPlace, const std::shared_ptr<HeldPresses>& presses) {
    auto* row = new QFrame;
    row->setObjectName(QStringLiteral("heldRow"));
    row->setProperty("role", QStringLiteral("card"));
    auto* layout = new QHBoxLayout(row);
    setStartEndMargins(layout, 16, 10, 8, 10);
    layout->setSpacing(8);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* title = plainLabel(heldTitle(cart, state.data().settings), row);
    title->setObjectName(QStringLiteral("heldTitle"));
    QFont bold = title->font();
    bold.setWeight(QFont::DemiBold);
    title->setFont(bold);
    QLabel* subtitle = plainLabel(heldSubtitle(cart), row);
    subtitle->setObjectName(QStringLiteral("heldSubtitle"));
    subtitle->setWordWrap(true);
    setMuted(subtitle);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    layout->addLayout(texts, 1);

    // The buttons name the cart by its id, never by its place in the list, which a delete or a
    // resume changes; a cart that has left the list is not found.
    const QString id = cart.id;
    auto find = [&state, id]() -> const Cart* {
        const std::optional<std::size_t> index = findHeld(state.data().held, id);
        return index ? &state.data().held[*index] : nullptr;
    };

    QPushButton* remove = makeIconButton(QStringLiteral("delete"), translate(QStringLiteral("Delete")), row);
    remove->setObjectName(QStringLiteral("heldDelete"));
    QObject::connect(remove, &QPushButton::clicked, panelPlace, [&state, find, panelPlace, presses] {
        const Cart* held = find();
        if (!held || !presses->take()) return;
        presses->saving.run(panelPlace, nullptr, [&state, held] { return state.deleteHeld(*held); });
    });
    layout->addWidget(remove, 0, Qt::AlignVCenter);

    QPushButton* resume = makeButton(ButtonVariant::Outlined, translate(QStringLiteral("Resume")), row);
    resume->setObjectName(QStringLiteral("heldResume"));
    QObject::connect(resume, &QPushButton::clicked, panelPlace, [&state, find, panelPlace, presses] {
        const Cart* held = find();
        if (!held || !presses->take()) return;
        presses->saving.run(panelPlace, nullptr, [&state, held] { return state.resumeHeld(*held); });
        dismissPanel(panelPlace);
    });
    layout->addWidget(resume, 0, Qt::AlignVCenter);
    return row;
}

void fillList(QVBoxLayout* column, AppState& state, QWidget* panelPlace, const std::shared_ptr<HeldPresses>& presses) {
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (state.data().held.empty()) {
        QLabel* empty = plainLabel(translate(QStringLiteral("No held sales.")));
        empty->setObjectName(QStringLiteral("heldEmpty"));
        setMuted(empty);
        column->addWidget(empty);
        return;
    }
    for (const Cart& cart : state.data().held) column->addWidget(heldRow(state, cart, panelPlace, presses));
}

}  // namespace

void showHeldSales(QWidget* place, AppState& state) {
    auto content = [&state](QWidget* panelPlace) -> QWidget* {
        auto* list = new QWidget;
        list->setObjectName(QStringLiteral("heldList"));
        auto* column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        auto presses = std::make_shared<HeldPresses>();
        fillList(column, state, panelPlace, presses);
        QObject::connect(&state, &AppState::changed, list,
                         [column, &state, panelPlace, presses] { fillList(column, state, panelPlace, presses); });
        return list;
    };
    execPanel(openPanel(place, translate(QStringLiteral("Held sales")), content));
}

}  // namespace calvera
