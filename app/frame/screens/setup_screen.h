#pragma once
// The first-run set-up: the pharmacy's name, the currency, how tax relates to prices with the tax
// rate, the language, and whether to add example products. "Start selling" (finish) stores the
// choices, marks set-up as done, which brings up the sections at once, and adds the examples when
// asked and the catalogue is empty. Nothing but the language choice is stored before that.
//
// What the user has entered lives on the AppState while the set-up is shown, so it survives the
// rebuild of the whole interface that follows a change of language.

#include "records/record_io.h"
#include "records/values.h"

#include <QWidget>

class QAbstractButton;
class QCheckBox;
class QLineEdit;
class QPushButton;

namespace calvera {

class AppState;
struct SetupDraft;

class SetupScreen : public QWidget {
    Q_OBJECT
public:
    explicit SetupScreen(AppState& state, QWidget* parent = nullptr);

    // "Start selling": checks the tax rate (a number from 0 to 100, "%" signs ignored; otherwise
    // the message at the foot of the window and nothing changes), then stores the settings and
    // adds the example products. A failed write is shown at the foot of the window; the settings
    // stay changed in memory.
    void finish();

    const Currency& currency() const;
    void setCurrency(const Currency& currency);
    TaxMode taxMode() const;
    void setTaxMode(TaxMode mode);
    bool busy() const { return busy_; }

    QLineEdit* nameField() const { return name_; }
    QLineEdit* rateField() const { return rate_; }
    QPushButton* languageButton() const { return language_; }
    QPushButton* currencyButton() const { return currencyButton_; }
    QAbstractButton* exclusiveSegment() const { return exclusive_; }
    QAbstractButton* inclusiveSegment() const { return inclusive_; }
    QCheckBox* examplesBox() const { return examples_; }
    QPushButton* startButton() const { return start_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void chooseLanguage();
    void chooseCurrency();
    void showCurrency();
    void showTaxMode();
    void updateIcons();

    AppState& state_;
    SetupDraft& draft_;
    bool busy_ = false;
    bool focused_ = false;
    QLineEdit* name_ = nullptr;
    QLineEdit* rate_ = nullptr;
    QPushButton* language_ = nullptr;
    QPushButton* currencyButton_ = nullptr;
    QAbstractButton* exclusive_ = nullptr;
    QAbstractButton* inclusive_ = nullptr;
    QCheckBox* examples_ = nullptr;
    QPushButton* start_ = nullptr;
};

}  // namespace calvera
