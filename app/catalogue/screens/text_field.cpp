/*
 * Builds a labelled line edit that can offer a filtered list of suggestions, along with two layout
 * helpers for forms. The first setSuggestions call creates the completer and its model; from then
 * on, typing or clicking in the field filters options_ into the model and opens or hides the list.
 * An event filter on the line edit handles Escape, clicks and changes of layout direction.
 */
#include "catalogue/screens/text_field.h"

#include "catalogue/product_form.h"
#include "frame/screens/form_controls.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStringListModel>
#include <QVBoxLayout>

namespace calvera {

namespace {
constexpr int kSuggestionListHeight = 200;
}  // namespace

TextField::TextField(const QString& label, const QString& text, const QString& objectName, const QString& helper,
                     const QString& hint, QWidget* parent)
    : QWidget(parent) {
    setObjectName(objectName + QStringLiteral("Field"));
    edit_ = new QLineEdit;
    edit_->setObjectName(objectName);
    edit_->setText(text);
    edit_->setPlaceholderText(hint);
    edit_->setMinimumHeight(48);
    const FieldColumn field = layOutField(this, label, edit_, helper);
    label_ = field.label;
    helper_ = field.helper;
    field.column->addStretch(1);
    // Focus given to the TextField itself lands in the line edit.
    setFocusProxy(edit_);
    edit_->installEventFilter(this);
    alignTextToStart();
}

void TextField::alignTextToStart() {
    // Typed text starts at the start of the line of the layout's direction, whatever its own
    // direction: digits and English names in an Arabic form start at the right.
    const bool rtl = edit_->layoutDirection() == Qt::RightToLeft;
    // AlignAbsolute stops Qt from mirroring left and right in a right-to-left layout, which would
    // undo the choice made here.
    edit_->setAlignment(Qt::AlignVCenter | Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft));
}

QString TextField::text() const { return edit_->text(); }
void TextField::setText(const QString& text) { edit_->setText(text); }

void TextField::setSuggestions(const QStringList& options) {
    options_ = options;
    if (!completer_) {
        model_ = new QStringListModel(this);
        completer_ = new QCompleter(model_, this);
        // The model holds the matching options already; the list shows them all.
        completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
        completer_->setWidget(edit_);
        completer_->popup()->setObjectName(edit_->objectName() + QStringLiteral("Suggestions"));
        completer_->popup()->setMaximumHeight(kSuggestionListHeight);
        connect(completer_, qOverload<const QString&>(&QCompleter::activated), edit_, &QLineEdit::setText);
        // textEdited fires for the user's edits but not for setText, so choosing a suggestion does
        // not open the list again.
        connect(edit_, &QLineEdit::textEdited, this, [this] { offerSuggestions(); });
    }
    model_->setStringList(matchingSuggestions(options_, edit_->text()));
}

QStringList TextField::shownSuggestions() const { return model_ ? model_->stringList() : QStringList(); }

// Needs the model and completer, so it is called only once setSuggestions has made them.
void TextField::offerSuggestions() {
    model_->setStringList(matchingSuggestions(options_, edit_->text()));
    if (model_->rowCount() == 0) {
        completer_->popup()->hide();
        return;
    }
    completer_->complete();
}

bool TextField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && completer_ && completer_->popup()->isVisible() &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // An Escape that reaches the field while its list is open closes the list, and nothing
        // else: unused, it would go on to the panel and close the whole form.
        if (event->type() == QEvent::KeyPress) completer_->popup()->hide();
        // Accepting a ShortcutOverride makes Qt deliver the key as a KeyPress instead of
        // triggering a shortcut. The list is hidden only at that KeyPress: hidden at the override,
        // it would no longer be visible when the KeyPress came, and the key would pass through.
        event->accept();
        return true;
    }
    // A click changes no text, so textEdited would not open the list.
    if (watched == edit_ && event->type() == QEvent::MouseButtonRelease && completer_) offerSuggestions();
    if (watched == edit_ && event->type() == QEvent::LayoutDirectionChange) alignTextToStart();
    return QWidget::eventFilter(watched, event);
}

QWidget* fieldRow(QWidget* start, QWidget* end) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(start, 1);
    layout->addWidget(end, 1);
    return row;
}

void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            clearLayout(inner);
        }
        // takeAt hands over the item, so it is freed here. A widget outlives its item until
        // deleteLater takes effect; for a nested layout the item is the layout itself, emptied
        // just before.
        delete item;
    }
}

}  // namespace calvera
