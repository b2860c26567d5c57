/*
 * Lets a customer be searched for, chosen, removed or newly created in a panel, and puts the
 * result on the current cart. chooseCustomer opens the panel through showCustomerPicker, waits for
 * its answer and passes that to the AppState. Inside the panel, fillRows builds one PickerRow for
 * each customer from pickerCustomers and runs again on each change of the search text. The rows
 * and the two buttons end the panel the same way, by calling closePanel with a PickerAnswer, the
 * type that execPanelFor is asked for.
 */
#include "selling/screens/customer_picker.h"

#include "accounts/account_lists.h"
#include "accounts/screens/customer_editor.h"
#include "frame/app_state.h"
#include "frame/formatters.h"
#include "frame/title_bar/fonts.h"
#include "frame/screens/controls.h"
#include "frame/screens/panel.h"
#include "frame/screens/theme.h"
#include "frame/translations.h"

#include <QAction>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace calvera {

namespace {

constexpr int kPickerWidth = 460;


// One customer of the list; a click (or Enter, Space) anywhere on the row chooses it.
class PickerRow : public QFrame {
    Q_OBJECT
public:
    // Name and phone take the stretch, so the amount owed stays at the right edge. The phone is
    // left out when empty, and the amount shows only for a balance above 0: a customer at 0 or
    // below gets no label.
    PickerRow(const Customer& customer, const Currency& currency, QWidget* parent = nullptr)
        : QFrame(parent) {
        setObjectName(QStringLiteral("pickerRow"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(customer.name);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 8, 8, 8);
        row->setSpacing(12);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel* name = plainLabel(customer.name, this);
        name->setObjectName(QStringLiteral("pickerName"));
        QFont f = name->font();
        f.setWeight(QFont::DemiBold);
        name->setFont(f);
        texts->addWidget(name);
        if (!customer.phone.isEmpty()) {
            QLabel* phone = plainLabel(customer.phone, this);
            phone->setObjectName(QStringLiteral("pickerPhone"));
            setMuted(phone);
            texts->addWidget(phone);
        }
        row->addLayout(texts, 1);
        if (customer.balance > 0) {
            // Shown as is in every language.
            QLabel* owes = plainLabel(QStringLiteral("owes ") + moneyText(customer.balance, currency), this);
            owes->setObjectName(QStringLiteral("pickerOwes"));
            owes->setProperty("status", QStringLiteral("warn"));
            row->addWidget(owes, 0, Qt::AlignVCenter);
        }
        // Clicks pass through the labels to the row itself. This has to come last, because
        // findChildren finds only the labels that exist by now; one added further down would be
        // missed.
        for (QLabel* label : findChildren<QLabel*>()) label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

Q_SIGNALS:
    void chosen();

protected:
    // Qt sends the release to the widget that was pressed, even when the pointer has since left
    // it. The rect test therefore lets a press be called off by dragging away from the row.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT chosen();
        QFrame::mouseReleaseEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
            Q_EMIT chosen();
            // Returning without the base class keeps the key accepted, so it does not travel on to
            // the parent widgets.
            return;
        }
        QFrame::keyPressEvent(event);
    }
};

}  // namespace

// Keeps the order findCustomers gives and cuts from the end: with kPickerRows + 5 matches, the
// last 5 are dropped and can be reached only by a narrower search.
std::vector<std::shared_ptr<const Customer>> pickerCustomers(const AppData& data, const QString& searchText) {
    std::vector<std::shared_ptr<const Customer>> shown = findCustomers(data, searchText);
    if (shown.size() > kPickerRows) shown.resize(kPickerRows);
    return shown;
}

namespace {

// The answer the panel closes with: the chosen customer, or null for "Remove customer".
using PickerAnswer = std::shared_ptr<const Customer>;

// Empties the column and builds it anew, so it serves both the first fill and every later search.
// It leaves either customer rows or the single message, never both.
void fillRows(QVBoxLayout* column, AppState& state, const QString& searchText, QWidget* panelPlace) {
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // deleteLater waits for the event loop, so the old row is hidden at once; otherwise it
            // could still be drawn among the new ones.
            w->hide();
            w->deleteLater();
        }
        // takeAt hands the layout item over to the caller, and deleting the item does not delete
        // its widget, hence the two separate deletions.
        delete item;
    }
    const std::vector<std::shared_ptr<const Customer>> shown = pickerCustomers(state.data(), searchText);
    if (shown.empty()) {
        QLabel* none = plainLabel(translate(QStringLiteral("No customer found.")));
        none->setObjectName(QStringLiteral("noCustomerFound"));
        setMuted(none);
        none->setContentsMargins(8, 8, 8, 8);
        column->addWidget(none);
        return;
    }
    const Currency& currency = state.data().settings.currency;
    for (const std::shared_ptr<const Customer>& customer : shown) {
        auto* row = new PickerRow(*customer, currency);
        // The lambda holds its own shared pointer, so the customer outlives the local list once
        // this function has returned.
        QObject::connect(row, &PickerRow::chosen, panelPlace,
                         [panelPlace, customer] { closePanel(panelPlace, PickerAnswer(customer)); });
        column->addWidget(row);
    }
}

}  // namespace

// The result has two levels: an empty optional means no choice was made, while an optional holding
// a null pointer is a real answer that takes the customer off the cart.
std::optional<std::shared_ptr<const Customer>> showCustomerPicker(QWidget* place, AppState& state) {
    // The field is created inside the content callback but focused out here. Sharing the holder
    // lets both see the same pointer even if the callback is copied, and QPointer turns null if
    // the field is destroyed.
    auto search = std::make_shared<QPointer<QLineEdit>>();

    auto content = [&state, search](QWidget* panelPlace) -> QWidget* {
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("customerPicker"));
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        auto* field = new QLineEdit(body);
        field->setObjectName(QStringLiteral("customerSearch"));
        field->setPlaceholderText(translate(QStringLiteral("Name or phone")));
        field->setAccessibleName(field->placeholderText());
        field->setClearButtonEnabled(true);
        field->addAction(glyphIcon(QStringLiteral("search"), currentTheme().onSurfaceVariant),
                         QLineEdit::LeadingPosition);
        field->setMinimumHeight(48);
        column->addWidget(field);
        *search = field;

        auto* list = new QWidget(body);
        list->setObjectName(QStringLiteral("customerList"));
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        column->addWidget(list);
        fillRows(rows, state, QString(), panelPlace);
        // With list as the context object, the connection ends when list is destroyed, and rows,
        // the layout list owns, goes with it.
        QObject::connect(field, &QLineEdit::textChanged, list, [rows, &state, panelPlace](const QString& text) {
            fillRows(rows, state, text, panelPlace);
        });
        return body;
    };

    const bool hasCustomer = state.cart().customer != nullptr;
    auto actions = [&state, hasCustomer](QWidget* panelPlace) -> QList<QWidget*> {
        QList<QWidget*> buttons;
        if (hasCustomer) {
            QPushButton* remove = makeButton(ButtonVariant::Text, translate(QStringLiteral("Remove customer")));
            remove->setObjectName(QStringLiteral("removeCustomer"));
            QObject::connect(remove, &QPushButton::clicked, panelPlace,
                             [panelPlace] { closePanel(panelPlace, PickerAnswer()); });
            buttons << remove;
        }
        QPushButton* add = makeButton(ButtonVariant::Filled, translate(QStringLiteral("New customer")));
        add->setObjectName(QStringLiteral("newCustomer"));
        add->setIcon(glyphIcon(QStringLiteral("person_add"), currentTheme().onPrimary));
        QObject::connect(add, &QPushButton::clicked, panelPlace, [&state, panelPlace] {
            // The editor opens over the picker; closing it without saving leaves the picker open.
            QPointer<QWidget> picker = panelPlace;
            std::shared_ptr<const Customer> created = editCustomer(panelPlace, state, nullptr);
            // The picker may have gone while the editor was open, so it is closed only if the
            // widget still exists and still belongs to a panel.
            if (created && picker && Panel::of(picker)) closePanel(picker, PickerAnswer(created));
        });
        buttons << add;
        return buttons;
    };

    Panel* panel = openPanel(place, translate(QStringLiteral("Customer")), content, actions, kPickerWidth);
    if (!panel) return std::nullopt;
    if (*search) (*search)->setFocus(Qt::OtherFocusReason);
    return execPanelFor<PickerAnswer>(panel);
}

// Returns true whenever an answer was given, including a removal or the same customer again; on
// false the cart is left as it was.
bool chooseCustomer(QWidget* place, AppState& state) {
    const std::optional<std::shared_ptr<const Customer>> answer = showCustomerPicker(place, state);
    if (!answer) return false;
    // A customer without an id stands for no customer.
    std::shared_ptr<const Customer> customer = *answer;
    if (customer && customer->id.isEmpty()) customer = nullptr;
    state.setCustomer(std::move(customer));
    return true;
}

}  // namespace calvera

#include "customer_picker.moc"
