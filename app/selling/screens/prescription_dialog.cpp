/*
 * Asks for the prescription details of the current cart in a panel and waits until it closes. Two
 * builder lambdas fill the panel, one with the form and one with the Save button, and both reach
 * the inputs through one shared PrescriptionFields. The inputs start from a draft read from the
 * cart before the panel opens. Save checks the typed texts, stores the result on the cart and then
 * closes the panel with it, which makes it the return value.
 */
#include "selling/screens/prescription_dialog.h"

#include "frame/app_state.h"
#include "frame/screens/controls.h"
#include "frame/screens/form_controls.h"
#include "frame/screens/panel.h"
#include "frame/screens/snack.h"
#include "frame/translations.h"
#include "selling/held_sales.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace calvera {

namespace {

constexpr int kDialogWidth = 460;

// The QPointers do not own the inputs and turn null once Qt deletes them. typed() does not test
// for null, so call it only while the form exists.
struct PrescriptionFields {
    QPointer<QLineEdit> patient, doctor, number, note;

    Prescription typed() const {
        return {patient->text(), doctor->text(), number->text(), note->text()};
    }
};

}  // namespace

std::optional<Prescription> showPrescriptionDialog(QWidget* place, AppState& state) {
    const Prescription draft = prescriptionDraft(state.cart());
    const QString names = rxOnlyNames(state.cart()).join(QStringLiteral(", "));
    auto fields = std::make_shared<PrescriptionFields>();

    auto content = [fields, draft, names](QWidget*) -> QWidget* {
        auto* form = new QWidget;
        form->setObjectName(QStringLiteral("prescriptionForm"));
        auto* column = new QVBoxLayout(form);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        QLabel* rxOnly = plainLabel(
            translateWith(QStringLiteral("Prescription-only: {names}"), {{QStringLiteral("names"), names}}));
        rxOnly->setObjectName(QStringLiteral("rxOnlyNames"));
        rxOnly->setWordWrap(true);
        setMuted(rxOnly);
        column->addWidget(rxOnly);
        fields->patient = addFormField(column, translate(QStringLiteral("Patient name *")), draft.patient, QStringLiteral("rxPatient"));
        fields->doctor = addFormField(column, translate(QStringLiteral("Doctor or prescriber")), draft.doctor, QStringLiteral("rxDoctor"));
        fields->number = addFormField(column, translate(QStringLiteral("Prescription number")), draft.number, QStringLiteral("rxNumber"));
        fields->note = addFormField(column, translate(QStringLiteral("Note")), draft.note, QStringLiteral("rxNote"));
        return form;
    };
    auto actions = [fields, &state](QWidget* panelPlace) -> QList<QWidget*> {
        QPushButton* save = makeButton(ButtonVariant::Filled, translate(QStringLiteral("Save")));
        save->setObjectName(QStringLiteral("rxSave"));
        QObject::connect(save, &QPushButton::clicked, panelPlace, [fields, &state, panelPlace] {
            const std::optional<Prescription> rx = readPrescription(fields->typed());
            // Leaving here skips setPrescription and closePanel, so the cart is unchanged and the
            // panel stays open for the cashier to correct the texts.
            if (!rx) {
                showSnack(panelPlace, translate(QString::fromLatin1(kEnterPatientName)), true);
                return;
            }
            state.setPrescription(*rx);
            closePanel(panelPlace, *rx);
        });
        return {save};
    };

    Panel* panel = openPanel(place, translate(QStringLiteral("Prescription details")), content, actions, kDialogWidth);
    if (!panel) return std::nullopt;
    // Relies on openPanel having run the content builder before it returned; until then
    // fields->patient is null.
    fields->patient->setFocus(Qt::OtherFocusReason);
    return execPanelFor<Prescription>(panel);
}

}  // namespace calvera
