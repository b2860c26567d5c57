#include "frame/screens/setup_screen.h"

#include "catalogue/example_products.h"
#include "frame/app_state.h"
#include "frame/formatters.h"
#include "frame/title_bar/fonts.h"
#include "frame/screens/controls.h"
#include "frame/screens/currency_picker.h"
#include "frame/screens/guarded.h"
#include "frame/screens/language_picker.h"
#include "frame/screens/run_save.h"
#include "frame/screens/segment_button.h"
#include "frame/screens/snack.h"
#include "frame/screens/theme.h"
#include "frame/translations.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace calvera {

// What the user has entered on the set-up screen. It belongs to the AppState while the set-up is
// shown, so that the screen built anew after a change of language shows the same values.
struct SetupDraft : QObject {
    static constexpr const char* kName = "setupDraft";

    explicit SetupDraft(AppState& state) : QObject(&state) {
        setObjectName(QString::fromLatin1(kName));
        const Settings& settings = state.data().settings;
        // The name of fresh settings is not offered as the pharmacy's name.
        if (settings.storeName != Settings().storeName) name = settings.storeName;
        currency = settings.currency;
    }

    // The draft of this run's set-up, made when the set-up is first shown.
    static SetupDraft& of(AppState& state) {
        const QString name = QString::fromLatin1(kName);
        for (QObject* child : state.children())
            if (auto* draft = dynamic_cast<SetupDraft*>(child); draft && draft->objectName() == name)
                return *draft;
        return *new SetupDraft(state);
    }

    QString name;
    Currency currency;
    TaxMode taxMode = TaxMode::exclusive;
    QString rate = QStringLiteral("0");
    bool addExamples = true;
};

namespace {

constexpr int kColumnWidth = 480;


QLabel* fieldLabel(const QString& text, QWidget* buddy, QWidget* parent) {
    auto* label = plainLabel(text, parent);
    label->setBuddy(buddy);
    buddy->setAccessibleName(text);
    return label;
}

}  // namespace

SetupScreen::SetupScreen(AppState& state, QWidget* parent)
    : QWidget(parent), state_(state), draft_(SetupDraft::of(state)) {
    setObjectName(QStringLiteral("setupScreen"));
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("setupScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto* area = new QWidget;
    area->setObjectName(QStringLiteral("setupArea"));
    auto* centre = new QVBoxLayout(area);
    centre->setContentsMargins(24, 24, 24, 24);
    centre->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    auto* column = new QWidget(area);
    column->setObjectName(QStringLiteral("setupColumn"));
    column->setMaximumWidth(kColumnWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The column takes the width up to its maximum; the rest is shared by the two sides.
    row->addStretch(1);
    row->addWidget(column, 1000);
    row->addStretch(1);
    centre->addStretch(1);
    centre->addLayout(row);
    centre->addStretch(1);
    scroll->setWidget(area);
    area->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);

    auto* items = new QVBoxLayout(column);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(0);

    // 1. The logo, at the start of the line.
    auto* logo = new QLabel(column);
    logo->setObjectName(QStringLiteral("setupLogo"));
    QPixmap picture(QStringLiteral(":/assets/logo.png"));
    picture.setDevicePixelRatio(2.0);  // drawn at twice its size on the screen for sharp edges
    logo->setPixmap(picture);
    items->addWidget(logo, 0, Qt::AlignLeading);

    // 2. The heading and 3. the subtitle.
    items->addSpacing(20);
    auto* heading = plainLabel(translate(QStringLiteral("Set up your pharmacy")), column);
    heading->setObjectName(QStringLiteral("setupHeading"));
    heading->setWordWrap(true);
    QFont headingFont = heading->font();
    headingFont.setPixelSize(28);
    headingFont.setWeight(QFont::ExtraBold);
    heading->setFont(headingFont);
    items->addWidget(heading);
    items->addSpacing(6);
    auto* subtitle = plainLabel(
        translate(QStringLiteral("Three quick choices. You can change them any time in Settings.")), column);
    subtitle->setObjectName(QStringLiteral("setupSubtitle"));
    subtitle->setWordWrap(true);
    setMuted(subtitle);
    items->addWidget(subtitle);

    // 4. The language, at the end of the line.
    items->addSpacing(24);
    language_ = makeButton(ButtonVariant::Text, languageByCode(currentLanguageCode()).nativeName, column);
    language_->setObjectName(QStringLiteral("setupLanguage"));
    language_->setIconSize(QSize(18, 18));
    connect(language_, &QPushButton::clicked, this, &SetupScreen::chooseLanguage);
    items->addWidget(language_, 0, Qt::AlignTrailing);

    // 5. The pharmacy's name.
    items->addSpacing(8);
    name_ = new QLineEdit(column);
    name_->setObjectName(QStringLiteral("setupName"));
    name_->setPlaceholderText(translate(QStringLiteral("Shown on receipts")));
    name_->setText(draft_.name);
    items->addWidget(fieldLabel(translate(QStringLiteral("Pharmacy name")), name_, column));
    items->addSpacing(4);
    items->addWidget(name_);
    connect(name_, &QLineEdit::textChanged, this, [this](const QString& text) { draft_.name = text; });

    // 6. The currency with a sample amount.
    items->addSpacing(16);
    currencyButton_ = makeButton(ButtonVariant::Outlined, QString(), column);
    currencyButton_->setObjectName(QStringLiteral("setupCurrency"));
    currencyButton_->setFixedHeight(52);
    currencyButton_->setIconSize(QSize(24, 24));
    // The sheet's text-align is read in the layout direction: "left" is the start of the line,
    // the right in Arabic and Urdu.
    currencyButton_->setStyleSheet(QStringLiteral("text-align: left;"));
    connect(currencyButton_, &QPushButton::clicked, this, &SetupScreen::chooseCurrency);
    items->addWidget(currencyButton_);

    // 7. How tax relates to prices.
    items->addSpacing(16);
    auto* segments = new QWidget(column);
    segments->setObjectName(QStringLiteral("taxModeChoice"));
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    exclusive_ = new SegmentButton(translate(QStringLiteral("Add tax at till")), true, segments);
    exclusive_->setObjectName(QStringLiteral("taxSegment"));
    inclusive_ = new SegmentButton(translate(QStringLiteral("Prices include tax")), false, segments);
    inclusive_->setObjectName(QStringLiteral("taxSegment"));
    segmentRow->addWidget(exclusive_);
    segmentRow->addWidget(inclusive_);
    connect(exclusive_, &QAbstractButton::clicked, this, [this] { setTaxMode(TaxMode::exclusive); });
    connect(inclusive_, &QAbstractButton::clicked, this, [this] { setTaxMode(TaxMode::inclusive); });
    items->addWidget(segments);

    // 8. The tax rate.
    items->addSpacing(12);
    rate_ = new QLineEdit(column);
    rate_->setObjectName(QStringLiteral("setupRate"));
    rate_->setInputMethodHints(Qt::ImhFormattedNumbersOnly | Qt::ImhNoPredictiveText);
    rate_->setText(draft_.rate);
    items->addWidget(fieldLabel(translate(QStringLiteral("Tax rate %")), rate_, column));
    items->addSpacing(4);
    items->addWidget(rate_);
    auto* helper = plainLabel(translate(QStringLiteral("Use 0 if you do not charge sales tax or VAT")), column);
    helper->setObjectName(QStringLiteral("setupRateHelper"));
    helper->setWordWrap(true);
    setMuted(helper);
    QFont small = helper->font();
    small.setPixelSize(12);
    helper->setFont(small);
    items->addSpacing(4);
    items->addWidget(helper);
    connect(rate_, &QLineEdit::textChanged, this, [this](const QString& text) { draft_.rate = text; });

    // 9. The example products.
    items->addSpacing(8);
    examples_ = new QCheckBox(translate(QStringLiteral("Add example products to try it out")), column);
    examples_->setObjectName(QStringLiteral("setupExamples"));
    examples_->setChecked(draft_.addExamples);
    connect(examples_, &QCheckBox::toggled, this, [this](bool on) { draft_.addExamples = on; });
    items->addWidget(examples_);

    // 10. Start selling.
    items->addSpacing(16);
    start_ = makeButton(ButtonVariant::Filled, translate(QStringLiteral("Start selling")), column);
    start_->setObjectName(QStringLiteral("setupStart"));
    start_->setFixedHeight(54);
    connect(start_, &QPushButton::clicked, this, &SetupScreen::finish);
    items->addWidget(start_);

    // 11. The privacy line.
    items->addSpacing(16);
    auto* privacy = plainLabel(translate(QStringLiteral("Your data stays on this device. No account needed.")), column);
    privacy->setObjectName(QStringLiteral("setupPrivacy"));
    privacy->setWordWrap(true);
    privacy->setAlignment(Qt::AlignCenter);
    setMuted(privacy);
    privacy->setFont(small);
    items->addWidget(privacy);

    showCurrency();
    showTaxMode();
    updateIcons();
}

const Currency& SetupScreen::currency() const { return draft_.currency; }

void SetupScreen::setCurrency(const Currency& currency) {
    draft_.currency = currency;
    showCurrency();
}

TaxMode SetupScreen::taxMode() const { return draft_.taxMode; }

void SetupScreen::setTaxMode(TaxMode mode) {
    draft_.taxMode = mode;
    showTaxMode();
}

void SetupScreen::showCurrency() {
    const Currency& c = draft_.currency;
    currencyButton_->setText(translateWith(QStringLiteral("Currency: {code}  ({n})"),
                                           {{QStringLiteral("code"), c.code},
                                            {QStringLiteral("n"), moneyText(123450, c)}}));
}

void SetupScreen::showTaxMode() {
    exclusive_->setChecked(draft_.taxMode == TaxMode::exclusive);
    inclusive_->setChecked(draft_.taxMode == TaxMode::inclusive);
}

void SetupScreen::updateIcons() {
    if (!language_ || !currencyButton_) return;  // a change while the screen is being built
    const Theme& theme = currentTheme();
    language_->setIcon(glyphIcon(QStringLiteral("language"), theme.primary, 18));
    currencyButton_->setIcon(glyphIcon(QStringLiteral("payments"), theme.primary, 24));
}

void SetupScreen::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) updateIcons();
}

void SetupScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!focused_) {
        focused_ = true;
        name_->setFocus(Qt::OtherFocusReason);
    }
}

void SetupScreen::chooseLanguage() {
    const std::optional<QString> code = pickLanguage(this, state_.data().settings.language);
    if (!code) return;
    // Stored at once; the interface is then rebuilt in the new language from the draft, so a
    // failed write is reported from the window.
    runGuardedWrite(window(), state_.chooseLanguage(*code));
}

void SetupScreen::chooseCurrency() {
    const std::optional<Currency> chosen = pickCurrency(this, draft_.currency);
    if (chosen) setCurrency(*chosen);
}

void SetupScreen::finish() {
    if (busy_) return;
    busy_ = true;
    const SetupChoices choices{name_->text(), draft_.currency, draft_.taxMode, rate_->text()};
    const bool addExamples = draft_.addExamples;
    AppState* state = &state_;
    QPointer<SetupScreen> self(this);
    QPointer<QWidget> window(this->window());
    runSaveThen(
        this, start_,
        [this, state, choices] {
            QFuture<void> written = state->completeSetup(choices);
            // The set-up is only shown while it is not done: the handler has refused when it still
            // is not. A refusal has changed nothing and its future is finished; it is shown at once
            // and the screen stays as it was.
            if (!state->data().settings.setupDone) written.waitForFinished();  // throws the refusal
            // The set-up is over: a later set-up in this run starts from the settings again.
            draft_.deleteLater();
            return written;
        },
        // The notification has replaced this screen by the sections (it is deleted later); what
        // follows runs on the AppState, and a failure is shown at the foot of the window.
        [self, state, addExamples, window](bool saved) {
            if (!state->data().settings.setupDone) {
                if (self) self->busy_ = false;
                return;
            }
            if (!saved || !addExamples || !state->data().products.empty()) return;
            runGuardedWrite(window, addExampleProducts(*state));
        });
}

}  // namespace calvera
