#pragma once
// The one layout of a receipt (ReceiptView), painted the same on screen, in the PDF and on paper:
// dark text on white whatever the theme, so that the screen shows what the paper will. ReceiptCard
// shows it on a white card for screens.

#include "selling/receipt_doc.h"

#include <QColor>
#include <QWidget>

#include <memory>
#include <vector>

namespace calvera {

// The fixed colours of the receipt: the same in every theme.
inline const QColor kReceiptInk{0x11, 0x18, 0x27};        // text
inline const QColor kReceiptSecondary{0x4B, 0x55, 0x63};  // secondary lines and dividers
inline const QColor kReceiptPaper{Qt::white};
inline const QColor kReceiptCardBorder{0xE5, 0xE7, 0xEB};

// A column of the receipt's lines as wide as the space it receives (less its contents margins),
// as tall as they need. Text is size 13 with a line height of 1.35; secondary lines size 11.
class ReceiptView : public QWidget {
    Q_OBJECT
public:
    explicit ReceiptView(ReceiptDoc doc, QWidget* parent = nullptr);
    ~ReceiptView() override;

    const ReceiptDoc& doc() const { return doc_; }

    // Where each of doc().lines lies at the present width, in the widget's coordinates.
    std::vector<QRectF> lineRects() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Layout;
    const Layout& layoutFor(int width) const;

    ReceiptDoc doc_;
    mutable std::unique_ptr<Layout> layout_;
};

// The receipt on a white card 340 wide (inner margins 20 at the sides, 18 at top and bottom, a
// light grey border, corners rounded by 6, a soft shadow), for screens. It narrows when its place
// is narrower.
class ReceiptCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardWidth = 340;
    static constexpr int kShadow = 8;  // room around the card for its shadow

    explicit ReceiptCard(ReceiptDoc doc, QWidget* parent = nullptr);

    ReceiptView* view() const { return view_; }
    // The card itself, without the room for the shadow.
    QRect cardRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ReceiptView* view_;
};

}  // namespace calvera
