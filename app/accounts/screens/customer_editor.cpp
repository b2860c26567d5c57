/*
 * Builds the customer form and turns its fields into a saved record. A click on Save checks the
 * name, merges the typed values into a copy of the newest record and hands that copy to the
 * AppState. The panel closes with the stored record once the write has succeeded. One
 * CustomerForm, shared by the callbacks, carries the fields and the current record between these
 * steps and from one attempt to the next.
 */
#include "accounts/screens/customer_editor.h"

#include "frame/app_state.h"
#include "frame/screens/controls.h"
#include "frame/screens/form_controls.h"
#include "frame/screens/panel.h"
#include "frame/screens/run_save.h"
#include "frame/screens/snack.h"
#include "frame/translations.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace calvera {

namespace {

// Held by shared pointer in the callbacks, so it outlives the widgets; the field pointers become
// null when the panel destroys them.
struct CustomerForm {
    QPointer<QLineEdit> name, phone, email, note;
    // The record being edited: the stored one, or the new one once a first save has made it.
    std::shared_ptr<const Customer> record;
};

QWidget* customerEditorForm(CustomerForm& form, const Customer* customer) {
    auto* widget = new QWidget;
    widget->setObjectName(QStringLiteral("customerEditorForm"));
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Reads one member through a member pointer; a new customer has no record, so each field
    // starts empty.
    const auto text = [customer](QString Customer::*field) { return customer ? customer->*field : QString(); };
    form.name = addFormField(column, translate(QStringLiteral("Name *")), text(&Customer::name),
                             QStringLiteral("customerName"));
    form.phone = addFormField(column, translate(QStringLiteral("Phone")), text(&Customer::phone),
                              QStringLiteral("customerPhone"));
    form.phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    form.email = addFormField(column, translate(QStringLiteral("Email")), text(&Customer::email),
                              QStringLiteral("customerEmail"));
    form.email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    form.note = addFormField(column, translate(QStringLiteral("Note")), text(&Customer::note),
                             QStringLiteral("customerNote"));
    focusWhenShown(form.name);
    return widget;
}

void onSaveCustomerEditor(const std::shared_ptr<CustomerForm>& form, AppState& state, QWidget* panel,
                          QPushButton* save) {
    const QString name = trimText(form->name->text());
    if (name.isEmpty()) {
        showSnack(panel, translate(QStringLiteral("Enter a name.")), true);
        return;
    }
    // The values go into the stored record (in place, so a cart holding it sees them) or make the
    // new one; from the first save on, the form edits what was stored. They start from the live
    // record, so that a balance changed since the editor opened is kept.
    const std::shared_ptr<const Customer> live =
        form->record ? state.data().customers.value(form->record->id) : nullptr;
    // Three cases: a record still in the map is copied from there; one whose id is no longer found
    // is copied from what the form holds; with no record at all a new one is made from the name.
    // If the editor opened at a balance of 500 and a payment has since made it 200, the copy
    // carries 200.
    auto values = std::make_shared<Customer>(live           ? Customer(*live)
                                             : form->record ? Customer(*form->record)
                                                            : Customer(name));
    values->name = name;
    values->phone = trimText(form->phone->text());
    values->email = trimText(form->email->text());
    values->note = trimText(form->note->text());
    // Taken before the save so the callback can look the record up in the map under the same id.
    const QString id = values->id;
    QPointer<QWidget> panelGuard(panel);
    runSave(
        panel, save,
        [&state, values, form, id] {
            QFuture<void> saved = state.saveCustomer(values);
            // Looked up as soon as the save has been started, without waiting for the write. If
            // the write then fails, form->record is already set for a new customer, and the next
            // click takes the existing-record path instead of making another id.
            if (std::shared_ptr<const Customer> stored = state.data().customers.value(id)) form->record = stored;
            return saved;
        },
        [panelGuard, form] {
            // The panel may have been destroyed while the write was running.
            if (panelGuard) closePanel(panelGuard, form->record);
        });
}

}  // namespace

std::shared_ptr<const Customer> editCustomer(QWidget* place, AppState& state,
                                             std::shared_ptr<const Customer> customer) {
    auto form = std::make_shared<CustomerForm>();
    form->record = customer;
    const QString title = translate(customer ? QStringLiteral("Edit customer") : QStringLiteral("New customer"));
    auto content = [form, customer](QWidget*) { return customerEditorForm(*form, customer.get()); };
    auto actions = [form, &state](QWidget* panel) -> QList<QWidget*> {
        QPushButton* save = makeButton(ButtonVariant::Filled, translate(QStringLiteral("Save")));
        save->setObjectName(QStringLiteral("saveCustomer"));
        QObject::connect(save, &QPushButton::clicked, panel,
                         [form, &state, panel, save] { onSaveCustomerEditor(form, state, panel, save); });
        return {save};
    };
    // A panel closed without a result gives an empty optional, which becomes a null pointer here.
    return showPanel<std::shared_ptr<const Customer>>(place, title, content, actions, 440).value_or(nullptr);
}

}  // namespace calvera
