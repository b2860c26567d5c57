/*
 * Builds the picker from two callbacks handed to showPanel: one makes the body with the chips and
 * the typed row, the other makes the button that confirms the typed row. Both hold the same Fields
 * object, through which the button reads what was typed. A choice leaves through closePanel as a
 * Currency, straight from a chip or put together from the fields once the code passes its check.
 * pickCurrency returns whatever showPanel gives back.
 */
#include "frame/screens/currency_picker.h"

#include "frame/title_bar/fonts.h"
#include "frame/screens/controls.h"
#include "frame/screens/form_controls.h"
#include "frame/screens/panel.h"
#include "frame/screens/snack.h"
#include "frame/screens/theme.h"
#include "frame/screens/wrap_layout.h"
#include "frame/translations.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QValidator>
#include <QVBoxLayout>

#include <memory>

namespace calvera {

namespace {

constexpr int kChipSpacing = 8;
constexpr int kChipHeight = 32;

// The code is read as Latin-1, which is enough for ASCII letters; the symbol comes as a QString
// because signs such as the euro lie outside Latin-1.
Currency currency(const char* code, const QString& symbol, int decimals) {
    Currency c;
    c.code = QString::fromLatin1(code);
    c.symbol = symbol;
    c.decimals = decimals;
    c.symbolAfter = false;
    return c;
}

// A choice chip: the label in a rounded outline; the selected one filled, with a check mark.
class Chip : public PaintedButton {
public:
    Chip(const QString& text, bool selected, QWidget* parent) : PaintedButton(parent), selected_(selected) {
        setObjectName(QStringLiteral("currencyChip"));
        setText(text);
        setAccessibleName(text);
        // A click must not toggle the chip: its selection is fixed at construction, and the click
        // is the choice itself.
        setCheckable(false);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // Has Qt repaint the chip when the mouse enters or leaves, so the state layer keeps up
        // with it.
        setAttribute(Qt::WA_Hover);
        QFont f = font();
        f.setPixelSize(14);
        f.setWeight(QFont::Medium);
        setFont(f);
    }

    bool isSelected() const { return selected_; }

    // The width is the lead, the text and 12 px at the end: a 50 px label takes 12 + 50 + 12 = 74
    // px unselected. When selected, the lead is the check mark with 8 px on each side. paintEvent
    // cuts its text area by the same amounts, so change both together.
    QSize sizeHint() const override {
        const int text = fontMetrics().horizontalAdvance(this->text());
        const int lead = selected_ ? 8 + kCheckSize + 8 : 12;
        return {lead + text + 12, kChipHeight};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        const Theme& theme = currentTheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel inwards puts the 1 px outline on pixel centres, where antialiasing does not
        // blur its straight sides.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(box, 8, 8);
        if (selected_) {
            painter.fillPath(shape, theme.secondaryContainer);
        } else {
            painter.setPen(QPen(theme.outlineVariant, 1));
            painter.drawPath(shape);
        }
        // Painted over the fill but before the label, so hovering tints the background and not the
        // text.
        paintStateLayer(painter, shape, theme.onSurface);
        if (focusVisible()) {
            // With this second inset the line runs 1 px inside the edge, so the 2 px ring is not
            // clipped by the widget.
            painter.setPen(QPen(theme.primary, 2));
            painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        }
        const QColor ink = selected_ ? theme.onSecondaryContainer : theme.onSurfaceVariant;
        const bool rtl = isRightToLeft();
        QRect textArea = rect().adjusted(12, 0, -12, 0);
        if (selected_) {
            // Painter coordinates are not mirrored for right-to-left languages, so the check mark
            // and the text area are swapped by hand.
            const QRect check = rtl ? QRect(width() - 8 - kCheckSize, (height() - kCheckSize) / 2, kCheckSize, kCheckSize)
                                    : QRect(8, (height() - kCheckSize) / 2, kCheckSize, kCheckSize);
            paintCheck(painter, check, ink);
            textArea = rtl ? rect().adjusted(12, 0, -(8 + kCheckSize + 8), 0)
                           : rect().adjusted(8 + kCheckSize + 8, 0, -12, 0);
        }
        // Pen and font are set here so that the label does not depend on what the ring or the
        // check mark left in the painter.
        painter.setPen(ink);
        painter.setFont(font());
        painter.drawText(textArea, Qt::AlignCenter | Qt::TextSingleLine, text());
    }

private:
    bool selected_;
};

// Capitals as the code is typed, as a keyboard that capitalises every letter would give them.
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    // QLineEdit takes over the text as rewritten here. Nothing is refused while typing; the length
    // is checked when the button is clicked.
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};

// The state shared by the typed row and its button. The edits belong to the panel's widgets, so
// the QPointers turn null if those go first. The number of decimals is a copy the combo box keeps
// current, starting at 2.
struct Fields {
    QPointer<QLineEdit> code;
    QPointer<QLineEdit> symbol;
    int decimals = 2;
};

}  // namespace

const std::vector<Currency>& presetCurrencies() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // IDR and JPY have no decimals, the others two.
    static const std::vector<Currency> presets = {
        currency("USD", QStringLiteral("$"), 2),
        currency("EUR", QStringLiteral("\u20AC"), 2),
        currency("GBP", QStringLiteral("\u00A3"), 2),
        currency("CAD", QStringLiteral("CA$"), 2),
        currency("AUD", QStringLiteral("A$"), 2),
        currency("INR", QStringLiteral("\u20B9"), 2),
        currency("PKR", QStringLiteral("Rs"), 2),
        currency("BDT", QStringLiteral("\u09F3"), 2),
        currency("AED", QStringLiteral("AED"), 2),
        currency("SAR", QStringLiteral("SAR"), 2),
        currency("NGN", QStringLiteral("\u20A6"), 2),
        currency("KES", QStringLiteral("KSh"), 2),
        currency("ZAR", QStringLiteral("R"), 2),
        currency("PHP", QStringLiteral("\u20B1"), 2),
        currency("IDR", QStringLiteral("Rp"), 0),
        currency("MYR", QStringLiteral("RM"), 2),
        currency("TRY", QStringLiteral("\u20BA"), 2),
        currency("BRL", QStringLiteral("R$"), 2),
        currency("MXN", QStringLiteral("MX$"), 2),
        currency("JPY", QStringLiteral("\u00A5"), 0),
    };
    return presets;
}

std::optional<Currency> pickCurrency(QWidget* place, const Currency& current) {
    // Shared ownership keeps the fields alive for as long as any of the lambdas that captured
    // them.
    auto fields = std::make_shared<Fields>();

    auto content = [current, fields](QWidget* panel) -> QWidget* {
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("currencyPicker"));
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);

        // The presets; a click chooses at once. Their labels are never translated.
        auto* chips = new QWidget(body);
        chips->setObjectName(QStringLiteral("currencyChips"));
        auto* flow =
            new WrapLayout(chips, Qt::AlignLeading | Qt::AlignTop, kChipSpacing, WrapLayout::Hint::OneRow);
        for (const Currency& preset : presetCurrencies()) {
            // The codes are compared exactly, so a current currency outside the presets, such as
            // CHF, leaves all chips unselected.
            auto* chip = new Chip(preset.code + u' ' + preset.symbol, preset.code == current.code, chips);
            // Chip is local to this file; the dynamic properties make its code and state readable
            // through a plain QObject.
            chip->setProperty("code", preset.code);
            chip->setProperty("selected", chip->isSelected());
            // The preset is captured by value, and panel as the context object ends the connection
            // when the panel is destroyed.
            QObject::connect(chip, &QAbstractButton::clicked, panel,
                             [panel, preset] { closePanel(panel, preset); });
            flow->addWidget(chip);
        }
        column->addWidget(chips);

        column->addSpacing(20);
        auto* heading = plainLabel(translate(QStringLiteral("Another currency")), body);
        heading->setObjectName(QStringLiteral("anotherCurrency"));
        QFont bold = heading->font();
        bold.setWeight(QFont::Bold);
        heading->setFont(bold);
        column->addWidget(heading);
        column->addSpacing(8);

        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto* code = new QLineEdit;
        code->setObjectName(QStringLiteral("currencyCode"));
        code->setPlaceholderText(translate(QStringLiteral("e.g. CHF")));
        code->setValidator(new UpperCaseValidator(code));
        code->setInputMethodHints(Qt::ImhPreferUppercase | Qt::ImhNoPredictiveText);
        fields->code = code;
        // The edit was made without a parent; labelledField puts it in its own box, which then
        // owns it.
        row->addWidget(labelledField(translate(QStringLiteral("Code")), code, body), 1);
        auto* symbol = new QLineEdit;
        symbol->setObjectName(QStringLiteral("currencySymbol"));
        fields->symbol = symbol;
        row->addWidget(labelledField(translate(QStringLiteral("Symbol")), symbol, body), 1);

        // The decimals; these labels are the same in every language.
        auto* decimals = new QComboBox(body);
        decimals->setObjectName(QStringLiteral("currencyDecimals"));
        // The number travels as item data, so the handler below need not parse the label.
        for (int dp : {0, 2, 3}) decimals->addItem(QStringLiteral("%1 dp").arg(dp), dp);
        // findData turns the value into a row: 2 stands at index 1. The signal is connected
        // afterwards, as Fields already holds this value.
        decimals->setCurrentIndex(decimals->findData(fields->decimals));
        QObject::connect(decimals, &QComboBox::currentIndexChanged, body, [fields, decimals](int) {
            bool ok = false;
            const int dp = decimals->currentData().toInt(&ok);
            fields->decimals = ok ? dp : 2;
        });
        // The combo box has no label above it, so it is aligned with the bottom of the labelled
        // edits beside it.
        row->addWidget(decimals, 0, Qt::AlignBottom);
        column->addLayout(row);
        return body;
    };

    auto actions = [fields](QWidget* panel) -> QList<QWidget*> {
        auto* use = makeButton(ButtonVariant::Outlined, translate(QStringLiteral("Use this currency")));
        use->setObjectName(QStringLiteral("useCurrency"));
        QObject::connect(use, &QPushButton::clicked, panel, [panel, fields] {
            const QString code = trimText(fields->code ? fields->code->text() : QString()).toUpper();
            // A code of one character or none shows the message and leaves the panel open with the
            // typed text intact.
            if (code.size() < 2) {
                showSnack(panel, translate(QStringLiteral("Enter a currency code.")), true);
                return;
            }
            QString symbol = trimText(fields->symbol ? fields->symbol->text() : QString());
            // Without a symbol the code stands in: CHF with an empty symbol field gives the symbol
            // CHF.
            if (symbol.isEmpty()) symbol = code;
            Currency chosen;
            chosen.code = code;
            chosen.symbol = symbol;
            chosen.decimals = fields->decimals;
            chosen.symbolAfter = false;
            closePanel(panel, chosen);
        });
        return {use};
    };

    return showPanel<Currency>(place, translate(QStringLiteral("Currency")), content, actions, 460);
}

}  // namespace calvera
