/*
 * Shows the payment panels for a customer and a supplier, and turns a press of their save button
 * into a recorded payment. For each panel one callback builds the inputs and another the button;
 * they share guarded pointers to the inputs, which the button reads only when it is pressed.
 * savePayment then passes the amount to a record step that calls the AppState, where the checks,
 * the balance and the ledger entry come before the write. Recorded inputs are frozen, and the
 * panel closes with true as its result.
 */
#include "accounts/screens/account_payments.h"

#include "frame/app_state.h"
#include "frame/formatters.h"
#include "frame/screens/controls.h"
#include "frame/screens/form_controls.h"
#include "frame/screens/money_field.h"
#include "frame/screens/panel.h"
#include "frame/screens/run_save.h"
#include "frame/screens/wrap_layout.h"
#include "frame/translations.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <optional>
#include <stdexcept>

namespace calvera {

namespace {

// The methods a customer can pay with at the counter; the customer account is not one of them.
constexpr PayMethod kCounterMethods[] = {PayMethod::cash, PayMethod::card, PayMethod::mobile, PayMethod::other};

// A settled account or one in credit gets an empty field, since a payment below 1 is refused when
// it is recorded.
QString prefilledAmount(Money balance, const Currency& currency) {
    return balance >= 1 ? formatMoneyPlain(balance, currency) : QString();
}

// Shared by the callbacks of one panel, which can outlive its widgets: the QPointers turn null
// when a widget is deleted. The method is kept here as the chips change, so saving need not search
// them for the checked one.
struct CustomerPaymentForm {
    QPointer<MoneyField> amount;
    QPointer<QLabel> owes;
    QPointer<QWidget> methods;
    PayMethod method = PayMethod::cash;
};

void showOwes(QLabel* owes, Money balance, const Currency& currency) {
    owes->setText(translate(QStringLiteral("Owes {n}"), {{QStringLiteral("n"), moneyText(balance, currency)}}));
    const QString status = balance > 0 ? QStringLiteral("warn") : QString();
    // The style is refreshed only when the status changes. A debt of 500 paid down to 200 stays
    // "warn" and only the text changes; paid down to 0 it loses the status. On a new label the
    // unset property reads as empty, so a balance of 0 needs no refresh.
    if (owes->property("status").toString() == status) return;
    owes->setProperty("status", status);
    // Qt does not apply style sheet rules on a property again when its value changes, so the label
    // is unpolished and polished by hand.
    owes->style()->unpolish(owes);
    owes->style()->polish(owes);
}

// A payment panel's save: the payment is recorded in memory once; when its write fails, the
// next press writes what is due (never a second payment), with the amount and method as they
// were recorded. record gives the writes of the payment of the amount typed.
void savePayment(QWidget* panel, QPushButton* button, PanelSave saving,
                 const std::function<std::optional<Money>()>& amount, std::function<QFuture<void>(Money)> record) {
    // The write finishes later, when the panel may already be deleted, so the closing step checks
    // this guard.
    QPointer<QWidget> panelGuard(panel);
    saving.press(
        panel, button,
        [amount, record = std::move(record)] {
            const std::optional<Money> value = amount();
            // Thrown before record runs, so neither the balance nor the ledger is touched.
            if (!value) throw AppError(QStringLiteral("Enter an amount."));
            return record(*value);
        },
        [panelGuard] {
            if (panelGuard) closePanel(panelGuard, true);
        });
}

// The inputs of a recorded payment no longer apply: a retry writes what was recorded.
void freeze(MoneyField* amount, QWidget* methods) {
    // Read-only and not disabled, so the amount stays readable. Either pointer may be null: the
    // supplier panel has no methods, and a guarded widget may be gone.
    if (amount) amount->lineEdit()->setReadOnly(true);
    if (methods) methods->setEnabled(false);
}

// Fills form with pointers to the inputs while building them, so the save button has nothing to
// read until this has run.
QWidget* customerPaymentForm(const std::shared_ptr<CustomerPaymentForm>& form, const Customer& customer,
                             const Currency& currency) {
    auto* widget = new QWidget;
    widget->setObjectName(QStringLiteral("customerPaymentForm"));
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    QLabel* owes = plainLabel(QString());
    owes->setObjectName(QStringLiteral("owesLine"));
    QFont f = owes->font();
    f.setWeight(QFont::DemiBold);
    owes->setFont(f);
    showOwes(owes, customer.balance, currency);
    form->owes = owes;
    column->addWidget(owes);

    form->amount = new MoneyField(currency, translate(QStringLiteral("Amount received")), true);
    form->amount->setText(prefilledAmount(customer.balance, currency));
    column->addWidget(form->amount);

    auto* chips = new QWidget;
    chips->setObjectName(QStringLiteral("methodChips"));
    form->methods = chips;
    auto* flow = new WrapLayout(chips, Qt::AlignLeading | Qt::AlignTop, 8);
    auto* group = new QButtonGroup(chips);
    group->setExclusive(true);
    for (PayMethod method : kCounterMethods) {
        auto* chip = new ChoiceChip(translate(payMethodLabel(method)));
        // The length is passed along with the characters, so the name need not end in a null.
        chip->setObjectName(QStringLiteral("method_") + QString::fromLatin1(enumName(method).data(),
                                                                              qsizetype(enumName(method).size())));
        // Checked before the connection below is made, so this sets off no handler; form->method
        // already holds the value.
        chip->setChecked(method == form->method);
        group->addButton(chip);
        flow->addWidget(chip);
        QObject::connect(chip, &QAbstractButton::toggled, chip, [form, method](bool on) {
            // Changing the choice toggles two chips, the old one off and the new one on; only the
            // one turned on sets the method.
            if (on) form->method = method;
        });
    }
    column->addWidget(chips);
    return widget;
}

}  // namespace

bool showCustomerPayment(QWidget* place, AppState& state, const std::shared_ptr<const Customer>& customer) {
    auto form = std::make_shared<CustomerPaymentForm>();
    const Currency currency = state.data().settings.currency;
    // The balance as it now stands; the payment's inputs are spent.
    const PanelSave saving(state, [form, customer, currency] {
        // When customer is the stored record, as findCustomers hands it out, recording has already
        // lowered its balance in place: after 200 paid on 500 the line reads 300.
        if (form->owes) showOwes(form->owes, customer->balance, currency);
        freeze(form->amount, form->methods);
    });
    const QString title = translate(QStringLiteral("Payment from {name}"), {{QStringLiteral("name"), customer->name}});
    auto content = [form, customer, currency](QWidget*) { return customerPaymentForm(form, *customer, currency); };
    auto actions = [form, saving, customer, &state](QWidget* panel) -> QList<QWidget*> {
        QPushButton* save = makeButton(ButtonVariant::Filled, translate(QStringLiteral("Save payment")));
        save->setObjectName(QStringLiteral("savePayment"));
        QObject::connect(save, &QPushButton::clicked, panel, [form, saving, customer, &state, panel, save] {
            // The amount is read through the callback when the save asks for it, while the method
            // is copied at the press.
            savePayment(panel, save, saving, [form] { return form->amount->value(); },
                        [&state, customer, method = form->method](Money amount) {
                            return state.recordCustomerPayment(*customer, amount, method);
                        });
        });
        return {save};
    };
    // A panel closed without a result counts as not paid.
    return showPanel<bool>(place, title, content, actions, 420).value_or(false);
}

bool showSupplierPayment(QWidget* place, AppState& state, const QString& supplierId) {
    const Supplier* supplier = state.data().suppliers.find(supplierId);
    // A supplier no longer stored opens no panel.
    if (!supplier) return false;
    // The field does not exist until the content callback runs, so the callbacks share a holder
    // that is filled then.
    auto amountField = std::make_shared<QPointer<MoneyField>>();
    const Currency currency = state.data().settings.currency;
    const QString title = translate(QStringLiteral("Pay {name}"), {{QStringLiteral("name"), supplier->name}});
    // The name and amount are taken as copies before the panel opens, so the panel never relies on
    // the supplier pointer, whose record may be replaced or removed meanwhile.
    const QString prefill = prefilledAmount(supplier->balance, currency);
    auto content = [amountField, currency, prefill](QWidget*) -> QWidget* {
        auto* field = new MoneyField(currency, translate(QStringLiteral("Amount paid")), true);
        field->setObjectName(QStringLiteral("supplierPaymentForm"));
        field->setText(prefill);
        *amountField = field;
        return field;
    };
    const PanelSave saving(state, [amountField] { freeze(*amountField, nullptr); });
    auto actions = [amountField, saving, supplierId, &state](QWidget* panel) -> QList<QWidget*> {
        QPushButton* save = makeButton(ButtonVariant::Filled, translate(QStringLiteral("Save payment")));
        save->setObjectName(QStringLiteral("savePayment"));
        QObject::connect(save, &QPushButton::clicked, panel, [amountField, saving, supplierId, &state, panel, save] {
            savePayment(panel, save, saving, [amountField] { return (*amountField)->value(); },
                        [&state, supplierId](Money amount) -> QFuture<void> {
                            // The live record, looked up when the payment is made.
                            const Supplier* live = state.data().suppliers.find(supplierId);
                            // The supplier may have been removed while the panel was open; this
                            // stops before a payment is booked.
                            if (!live) throw std::runtime_error("the supplier is no longer stored");
                            return state.recordSupplierPayment(*live, amount);
                        });
        });
        return {save};
    };
    return showPanel<bool>(place, title, content, actions, 400).value_or(false);
}

}  // namespace calvera
