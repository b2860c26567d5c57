/*
 * Builds the supplier form and saves what was typed in it. Save checks the name, applies the
 * fields to a copy of the live record and passes that copy to the AppState; after a successful
 * write the panel closes with the record then found in the map. Between attempts the form
 * remembers only the supplier's id, and each attempt looks the record up again.
 */
#include "accounts/screens/supplier_editor.h"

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

// Shared by the panel's callbacks, so it outlives the field widgets, whose pointers become null
// when they are destroyed. An empty id means that no save has been tried for a new supplier.
struct SupplierForm {
    QPointer<QLineEdit> name, phone, email;
    // The id of the record being edited: the stored one, or the new one once a first save has
    // made it.
    QString id;
};

QWidget* supplierEditorForm(SupplierForm& form, const Supplier* supplier) {
    auto* widget = new QWidget;
    widget->setObjectName(QStringLiteral("supplierEditorForm"));
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Reads one member through a member pointer, giving empty text when there is no supplier yet.
    const auto text = [supplier](QString Supplier::*field) { return supplier ? supplier->*field : QString(); };
    form.name = addFormField(column, translate(QStringLiteral("Name *")), text(&Supplier::name),
                             QStringLiteral("supplierName"));
    form.phone = addFormField(column, translate(QStringLiteral("Phone")), text(&Supplier::phone),
                              QStringLiteral("supplierPhone"));
    form.phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    form.email = addFormField(column, translate(QStringLiteral("Email")), text(&Supplier::email),
                              QStringLiteral("supplierEmail"));
    focusWhenShown(form.name);
    return widget;
}

void onSaveSupplierEditor(const std::shared_ptr<SupplierForm>& form, AppState& state, QWidget* panel,
                          QPushButton* save) {
    const QString name = trimText(form->name->text());
    if (name.isEmpty()) {
        showSnack(panel, translate(QStringLiteral("Enter a name.")), true);
        return;
    }
    // The live record, so that a balance changed since the editor opened is kept.
    const Supplier* live = form->id.isEmpty() ? nullptr : state.data().suppliers.find(form->id);
    // A supplier found in the map is copied with its present balance. With an empty id a new one
    // is made from the name; with an id that is no longer in the map, one is made under that same
    // id.
    Supplier record = live ? *live : form->id.isEmpty() ? Supplier(name) : Supplier(name, form->id);
    record.name = name;
    record.phone = trimText(form->phone->text());
    record.email = trimText(form->email->text());
    // Set before the write starts, so that a second click after a failed write works on the same
    // id instead of making a second supplier.
    form->id = record.id;
    QPointer<QWidget> panelGuard(panel);
    runSave(
        panel, save, [&state, record] { return state.saveSupplier(record); },
        [panelGuard, &state, id = record.id] {
            if (!panelGuard) return;
            // Read again after the write, so the panel returns the supplier as it is stored now,
            // not the copy captured at the click.
            const Supplier* stored = state.data().suppliers.find(id);
            if (stored) closePanel(panelGuard, *stored);
        });
}

}  // namespace

std::optional<Supplier> editSupplier(QWidget* place, AppState& state, const QString& supplierId) {
    auto form = std::make_shared<SupplierForm>();
    // A copy of its own, so the content callback holds no pointer into the suppliers map. An id
    // that is not found leaves this null, and the panel then opens as for a new supplier.
    std::shared_ptr<const Supplier> existing;
    if (!supplierId.isEmpty())
        if (const Supplier* s = state.data().suppliers.find(supplierId)) existing = std::make_shared<Supplier>(*s);
    if (existing) form->id = existing->id;
    const QString title = translate(existing ? QStringLiteral("Edit supplier") : QStringLiteral("New supplier"));
    auto content = [form, existing](QWidget*) {
        return supplierEditorForm(*form, existing.get());
    };
    auto actions = [form, &state](QWidget* panel) -> QList<QWidget*> {
        QPushButton* save = makeButton(ButtonVariant::Filled, translate(QStringLiteral("Save")));
        save->setObjectName(QStringLiteral("saveSupplier"));
        QObject::connect(save, &QPushButton::clicked, panel,
                         [form, &state, panel, save] { onSaveSupplierEditor(form, state, panel, save); });
        return {save};
    };
    // An empty optional from a panel closed without a result is passed on as it is.
    return showPanel<Supplier>(place, title, content, actions, 420);
}

}  // namespace calvera
