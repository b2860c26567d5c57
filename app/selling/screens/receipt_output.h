#pragma once
// The receipt off screen: rendered to PNG images, placed on PDF pages exactly as wide as the
// receipt paper, printed, and saved as a PDF file. Paper, screen and file all show the one
// ReceiptView layout.

#include "selling/receipt_doc.h"

#include <QByteArray>
#include <QRectF>

#include <functional>
#include <vector>

class QPrinter;
class QWidget;

namespace calvera {

struct PngImage {
    QByteArray bytes;
    int width = 0;   // pixels
    int height = 0;  // pixels
};

// The tallest image renderToPng makes; a taller element comes as several images.
inline constexpr int kMaxImageHeight = 6000;

// Lays element out off screen at exactly width logical pixels and its natural height, on white,
// in the layout direction of context (the application's when context is null), at one pixel per
// logical pixel, and paints it. The picture comes as PNG images of at most maxHeight rows each,
// top to bottom, so that nothing below the first maxHeight rows is lost. An image ends at the
// lowest of breaks (rows between lines of text, ascending) that keeps it within maxHeight, so that
// a page break between images cuts no line. Throws std::runtime_error when an image cannot be
// encoded.
std::vector<PngImage> renderToPng(QWidget& element, const QWidget* context, int width,
                                  int maxHeight = kMaxImageHeight, const std::vector<int>& breaks = {});

// The width in pixels at which a receipt is rendered for its paper: 230 for 58 mm, else 310.
int receiptRenderWidth(int paperMm);
// The paper's width in points (72 to the inch): 58 mm is 164.41 points, 80 mm 226.77.
double paperWidthPoints(int paperMm);
// The margin on every side of a receipt page: 2 mm, in points.
double receiptMarginPoints();
// The tallest page the PDF holds, in points (the PDF's own limit for a page's side).
inline constexpr double kMaxPdfPageHeight = 14400;

// One page of a receipt on paper, in points from the page's top left corner.
struct ReceiptPage {
    struct Placement {
        int image = 0;  // index in the rendered images
        QRectF rect;
    };
    double width = 0;
    double height = 0;
    std::vector<Placement> images;
};

// Places the rendered images (all of one width) one below the other between margins of 2 mm, the
// width between the margins filled, each page ending where its last image ends. A new page
// starts only where the next image would make the page taller than maxPageHeight.
std::vector<ReceiptPage> layoutReceiptPages(int paperMm, const std::vector<PngImage>& images,
                                            double maxPageHeight);

// The receipt as PDF pages exactly as wide as its paper, each as tall as its part of the
// receipt (one page unless the receipt is taller than a PDF page can be), the images stored
// losslessly; author, title, creator and creation date set. Throws std::runtime_error when the
// PDF cannot be made.
QByteArray receiptPdf(const QWidget* context, const ReceiptDoc& doc);

// Chooses the printer and its options for a print job; false when the user cancelled. The default
// shows the platform's print dialog; tests set their own (an empty function restores it).
using PrintDialogHook = std::function<bool(QPrinter& printer, QWidget* parent)>;
void setPrintDialogHook(PrintDialogHook hook);

// Prints the receipt as one page as wide as the paper and as tall as the receipt, without
// margins, in a job named after the sale's number and ".pdf". A cancelled print dialog prints
// nothing. Runs under the guarded runner: a failure shows at the foot of the window.
void printReceipt(QWidget* context, const ReceiptDoc& doc);

// Offers the receipt's PDF to the save dialog as the sale's number and ".pdf"; says "Receipt
// saved." when the user chose a place and the screen is still shown. Runs under the guarded
// runner.
void saveReceiptPdf(QWidget* context, const ReceiptDoc& doc);

}  // namespace calvera
