#include "selling/screens/prescription_dialog.h"

#include "frame/app_state.h"
#include "frame/screens/controls.h"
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

// A one-line text field with its label above it.
QLineEdit* addField(QVBoxLayout* column, const QString& label, const QString& text, const char* name) {
    QLabel* caption = plainLabel(label);
    caption->setObjectName(QStringLiteral("fieldLabel"));
    auto* edit = new QLineEdit(text);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setAccessibleName(label);
    edit->setMinimumHeight(48);
    caption->setBuddy(edit);
    auto* field = new QVBoxLayout;
    field->setSpacing(4);
    field->addWidget(caption);
    field->addWidget(edit);
    column->addLayout(field);
    return edit;
}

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
        fields->patient = addField(column, translate(QStringLiteral("Patient name *")), draft.patient, "rxPatient");
        fields->doctor = addField(column, translate(QStringLiteral("Doctor or prescriber")), draft.doctor, "rxDoctor");
        fields->number = addField(column, translate(QStringLiteral("Prescription number")), draft.number, "rxNumber");
        fields->note = addField(column, translate(QStringLiteral("Note")), draft.note, "rxNote");
        return form;
    };
    auto actions = [fields, &state](QWidget* panelPlace) -> QList<QWidget*> {
        QPushButton* save = makeButton(ButtonVariant::Filled, translate(QStringLiteral("Save")));
        save->setObjectName(QStringLiteral("rxSave"));
        QObject::connect(save, &QPushButton::clicked, panelPlace, [fields, &state, panelPlace] {
            const std::optional<Prescription> rx = readPrescription(fields->typed());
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
    fields->patient->setFocus(Qt::OtherFocusReason);
    const std::optional<std::any> result = execPanel(panel);
    if (result) {
        if (const auto* rx = std::any_cast<Prescription>(&*result)) return *rx;
    }
    return std::nullopt;
}

}  // namespace calvera
