/*
 * Shows expiring batches as a card that follows the AppState. Each changed signal runs rebuild,
 * which computes entries and totals afresh, packs what the card displays into a Source and
 * compares it with the one last shown. Only a difference clears the body and lays it out again. A
 * write-off goes through confirmWriteOff, whose callback tells the owner through onChanged_.
 */
#include "catalogue/screens/expiry_card.h"

#include "catalogue/expiry_entries.h"
#include "catalogue/product_text.h"
#include "catalogue/screens/text_field.h"
#include "catalogue/screens/write_off.h"
#include "frame/app_state.h"
#include "frame/title_bar/fonts.h"
#include "frame/formatters.h"
#include "frame/screens/theme.h"
#include "frame/screens/wrap_layout.h"
#include "frame/translations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cstddef>

namespace calvera {

namespace {

// One line of text cut with an ellipsis at its end when it does not fit.
class ElidedLabel : public QLabel {
public:
    // The Ignored width lets a layout make the label narrower than its text; otherwise a long name
    // would claim its full width and never be cut. The tooltip keeps the whole text within reach.
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr) : QLabel(text, parent) {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(text);
    }

protected:
    // The cut is made at each paint, so it follows the current width while text() keeps the full
    // string. visualAlignment turns the leading edge into left or right first, which puts the text
    // on the right in a right-to-left layout.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
        const int align = int(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeading | Qt::AlignVCenter));
        style()->drawItemText(&painter, contentsRect(), align, palette(), isEnabled(), shown, foregroundRole());
    }
};

QString entryTitle(const Product& product) {
    const QString description = productDescription(product);
    return description.isEmpty() ? product.name : product.name + QStringLiteral(" · ") + description;
}

// Reads the expiry without a check, so the entry's batch must have a date. For batch A1 with 3
// packs and 5 days left the parts are "Batch A1", "Expires ... (5 days)" and "3 packs"; an empty
// batch number shows as "-".
QString entryDetails(const ExpiryEntry& e) {
    const QString number = e.batch.number.isEmpty() ? QStringLiteral("-") : e.batch.number;
    const QString date = formatDate(*e.batch.expiry);
    const QString when = e.expired()
        ? translate(QStringLiteral("Expired {date}"), {{QStringLiteral("date"), date}})
        : translate(QStringLiteral("Expires {date} ({days} days)"),
                    {{QStringLiteral("date"), date}, {QStringLiteral("days"), QString::number(e.days)}});
    return translate(QStringLiteral("Batch {number}"), {{QStringLiteral("number"), number}}) + QStringLiteral(" · ") +
           when + QStringLiteral(" · ") +
           translate(QStringLiteral("{n} packs"), {{QStringLiteral("n"), formatQty(e.batch.qty)}});
}

}  // namespace

// body_ is laid on child(), the empty widget handed to TitledCard, and must exist before the first
// rebuild, which clears and fills it. The card keeps a reference to state, so state must outlive
// it.
ExpiryCard::ExpiryCard(AppState& state, std::function<void()> onChanged, QWidget* parent)
    : TitledCard(translate(QStringLiteral("Expiry")), new QWidget, parent), state_(state), onChanged_(std::move(onChanged)) {
    setObjectName(QStringLiteral("expiryCard"));
    body_ = new QVBoxLayout(child());
    body_->setContentsMargins(0, 4, 0, 0);
    body_->setSpacing(6);
    connect(&state_, &AppState::changed, this, &ExpiryCard::rebuild);
    rebuild();
}

// The figures cover the entries beyond the row limit too: with 32 expired batches the badge says
// 32 while the list stops at 30. A count of zero takes the neutral outline colour. Colours are
// fixed when the badge is built, which is why Source includes the dark flag.
QWidget* ExpiryCard::buildBadges(int expired, Money expiredValue, int expiring, Money expiringValue) {
    const Settings& settings = state_.data().settings;
    const StatusColors colors = statusColors(this);
    const QColor neutral = currentTheme().outline;
    auto* badges = new QWidget;
    badges->setObjectName(QStringLiteral("expiryBadges"));
    auto* flow = new WrapLayout(badges, Qt::AlignLeading | Qt::AlignTop, 8);
    auto* expiredBadge = new ColorBadge(
        translate(QStringLiteral("{n} expired · {value}"),
                  {{QStringLiteral("n"), QString::number(expired)},
                   {QStringLiteral("value"), moneyText(expiredValue, settings.currency)}}),
        expired > 0 ? colors.bad : neutral);
    expiredBadge->setObjectName(QStringLiteral("expiredBadge"));
    auto* expiringBadge = new ColorBadge(
        translate(QStringLiteral("{n} expiring within {days} days · {value}"),
                  {{QStringLiteral("n"), QString::number(expiring)},
                   {QStringLiteral("days"), QString::number(settings.expiryWarnDays)},
                   {QStringLiteral("value"), moneyText(expiringValue, settings.currency)}}),
        expiring > 0 ? colors.warn : neutral);
    expiringBadge->setObjectName(QStringLiteral("expiringBadge"));
    flow->addWidget(expiredBadge);
    flow->addWidget(expiringBadge);
    return badges;
}

// The totals are compared besides the rows because entries past kMaxRows are not in rows: a
// changed quantity in the 31st entry shows up only in the totals. Currency, language and dark
// alter the texts or colours even when the entries stay the same.
bool ExpiryCard::Source::operator==(const Source& o) const {
    if (rows.size() != o.rows.size()) return false;
    for (size_t i = 0; i < rows.size(); ++i) {
        // A product is never changed in place: the same record means the same name and cost.
        if (rows[i].product != o.rows[i].product || !(rows[i].batch == o.rows[i].batch) || rows[i].days != o.rows[i].days)
            return false;
    }
    return totals.expired == o.totals.expired && totals.expiredValue == o.totals.expiredValue &&
           totals.expiring == o.totals.expiring && totals.expiringValue == o.totals.expiringValue &&
           warnDays == o.warnDays && currency == o.currency && language == o.language && dark == o.dark;
}

void ExpiryCard::rebuild() {
    // The title lies outside body_, so refilling the body would not renew it after a language
    // change.
    title()->setText(translate(QStringLiteral("Expiry")));
    const Settings& settings = state_.data().settings;
    std::vector<ExpiryEntry> entries = expiryEntries(state_.data().products, state_.now(), settings.expiryWarnDays);
    const ExpiryTotals totals = expiryTotals(entries);
    // The minimum keeps the end iterator inside the vector: 4 entries give 4 rows, 50 give the
    // first 30. The rows are copies, so entries is still whole after source is moved into shown_.
    Source source{std::vector<ExpiryEntry>(entries.begin(), entries.begin() + std::ptrdiff_t(std::min(entries.size(), size_t(kMaxRows)))),
                  totals, settings.expiryWarnDays, settings.currency, currentLanguageCode(), currentTheme().dark};
    // shown_ is empty on the first run, so the first call builds the card in any case.
    if (shown_ && *shown_ == source) return;
    shown_ = std::move(source);
    clearLayout(body_);
    body_->addWidget(buildBadges(totals.expired, totals.expiredValue, totals.expiring, totals.expiringValue));
    if (entries.empty()) {
        QLabel* none = plainLabel(translate(QStringLiteral("No batches are expired or close to expiry.")));
        none->setObjectName(QStringLiteral("noExpiry"));
        setMuted(none);
        body_->addWidget(none);
        body_->addStretch(1);
        return;
    }
    const size_t shown = std::min(entries.size(), size_t(kMaxRows));
    for (size_t i = 0; i < shown; ++i) {
        const ExpiryEntry& e = entries[i];
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("expiryRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 4, 0, 4);
        layout->setSpacing(12);
        QLabel* icon = iconLabel(e.expired() ? QStringLiteral("event_busy") : QStringLiteral("schedule"), 22);
        icon->setProperty("status", e.expired() ? QStringLiteral("bad") : QStringLiteral("warn"));
        layout->addWidget(icon, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new ElidedLabel(entryTitle(*e.product));
        title->setObjectName(QStringLiteral("expiryTitle"));
        auto* details = new ElidedLabel(entryDetails(e));
        details->setObjectName(QStringLiteral("expiryDetails"));
        setMuted(details);
        texts->addWidget(title);
        texts->addWidget(details);
        layout->addLayout(texts, 1);
        if (e.expired()) {
            QPushButton* writeOff = makeButton(ButtonVariant::Text, translate(QStringLiteral("Write off")));
            writeOff->setObjectName(QStringLiteral("writeOff"));
            // Copied because the click comes long after this loop, when entries and e no longer
            // exist. confirmWriteOff receives the product, not the batch, so the rows of two
            // expired batches of one product pass on the same product.
            const Product product = *e.product;
            connect(writeOff, &QPushButton::clicked, this, [this, product] {
                // The card may be destroyed before the write-off reports back, so the callback
                // goes through a guarded pointer rather than this.
                QPointer<ExpiryCard> self(this);
                confirmWriteOff(this, state_, product, [self](bool) {
                    if (self && self->onChanged_) self->onChanged_();
                });
            });
            layout->addWidget(writeOff, 0, Qt::AlignVCenter);
        } else {
            QLabel* value = plainLabel(moneyText(expiryEntryValue(e), settings.currency));
            value->setObjectName(QStringLiteral("expiryValue"));
            layout->addWidget(value, 0, Qt::AlignVCenter);
        }
        body_->addWidget(row);
    }
    body_->addStretch(1);
}

}  // namespace calvera
