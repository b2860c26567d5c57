/*
 * Turns a receipt into PNG pieces, places them on pages measured in points and sends the pages to
 * a PDF or a printer. receiptPdf and printReceipt both go through renderReceipt, renderToPng and
 * layoutReceiptPages, in that order; they differ in the page height they allow and in what draws
 * the placed images. libharu builds the PDF through HaruDocument, while QPainter draws on the
 * printer. Printing and saving run inside runGuarded, whereas receiptPdf and renderToPng throw to
 * their caller. The print dialog hook is the one state kept between calls.
 */
#include "selling/screens/receipt_output.h"

#include "frame/screens/file_dialogs.h"
#include "frame/screens/guarded.h"
#include "frame/screens/snack.h"
#include "frame/translations.h"
#include "selling/screens/receipt_view.h"

#include <hpdf.h>
#include <hpdf_doc.h>

#include <QBuffer>
#include <QDateTime>
#include <QGuiApplication>
#include <QImage>
#include <QLayout>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>

namespace calvera {

namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr int kReceiptPadding = 8;  // white space around the receipt in its image

// A function static exists on first use, whatever the order in which other files initialise. An
// empty function tests false in printReceipt, which then uses platformPrintDialog.
PrintDialogHook& printDialogHook() {
    static PrintDialogHook hook;
    return hook;
}

bool platformPrintDialog(QPrinter& printer, QWidget* parent) {
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

// The receipt's images for its paper, each at most maxHeight rows tall.
std::vector<PngImage> renderReceipt(const QWidget* context, const ReceiptDoc& doc, int maxHeight) {
    ReceiptView view(doc);
    // The padding counts as part of the render width: at 58 mm the view is 230 wide and its lines
    // get 230 - 2 * 8 = 214.
    view.setContentsMargins(kReceiptPadding, kReceiptPadding, kReceiptPadding, kReceiptPadding);
    const int width = receiptRenderWidth(doc.paperMm());
    view.setLayoutDirection(context ? context->layoutDirection() : QGuiApplication::layoutDirection());
    // lineRects lays out for the view's current width, so margins, direction and size must be set
    // before the breaks are read.
    view.resize(width, view.heightForWidth(width));
    std::vector<int> breaks;
    // Rounded up so that a cut lies below the line's last partly covered row: a bottom of 25.55
    // becomes a break at row 26.
    for (const QRectF& line : view.lineRects()) breaks.push_back(int(std::ceil(line.bottom())));
    return renderToPng(view, context, width, maxHeight, breaks);
}

// A libharu document whose failures become exceptions. libharu reports errors through a C
// callback, which only records them; every step is checked afterwards.
class HaruDocument {
public:
    HaruDocument() : pdf_(HPDF_New(&HaruDocument::onError, this)) {
        if (!pdf_) throw std::runtime_error("The PDF could not be started (out of memory)");
    }
    ~HaruDocument() { HPDF_Free(pdf_); }
    HaruDocument(const HaruDocument&) = delete;
    HaruDocument& operator=(const HaruDocument&) = delete;

    HPDF_Doc get() const { return pdf_; }

    void check(HPDF_STATUS status, const char* step) {
        if (status != HPDF_OK || error_ != HPDF_OK) fail(step, status);
    }
    template <class Handle>
    Handle check(Handle handle, const char* step) {
        if (!handle || error_ != HPDF_OK) fail(step, HPDF_OK);
        return handle;
    }

    // A text entry of the document information. PDF text strings are PDFDocEncoding or UTF-16BE
    // with a byte order mark: ASCII goes as it is, anything else as UTF-16BE.
    void setInfo(HPDF_InfoType type, const char* key, const QString& text) {
        const bool ascii = std::all_of(text.begin(), text.end(),
                                       [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; });
        if (ascii) {
            check(HPDF_SetInfoAttr(pdf_, type, text.toLatin1().constData()), "document information");
            return;
        }
        // The placeholder makes libharu create the information dictionary that pdf_->info points
        // to; the binary value then replaces the blank under the same key. type and key must
        // therefore name the same entry.
        check(HPDF_SetInfoAttr(pdf_, type, " "), "document information");
        QByteArray bytes("\xFE\xFF", 2);
        for (const QChar c : text) {
            // High byte first: U+00E9 becomes 00 E9. A character beyond U+FFFF is already two
            // QChars, and its surrogate pair passes through as UTF-16BE wants it.
            bytes.append(char(c.unicode() >> 8));
            bytes.append(char(c.unicode() & 0xFF));
        }
        HPDF_Binary value = check(
            HPDF_Binary_New(pdf_->mmgr, reinterpret_cast<HPDF_BYTE*>(bytes.data()), HPDF_UINT(bytes.size())),
            "document information");
        check(HPDF_Dict_Add(pdf_->info, key, value), "document information");
    }

    void setCreationDate(const QDateTime& now) {
        const int offset = now.offsetFromUtc();
        // The sign travels in ind, so hours and minutes come from the absolute offset: -12600
        // seconds gives '-', 3 hours and 12600 % 3600 / 60 = 30 minutes.
        const int absolute = std::abs(offset);
        HPDF_Date date{};
        date.year = now.date().year();
        date.month = now.date().month();
        date.day = now.date().day();
        date.hour = now.time().hour();
        date.minutes = now.time().minute();
        date.seconds = now.time().second();
        date.ind = offset == 0 ? 'Z' : offset > 0 ? '+' : '-';
        date.off_hour = absolute / 3600;
        date.off_minutes = absolute % 3600 / 60;
        check(HPDF_SetInfoDateAttr(pdf_, HPDF_INFO_CREATION_DATE, date), "creation date");
    }

    QByteArray bytes() {
        check(HPDF_SaveToStream(pdf_), "writing");
        const HPDF_UINT32 size = HPDF_GetStreamSize(pdf_);
        QByteArray out(qsizetype(size), Qt::Uninitialized);
        HPDF_UINT32 read = size;
        const HPDF_STATUS status = HPDF_ReadFromStream(pdf_, reinterpret_cast<HPDF_BYTE*>(out.data()), &read);
        // Reading the whole stream may report its end; only a short read is a failure.
        if ((status != HPDF_OK && status != HPDF_STREAM_EOF) || read != size || size == 0) {
            fail("reading the document", status);
        }
        return out;
    }

private:
    static void HPDF_STDCALL onError(HPDF_STATUS error, HPDF_STATUS detail, void* data) {
        auto* self = static_cast<HaruDocument*>(data);
        // The end of a stream is reported as an error too; recording it would make every later
        // check fail.
        if (error == HPDF_STREAM_EOF) return;
        // The first error is kept, since later ones are often only its consequences.
        if (self->error_ == HPDF_OK) {
            self->error_ = error;
            self->detail_ = detail;
        }
    }

    [[noreturn]] void fail(const char* step, HPDF_STATUS status) {
        const HPDF_STATUS error = error_ != HPDF_OK ? error_ : status;
        throw std::runtime_error(QStringLiteral("The PDF could not be made (%1: error 0x%2, detail %3)")
                                     .arg(QString::fromLatin1(step))
                                     .arg(qulonglong(error), 4, 16, QChar(u'0'))
                                     .arg(qulonglong(detail_))
                                     .toStdString());
    }

    HPDF_Doc pdf_;
    HPDF_STATUS error_ = HPDF_OK;
    HPDF_STATUS detail_ = HPDF_OK;
};

}  // namespace

std::vector<PngImage> renderToPng(QWidget& element, const QWidget* context, int width, int maxHeight,
                                  const std::vector<int>& breaks) {
    if (width < 1 || maxHeight < 1) throw std::invalid_argument("renderToPng: empty image size");
    element.setLayoutDirection(context ? context->layoutDirection() : QGuiApplication::layoutDirection());
    element.ensurePolished();
    QLayout* layout = element.layout();
    if (layout) layout->activate();
    const int natural =
        element.hasHeightForWidth() ? element.heightForWidth(width) : element.sizeHint().height();
    // At least one row, so the loop below runs and the result is never empty; printReceipt relies
    // on that when it takes pages.front().
    const int height = std::max(1, natural);
    element.resize(width, height);
    if (layout) {
        // A hidden widget gets no resize event: lay its children out now.
        layout->invalidate();
        layout->setGeometry(element.rect());
    }

    std::vector<PngImage> images;
    for (int top = 0; top < height;) {
        int bottom = std::min(height, top + maxHeight);
        if (bottom < height) {
            // Picks the largest break not beyond bottom. With 250 rows, maxHeight 100 and breaks
            // 40, 90, 130, 180, the pieces end at 90, 180 and 250. A break at or before top is
            // refused, as the loop would not advance; the cut then falls at maxHeight, even
            // through a line.
            const auto after = std::upper_bound(breaks.begin(), breaks.end(), bottom);
            if (after != breaks.begin() && *(after - 1) > top) bottom = *(after - 1);
        }
        const int rows = bottom - top;
        QImage image(width, rows, QImage::Format_RGB32);
        image.setDevicePixelRatio(1);
        image.fill(Qt::white);
        // Only rows top to bottom are painted, moved to the image's origin. The flags leave out
        // the window background, so the white fill stays where the element paints nothing.
        element.render(&image, QPoint(0, 0), QRegion(0, top, width, rows), QWidget::DrawChildren);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG")) throw std::runtime_error("The receipt image could not be encoded");
        images.push_back({std::move(bytes), width, rows});
        top = bottom;
    }
    return images;
}

int receiptRenderWidth(int paperMm) { return paperMm == 58 ? 230 : 310; }

double paperWidthPoints(int paperMm) { return paperMm * kPointsPerMm; }

double receiptMarginPoints() { return 2 * kPointsPerMm; }

std::vector<ReceiptPage> layoutReceiptPages(int paperMm, const std::vector<PngImage>& images,
                                            double maxPageHeight) {
    const double pageWidth = paperWidthPoints(paperMm);
    const double margin = receiptMarginPoints();
    const double imageWidth = pageWidth - 2 * margin;
    std::vector<ReceiptPage> pages;
    for (int i = 0; i < int(images.size()); ++i) {
        const PngImage& image = images[size_t(i)];
        // At 58 mm imageWidth is 164.41 - 11.34 = 153.07 points, so an image of 230 by 460 pixels
        // becomes 306.14 points tall.
        const double height = imageWidth * image.height / image.width;
        // An image that alone exceeds maxPageHeight is still placed, on a page of its own. A
        // caller that must keep the limit has to bound the image height first, as receiptPdf does.
        if (pages.empty() || (!pages.back().images.empty() && pages.back().height + height > maxPageHeight)) {
            pages.push_back({pageWidth, 2 * margin, {}});
        }
        ReceiptPage& page = pages.back();
        // page.height already counts both margins, so taking one off gives the next free position.
        // Images 100 and 50 points tall start at 5.67 and 105.67, and the page ends at 161.34.
        page.images.push_back({i, QRectF(margin, page.height - margin, imageWidth, height)});
        page.height += height;
    }
    return pages;
}

QByteArray receiptPdf(const QWidget* context, const ReceiptDoc& doc) {
    const int paper = doc.paperMm();
    // Images no taller than a page can hold, at most kMaxImageHeight rows each.
    const double scale = (paperWidthPoints(paper) - 2 * receiptMarginPoints()) / receiptRenderWidth(paper);
    const double pageRoom = kMaxPdfPageHeight - 2 * receiptMarginPoints();
    // One row is 153.07 / 230 = 0.666 points at 58 mm, so a page has room for about 21,600 rows
    // and kMaxImageHeight is the tighter bound. Three full images of 6000 rows, 3993 points each,
    // fit a page; a fourth starts the next.
    const int maxRows = std::clamp(int(std::floor(pageRoom / scale)), 1, kMaxImageHeight);
    const std::vector<PngImage> images = renderReceipt(context, doc, maxRows);
    const std::vector<ReceiptPage> pages = layoutReceiptPages(paper, images, kMaxPdfPageHeight);

    HaruDocument pdf;
    pdf.check(HPDF_SetCompressionMode(pdf.get(), HPDF_COMP_ALL), "compression");
    pdf.setInfo(HPDF_INFO_AUTHOR, "Author", doc.settings.storeName);
    pdf.setInfo(HPDF_INFO_TITLE, "Title", doc.title + u' ' + doc.sale.number);
    pdf.setInfo(HPDF_INFO_CREATOR, "Creator", QStringLiteral("Calvera by Norvale"));
    pdf.setCreationDate(QDateTime::currentDateTime());

    for (const ReceiptPage& page : pages) {
        HPDF_Page p = pdf.check(HPDF_AddPage(pdf.get()), "page");
        pdf.check(HPDF_Page_SetWidth(p, HPDF_REAL(page.width)), "page width");
        pdf.check(HPDF_Page_SetHeight(p, HPDF_REAL(page.height)), "page height");
        for (const ReceiptPage::Placement& placed : page.images) {
            const QByteArray& png = images[size_t(placed.image)].bytes;
            HPDF_Image image = pdf.check(
                HPDF_LoadPngImageFromMem(pdf.get(), reinterpret_cast<const HPDF_BYTE*>(png.constData()),
                                         HPDF_UINT(png.size())),
                "receipt image");
            const QRectF& r = placed.rect;
            // PDF measures y upward from the page's bottom edge, the placements downward from the
            // top. On a page 161.34 tall, a rect ending at 105.67 is drawn at y = 55.67.
            pdf.check(HPDF_Page_DrawImage(p, image, HPDF_REAL(r.left()), HPDF_REAL(page.height - r.bottom()),
                                          HPDF_REAL(r.width()), HPDF_REAL(r.height())),
                      "receipt image");
        }
    }
    return pdf.bytes();
}

void setPrintDialogHook(PrintDialogHook hook) { printDialogHook() = std::move(hook); }

void printReceipt(QWidget* context, const ReceiptDoc& doc) {
    runGuarded(context, [&] {
        const std::vector<PngImage> images = renderReceipt(context, doc, kMaxImageHeight);
        // Paper from a roll: one page as tall as the whole receipt.
        const std::vector<ReceiptPage> pages =
            layoutReceiptPages(doc.paperMm(), images, std::numeric_limits<double>::infinity());
        // With an infinite limit the new-page test in layoutReceiptPages fails for each later
        // image, so this page holds them all.
        const ReceiptPage& page = pages.front();
        // ExactMatch keeps the size from being snapped to a standard paper of nearly the same
        // measure.
        const QPageSize size(QSizeF(doc.paperMm(), page.height / kPointsPerMm), QPageSize::Millimeter,
                             QString(), QPageSize::ExactMatch);

        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(doc.sale.number + QStringLiteral(".pdf"));
        // Full page puts the painter's origin at the paper's corner. The 2 mm margins are already
        // in the placements, so the printer must add none.
        const auto usePage = [&] {
            printer.setFullPage(true);
            printer.setPageOrientation(QPageLayout::Portrait);
            printer.setPageSize(size);
            printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        };
        usePage();
        const PrintDialogHook& hook = printDialogHook();
        if (!(hook ? hook(printer, context) : platformPrintDialog(printer, context))) return;
        usePage();  // the receipt's own page, whatever the dialog chose

        QPainter painter;
        if (!painter.begin(&printer)) throw std::runtime_error("The printer could not be started");
        // Text in a picture: JPEG would blur it.
        painter.setRenderHint(QPainter::LosslessImageRendering);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Placements are in points, the painter works in device pixels: at 600 dpi a point is 8.33
        // pixels and the 5.67-point margin about 47.
        const double pixelsPerPoint = printer.resolution() / 72.0;
        for (const ReceiptPage::Placement& placed : page.images) {
            const QImage image = QImage::fromData(images[size_t(placed.image)].bytes, "PNG");
            const QRectF& r = placed.rect;
            painter.drawImage(QRectF(r.left() * pixelsPerPoint, r.top() * pixelsPerPoint,
                                     r.width() * pixelsPerPoint, r.height() * pixelsPerPoint),
                              image);
        }
        if (!painter.end()) throw std::runtime_error("The receipt could not be printed");
    });
}

void saveReceiptPdf(QWidget* context, const ReceiptDoc& doc) {
    // Turns null if the widget is deleted while saveBytesFile runs, so it is tested before
    // isVisible and the snack.
    const QPointer<QWidget> place(context);
    runGuarded(context, [&] {
        const QByteArray bytes = receiptPdf(context, doc);
        if (saveBytesFile(context, doc.sale.number + QStringLiteral(".pdf"), bytes) && place &&
            place->isVisible()) {
            showSnack(place, translate(QStringLiteral("Receipt saved.")));
        }
    });
}

}  // namespace calvera
