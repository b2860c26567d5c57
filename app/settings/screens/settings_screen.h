#pragma once
// The Settings section: every setting of the shop in groups, one row a setting, each edited in a
// small panel (a text editor, a choice, the currency picker) or by a switch; and the entry points
// of backup, restore and the example products.
//
// The screen keeps no settings of its own: the rows show the Settings as they are at each
// notification of the AppState. A change goes through AppState::changeSettings, which refuses bad
// input before anything changes, then writes the settings document once; a refusal keeps the
// editor open with its message, and a failed write is shown at the foot of the window while the
// change stays in memory.

#include "records/catalogue_records.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QScrollArea;

namespace calvera {

class AppState;
class Panel;
class SettingsTile;
class SwitchButton;

// The rows, in the order they are shown.
enum class SettingsRow {
    language,
    storeName,
    address,
    phone,
    taxId,
    cashierName,
    currency,
    prices,
    taxRate,
    lowStock,
    requireRx,
    expiryWarning,
    paperWidth,
    receiptMessage,
    dataInfo,
    backUp,
    restore,
    examples,
};

// Opens a panel titled title with one radio row per option (value, label), the row of current
// marked, and waits: the chosen value (a choice closes the panel at once), or nothing when the
// panel was closed without one.
std::optional<int> chooseSetting(QWidget* place, const QString& title, int current,
                                 const std::vector<std::pair<int, QString>>& options);

class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    // What a text editor stores: the settings to change and the editor's text, trimmed. It may
    // throw AppError to refuse the text (nothing is then changed or written).
    using TextSave = std::function<void(Settings& settings, const QString& text)>;

    explicit SettingsScreen(AppState& state, QWidget* parent = nullptr);

    // Runs change on the settings through AppState::changeSettings (one write of the settings
    // document). A refusal or a failed write is shown at the foot of the window; then (optional)
    // gets true once the settings are written.
    void applyChange(std::function<void(Settings&)> change, std::function<void(bool ok)> then = {});

    // Opens the text editor panel (at most 440 wide) with initial in its field, lines high (Enter
    // starts a new line when lines > 1); "Save" stores the trimmed text through save and closes
    // the panel once written. A refused text or a failed write keeps the panel open, and a second
    // press while the write runs does nothing. Closing the panel otherwise saves nothing.
    Panel* editSettingText(const QString& title, const QString& initial, TextSave save, int lines = 1,
                           bool numeric = false);

    // Picks a currency; when its decimals differ from the current ones and products exist, asks
    // first ("Change decimal places?"); then stores it. Stored amounts stay as they are.
    void changeCurrency();

    SettingsTile* tile(SettingsRow row) const;
    SwitchButton* rxSwitch() const { return rxSwitch_; }
    QLabel* footer() const { return footer_; }
    QScrollArea* scrollArea() const { return scroll_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void addGroup(const QString& name, const QList<SettingsRow>& rows);
    SettingsTile* makeTile(SettingsRow row);
    void open(SettingsRow row);
    void refresh();
    QString titleOf(SettingsRow row) const;
    QString subtitleOf(SettingsRow row) const;
    void pickLanguageSetting();
    void chooseInt(const QString& title, int current,
                   const std::vector<std::pair<int, QString>>& options, void (*store)(Settings&, int));

    AppState& state_;
    QScrollArea* scroll_ = nullptr;
    QWidget* column_ = nullptr;
    QList<std::pair<QLabel*, QString>> groupTitles_;
    QList<std::pair<SettingsRow, SettingsTile*>> tiles_;
    SwitchButton* rxSwitch_ = nullptr;
    QLabel* footer_ = nullptr;
};

}  // namespace calvera
