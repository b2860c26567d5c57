/*
 * Asks for a discount in a small panel and hands back the answer, storing nothing itself. A shared
 * form holds the mode and guarded pointers to the segments, the label and the field; the content
 * builder fills it and the action builder connects to its field, so the content has to be built
 * first. Clicking a segment changes the mode and relabels the field. Apply or Enter reads the text
 * under the mode in force, then either closes the panel with the result or shows the refusal and
 * leaves it open.
 */
#include "selling/screens/discount_dialog.h"

#include "frame/screens/controls.h"
#include "frame/screens/panel.h"
#include "frame/screens/snack.h"
#include "frame/translations.h"
#include "selling/discount_input.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <memory>

namespace calvera {

namespace {

constexpr int kDialogWidth = 380;

struct DiscountForm {
    DiscountMode mode = DiscountMode::Percent;
    QPointer<QPushButton> percent, amount;
    QPointer<QLabel> label;
    QPointer<QLineEdit> edit;

    // Shows the mode: the chosen segment filled in the tonal colour, the field's label.
    void showMode() {
        const bool isPercent = mode == DiscountMode::Percent;
        // A segment is chosen when "this is the percent one" agrees with the mode. In Amount mode
        // isPercent is false: the percent segment gives true == false and is off, the amount
        // segment gives false == false and is on.
        for (QPushButton* segment : {percent.data(), amount.data()}) {
            setChoiceChosen(segment, (segment == percent) == isPercent);
        }
        label->setText(isPercent ? translate(QStringLiteral("Discount %"))
                                 : translate(QStringLiteral("Discount amount")));
        edit->setAccessibleName(label->text());
    }
};

QPushButton* segment(const QString& text, const char* name, QWidget* parent) {
    QPushButton* button = makeButton(ButtonVariant::Outlined, text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setCheckable(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

}  // namespace

std::optional<Discount> showDiscountDialog(QWidget* place, const Currency& currency,
                                           const Discount& current, const QString& title) {
    const DiscountDraft draft = discountDraft(current, currency);
    auto form = std::make_shared<DiscountForm>();
    form->mode = draft.mode;

    auto content = [form, draft, currency](QWidget*) -> QWidget* {
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("discountForm"));
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(16);

        auto* choice = new QWidget(body);
        choice->setObjectName(QStringLiteral("discountMode"));
        auto* row = new QHBoxLayout(choice);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        form->percent = segment(translate(QStringLiteral("Percent")), "discountPercent", choice);
        form->amount = segment(translateWith(QStringLiteral("Amount ({symbol})"),
                                             {{QStringLiteral("symbol"), currency.symbol}}),
                               "discountAmount", choice);
        auto* group = new QButtonGroup(choice);
        // Exclusive, so that clicking the segment already chosen cannot uncheck it and leave the
        // pair with no choice.
        group->setExclusive(true);
        group->addButton(form->percent);
        group->addButton(form->amount);
        row->addWidget(form->percent);
        row->addWidget(form->amount);
        column->addWidget(choice);

        auto* field = new QVBoxLayout;
        field->setSpacing(4);
        form->label = plainLabel(QString());
        form->label->setObjectName(QStringLiteral("fieldLabel"));
        form->edit = new QLineEdit(draft.text);
        form->edit->setObjectName(QStringLiteral("discountText"));
        form->edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly | Qt::ImhNoPredictiveText);
        form->edit->setMinimumHeight(48);
        form->label->setBuddy(form->edit);
        field->addWidget(form->label);
        field->addWidget(form->edit);
        column->addLayout(field);
        // Comes after both segments, the label and the field exist, because showMode dereferences
        // them all; it also gives the label its first text.
        form->showMode();

        // Switching keeps the typed text.
        QObject::connect(form->percent, &QPushButton::clicked, body, [form] {
            form->mode = DiscountMode::Percent;
            form->showMode();
        });
        QObject::connect(form->amount, &QPushButton::clicked, body, [form] {
            form->mode = DiscountMode::Amount;
            form->showMode();
        });
        return body;
    };

    auto actions = [form, currency](QWidget* panelPlace) -> QList<QWidget*> {
        QPushButton* none = makeButton(ButtonVariant::Text, translate(QStringLiteral("No discount")));
        none->setObjectName(QStringLiteral("discountNone"));
        // An empty Discount is an answer, unlike a dismissed panel, which gives nothing: the
        // caller stores the first and so clears the discount, but keeps the old one for the
        // second.
        QObject::connect(none, &QPushButton::clicked, panelPlace,
                         [panelPlace] { closePanel(panelPlace, Discount{}); });
        QPushButton* apply = makeButton(ButtonVariant::Filled, translate(QStringLiteral("Apply")));
        apply->setObjectName(QStringLiteral("discountApply"));
        // Text and mode are read at the press, not when the dialog opened: "10" typed under
        // Percent and then switched to Amount is read as an amount. The discount is dereferenced
        // only once the reading is ok.
        auto run = [form, currency, panelPlace] {
            const DiscountReading reading = readDiscountInput(form->edit->text(), form->mode, currency);
            if (!reading.ok()) {
                showSnack(panelPlace, translate(reading.error), true);
                return;
            }
            closePanel(panelPlace, *reading.discount);
        };
        QObject::connect(apply, &QPushButton::clicked, panelPlace, run);
        QObject::connect(form->edit, &QLineEdit::returnPressed, panelPlace, run);
        return {none, apply};
    };

    Panel* panel = openPanel(place, title, content, actions, kDialogWidth);
    // Without a panel the form may have no field, so this return has to come before the focus
    // call.
    if (!panel) return std::nullopt;
    form->edit->setFocus(Qt::OtherFocusReason);
    return execPanelFor<Discount>(panel);
}

}  // namespace calvera
