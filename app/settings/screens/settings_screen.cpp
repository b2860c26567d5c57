/*
 * Shows the settings as groups of tiles and lets the user change them. The constructor builds the
 * tiles once; refresh then rewrites their texts from the settings in AppState, after
 * AppState::changed and after a language change. A click goes to open, which picks the editor for
 * the row: a text panel, a list of choices or a flow of its own. The text panel, the lists, the
 * currency and the prescription switch store through AppState::changeSettings, and none of them
 * sets a tile's text itself, as that is left to refresh.
 */
#include "settings/screens/settings_screen.h"

#include "catalogue/screens/example_products_action.h"
#include "frame/app_state.h"
#include "frame/formatters.h"
#include "frame/screens/backup_flows.h"
#include "frame/screens/controls.h"
#include "frame/screens/currency_picker.h"
#include "frame/screens/guarded.h"
#include "frame/screens/language_picker.h"
#include "frame/screens/panel.h"
#include "frame/screens/run_save.h"
#include "frame/screens/switch_button.h"
#include "frame/translations.h"
#include "settings/screens/settings_tile.h"
#include "settings/settings_changes.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace calvera {

namespace {

constexpr int kMargin = 16;
constexpr int kMaxWidth = 760;
constexpr int kEditorWidth = 440;
constexpr int kChoiceWidth = 400;

// The values offered in the choice panels. A stored value that is not among them leaves no row of
// the panel chosen.
const std::vector<int> kExpiryWarnings{30, 60, 90, 120, 180};
const std::vector<int> kPaperWidths{58, 80};

// Only an empty value counts as not set; the text editor trims what it stores, so a field of
// nothing but spaces ends up here too.
QString orNotSet(const QString& value) { return value.isEmpty() ? translate(QStringLiteral("Not set")) : value; }

QString daysBeforeExpiry(int days) {
    return translateWith(QStringLiteral("{n} days before expiry"), {{QStringLiteral("n"), QString::number(days)}});
}

QString paperRoll(int mm) {
    return translateWith(QStringLiteral("{n} mm roll"), {{QStringLiteral("n"), QString::number(mm)}});
}

QString taxModeLabel(TaxMode mode) {
    return mode == TaxMode::inclusive ? translate(QStringLiteral("Shelf prices include tax"))
                                      : translate(QStringLiteral("Tax is added at the till"));
}

struct RowLook {
    const char* icon;
    const char* title;
};

// Without a default case the compiler can point out a row that was added to SettingsRow and
// forgotten here; the empty strings at the end are for a value outside the enum.
RowLook lookOf(SettingsRow row) {
    switch (row) {
    case SettingsRow::language: return {"translate", "Language"};
    case SettingsRow::storeName: return {"local_pharmacy", "Pharmacy name"};
    case SettingsRow::address: return {"location_on", "Address"};
    case SettingsRow::phone: return {"call", "Phone"};
    case SettingsRow::taxId: return {"badge", "Tax or business number"};
    case SettingsRow::cashierName: return {"person", "Cashier name"};
    case SettingsRow::currency: return {"payments", "Currency"};
    case SettingsRow::prices: return {"sell", "Prices"};
    case SettingsRow::taxRate: return {"percent", "Store tax rate"};
    case SettingsRow::lowStock: return {"notifications", "Low stock alert"};
    case SettingsRow::requireRx: return {"medical_information", "Require prescription details"};
    case SettingsRow::expiryWarning: return {"calendar_today", "Expiry warning"};
    case SettingsRow::paperWidth: return {"receipt", "Paper width"};
    case SettingsRow::receiptMessage: return {"short_text", "Message at the bottom"};
    case SettingsRow::dataInfo: return {"lock", "Everything stays on this device"};
    case SettingsRow::backUp: return {"save_alt", "Back up"};
    case SettingsRow::restore: return {"restore", "Restore"};
    case SettingsRow::examples: return {"auto_awesome", "Add example products"};
    }
    return {"", ""};
}

// The number is the enumerator's value, so reordering SettingsRow gives the tiles other object
// names.
QString rowName(SettingsRow row) { return QStringLiteral("settingsRow%1").arg(int(row)); }

}  // namespace

// Shows the options as radio rows and closes with the value of the one picked, without a separate
// button. The result is empty when the panel was closed without a pick.
std::optional<int> chooseSetting(QWidget* place, const QString& title, int current,
                                 const std::vector<std::pair<int, QString>>& options) {
    auto content = [current, options](QWidget* panelPlace) -> QWidget* {
        auto* list = new QWidget;
        list->setObjectName(QStringLiteral("settingChoices"));
        auto* column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (const auto& [value, label] : options) {
            auto* row = new RadioRow(label, QString(), value == current, list);
            row->setProperty("value", value);
            QObject::connect(row, &RadioRow::chosen, panelPlace, [panelPlace, value = value] { closePanel(panelPlace, value); });
            column->addWidget(row);
        }
        return list;
    };
    return showPanel<int>(place, title, content, {}, kChoiceWidth);
}

// Builds the whole page once. column_ needs its layout before the first addGroup, which adds to
// it, and the groups appear in the order of the calls. refresh comes last because it uses footer_
// and rxSwitch_.
SettingsScreen::SettingsScreen(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("settingsScreen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("settingsScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll_);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("settingsContent"));
    auto* centre = new QHBoxLayout(content);
    centre->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    // At most 760 wide and centred: the stretches beside it take what is left.
    column_ = new QWidget(content);
    column_->setMaximumWidth(kMaxWidth);
    centre->addStretch(1);
    // The large factor gives the column nearly all the width until it reaches its maximum. With
    // 968 free it stops at 760, and the stretches share the other 208, 104 on each side.
    centre->addWidget(column_, 1000);
    centre->addStretch(1);
    auto* rows = new QVBoxLayout(column_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    addGroup(QStringLiteral("Language"), {SettingsRow::language});
    addGroup(QStringLiteral("Pharmacy"), {SettingsRow::storeName, SettingsRow::address, SettingsRow::phone,
                                          SettingsRow::taxId, SettingsRow::cashierName});
    addGroup(QStringLiteral("Money and tax"),
             {SettingsRow::currency, SettingsRow::prices, SettingsRow::taxRate, SettingsRow::lowStock});
    addGroup(QStringLiteral("Medicines"), {SettingsRow::requireRx, SettingsRow::expiryWarning});
    addGroup(QStringLiteral("Receipts"), {SettingsRow::paperWidth, SettingsRow::receiptMessage});
    addGroup(QStringLiteral("Your data"),
             {SettingsRow::dataInfo, SettingsRow::backUp, SettingsRow::restore, SettingsRow::examples});

    rows->addSpacing(24);
    footer_ = new QLabel(column_);
    footer_->setObjectName(QStringLiteral("settingsFooter"));
    footer_->setAlignment(Qt::AlignCenter);
    setMuted(footer_);
    rows->addWidget(footer_);
    rows->addSpacing(24);
    rows->addStretch(1);
    scroll_->setWidget(content);

    connect(&state_, &AppState::changed, this, &SettingsScreen::refresh);
    refresh();
}

// Adds a title and a card with one tile for each row. name is the untranslated key, kept with its
// label in groupTitles_ so that refresh can translate it again in another language.
void SettingsScreen::addGroup(const QString& name, const QList<SettingsRow>& rows) {
    auto* column = static_cast<QVBoxLayout*>(column_->layout());
    auto* title = new SectionTitle(translate(name), column_);
    title->setObjectName(QStringLiteral("settingsGroupTitle"));
    groupTitles_.append({title, name});
    column->addWidget(title);
    auto* card = new QFrame(column_);
    card->setProperty("role", QStringLiteral("card"));
    card->setObjectName(QStringLiteral("settingsGroup"));
    auto* inside = new QVBoxLayout(card);
    inside->setContentsMargins(0, 4, 0, 4);
    inside->setSpacing(0);
    for (SettingsRow row : rows) inside->addWidget(makeTile(row));
    column->addWidget(card);
    column->addSpacing(12);
}

SettingsTile* SettingsScreen::makeTile(SettingsRow row) {
    QWidget* trailing = nullptr;
    if (row == SettingsRow::requireRx) {
        rxSwitch_ = new SwitchButton;
        rxSwitch_->setObjectName(QStringLiteral("requireRxSwitch"));
        // Each turn stores the switch's new value: one write per turn.
        connect(rxSwitch_, &QAbstractButton::clicked, this, [this](bool on) {
            applyChange([on](Settings& s) { s.requireRx = on; });
        });
        trailing = rxSwitch_;
    }
    // The prescription row is worked through its switch and the data row only informs, so neither
    // reacts to a click on the tile.
    const bool action = row != SettingsRow::requireRx && row != SettingsRow::dataInfo;
    auto* tile = new SettingsTile(QString::fromLatin1(lookOf(row).icon), action, trailing, column_);
    tile->setObjectName(rowName(row));
    if (action) connect(tile, &SettingsTile::clicked, this, [this, row] { open(row); });
    tiles_.append({row, tile});
    return tile;
}

SettingsTile* SettingsScreen::tile(SettingsRow row) const {
    for (const auto& [r, t] : tiles_)
        if (r == row) return t;
    return nullptr;
}

QString SettingsScreen::titleOf(SettingsRow row) const { return translate(QString::fromLatin1(lookOf(row).title)); }

QString SettingsScreen::subtitleOf(SettingsRow row) const {
    const Settings& s = state_.data().settings;
    switch (row) {
    case SettingsRow::language: {
        const QString name = languageByCode(currentLanguageCode()).nativeName;
        // An empty setting means the app follows the device, so the name is that of the language
        // now in use, with a note after it.
        if (!s.language.isEmpty()) return name;
        return name + QStringLiteral(" \u00B7 ") + translate(QStringLiteral("same as this device"));
    }
    case SettingsRow::storeName: return s.storeName;
    case SettingsRow::address: return orNotSet(joinedAddress(s.address));
    case SettingsRow::phone: return orNotSet(s.phone);
    case SettingsRow::taxId: return orNotSet(s.taxId);
    case SettingsRow::cashierName: return orNotSet(s.cashierName);
    case SettingsRow::currency: {
        // Read in the page's direction, as the set-up screen's currency button is: in Arabic and
        // Urdu a right-to-left mark leads (the Latin code would otherwise turn the line left to
        // right) and the amount is one left-to-right piece, so the brackets mirror round it.
        const QString line = s.currency.code + QStringLiteral(" (") + moneyText(123456, s.currency) + QStringLiteral(")");
        return languageByCode(currentLanguageCode()).rtl ? QChar(0x200F) + line : line;
    }
    case SettingsRow::prices: return taxModeLabel(s.taxMode);
    case SettingsRow::taxRate: return formatQty(s.defaultTaxRate) + QStringLiteral("%");
    case SettingsRow::lowStock:
        return translateWith(QStringLiteral("At {n} or fewer"), {{QStringLiteral("n"), formatQty(s.lowStockDefault)}});
    case SettingsRow::requireRx:
        return translate(QStringLiteral("Ask for the patient (and doctor) when prescription-only medicine is sold"));
    case SettingsRow::expiryWarning: return daysBeforeExpiry(s.expiryWarnDays);
    case SettingsRow::paperWidth: return paperRoll(s.receiptWidthMm);
    case SettingsRow::receiptMessage:
        return s.receiptFooter.isEmpty() ? translate(QStringLiteral("None")) : translate(s.receiptFooter);
    case SettingsRow::dataInfo:
        return translate(QStringLiteral("No account and no cloud. Make a backup regularly and keep it somewhere safe."));
    case SettingsRow::backUp: return translate(QStringLiteral("Save all products, sales and settings to one file"));
    case SettingsRow::restore: return translate(QStringLiteral("Replace everything here with a backup file"));
    case SettingsRow::examples: return translate(QStringLiteral("A dozen sample items to try the till"));
    }
    return {};
}

void SettingsScreen::refresh() {
    for (const auto& [label, name] : groupTitles_) {
        const QString text = translate(name);
        if (label->text() != text) label->setText(text);
    }
    for (const auto& [row, t] : tiles_) t->setTexts(titleOf(row), subtitleOf(row));
    const bool rx = state_.data().settings.requireRx;
    if (rxSwitch_->isChecked() != rx) rxSwitch_->setChecked(rx);
    rxSwitch_->setAccessibleName(titleOf(SettingsRow::requireRx));
    const QString footer = translate(QStringLiteral("Calvera by Norvale"));
    if (footer_->text() != footer) footer_->setText(footer);
}

// Texts set through translate do not follow a language change by themselves, so they have to be
// set again here.
void SettingsScreen::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) refresh();
}

// Runs a change through AppState::changeSettings, where it works on the settings in memory before
// they are committed, and anything it throws comes back as a failed future. then, where given, is
// told whether the save worked.
void SettingsScreen::applyChange(std::function<void(Settings&)> change, std::function<void(bool)> then) {
    runSaveThen(this, nullptr, [this, change = std::move(change)] { return state_.changeSettings(change); }, std::move(then));
}

// Opens a panel with one text field and a "Save" button. The field is a QPlainTextEdit for more
// than one line and a QLineEdit otherwise, and text holds a function that reads whichever it is.
// numeric matters only for the single line and is a hint to on-screen keyboards: it does not keep
// other characters out, so save has to cope with them.
Panel* SettingsScreen::editSettingText(const QString& title, const QString& initial, TextSave save, int lines,
                                       bool numeric) {
    // The field's text as the editor holds it, read when "Save" is pressed.
    auto text = std::make_shared<std::function<QString()>>();
    auto content = [=](QWidget*) -> QWidget* {
        auto* box = new QWidget;
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        QLabel* label = plainLabel(title, box);
        column->addWidget(label);
        QWidget* field = nullptr;
        if (lines > 1) {
            auto* edit = new QPlainTextEdit(box);
            edit->setPlainText(initial);
            // Tab would otherwise be typed into the text and could not lead on to the "Save"
            // button.
            edit->setTabChangesFocus(true);
            const QFontMetrics metrics(edit->font());
            // Room for the wanted lines plus 18 pixels: at a line spacing of 16, three lines give
            // 66.
            edit->setFixedHeight(metrics.lineSpacing() * lines + 18);
            *text = [edit] { return edit->toPlainText(); };
            field = edit;
        } else {
            auto* edit = new QLineEdit(initial, box);
            if (numeric) edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
            *text = [edit] { return edit->text(); };
            field = edit;
        }
        field->setObjectName(QStringLiteral("settingField"));
        field->setAccessibleName(title);
        label->setBuddy(field);
        column->addWidget(field);
        // The focus waits for the event loop, because the field is not in the panel's window yet.
        // With field as context the call is dropped if the field is deleted first.
        QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
        return box;
    };
    auto actions = [this, text, save = std::move(save)](QWidget* place) -> QList<QWidget*> {
        QPushButton* button = makeButton(ButtonVariant::Filled, translate(QStringLiteral("Save")));
        button->setObjectName(QStringLiteral("settingSave"));
        const SaveGate saving;  // a press while the first press's write runs does nothing
        // place is the context object, so the connection ends with the panel and text is not
        // called on a deleted field.
        connect(button, &QPushButton::clicked, place, [this, place, text, save, saving] {
            if (saving.busy()) return;
            const QString typed = trimText((*text)());
            QPointer<QWidget> panel(place);
            saving.run(
                place, nullptr,
                [this, save, typed] { return state_.changeSettings([save, typed](Settings& s) { save(s, typed); }); },
                [panel](bool ok) {
                    // A failed save leaves the panel open with the typed text still in it. panel
                    // is checked because it can be gone by the time the write ends.
                    if (ok && panel) dismissPanel(panel);
                });
        });
        return {button};
    };
    return openPanel(this, title, content, actions, kEditorWidth);
}

// Stores a pick from chooseSetting through applyChange. store is a plain function pointer, so the
// lambdas passed in cannot capture anything and get the value as an argument.
void SettingsScreen::chooseInt(const QString& title, int current,
                               const std::vector<std::pair<int, QString>>& options, void (*store)(Settings&, int)) {
    QPointer<SettingsScreen> self(this);
    const std::optional<int> chosen = chooseSetting(this, title, current, options);
    // The panel waits for the user, and this screen can be destroyed meanwhile; applyChange would
    // then run on a dead object.
    if (!chosen || !self) return;
    const int value = *chosen;
    applyChange([store, value](Settings& s) { store(s, value); });
}

// Lets the user pick a currency and stores it, asking first when another number of decimals would
// change what saved prices mean. Amounts are whole minor units and are not converted: 1250 reads
// as 12.50 with two decimals, but as 1250 with none and 1.250 with three.
void SettingsScreen::changeCurrency() {
    QPointer<SettingsScreen> self(this);
    const Currency current = state_.data().settings.currency;
    const std::optional<Currency> chosen = pickCurrency(this, current);
    // Besides a dismissed picker or a destroyed screen, a screen hidden in the meantime also ends
    // the change before anything is asked or stored.
    if (!chosen || !self || !isVisible()) return;
    if (chosen->decimals != current.decimals && !state_.data().products.empty()) {
        const QString message = translateWith(
            QStringLiteral("{code} uses {decimals} decimals and {code2} uses {decimals2}. Saved prices are not "
                           "converted, so check your prices afterwards."),
            {{QStringLiteral("code"), chosen->code},
             {QStringLiteral("decimals"), QString::number(chosen->decimals)},
             {QStringLiteral("code2"), current.code},
             {QStringLiteral("decimals2"), QString::number(current.decimals)}});
        // confirm has to be evaluated before self, since the screen can go while the question is
        // open.
        if (!confirm(this, translate(QStringLiteral("Change decimal places?")), message,
                     translate(QStringLiteral("Change"))) ||
            !self)
            return;
    }
    const Currency currency = *chosen;
    applyChange([currency](Settings& s) { s.currency = currency; });
}

void SettingsScreen::pickLanguageSetting() {
    const std::optional<QString> code = pickLanguage(this, state_.data().settings.language);
    // Tests for a dismissed picker only; an empty code would pass, and subtitleOf reads an empty
    // language as the device's own.
    if (!code) return;
    // The whole interface is built again in the new language; this screen goes with it, so the
    // write is reported from the window.
    QWidget* place = window();
    runGuardedWrite(place, state_.chooseLanguage(*code));
}

// Leads a clicked tile to its editor. The text editors start from the stored value, and each
// passes a function that puts the trimmed text into its own field of Settings; some turn it into
// another form first, as storeNameFrom and parseStoreTaxRate do.
void SettingsScreen::open(SettingsRow row) {
    const Settings& s = state_.data().settings;
    const QString title = titleOf(row);
    switch (row) {
    case SettingsRow::language: pickLanguageSetting(); return;
    case SettingsRow::storeName:
        editSettingText(title, s.storeName, [](Settings& st, const QString& t) { st.storeName = storeNameFrom(t); });
        return;
    case SettingsRow::address:
        editSettingText(title, s.address, [](Settings& st, const QString& t) { st.address = t; }, 3);
        return;
    case SettingsRow::phone:
        editSettingText(title, s.phone, [](Settings& st, const QString& t) { st.phone = t; });
        return;
    case SettingsRow::taxId:
        editSettingText(title, s.taxId, [](Settings& st, const QString& t) { st.taxId = t; });
        return;
    case SettingsRow::cashierName:
        editSettingText(title, s.cashierName, [](Settings& st, const QString& t) { st.cashierName = t; });
        return;
    case SettingsRow::currency: changeCurrency(); return;
    case SettingsRow::prices:
        // The enum travels through the panel as an int. Only the two values listed can come back,
        // so the cast to TaxMode yields a valid mode.
        chooseInt(title, int(s.taxMode),
                  {{int(TaxMode::exclusive), taxModeLabel(TaxMode::exclusive)},
                   {int(TaxMode::inclusive), taxModeLabel(TaxMode::inclusive)}},
                  [](Settings& st, int v) { st.taxMode = TaxMode(v); });
        return;
    case SettingsRow::taxRate:
        editSettingText(translate(QStringLiteral("Store tax rate %")), formatQty(s.defaultTaxRate),
                        [](Settings& st, const QString& t) { st.defaultTaxRate = parseStoreTaxRate(t); }, 1, true);
        return;
    case SettingsRow::lowStock:
        editSettingText(translate(QStringLiteral("Low stock alert at")), formatQty(s.lowStockDefault),
                        [](Settings& st, const QString& t) { st.lowStockDefault = parseLowStockAlert(t); }, 1, true);
        return;
    // Not reached by a click, since makeTile connects none for this row; the case keeps the switch
    // complete.
    case SettingsRow::requireRx: return;
    case SettingsRow::expiryWarning: {
        std::vector<std::pair<int, QString>> options;
        for (int days : kExpiryWarnings) options.emplace_back(days, daysBeforeExpiry(days));
        chooseInt(title, s.expiryWarnDays, options, [](Settings& st, int v) { st.expiryWarnDays = v; });
        return;
    }
    case SettingsRow::paperWidth: {
        std::vector<std::pair<int, QString>> options;
        for (int mm : kPaperWidths) options.emplace_back(mm, paperRoll(mm));
        chooseInt(title, s.receiptWidthMm, options, [](Settings& st, int v) { st.receiptWidthMm = v; });
        return;
    }
    case SettingsRow::receiptMessage:
        // The editor starts from the translated message, not the stored key; what is saved is the
        // text in the field.
        editSettingText(translate(QStringLiteral("Receipt message")), translate(s.receiptFooter),
                        [](Settings& st, const QString& t) { st.receiptFooter = t; }, 2);
        return;
    case SettingsRow::dataInfo: return;
    case SettingsRow::backUp: saveBackupFile(this, state_); return;
    // A restore replaces the data this page shows, so it gets refresh as a callback.
    case SettingsRow::restore: restoreFromFile(this, state_, [this] { refresh(); }); return;
    case SettingsRow::examples: addExampleProductsAction(this, state_); return;
    }
}

}  // namespace calvera
