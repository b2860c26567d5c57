#include "accounts/screens/account_payments.h"

#include "accounts/screens/account_saving.h"
#include "accounts/screens/account_widgets.h"
#include "frame/app_state.h"
#include "frame/screens/controls.h"
#include "frame/screens/money_field.h"
#include "frame/screens/panel.h"
#include "frame/screens/snack.h"
#include "frame/screens/wrap_layout.h"
#include "frame/translations.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace calvera {

namespace {

// The methods a customer can pay with at the counter; the customer account is not one of them.
constexpr PayMethod kCounterMethods[] = {PayMethod::cash, PayMethod::card, PayMethod::mobile, PayMethod::other};

QString prefilledAmount(Money balance, const Currency& currency) {
    return balance >= 1 ? formatMoneyPlain(balance, currency) : QString();
}

struct CustomerPaymentForm {
    QPointer<MoneyField> amount;
    PayMethod method = PayMethod::cash;
};

QWidget* customerPaymentForm(const std::shared_ptr<CustomerPaymentForm>& form, const Customer& customer,
                             const Currency& currency) {
    auto* widget = new QWidget;
    widget->setObjectName(QStringLiteral("customerPaymentForm"));
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    QLabel* owes = plainLabel(translate(QStringLiteral("Owes {n}"),
                                        {{QStringLiteral("n"), formatMoney(customer.balance, currency)}}));
    owes->setObjectName(QStringLiteral("owesLine"));
    QFont f = owes->font();
    f.setWeight(QFont::DemiBold);
    owes->setFont(f);
    if (customer.balance > 0) owes->setProperty("status", QStringLiteral("warn"));
    column->addWidget(owes);

    form->amount = new MoneyField(currency, translate(QStringLiteral("Amount received")), true);
    form->amount->setText(prefilledAmount(customer.balance, currency));
    column->addWidget(form->amount);

    auto* chips = new QWidget;
    chips->setObjectName(QStringLiteral("methodChips"));
    auto* flow = new WrapLayout(chips, Qt::AlignLeading | Qt::AlignTop, 8);
    auto* group = new QButtonGroup(chips);
    group->setExclusive(true);
    for (PayMethod method : kCounterMethods) {
        auto* chip = new ChoiceChip(translate(payMethodLabel(method)));
        chip->setObjectName(QStringLiteral("method_") + QString::fromLatin1(enumName(method).data(),
                                                                              qsizetype(enumName(method).size())));
        chip->setChecked(method == form->method);
        group->addButton(chip);
        flow->addWidget(chip);
        QObject::connect(chip, &QAbstractButton::toggled, chip, [form, method](bool on) {
            if (on) form->method = method;
        });
    }
    column->addWidget(chips);
    return widget;
}

}  // namespace

bool showCustomerPayment(QWidget* place, AppState& state, const std::shared_ptr<Customer>& customer) {
    auto form = std::make_shared<CustomerPaymentForm>();
    const Currency currency = state.data().settings.currency;
    const QString title = translate(QStringLiteral("Payment from {name}"), {{QStringLiteral("name"), customer->name}});
    auto content = [form, customer, currency](QWidget*) { return customerPaymentForm(form, *customer, currency); };
    auto actions = [form, customer, &state](QWidget* panel) -> QList<QWidget*> {
        QPushButton* save = makeButton(ButtonVariant::Filled, translate(QStringLiteral("Save payment")));
        save->setObjectName(QStringLiteral("savePayment"));
        QPointer<QWidget> panelGuard(panel);
        QObject::connect(save, &QPushButton::clicked, panel, [form, customer, &state, panelGuard, save] {
            const std::optional<Money> amount = form->amount->value();
            if (!amount) {
                showSnack(panelGuard, translate(QStringLiteral("Enter an amount.")), true);
                return;
            }
            const PayMethod method = form->method;
            runSave(
                panelGuard, save,
                [&state, customer, amount, method] { return state.recordCustomerPayment(*customer, *amount, method); },
                [panelGuard] {
                    if (panelGuard) closePanel(panelGuard, true);
                });
        });
        return {save};
    };
    return showPanel<bool>(place, title, content, actions, 420).value_or(false);
}

bool showSupplierPayment(QWidget* place, AppState& state, const QString& supplierId) {
    const Supplier* supplier = state.data().suppliers.find(supplierId);
    if (!supplier) return false;
    auto amountField = std::make_shared<QPointer<MoneyField>>();
    const Currency currency = state.data().settings.currency;
    const QString title = translate(QStringLiteral("Pay {name}"), {{QStringLiteral("name"), supplier->name}});
    const QString prefill = prefilledAmount(supplier->balance, currency);
    auto content = [amountField, currency, prefill](QWidget*) -> QWidget* {
        auto* field = new MoneyField(currency, translate(QStringLiteral("Amount paid")), true);
        field->setObjectName(QStringLiteral("supplierPaymentForm"));
        field->setText(prefill);
        *amountField = field;
        return field;
    };
    auto actions = [amountField, supplierId, &state](QWidget* panel) -> QList<QWidget*> {
        QPushButton* save = makeButton(ButtonVariant::Filled, translate(QStringLiteral("Save payment")));
        save->setObjectName(QStringLiteral("savePayment"));
        QPointer<QWidget> panelGuard(panel);
        QObject::connect(save, &QPushButton::clicked, panel, [amountField, supplierId, &state, panelGuard, save] {
            const std::optional<Money> amount = (*amountField)->value();
            if (!amount) {
                showSnack(panelGuard, translate(QStringLiteral("Enter an amount.")), true);
                return;
            }
            runSave(
                panelGuard, save,
                [&state, supplierId, amount]() -> QFuture<void> {
                    // The live record, looked up when the payment is made.
                    Supplier* live = state.data().suppliers.find(supplierId);
                    if (!live) throw std::runtime_error("the supplier is no longer stored");
                    return state.recordSupplierPayment(*live, *amount);
                },
                [panelGuard] {
                    if (panelGuard) closePanel(panelGuard, true);
                });
        });
        return {save};
    };
    return showPanel<bool>(place, title, content, actions, 400).value_or(false);
}

}  // namespace calvera
