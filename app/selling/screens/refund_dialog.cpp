/*
 * Builds the refund dialog, lets the user choose quantities, a method and restocking, and makes
 * the refund. A RefundDraft holds the choices: the widgets' handlers write to the draft, and
 * refresh carries its state back to the tick boxes, chips and estimate. RefundForm joins the
 * draft, weak pointers to the widgets and the result, and is shared by the panel's builders and
 * handlers. submit passes the choices to AppState::refundNow through makeSaleThenClose; when the
 * panel finishes with a refund in made, the sale-complete panel follows.
 */
#include "selling/screens/refund_dialog.h"

#include "frame/app_state.h"
#include "frame/formatters.h"
#include "frame/screens/controls.h"
#include "frame/screens/form_controls.h"
#include "frame/screens/panel.h"
#include "frame/screens/run_save.h"
#include "frame/screens/snack.h"
#include "frame/screens/theme.h"
#include "frame/screens/wrap_layout.h"
#include "frame/translations.h"
#include "records/record_io.h"
#include "selling/refund_draft.h"
#include "selling/screens/make_sale.h"
#include "selling/screens/sale_complete.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <optional>

namespace calvera {

namespace {

// The price of one of the line's units with its unit, as the cart shows it: "$12.00 / pack",
// "$1.30 / unit" for loose units, the price alone for pieces.
QString lineUnitPrice(const SaleLine& line, const Currency& currency) {
    const QString price = moneyText(line.unitPrice, currency);
    return line.unit == QLatin1String("pc") ? price : price + QStringLiteral(" / ") + translate(line.unit);
}

// What is left of a line: loose units say so, as on the receipt.
QString leftText(const SaleLine& line, const QString& left) {
    return line.perPack < 1 ? translate(QStringLiteral("{n} units"), {{QStringLiteral("n"), left}}) : left;
}

// The dialog's state and widgets, shared by its callbacks; lives while any of them does.
struct RefundForm : std::enable_shared_from_this<RefundForm> {
    AppState& state;
    RefundDraft draft;
    SaveGate saving;
    // Empty until a refund is made; submit lends its address to the save. A value here stops a
    // second submit and makes the finished handler open the receipt.
    std::optional<Sale> made;
    // The place inside the panel, set when the content is built, not the page the dialog was
    // opened from; submit shows its message and runs the save from it.
    QPointer<QWidget> place;
    struct Row {
        int index = 0;
        QPointer<QCheckBox> box;
        QPointer<QLineEdit> field;
    };
    std::vector<Row> rows;
    std::vector<std::pair<PayMethod, QPointer<ChoiceChip>>> chips;
    QPointer<QLabel> estimate;
    QPointer<QPushButton> submitButton;

    RefundForm(AppState& s, const Sale& sale) : state(s), draft(s.data(), sale) {}

    // Makes the widgets agree with the draft, in that direction only. It does not write to the
    // quantity fields, so the text being typed is left as it is.
    void refresh() {
        for (Row& row : rows) {
            if (!row.box || !row.field) continue;
            const bool chosen = draft.isChosen(row.index);
            if (row.box->isChecked() != chosen) {
                // Without the blocker setChecked would emit toggled, whose handler calls setTicked
                // and refresh again from inside this loop.
                const QSignalBlocker quiet(row.box);
                row.box->setChecked(chosen);
            }
            row.field->setEnabled(chosen);
        }
        for (auto& [method, chip] : chips)
            if (chip) {
                const QSignalBlocker quiet(chip);
                chip->setChecked(method == draft.method());
            }
        if (estimate)
            estimate->setText(translate(QStringLiteral("Refund about {n}"),
                                        {{QStringLiteral("n"), moneyText(draft.estimate(), state.data().settings.currency)}}));
    }

    void submit();
};

// Does nothing while a save runs or after the refund is made, so that a second click does not
// start another refund. With nothing chosen it shows a message and the dialog stays open.
void RefundForm::submit() {
    if (saving.busy() || made) return;
    if (draft.chosen().empty()) {
        showSnack(place, translate(QStringLiteral("Choose at least one item.")), true);
        return;
    }
    // The form is held while the saves are awaited: the panel may close meanwhile. A refusal
    // leaves the choices for another try.
    std::shared_ptr<RefundForm> self = shared_from_this();
    // The aliasing shared_ptr points at made but owns the whole form, so the result has somewhere
    // to go even when the panel's widgets are gone. The lambda reads the draft when it is called.
    makeSaleThenClose(saving, place, submitButton, std::shared_ptr<std::optional<Sale>>(self, &self->made), [self] {
        return self->state.refundNow(self->draft.sale(), self->draft.chosen(), self->draft.method(), self->draft.restock());
    });
}

// Builds the grid of lines that still have something left and records each row in form->rows. The
// handlers take the form as a raw pointer and so need another owner to keep it alive, such as the
// click handler of the Refund button.
QWidget* refundRows(const std::shared_ptr<RefundForm>& form, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("refundLines"));
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    grid->setColumnStretch(1, 1);
    const Sale& sale = form->draft.sale();
    int r = 0;
    RefundForm* f = form.get();
    for (size_t i = 0; i < sale.lines.size(); ++i) {
        const int index = int(i);
        if (!f->draft.hasLeft(index)) continue;
        const SaleLine& line = sale.lines[i];
        const QString left = formatQty(f->draft.left()[i]);
        // The unit and its price tell a line of packs from a line of loose units of one product.
        const QString price = lineUnitPrice(line, f->state.data().settings.currency);
        auto* tick = new QCheckBox(box);
        tick->setObjectName(QStringLiteral("refundTick%1").arg(index));
        tick->setAccessibleName(line.name + QStringLiteral(", ") + price);
        auto* about = new QWidget(box);
        auto* lines = new QVBoxLayout(about);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(0);
        QLabel* name = plainLabel(line.name, about);
        name->setWordWrap(true);
        QLabel* detail = plainLabel(price, about);
        detail->setObjectName(QStringLiteral("refundPrice%1").arg(index));
        setMuted(detail);
        lines->addWidget(name);
        lines->addWidget(detail);
        // The field starts with the whole quantity left, so a line with 3 left shows 3 before "/
        // 3"; a partial return is typed over it.
        auto* field = new QLineEdit(left, box);
        field->setObjectName(QStringLiteral("refundQty%1").arg(index));
        field->setFixedWidth(90);
        field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        field->setAccessibleName(tick->accessibleName());
        QLabel* suffix = plainLabel(QStringLiteral("/ ") + leftText(line, left), box);
        suffix->setObjectName(QStringLiteral("refundLeft%1").arg(index));
        setMuted(suffix);
        grid->addWidget(tick, r, 0);
        grid->addWidget(about, r, 1);
        grid->addWidget(field, r, 2);
        grid->addWidget(suffix, r, 3);
        QObject::connect(tick, &QCheckBox::toggled, box, [f, index](bool on) {
            f->draft.setTicked(index, on);
            f->refresh();
        });
        // textEdited comes from the user's typing and not from setText. typeQty's answer decides
        // whether the other widgets need a refresh.
        QObject::connect(field, &QLineEdit::textEdited, box, [f, index](const QString& text) {
            if (f->draft.typeQty(index, text)) f->refresh();
        });
        f->rows.push_back(RefundForm::Row{index, tick, field});
        ++r;
    }
    return box;
}

}  // namespace

Panel* showRefundDialog(QWidget* place, AppState& state, const Sale& sale) {
    if (!place) return nullptr;
    auto form = std::make_shared<RefundForm>(state, sale);

    const PanelContent content = [form](QWidget* panelPlace) -> QWidget* {
        RefundForm* f = form.get();
        f->place = panelPlace;
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("refundForm"));
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        column->addWidget(wrappedLabel(translate(QStringLiteral("Choose what comes back.")), QStringLiteral("refundIntro"), body));
        column->addWidget(refundRows(form, body));

        auto* chipRow = new QWidget(body);
        chipRow->setObjectName(QStringLiteral("refundMethods"));
        auto* flow = new WrapLayout(chipRow, Qt::AlignLeading | Qt::AlignTop, 8);
        for (PayMethod method : f->draft.offeredMethods()) {
            const QString label = method == PayMethod::credit ? QStringLiteral("Store credit") : payMethodLabel(method);
            auto* chip = new ChoiceChip(translate(label), chipRow);
            chip->setObjectName(QStringLiteral("refundMethod_") + QString::fromLatin1(enumName(method)));
            // refresh sets each chip from the draft, so the chips agree with its method whatever
            // the click did to their own checked state.
            QObject::connect(chip, &ChoiceChip::clicked, chipRow, [f, method] {
                f->draft.setMethod(method);
                f->refresh();
            });
            flow->addWidget(chip);
            f->chips.emplace_back(method, chip);
        }
        column->addWidget(chipRow);

        auto* restock = new QCheckBox(translate(QStringLiteral("Put items back in stock")), body);
        restock->setObjectName(QStringLiteral("refundRestock"));
        restock->setChecked(f->draft.restock());
        QObject::connect(restock, &QCheckBox::toggled, body, [f](bool on) { f->draft.setRestock(on); });
        column->addWidget(restock);

        f->estimate = wrappedLabel(QString(), QStringLiteral("refundEstimate"), body);
        QFont bold = f->estimate->font();
        bold.setWeight(QFont::Bold);
        f->estimate->setFont(bold);
        column->addWidget(f->estimate);
        // Runs last because it needs the rows, the chips and the estimate label in place; the
        // label was made empty and gets its first text here.
        f->refresh();
        return body;
    };

    const PanelActions actions = [form](QWidget* panelPlace) {
        QPushButton* submit = makeButton(ButtonVariant::Filled, translate(QStringLiteral("Refund")));
        submit->setObjectName(QStringLiteral("submitRefund"));
        submit->setProperty("tone", QStringLiteral("bad"));  // the theme paints it in the bad colour
        Q_UNUSED(panelPlace);
        form->submitButton = submit;
        QObject::connect(submit, &QPushButton::clicked, submit, [form] { form->submit(); });
        return QList<QWidget*>{submit};
    };

    Panel* panel = openPanel(place, translate(QStringLiteral("Refund {number}"), {{QStringLiteral("number"), sale.number}}),
                             content, actions, kRefundDialogWidth);
    if (!panel) return nullptr;
    QPointer<QWidget> origin(place);
    AppState* st = &state;
    // Tied to place, the connection goes when place is destroyed. The result panel is skipped when
    // no refund was made, as after a cancel, and when place is hidden by the time the dialog ends.
    QObject::connect(panel, &Panel::finished, place, [form, origin, st] {
        if (form->made && origin && origin->isVisible()) openSaleComplete(origin, st->data().settings, *form->made);
    });
    return panel;
}

}  // namespace calvera
