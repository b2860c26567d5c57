#pragma once
// TextField: a one-line field of the catalogue forms with its label above, an optional hint inside
// and an optional helper line below; and the suggestion list some of them offer.

#include <QString>
#include <QStringList>
#include <QWidget>

class QCompleter;
class QLabel;
class QLayout;
class QLineEdit;
class QStringListModel;

namespace calvera {

class TextField : public QWidget {
    Q_OBJECT
public:
    TextField(const QString& label, const QString& text, const QString& objectName, const QString& helper = {},
              const QString& hint = {}, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QLineEdit* lineEdit() const { return edit_; }
    QLabel* label() const { return label_; }
    QLabel* helper() const { return helper_; }

    // Offers options under the field: those whose lower-cased text contains the lower-cased text
    // typed so far (all of them while the field is empty), in a list at most 200 high. Choosing one
    // puts it into the field; whatever text stands in the field is its value.
    void setSuggestions(const QStringList& options);
    // The options the list offers for the field's text at present.
    QStringList shownSuggestions() const;
    QCompleter* completer() const { return completer_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void offerSuggestions();
    void alignTextToStart();

    QLabel* label_;
    QLineEdit* edit_;
    QLabel* helper_ = nullptr;
    QStringList options_;
    QCompleter* completer_ = nullptr;
    QStringListModel* model_ = nullptr;
};

// Two widgets side by side, each taking half of the row.
QWidget* fieldRow(QWidget* start, QWidget* end);

// Empties layout for a rebuild: its widgets (nested layouts' too) are hidden at once and deleted
// when control returns to the event loop, so a button may clear the layout that holds it.
void clearLayout(QLayout* layout);

}  // namespace calvera
