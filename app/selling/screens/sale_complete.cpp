/*
 * Shows the outcome of a finished sale or refund in a panel: the change to hand back, the receipt
 * card and three buttons. One ReceiptDoc is built up front and shared by the content and the save
 * and print handlers, so what is saved or printed is the receipt on screen. ButtonGlyph keeps the
 * buttons' icons in step with the theme. openSaleComplete returns at once, while showSaleComplete
 * waits for the panel to close.
 */
#include "selling/screens/sale_complete.h"

#include "frame/title_bar/fonts.h"
#include "frame/screens/controls.h"
#include "frame/screens/panel.h"
#include "frame/screens/theme.h"
#include "frame/translations.h"
#include "selling/receipt_doc.h"
#include "selling/screens/receipt_output.h"
#include "selling/screens/receipt_view.h"

#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace calvera {

namespace {

constexpr int kIconSize = 18;


// Gives a button an icon of the icon font in its text colour, again whenever the theme changes.
class ButtonGlyph : public QObject {
public:
    // The button is the parent, so the glyph is deleted with it and actionButton need not keep the
    // pointer.
    ButtonGlyph(QPushButton* button, QString name, bool filled)
        : QObject(button), button_(button), name_(std::move(name)), filled_(filled) {
        button->setIconSize(QSize(kIconSize, kIconSize));
        button->installEventFilter(this);
        refresh();
    }

protected:
    // Returning false lets the button handle the event as well; the filter just listens.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) refresh();
        return false;
    }

private:
    void refresh() {
        const Theme& theme = currentTheme();
        const QColor color = filled_ ? theme.onPrimary : theme.primary;
        // One theme change can bring both a style and a palette event, and the icon is made again
        // only when the colour differs. color_ starts as an invalid colour, so the first call gets
        // past this test.
        if (color == color_) return;
        color_ = color;
        button_->setIcon(glyphIcon(name_, color, kIconSize));
    }

    QPushButton* button_;
    QString name_;
    bool filled_;
    QColor color_;
};

QPushButton* actionButton(ButtonVariant variant, const QString& text, const QString& icon, const char* name) {
    QPushButton* button = makeButton(variant, text);
    button->setObjectName(QString::fromLatin1(name));
    new ButtonGlyph(button, icon, variant == ButtonVariant::Filled);
    return button;
}

}  // namespace

Panel* openSaleComplete(QWidget* place, const Settings& settings, const Sale& sale) {
    if (!place) return nullptr;
    const auto doc = std::make_shared<const ReceiptDoc>(sale, settings);
    const bool refund = sale.kind == SaleKind::refund;

    const PanelContent content = [doc](QWidget* place) -> QWidget* {
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("saleComplete"));
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        // Change of 0, as after an exact payment, adds no label and the receipt comes first.
        if (doc->sale.change > 0) {
            auto* change = new QLabel(translate(QStringLiteral("Give change: {n}"),
                                                {{QStringLiteral("n"), doc->money(doc->sale.change)}}));
            change->setObjectName(QStringLiteral("giveChange"));
            // Keeps the label from reading the translated text as rich text.
            change->setTextFormat(Qt::PlainText);
            change->setWordWrap(true);
            change->setAlignment(Qt::AlignCenter);
            change->setProperty("status", QStringLiteral("good"));
            QFont font = change->font();
            font.setPixelSize(22);
            font.setWeight(QFont::ExtraBold);
            change->setFont(font);
            column->addWidget(change);
        }
        column->addWidget(new ReceiptCard(*doc), 0, Qt::AlignHCenter);
        Q_UNUSED(place);
        return body;
    };

    const PanelActions actions = [doc, refund](QWidget* place) {
        QPushButton* save = actionButton(ButtonVariant::Outlined, translate(QStringLiteral("Save PDF")),
                                         QStringLiteral("picture_as_pdf"), "savePdf");
        QObject::connect(save, &QPushButton::clicked, save, [doc, place] { saveReceiptPdf(place, *doc); });
        QPushButton* print = actionButton(ButtonVariant::Outlined, translate(QStringLiteral("Print")),
                                          QStringLiteral("print"), "print");
        QObject::connect(print, &QPushButton::clicked, print, [doc, place] { printReceipt(place, *doc); });
        // Only the wording depends on refund; the name, icon and action are the same for both.
        QPushButton* done =
            actionButton(ButtonVariant::Filled,
                         translate(refund ? QStringLiteral("Done") : QStringLiteral("New sale")),
                         QStringLiteral("add_shopping_cart"), "done");
        QObject::connect(done, &QPushButton::clicked, done, [place] { dismissPanel(place); });
        return QList<QWidget*>{save, print, done};
    };

    return openPanel(place, translate(refund ? QStringLiteral("Refund complete") : QStringLiteral("Sale complete")),
                     content, actions, kSaleCompleteWidth);
}

// With a null place openSaleComplete gives null, and this returns without waiting.
void showSaleComplete(QWidget* place, const Settings& settings, const Sale& sale) {
    if (Panel* panel = openSaleComplete(place, settings, sale)) execPanel(panel);
}

}  // namespace calvera
