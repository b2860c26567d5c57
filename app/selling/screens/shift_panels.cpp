/*
 * Builds and runs the three shift panels in the same way: one function makes the form, another the
 * action button, and showPanel blocks until the panel closes. The form's fields reach the button
 * through a shared holder of QPointers, which the form function fills and the button function
 * reads, so the form has to be built first. A press hands PanelSave::press the change to make and
 * a closeWith function that closes the panel with the result; a panel closed without one gives an
 * empty optional.
 */
#include "selling/screens/shift_panels.h"

#include "frame/app_state.h"
#include "frame/formatters.h"
#include "frame/screens/controls.h"
#include "frame/screens/form_controls.h"
#include "frame/screens/money_field.h"
#include "frame/screens/panel.h"
#include "frame/screens/run_save.h"
#include "frame/screens/segment_button.h"
#include "frame/translations.h"
#include "records/record_io.h"
#include "selling/shift_rules.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace calvera {

namespace {

QVBoxLayout* column(QWidget* widget, int spacing) {
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// Closes the panel that holds place with value, once the change is on disk.
template <class T>
std::function<void()> closeWith(QPointer<QWidget> place, std::function<T()> value) {
    // value is called only at closing time, so a result can be worked out from the data as the
    // save left it. The caller has to name T, since it cannot be deduced from a lambda, and uses
    // the same T as the showPanel that waits.
    return [place, value] {
        if (place) closePanel(place, value());
    };
}

}  // namespace

// Suggests the cash counted at an earlier close as the float, and starts with an empty field when
// no closed shift has a count.
bool showOpenShift(QWidget* place, AppState& state) {
    const Currency currency = state.data().settings.currency;
    const std::optional<Money> last = lastCountedCash(state.data().shifts);
    const QString prefill = last ? formatMoneyPlain(*last, currency) : QString();
    // Shared by both functions below and by the click handler; the inner QPointer turns null when
    // the field is deleted.
    auto field = std::make_shared<QPointer<MoneyField>>();

    auto content = [field, currency, prefill](QWidget*) -> QWidget* {
        auto* amount = new MoneyField(currency, translate(QStringLiteral("Cash in drawer now (float)")), true);
        amount->setObjectName(QStringLiteral("shiftFloat"));
        amount->setText(prefill);
        *field = amount;
        return amount;
    };
    auto actions = [field, currency, &state](QWidget* panel) -> QList<QWidget*> {
        QPushButton* open = makeButton(ButtonVariant::Filled, translate(QStringLiteral("Open shift")));
        open->setObjectName(QStringLiteral("openShiftAction"));
        const PanelSave save(state, QPointer<QWidget>(field->data()));
        QPointer<QWidget> panelGuard(panel);
        QObject::connect(open, &QPushButton::clicked, panel, [field, currency, &state, save, panelGuard, open] {
            save.press(
                panelGuard, open,
                [field, currency, &state] {
                    // An empty or unreadable amount opens with a float of 0.
                    const Money opening = *field ? parseMoney((*field)->text(), currency).value_or(0) : 0;
                    // Only success or failure matters here, so the Shift in the future is dropped;
                    // an exception skips this step and stays in the future.
                    return state.openShift(opening).then([](const Shift&) {});
                },
                closeWith<bool>(panelGuard, [] { return true; }));
        });
        if (*field) submitOnEnter((*field)->lineEdit(), open);
        return {open};
    };
    return showPanel<bool>(place, translate(QStringLiteral("Open shift")), content, actions, 400).value_or(false);
}

namespace {

// The parts of the pay form that a save reads. These pointers do not own the widgets and become
// null once the widgets are deleted.
struct PayForm {
    QPointer<QWidget> widget;
    QPointer<QAbstractButton> takeOut;
    QPointer<MoneyField> amount;
    QPointer<QLineEdit> reason;
};

// Builds the form and fills form with pointers to what the save needs; putIn is left out because a
// takeOut that is not checked means cash is put in.
QWidget* payForm(PayForm& form, const Currency& currency) {
    auto* widget = new QWidget;
    widget->setObjectName(QStringLiteral("payInOutForm"));
    QVBoxLayout* layout = column(widget, 16);

    auto* segments = new QWidget(widget);
    segments->setObjectName(QStringLiteral("payDirection"));
    auto* row = new QHBoxLayout(segments);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* takeOut = new SegmentButton(translate(QStringLiteral("Take out")), true, segments);
    takeOut->setObjectName(QStringLiteral("takeOut"));
    auto* putIn = new SegmentButton(translate(QStringLiteral("Put in")), false, segments);
    putIn->setObjectName(QStringLiteral("putIn"));
    takeOut->setChecked(true);
    row->addWidget(takeOut);
    row->addWidget(putIn);
    layout->addWidget(segments);

    auto* amount = new MoneyField(currency, translate(QStringLiteral("Amount")), true);
    amount->setObjectName(QStringLiteral("payAmount"));
    layout->addWidget(amount);

    auto* reasonColumn = new QVBoxLayout;
    reasonColumn->setSpacing(0);
    QLineEdit* reason = addFormField(reasonColumn, translate(QStringLiteral("Reason")), QString(),
                                     QStringLiteral("payReason"));
    reason->setPlaceholderText(translate(QStringLiteral("e.g. bank deposit, change float, petty cash")));
    layout->addLayout(reasonColumn);

    form = PayForm{widget, takeOut, amount, reason};
    return widget;
}

}  // namespace

bool showPayInOut(QWidget* place, AppState& state) {
    const Currency currency = state.data().settings.currency;
    auto form = std::make_shared<PayForm>();
    auto content = [form, currency](QWidget*) { return payForm(*form, currency); };
    auto actions = [form, &state](QWidget* panel) -> QList<QWidget*> {
        QPushButton* saveButton = makeButton(ButtonVariant::Filled, translate(QStringLiteral("Save")));
        saveButton->setObjectName(QStringLiteral("savePayInOut"));
        const PanelSave save(state, form->widget);
        QPointer<QWidget> panelGuard(panel);
        QObject::connect(saveButton, &QPushButton::clicked, panel, [form, &state, save, panelGuard, saveButton] {
            if (!form->amount) return;
            save.press(
                panelGuard, saveButton,
                [form, &state] {
                    const std::optional<Money> amount = form->amount->value();
                    // A missing amount, 0 and anything negative are refused before payInOut is
                    // called, so the sign can come from the direction alone.
                    if (!amount || *amount < 1) throw AppError(QStringLiteral("Enter an amount."));
                    // Cash taken out is negative: 500 with "Take out" chosen is passed on as -500,
                    // with "Put in" as 500.
                    const Money signedAmount = form->takeOut && form->takeOut->isChecked() ? -*amount : *amount;
                    const QString reason = form->reason ? trimText(form->reason->text()) : QString();
                    return state.payInOut(signedAmount, reason);
                },
                closeWith<bool>(panelGuard, [] { return true; }));
        });
        return {saveButton};
    };
    return showPanel<bool>(place, translate(QStringLiteral("Pay in or out")), content, actions, 420).value_or(false);
}

namespace {

// A label and an amount on one row of the grid; strong rows are bold.
void addAmountRow(QGridLayout* grid, const QString& label, Money amount, const Currency& currency,
                  const QString& name, bool strong = false) {
    // Read once before either label is added: adding the first can make the grid grow, and the
    // second would then land a row lower.
    const int row = grid->rowCount();
    QLabel* caption = plainLabel(label);
    QLabel* value = plainLabel(moneyText(amount, currency));
    value->setObjectName(name);
    value->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    if (strong) {
        QFont f = caption->font();
        f.setBold(true);
        caption->setFont(f);
        f.setWeight(QFont::Black);
        f.setPixelSize(18);
        value->setFont(f);
    }
    grid->addWidget(caption, row, 0);
    grid->addWidget(value, row, 1);
}

// Lays out how the expected cash comes about, then the field for the count. The five rows add up
// to sum.expected unless a sum has hit the int64 bounds: with a float of 10000, sales of 25000,
// refunds of 500, account payments of 3000 in and 1200 out, and 2000 paid out, the rows are 10000,
// 25000, -500, 1800 and -2000, together 34300.
QWidget* closeForm(const ShiftSummary& sum, const Currency& currency, QPointer<MoneyField>& counted) {
    using recordio::saturatingSub;
    auto* widget = new QWidget;
    widget->setObjectName(QStringLiteral("closeShiftForm"));
    QVBoxLayout* layout = column(widget, 12);

    auto* rows = new QGridLayout;
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setHorizontalSpacing(16);
    rows->setVerticalSpacing(8);
    rows->setColumnStretch(0, 1);
    addAmountRow(rows, translate(QStringLiteral("Opening float")), sum.shift.openingFloat, currency,
                 QStringLiteral("openingFloat"));
    addAmountRow(rows, translate(QStringLiteral("Cash sales")), sum.cashSales, currency, QStringLiteral("cashSales"));
    // Refunds are held as a positive amount, so they are turned round to show as cash that left
    // the drawer.
    addAmountRow(rows, translate(QStringLiteral("Cash refunds")), saturatingSub(0, sum.cashRefunds), currency,
                 QStringLiteral("cashRefunds"));
    // One row stands for both kinds of account payment, so it is negative when suppliers were paid
    // more than customers paid in.
    addAmountRow(rows, translate(QStringLiteral("Account payments")),
                 saturatingSub(sum.customerPayments, sum.otherPayments), currency, QStringLiteral("accountPayments"));
    addAmountRow(rows, translate(QStringLiteral("Paid in / out")), sum.paidInOut, currency, QStringLiteral("paidInOut"));
    layout->addLayout(rows);

    auto* divider = new QFrame(widget);
    divider->setFrameShape(QFrame::HLine);
    divider->setObjectName(QStringLiteral("divider"));
    layout->addWidget(divider);

    auto* expected = new QGridLayout;
    expected->setContentsMargins(0, 0, 0, 0);
    expected->setColumnStretch(0, 1);
    addAmountRow(expected, translate(QStringLiteral("Expected cash")), sum.expected, currency,
                 QStringLiteral("expectedCash"), true);
    layout->addLayout(expected);
    layout->addSpacing(4);

    counted = new MoneyField(currency, translate(QStringLiteral("Cash counted")), true);
    counted->setObjectName(QStringLiteral("cashCounted"));
    layout->addWidget(counted);
    return widget;
}

}  // namespace

// Shows the figures of the current shift as they were when the panel opened, and closes the shift
// with the count. With no shift open it shows no panel.
std::optional<ShiftSummary> showCloseShift(QWidget* place, AppState& state) {
    const Shift* current = state.data().currentShift();
    if (!current) return std::nullopt;
    const Currency currency = state.data().settings.currency;
    // Summary, currency and id are copied, since the functions below run later, and by then
    // current may no longer point at a valid shift.
    const ShiftSummary summary = state.operations().shiftSummary(*current);
    const QString shiftId = current->id;
    auto counted = std::make_shared<QPointer<MoneyField>>();
    auto formWidget = std::make_shared<QPointer<QWidget>>();

    auto content = [summary, currency, counted, formWidget](QWidget*) -> QWidget* {
        QWidget* form = closeForm(summary, currency, *counted);
        *formWidget = form;
        return form;
    };
    auto actions = [counted, formWidget, shiftId, &state](QWidget* panel) -> QList<QWidget*> {
        QPushButton* close = makeButton(ButtonVariant::Filled, translate(QStringLiteral("Close shift")));
        close->setObjectName(QStringLiteral("closeShiftAction"));
        const PanelSave save(state, *formWidget);
        QPointer<QWidget> panelGuard(panel);
        QObject::connect(close, &QPushButton::clicked, panel, [counted, shiftId, &state, save, panelGuard, close] {
            // The summary of the closed shift, its window ending at its close.
            std::function<ShiftSummary()> closedSummary = [&state, shiftId] {
                // Runs after the save and finds the shift by its id, so the panel returns the
                // figures at the close and not the summary it was opened with.
                for (const Shift& s : state.data().shifts)
                    if (s.id == shiftId) return state.operations().shiftSummary(s);
                throw std::logic_error("the closed shift is no longer in memory");
            };
            save.press(
                panelGuard, close,
                [counted, &state] {
                    const std::optional<Money> amount = *counted ? (*counted)->value() : std::nullopt;
                    // Only a missing amount is refused; a count of 0 passes, as a drawer can be
                    // empty.
                    if (!amount) throw AppError(QStringLiteral("Count the cash and enter the amount."));
                    // The summary in this future is dropped because closedSummary builds the
                    // panel's value after the write.
                    return state.closeShift(*amount).then([](const ShiftSummary&) {});
                },
                closeWith<ShiftSummary>(panelGuard, closedSummary));
        });
        return {close};
    };
    return showPanel<ShiftSummary>(place, translate(QStringLiteral("Close shift")), content, actions, 440);
}

}  // namespace calvera
