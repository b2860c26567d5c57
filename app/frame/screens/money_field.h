#pragma once
// MoneyField: a one-line field for an amount, with the currency symbol before or after the typed
// text, a label above and an optional helper text below. It does not filter what is typed; the
// caller turns the text into minor units with parseMoney (or value()).

#include "records/values.h"

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace calvera {

class MoneyField : public QWidget {
    Q_OBJECT
public:
    MoneyField(const Currency& currency, const QString& label, bool autofocus = false,
               const QString& helperText = {}, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    // parseMoney of the text in the field's currency.
    std::optional<Money> value() const;
    const Currency& currency() const { return currency_; }

    QLineEdit* lineEdit() const { return edit_; }
    QLabel* label() const { return label_; }
    QLabel* helper() const { return helper_; }
    // The symbol shown before (symbolAfter false, "$ ") or after the typed text.
    QLabel* affix() const { return affix_; }

Q_SIGNALS:
    // The whole text after each change.
    void textChanged(const QString& text);
    // The whole text when the user presses Enter.
    void submitted(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void placeAffix();

    Currency currency_;
    bool autofocus_;
    QLabel* label_;
    QLineEdit* edit_;
    QLabel* affix_;
    QLabel* helper_ = nullptr;
};

}  // namespace calvera
