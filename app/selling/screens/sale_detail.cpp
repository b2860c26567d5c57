/*
 * Shows one past sale or refund as a receipt in a panel, with a label for a refund's origin or a
 * badge for a partly refunded sale. What to show is worked out once, before the panel opens, and
 * captured by value in the two builders, so the label, the badge and the Refund button do not
 * follow later changes to the data.
 */
#include "selling/screens/sale_detail.h"

#include "frame/app_state.h"
#include "frame/screens/controls.h"
#include "frame/screens/form_controls.h"
#include "frame/screens/panel.h"
#include "frame/screens/theme.h"
#include "frame/translations.h"
#include "selling/receipt_doc.h"
#include "selling/refund_draft.h"
#include "selling/sales_history.h"
#include "selling/screens/receipt_output.h"
#include "selling/screens/receipt_view.h"
#include "selling/screens/refund_dialog.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace calvera {

Panel* showSaleDetail(QWidget* place, AppState& state, const Sale& sale) {
    if (!place) return nullptr;
    const auto doc = std::make_shared<const ReceiptDoc>(sale, state.data().settings);
    const bool refund = sale.kind == SaleKind::refund;
    // For a refund this test and the next stop at !refund, so neither isPartlyRefunded nor a
    // RefundDraft is run on it.
    const bool partly = !refund && isPartlyRefunded(state.data(), sale);
    // The draft is a throwaway, built only to ask whether a line has something left; the dialog
    // makes its own.
    const bool canRefund = !refund && RefundDraft(state.data(), sale).anyLeft();
    QString refundOfNumber;
    if (refund && sale.refundOf) {
        // Stands when no sale in the data has the id in refundOf; the loop replaces it with the
        // number when one does. A refund without refundOf keeps the empty string and gets no
        // label.
        refundOfNumber = QStringLiteral("an older sale");
        for (const Sale& s : state.data().sales)
            if (s.id == *sale.refundOf) {
                refundOfNumber = s.number;
                break;
            }
    }

    const PanelContent content = [doc, refund, partly, refundOfNumber](QWidget* panelPlace) -> QWidget* {
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("saleDetail"));
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        if (refund && !refundOfNumber.isEmpty())
            column->addWidget(wrappedLabel(translate(QStringLiteral("Refund for {n}"), {{QStringLiteral("n"), refundOfNumber}}),
                                           QStringLiteral("refundFor"), body));
        if (partly) {
            auto* badge = new ColorBadge(translate(QStringLiteral("Partly refunded")), statusColors(panelPlace).warn, body);
            badge->setObjectName(QStringLiteral("partlyRefunded"));
            column->addWidget(badge, 0, Qt::AlignLeading);
        }
        column->addWidget(new ReceiptCard(*doc), 0, Qt::AlignHCenter);
        return body;
    };

    // The Refund handler runs after this function has returned and after the panel is dismissed,
    // so it keeps a pointer that turns null if the page has been destroyed.
    QPointer<QWidget> origin(place);
    AppState* st = &state;
    const PanelActions actions = [doc, canRefund, origin, st](QWidget* panelPlace) {
        QList<QWidget*> buttons;
        if (canRefund) {
            QPushButton* refundButton = makeIconTextButton(ButtonVariant::Text, QStringLiteral("undo"),
                                                           translate(QStringLiteral("Refund")));
            refundButton->setObjectName(QStringLiteral("startRefund"));
            // The detail closes first, and the dialog opens over origin because panelPlace belongs
            // to the closing panel.
            QObject::connect(refundButton, &QPushButton::clicked, refundButton, [doc, origin, st, panelPlace] {
                dismissPanel(panelPlace);
                if (origin) showRefundDialog(origin, *st, doc->sale);
            });
            buttons << refundButton;
        }
        QPushButton* pdf = makeIconTextButton(ButtonVariant::Outlined, QStringLiteral("picture_as_pdf"),
                                              translate(QStringLiteral("PDF")));
        pdf->setObjectName(QStringLiteral("savePdf"));
        QObject::connect(pdf, &QPushButton::clicked, pdf, [doc, panelPlace] { saveReceiptPdf(panelPlace, *doc); });
        QPushButton* print = makeIconTextButton(ButtonVariant::Filled, QStringLiteral("print"),
                                                translate(QStringLiteral("Print")));
        print->setObjectName(QStringLiteral("print"));
        QObject::connect(print, &QPushButton::clicked, print, [doc, panelPlace] { printReceipt(panelPlace, *doc); });
        buttons << pdf << print;
        return buttons;
    };

    return openPanel(place, sale.number, content, actions, kSaleDetailWidth);
}

}  // namespace calvera
