/*
 * Takes payments for the current cart and completes the sale. The form owns a PaymentDraft, which
 * holds the method, the typed amount and the payments; handlers change the draft and then call
 * rebuild, which brings the widgets in line with it. Enter in the amount field either adds a
 * payment or completes the sale, as the draft decides, while the Add and Complete sale buttons
 * each do one of the two. Completion stores the sale in the form before its writes end, so the
 * result is still there if the panel closes early.
 */
#include "selling/screens/payment_dialog.h"

#include "frame/app_state.h"
#include "frame/formatters.h"
#include "frame/title_bar/fonts.h"
#include "frame/screens/controls.h"
#include "frame/screens/guarded.h"
#include "frame/screens/money_field.h"
#include "frame/screens/panel.h"
#include "frame/screens/run_save.h"
#include "frame/screens/snack.h"
#include "frame/screens/theme.h"
#include "frame/screens/wrap_layout.h"
#include "frame/translations.h"
#include "selling/cart_pricing.h"
#include "selling/checkout.h"
#include "selling/screens/make_sale.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace calvera {

namespace {

constexpr int kIconSize = 18;
constexpr int kChipSpacing = 6;  // across and between rows of chips

// Chips are smaller than buttons: their colours come from the theme's button variants.
const QString kChipShape = QStringLiteral(
    "QPushButton { min-height: 34px; max-height: 34px; padding: 0px 14px; border-radius: 8px; }");

QString methodName(PayMethod method) { return translate(payMethodLabel(method)); }

// A changed dynamic property does not by itself make Qt evaluate style sheet selectors again;
// unpolishing and polishing the widget does.
void repolish(QWidget* widget) {
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

void setStatus(QLabel* label, const char* status) {
    // rebuild runs on each edit of the amount, so an unchanged status returns here and spares the
    // restyling.
    if (label->property("status").toString() == QLatin1String(status)) return;
    label->setProperty("status", QString::fromLatin1(status));
    repolish(label);
}

// Follows the theme: the header's tint and the check-mark icon of "Complete sale" take their
// colours from the theme in force, again whenever it changes.
class ThemeFollower : public QObject {
public:
    // The filter is a child of the widget it watches and is deleted with it, which is why callers
    // can create one and keep no pointer. apply runs once at once, for the first colours.
    ThemeFollower(QWidget* widget, std::function<void()> apply)
        : QObject(widget), apply_(std::move(apply)) {
        widget->installEventFilter(this);
        apply_();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
            // apply_ may itself set a style sheet, which sends the widget another StyleChange. The
            // flag drops that nested event, which would otherwise start apply_ again from within
            // itself.
            if (!applying_) {
                applying_ = true;
                apply_();
                applying_ = false;
            }
        }
        return false;
    }

private:
    std::function<void()> apply_;
    bool applying_ = false;
};


// Enter or Return on a focused button presses it (the panel is no dialog with a default button).
class EnterPresses : public QObject {
public:
    explicit EnterPresses(QPushButton* button) : QObject(button), button_(button) {
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                button_->click();
                // Consumes the key, so that neither the button nor a parent handles the same press
                // a second time.
                return true;
            }
        }
        return false;
    }

private:
    QPushButton* button_;
};

// The dialog's state and the widgets its rebuild updates. Widgets are held in QPointer: the panel
// may close (and be deleted) while a completion is awaited.
struct PaymentForm : std::enable_shared_from_this<PaymentForm> {
    PaymentForm(AppState& state, Money total)
        : state(state), draft(total, state.data().settings.currency) {}

    AppState& state;
    PaymentDraft draft;
    // The Sale once the completion has made it (even when its saves then fail).
    std::optional<Sale> made;
    // While a completion is under way a second Complete sale does nothing.
    SaveGate saving;

    QPointer<QWidget> place;  // inside the panel
    QPointer<QLabel> dueCaption, dueValue;
    std::vector<std::pair<PayMethod, QPointer<QPushButton>>> chips;
    QPointer<QWidget> dueSection;
    QPointer<MoneyField> field;
    QPointer<QWidget> quickRow;
    // The amounts the chips were last built for; rebuildQuickAmounts compares against them.
    std::vector<Money> quickShown;
    QPointer<QLabel> changeLine;
    QPointer<QWidget> paymentList;
    // The number of payments the rows were built for. The largest size_t stands for "not built"
    // and matches no real count, so the next rebuildPayments builds the rows.
    size_t paymentsShown = static_cast<size_t>(-1);
    QPointer<QPushButton> complete;

    bool hasCustomer() const { return state.cart().customer != nullptr; }
    const Currency& currency() const { return draft.currency(); }

    void rebuild();
    void rebuildQuickAmounts(const std::vector<Money>& amounts);
    void rebuildPayments();
    void submit();
    void add();
    void remove(size_t index);
    void confirm();
};

void PaymentForm::rebuild() {
    // The widgets go with the panel while the form can outlive it; without the section there is
    // nothing left to update.
    if (!dueSection) return;
    const bool due = draft.somethingDue();
    if (due) {
        dueCaption->setText(translate(QStringLiteral("Still due")));
        dueValue->setText(moneyText(draft.due(), currency()));
        setStatus(dueValue, "bad");
    } else {
        dueCaption->setText(translate(QStringLiteral("Change")));
        dueValue->setText(moneyText(draft.change(), currency()));
        setStatus(dueValue, "good");
    }

    // The chips are checkable but in no button group, so a click on the chosen one toggles it off.
    // Each is therefore marked again from the draft, which alone decides the method.
    for (auto& [method, chip] : chips) {
        setChoiceChosen(chip, method == draft.method());
    }

    // isHidden tells whether the section itself was hidden, whereas isVisible would also be false
    // while the panel around it is not on screen yet. The old state is read before setVisible so
    // that focus moves only when the section appears or disappears.
    const bool wasShown = !dueSection->isHidden();
    dueSection->setVisible(due);
    if (due) {
        const QString label = translateWith(QStringLiteral("{method} received"),
                                            {{QStringLiteral("method"), methodName(draft.method())}});
        field->label()->setText(label);
        field->lineEdit()->setAccessibleName(label);
        // Only a change made by the dialog itself is written back: the typed text keeps its cursor.
        if (field->text() != draft.amountText()) field->setText(draft.amountText());
        if (!wasShown) field->lineEdit()->setFocus(Qt::OtherFocusReason);
        rebuildQuickAmounts(draft.quickAmounts());
        const std::optional<Money> change = draft.changeToGive();
        changeLine->setVisible(change.has_value());
        if (change) {
            changeLine->setText(translateWith(QStringLiteral("Change to give: {n}"),
                                              {{QStringLiteral("n"), moneyText(*change, currency())}}));
        }
    } else if (wasShown && complete) {
        // The amount field is gone: Enter on the focused "Complete sale" completes the sale.
        complete->setFocus(Qt::OtherFocusReason);
    }
    rebuildPayments();
}

void PaymentForm::rebuildQuickAmounts(const std::vector<Money>& amounts) {
    // Visibility is settled before the early return: on the first call an empty list equals the
    // empty quickShown, and the row still has to be hidden.
    quickRow->setVisible(!amounts.empty());
    // Typing calls this on each change. Keeping the chips while the amounts are the same avoids
    // needless rebuilding and leaves keyboard focus on a chip undisturbed.
    if (amounts == quickShown) return;
    quickShown = amounts;
    QLayout* row = quickRow->layout();
    while (QLayoutItem* item = row->takeAt(0)) {
        // A click on one of these chips leads here through rebuild, inside that chip's own clicked
        // signal. deleteLater lets the signal finish first; the layout item belongs to no widget
        // and is deleted at once.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    for (size_t i = 0; i < amounts.size(); ++i) {
        const Money amount = amounts[i];
        QPushButton* chip = makeButton(ButtonVariant::Outlined, moneyText(amount, currency()), quickRow);
        chip->setObjectName(QStringLiteral("quickCash%1").arg(i));
        // Reachable with Tab, but a mouse click does not take the focus from the amount field.
        chip->setFocusPolicy(Qt::TabFocus);
        QObject::connect(chip, &QPushButton::clicked, quickRow, [this, amount] {
            draft.chooseAmount(amount);
            rebuild();
            if (field) field->lineEdit()->setFocus(Qt::OtherFocusReason);
        });
        row->addWidget(chip);
    }
}

void PaymentForm::rebuildPayments() {
    const std::vector<Payment>& payments = draft.payments();
    paymentList->setVisible(!payments.empty());
    // Only the count is compared, which is enough after an added payment: going from 1 to 2
    // rebuilds the rows, while typing or choosing another method leaves them alone. remove resets
    // the stored count itself.
    if (payments.size() == paymentsShown) return;
    paymentsShown = payments.size();
    auto* column = static_cast<QVBoxLayout*>(paymentList->layout());
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    for (size_t i = 0; i < payments.size(); ++i) {
        auto* row = new QWidget(paymentList);
        row->setObjectName(QStringLiteral("payment%1").arg(i));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        QLabel* mark = iconLabel(QStringLiteral("check_circle"), 20, row);
        mark->setProperty("status", QStringLiteral("good"));
        line->addWidget(mark);
        QLabel* method = plainLabel(methodName(payments[i].method), row);
        method->setObjectName(QStringLiteral("paymentMethod"));
        line->addWidget(method, 1);
        QLabel* amount = plainLabel(moneyText(payments[i].amount, currency()), row);
        amount->setObjectName(QStringLiteral("paymentAmount"));
        QFont bold = amount->font();
        bold.setBold(true);
        amount->setFont(bold);
        line->addWidget(amount);
        QPushButton* remove = makeIconButton(QStringLiteral("close"), translate(QStringLiteral("Remove")), row);
        remove->setObjectName(QStringLiteral("removePayment"));
        // The button keeps the index it was built with, so the rows must be rebuilt whenever a
        // payment leaves the list: with the first of three removed, the old index 2 would point
        // past the end. "this->" is needed because the local button is also called remove.
        QObject::connect(remove, &QPushButton::clicked, paymentList, [this, i] { this->remove(i); });
        line->addWidget(remove);
        column->addWidget(row);
    }
}

void PaymentForm::submit() {
    // The draft decides what Enter in the amount field means, so one key can add a part payment or
    // finish the sale.
    if (draft.submitCompletes()) {
        confirm();
    } else {
        add();
    }
}

void PaymentForm::add() {
    // The customer is looked up in the cart at each press instead of being remembered from when
    // the dialog opened. When the draft refuses the payment, rebuild is skipped and the field
    // keeps what was typed.
    if (!runGuarded(place, [&] { draft.addPayment(hasCustomer()); })) return;
    rebuild();
}

void PaymentForm::remove(size_t index) {
    draft.removePayment(index);
    // Forces new rows, so that each Remove button carries the current index of its payment.
    paymentsShown = static_cast<size_t>(-1);
    rebuild();
    // rebuild focuses the field only when the section reappears. If something was already due, the
    // focus would otherwise be lost with the row of the pressed button.
    if (field && !dueSection->isHidden()) field->lineEdit()->setFocus(Qt::OtherFocusReason);
}

void PaymentForm::confirm() {
    // Enter in the amount field and the Complete sale button both lead here, and the button is not
    // disabled during the save, so this test is what stops a second completion.
    if (saving.busy()) return;
    const std::optional<std::vector<Payment>> checked =
        runGuarded(place, [&] { return draft.paymentsToComplete(hasCustomer()); });
    // The draft's refusal has ended the attempt before any sale was made, so the dialog stays as
    // it is for a correction.
    if (!checked) return;
    // The form is held while the saves are awaited: the panel may close meanwhile. Saved or not,
    // the cashier goes on to the change to give.
    std::shared_ptr<PaymentForm> self = shared_from_this();
    // This shared_ptr points at the form's made member but shares ownership of the whole form.
    // Whoever holds the result slot therefore keeps the form alive until the writes end. The
    // payments are copied, so the completion does not depend on the draft.
    makeSaleThenClose(saving, place, nullptr, std::shared_ptr<std::optional<Sale>>(self, &self->made),
                      [self, payments = *checked] { return self->state.completeSaleNow(payments); });
}

struct OpenedDialog {
    Panel* panel = nullptr;
    std::shared_ptr<PaymentForm> form;
};

OpenedDialog openDialog(QWidget* place, AppState& state) {
    if (!place) return {};
    // The total is taken once, as the dialog opens; the draft works with that figure from then on.
    auto form = std::make_shared<PaymentForm>(state, state.cartTotals().total);
    // The handlers use a plain pointer. The local shared_ptr covers the time in which the panel is
    // built, and the connection to Panel::finished below takes over from there.
    PaymentForm* f = form.get();

    const PanelContent content = [f](QWidget* panelPlace) -> QWidget* {
        f->place = panelPlace;
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("paymentForm"));
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(14);

        // Total on the start side, what is still due (or the change) on the end side.
        auto* header = new QFrame(body);
        header->setObjectName(QStringLiteral("paymentHeader"));
        new ThemeFollower(header, [header] {
            const Theme& theme = currentTheme();
            const QString sheet = QStringLiteral("QFrame#paymentHeader { background: %1; border-radius: 12px; }")
                                      .arg(cssColor(theme.secondaryContainer));
            // Setting the same sheet again would only restyle the header once more for nothing.
            if (header->styleSheet() != sheet) header->setStyleSheet(sheet);
        });
        auto* headerRow = new QHBoxLayout(header);
        headerRow->setContentsMargins(16, 12, 16, 12);
        auto* totalColumn = new QVBoxLayout;
        totalColumn->setSpacing(2);
        QLabel* totalCaption = plainLabel(translate(QStringLiteral("Total")), header);
        setMuted(totalCaption);
        QLabel* total = plainLabel(moneyText(f->draft.total(), f->currency()), header);
        total->setObjectName(QStringLiteral("paymentTotal"));
        QFont heavy = total->font();
        heavy.setPixelSize(24);
        heavy.setWeight(QFont::Black);
        total->setFont(heavy);
        totalColumn->addWidget(totalCaption);
        totalColumn->addWidget(total);
        headerRow->addLayout(totalColumn, 1);
        auto* dueColumn = new QVBoxLayout;
        dueColumn->setSpacing(2);
        f->dueCaption = plainLabel(QString(), header);
        f->dueCaption->setObjectName(QStringLiteral("dueCaption"));
        f->dueCaption->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        setMuted(f->dueCaption);
        f->dueValue = plainLabel(QString(), header);
        f->dueValue->setObjectName(QStringLiteral("dueValue"));
        f->dueValue->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        QFont strong = f->dueValue->font();
        strong.setPixelSize(20);
        strong.setWeight(QFont::ExtraBold);
        f->dueValue->setFont(strong);
        dueColumn->addWidget(f->dueCaption);
        dueColumn->addWidget(f->dueValue);
        headerRow->addLayout(dueColumn);
        column->addWidget(header);

        // The method chips.
        auto* chipRow = new QWidget(body);
        chipRow->setObjectName(QStringLiteral("methodChips"));
        chipRow->setStyleSheet(kChipShape);
        auto* chipFlow = new WrapLayout(chipRow, Qt::AlignLeading | Qt::AlignTop, kChipSpacing);
        for (const PayMethod method : kPayMethods) {
            QPushButton* chip = makeButton(ButtonVariant::Outlined, methodName(method), chipRow);
            chip->setObjectName(QStringLiteral("method_") + QString::fromLatin1(enumName(method)));
            chip->setCheckable(true);
            chip->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
            QObject::connect(chip, &QPushButton::clicked, chipRow, [f, method] {
                f->draft.setMethod(method);
                f->rebuild();
                // After a method is picked the cashier can type at once; with nothing due the
                // field is hidden and must not be given the focus.
                if (f->field && !f->dueSection->isHidden()) f->field->lineEdit()->setFocus(Qt::OtherFocusReason);
            });
            chipFlow->addWidget(chip);
            f->chips.emplace_back(method, chip);
        }
        column->addWidget(chipRow);

        // While something is due: the amount field with Add, the quick cash amounts, the change line.
        f->dueSection = new QWidget(body);
        f->dueSection->setObjectName(QStringLiteral("dueSection"));
        auto* dueLayout = new QVBoxLayout(f->dueSection);
        dueLayout->setContentsMargins(0, 0, 0, 0);
        dueLayout->setSpacing(10);
        auto* fieldRow = new QHBoxLayout;
        fieldRow->setSpacing(8);
        // Focused when the dialog shows; later, whenever the field comes back (rebuild).
        f->field = new MoneyField(f->currency(), QString(), true, QString(), f->dueSection);
        f->field->setObjectName(QStringLiteral("paymentAmount"));
        f->field->setText(f->draft.amountText());
        QObject::connect(f->field, &MoneyField::textChanged, f->dueSection, [f](const QString& text) {
            // rebuild writes the draft's text into the field, which emits this signal again. The
            // text then equals the draft's, and returning here ends the loop.
            if (text == f->draft.amountText()) return;
            f->draft.setAmountText(text);
            f->rebuild();
        });
        QObject::connect(f->field, &MoneyField::submitted, f->dueSection, [f] { f->submit(); });
        fieldRow->addWidget(f->field, 1);
        QPushButton* add = makeButton(ButtonVariant::Outlined, translate(QStringLiteral("Add")), f->dueSection);
        add->setObjectName(QStringLiteral("addPayment"));
        add->setMinimumHeight(48);
        new EnterPresses(add);
        // Calls add and not submit, so this button does not complete the sale even when Enter in
        // the field would.
        QObject::connect(add, &QPushButton::clicked, f->dueSection, [f] { f->add(); });
        fieldRow->addWidget(add, 0, Qt::AlignBottom);
        dueLayout->addLayout(fieldRow);
        f->quickRow = new QWidget(f->dueSection);
        f->quickRow->setObjectName(QStringLiteral("quickCash"));
        f->quickRow->setStyleSheet(kChipShape);
        // Installs itself on quickRow; rebuildQuickAmounts fetches it through quickRow->layout()
        // and needs it to be there.
        new WrapLayout(f->quickRow, Qt::AlignLeading | Qt::AlignTop, kChipSpacing);
        dueLayout->addWidget(f->quickRow);
        f->changeLine = plainLabel(QString(), f->dueSection);
        f->changeLine->setObjectName(QStringLiteral("changeToGive"));
        f->changeLine->setProperty("status", QStringLiteral("good"));
        QFont bold = f->changeLine->font();
        bold.setBold(true);
        f->changeLine->setFont(bold);
        dueLayout->addWidget(f->changeLine);
        f->dueSection->hide();  // shown (and its field focused) by the first rebuild
        column->addWidget(f->dueSection);

        // The payments added.
        f->paymentList = new QWidget(body);
        f->paymentList->setObjectName(QStringLiteral("payments"));
        // rebuildPayments casts this layout to QVBoxLayout without a check, so the type has to
        // match there if it changes.
        auto* listLayout = new QVBoxLayout(f->paymentList);
        listLayout->setContentsMargins(0, 0, 0, 0);
        listLayout->setSpacing(4);
        column->addWidget(f->paymentList);

        // Has to come last: rebuild uses the header labels, the chips, the due section and the
        // payment list without testing each for null.
        f->rebuild();
        return body;
    };

    const PanelActions actions = [f](QWidget*) -> QList<QWidget*> {
        QPushButton* complete = makeButton(ButtonVariant::Filled, translate(QStringLiteral("Complete sale")));
        complete->setObjectName(QStringLiteral("completeSale"));
        complete->setIconSize(QSize(kIconSize, kIconSize));
        new ThemeFollower(complete, [complete] { complete->setIcon(glyphIcon(QStringLiteral("check"), currentTheme().onPrimary, kIconSize)); });
        new EnterPresses(complete);
        QObject::connect(complete, &QPushButton::clicked, complete, [f] { f->confirm(); });
        // Lets rebuild move the focus here once nothing is due any more.
        f->complete = complete;
        return QList<QWidget*>{complete};
    };

    Panel* panel = openPanel(place, translate(QStringLiteral("Payment")), content, actions, kPaymentDialogWidth);
    if (!panel) return {};
    // The form lives as long as the panel, and longer while a completion is awaited.
    QObject::connect(panel, &Panel::finished, [form] { Q_UNUSED(form); });
    return {panel, form};
}

}  // namespace

// Returns without waiting. The caller gets no hold on the form, which the panel's connection keeps
// alive.
Panel* openPaymentDialog(QWidget* place, AppState& state) { return openDialog(place, state).panel; }

std::optional<Sale> showPaymentDialog(QWidget* place, AppState& state) {
    // Holding the form here as well as the panel keeps made readable after the panel has been
    // closed and deleted.
    OpenedDialog opened = openDialog(place, state);
    if (!opened.panel) return std::nullopt;
    if (std::optional<Sale> sale = execPanelFor<Sale>(opened.panel)) return sale;
    // Closed any other way: the sale a completion made meanwhile, if any.
    return opened.form->made;
}

}  // namespace calvera
