// The receipt on screen, as PDF and printed: the PDF is read back with poppler's tools.
#include "frame/title_bar/fonts.h"
#include "frame/screens/file_dialogs.h"
#include "frame/screens/guarded.h"
#include "frame/screens/panel.h"
#include "frame/screens/snack.h"
#include "frame/screens/theme.h"
#include "frame/screens/ui_language.h"
#include "frame/translations.h"
#include "selling/receipt_doc.h"
#include "selling/screens/receipt_output.h"
#include "selling/screens/receipt_view.h"
#include "selling/screens/sale_complete.h"
#include "screen_shots.h"
#include "support/error_log.h"
#include "support/look.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <cmath>
#include <memory>
#include <stdexcept>

using namespace calvera;

namespace {

// Builds sales from fixed numbers, sends them through the receipt view, the PNG renderer, the PDF
// writer, the print path and the sale-complete panel, and checks sizes, pixels, metadata and
// messages. Expected heights come from the view's own heightForWidth, scaled from pixels to
// points, so they follow the layout rather than stored values. PDFs are written to a temporary
// folder, then read back by command-line tools whose text output is parsed here. The tests share
// one window and that folder; dialog hooks, look and messages outlive a test, so cleanup resets
// them after each row. Slots ending in _data supply the rows for the test named before the suffix.
constexpr double kMm = 72.0 / 25.4;

SaleLine saleLine(int i) {
    SaleLine l;
    l.productId = QStringLiteral("p%1").arg(i);
    l.name = QStringLiteral("Product number %1 with a longer name").arg(i);
    l.qty = 1 + i % 3;
    l.unitPrice = 250 + i;
    l.gross = Money(l.qty) * l.unitPrice;
    l.total = l.gross;
    if (i % 2 == 0) l.detail = QStringLiteral("Paracetamol 500 mg tablet");
    if (i % 3 == 0) l.batches = {{QStringLiteral("B%1").arg(i), LocalTime::fromParts(2026, 4, 30), l.qty}};
    return l;
}

// A sale of n lines paid in cash with 2.50 change.
Sale makeSale(int lines, SaleKind kind = SaleKind::sale) {
    Sale s;
    // Tests look for S-000042 in the PDF title, the print job's title and the number row, so
    // changing it here means changing it there too.
    s.number = kind == SaleKind::refund ? QStringLiteral("R-000007") : QStringLiteral("S-000042");
    s.kind = kind;
    s.time = LocalTime::fromParts(2025, 1, 5, 9, 7);
    for (int i = 0; i < lines; ++i) s.lines.push_back(saleLine(i));
    // The payment is taken from total(), so the lines have to be in place before it.
    s.payments = {{PayMethod::cash, s.total()}};
    // A refund has no change, which is why its panel is expected to show no "Give change" label.
    s.change = kind == SaleKind::refund ? 0 : 250;
    s.cashier = QStringLiteral("Nadia");
    return s;
}

// Only the paper width varies. Tests that need a tax number or another store name set it on the
// returned copy.
Settings makeSettings(int paper) {
    Settings s;
    s.storeName = QStringLiteral("Cedar Pharmacy");
    s.address = QStringLiteral("12 Hill Road, Springfield");
    s.phone = QStringLiteral("555-0100");
    s.receiptWidthMm = paper;
    return s;
}

// The defaults describe a run that gave no result: exit code -1 and no output.
struct Tool {
    int exitCode = -1;
    QString out;
};

// Blocks for up to 60 seconds. A program that can't start or doesn't finish in time yields the
// default Tool, so the parsers below return nothing and the callers' comparisons fail instead of
// hanging.
Tool runTool(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000)) return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
}

// pdfinfo's "Key: value" lines.
QMap<QString, QString> pdfInfo(const QString& path) {
    QMap<QString, QString> info;
    // Giving a page range makes pdfinfo print one size line for each page, "Page 1 size", "Page 2
    // size", which the tests look up by page number.
    const Tool tool = runTool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                                          QStringLiteral("-l"), QStringLiteral("1000"), path});
    for (const QString& line : tool.out.split(u'\n')) {
        const qsizetype colon = line.indexOf(u':');
        // Only the first colon splits, so a value with colons of its own, such as a time, stays
        // whole. simplified() shrinks the padding inside "Page    1 size" to single spaces, giving
        // a steady key. Lines with no colon, or with nothing before it, are dropped.
        if (colon > 0) info.insert(line.left(colon).simplified(), line.mid(colon + 1).trimmed());
    }
    return info;
}

// "164.409 x 412.3 pts" -> the two numbers.
QSizeF pageSize(const QString& text) {
    // Anchored at the start only, so text after "pts", such as a paper name, does no harm.
    static const QRegularExpression re(QStringLiteral("^([0-9.]+) x ([0-9.]+) pts"));
    const QRegularExpressionMatch m = re.match(text);
    // Without a match the result is an invalid size of -1 by -1, which fails the size checks that
    // follow.
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

// One row of the image list, reduced to the columns the tests compare. Width and height are in
// pixels, not points.
struct ListedImage {
    int page = 0;
    int width = 0;
    int height = 0;
    QString color;
    QString encoding;
};

// The rows of pdfimages -list.
QList<ListedImage> pdfImages(const QString& path) {
    QList<ListedImage> images;
    const Tool tool = runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
    const QStringList lines = tool.out.split(u'\n', Qt::SkipEmptyParts);
    // The first two lines are the column titles and a rule of dashes, so the data begins at index
    // 2.
    for (int i = 2; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(u' ', Qt::SkipEmptyParts);
        if (f.size() < 9) continue;
        // Columns are picked by position: 0 is the page, 3 and 4 the width and height, 5 the
        // colour and 8 the encoding. Field 8 is why shorter rows are skipped above.
        images.append({f[0].toInt(), f[3].toInt(), f[4].toInt(), f[5], f[8]});
    }
    return images;
}

// A short write counts as failure. The file closes when the function returns, so its bytes are
// flushed before another program opens the path.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// True when some pixel of image inside rect is dark (text was painted there).
bool hasInk(const QImage& image, const QRect& rect) {
    // Clipping keeps pixel() inside the image. If nothing overlaps, the rectangle is empty,
    // neither loop runs and the answer is false.
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128) return true;
    return false;
}

// Accepts a null root and passes the null on, so a caller can hand over a panel that may not exist
// and check just the final pointer.
template <class T>
T* findNamed(QWidget* root, const char* name) {
    return root ? root->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

}  // namespace

// Qt Test runs the private slots in order of declaration. initTestCase and cleanupTestCase frame
// the whole run, while cleanup follows each row.
class ReceiptTest : public QObject {
    Q_OBJECT

private:
    // Deleted with its contents when the test object goes. File names carry the row's values so
    // that one row doesn't read another's PDF.
    QTemporaryDir temp;
    // Made once in initTestCase and released in cleanupTestCase; the tests in between use it as
    // the parent for panels, dialogs and rendering.
    std::unique_ptr<QWidget> window;

    void makeWindow(int width = 960, int height = 820) {
        window = std::make_unique<QWidget>();
        window->resize(width, height);
        window->show();
        // Waits until the window is really on screen, since later tests click in it and grab it. A
        // failing QVERIFY returns from this helper only, not from its caller, though the test is
        // still marked as failed.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    // Pending events are handled first, so that layout and repaint requests still in the queue are
    // reflected in the picture.
    void saveShot(const QString& name) {
        QCoreApplication::processEvents();
        const QImage image = window->grab().toImage();
        QVERIFY(!image.isNull());
        QVERIFY(shots::save(image, name));
    }

    void setLook(bool dark, const QString& language) {
        test::applyLook(dark, language);
    }

private Q_SLOTS:
    // Fonts are loaded before any receipt is measured, because line heights and thus expected page
    // heights depend on them.
    void initTestCase() {
        QVERIFY(loadFonts());
        QVERIFY(temp.isValid());
        setLook(false, QStringLiteral("en"));
        makeWindow();
    }

    // Runs after a failed row as well. The hooks must go because the tests' lambdas capture local
    // variables by reference, and those no longer exist once the test has returned.
    void cleanup() {
        setFileDialogHooks({});
        setPrintDialogHook({});
        setErrorLogSink({});
        setLook(false, QStringLiteral("en"));
        // Panels can be stacked, so the loop asks for the topmost again until none is left.
        // Handling events after each dismissal lets the closing finish before the next look.
        while (Panel* panel = Panel::topmost(window.get())) {
            panel->dismiss();
            QCoreApplication::processEvents();
        }
        if (MessageHost* host = MessageHost::find(window.get())) host->hideMessage();
    }

    void cleanupTestCase() { window.reset(); }

    void pdfPageIsExactlyThePaper_data() {
        QTest::addColumn<int>("paper");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("storeName");
        QTest::addColumn<double>("pageWidth");
        QTest::addColumn<int>("imageWidth");
        // Page widths are the paper in points: 58 / 25.4 * 72 = 164.41 and 80 / 25.4 * 72 =
        // 226.77. The last column is the image width in pixels.
        QTest::newRow("58 mm") << 58 << "en" << "Cedar Pharmacy" << 164.41 << 230;
        // Parentheses delimit strings in PDF syntax, so this name shows that the Author entry is
        // escaped properly.
        QTest::newRow("80 mm") << 80 << "en" << "Cedar Pharmacy (Main St)" << 226.77 << 310;
        // A name outside Latin script tests the text encoding of the metadata, and the language
        // turns the layout right to left.
        QTest::newRow("80 mm, Arabic") << 80 << "ar" << QStringLiteral("صيدلية الأرز") << 226.77 << 310;
    }
    void pdfPageIsExactlyThePaper() {
        QFETCH(int, paper);
        QFETCH(QString, language);
        QFETCH(QString, storeName);
        QFETCH(double, pageWidth);
        QFETCH(int, imageWidth);
        // The look comes first, because the window's layout direction is read further down for the
        // comparison view.
        setLook(false, language);
        Settings settings = makeSettings(paper);
        settings.storeName = storeName;
        settings.taxId = QStringLiteral("TX-1");
        const ReceiptDoc doc(makeSale(4), settings);

        const QByteArray pdf = receiptPdf(window.get(), doc);
        QVERIFY(pdf.startsWith("%PDF-"));
        const QString path = temp.filePath(QStringLiteral("receipt-%1-%2.pdf").arg(paper).arg(language));
        QVERIFY(writeFile(path, pdf));

        const QMap<QString, QString> info = pdfInfo(path);
        QCOMPARE(info.value(QStringLiteral("Pages")), QStringLiteral("1"));
        QCOMPARE(info.value(QStringLiteral("Author")), storeName);
        QCOMPARE(info.value(QStringLiteral("Title")), doc.title + QStringLiteral(" S-000042"));
        QCOMPARE(info.value(QStringLiteral("Creator")), QStringLiteral("Calvera by Norvale"));
        QVERIFY(info.value(QStringLiteral("CreationDate")).contains(QString::number(QDate::currentDate().year())));
        QVERIFY(!info.value(QStringLiteral("Producer")).isEmpty());

        const QList<ListedImage> images = pdfImages(path);
        QCOMPARE(images.size(), 1);
        QCOMPARE(images[0].width, imageWidth);
        QCOMPARE(images[0].color, QStringLiteral("rgb"));
        QCOMPARE(images[0].encoding, QStringLiteral("image"));  // lossless, not jpeg

        // The page ends where the receipt ends: the image fills the width between 2 mm margins.
        const QSizeF size = pageSize(info.value(QStringLiteral("Page 1 size")));
        // The tolerance covers the table's two decimals: 164.41 stands for 164.409.
        QVERIFY2(std::abs(size.width() - pageWidth) < 0.01, qPrintable(QString::number(size.width())));
        // The 2 mm margins on both sides take 4 mm from the width, and the remaining points
        // divided by the image width give points per pixel. On 80 mm paper that is 215.43 / 310 =
        // 0.695, so an image 620 pixels high makes a page of 430.9 + 11.3 = 442.2 points.
        const double expectedHeight = (pageWidth - 4 * kMm) * images[0].height / imageWidth + 4 * kMm;
        QVERIFY2(std::abs(size.height() - expectedHeight) < 0.01, qPrintable(QString::number(size.height())));

        // The image is the receipt's own layout, 8 of white around it.
        ReceiptView view(doc);
        view.setContentsMargins(8, 8, 8, 8);
        // This view has no parent to take a direction from, so it is given the window's; otherwise
        // an Arabic receipt might be measured in another direction than it was rendered.
        view.setLayoutDirection(window->layoutDirection());
        QCOMPARE(images[0].height, view.heightForWidth(imageWidth));

        // Runs only when a screenshot folder is set, and for a single row, so one file is written.
        // At 144 dpi each point becomes two pixels.
        if (const QString folder = shots::folder(); !folder.isEmpty() && paper == 80 && language == u"en") {
            const Tool tool = runTool(QStringLiteral("pdftoppm"),
                                      {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("144"),
                                       QStringLiteral("-singlefile"), path,
                                       QDir(folder).filePath(QStringLiteral("receipt-pdf-80"))});
            QCOMPARE(tool.exitCode, 0);
        }
    }

    // A receipt far taller than one image keeps its end: it comes in slices, all on the PDF.
    void longReceiptKeepsItsTotals_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("paper");
        QTest::addColumn<int>("pages");
        QTest::newRow("two slices, one page") << 140 << 80 << 1;
        QTest::newRow("beyond one PDF page") << 500 << 58 << 2;
    }
    void longReceiptKeepsItsTotals() {
        QFETCH(int, lines);
        QFETCH(int, paper);
        QFETCH(int, pages);
        const ReceiptDoc doc(makeSale(lines), makeSettings(paper));
        const int width = receiptRenderWidth(paper);
        ReceiptView view(doc);
        view.setContentsMargins(8, 8, 8, 8);
        const int natural = view.heightForWidth(width);
        // Guards the test itself: a receipt that fitted into one image would pass the rest without
        // being sliced at all.
        QVERIFY2(natural > kMaxImageHeight, qPrintable(QString::number(natural)));

        // The slices add up to the whole receipt, and the last holds the total.
        const std::vector<PngImage> slices = renderToPng(view, window.get(), width);
        // Division rounded up. With a limit of 1000, a receipt of 2001 rows needs (2001 + 999) /
        // 1000 = 3 slices, and one of 2000 rows needs 2.
        QCOMPARE(int(slices.size()), (natural + kMaxImageHeight - 1) / kMaxImageHeight);
        int sum = 0;
        for (const PngImage& s : slices) {
            QCOMPARE(s.width, width);
            QVERIFY(s.height <= kMaxImageHeight);
            sum += s.height;
        }
        // With the equal widths checked above, this sum shows that no rows are lost or repeated
        // between slices.
        QCOMPARE(sum, natural);
        // Read after the rendering, as this test doesn't resize the view itself.
        const std::vector<QRectF> rects = view.lineRects();
        const auto total = std::find_if(doc.lines.begin(), doc.lines.end(),
                                        [](const ReceiptLine& l) { return l.label == u"TOTAL"; });
        QVERIFY(total != doc.lines.end());
        // The rects run parallel to doc.lines, so the position of a line in the document is also
        // the index of its rectangle.
        const QRect totalRect = rects[size_t(total - doc.lines.begin())].toAlignedRect();
        // The receipt row at which the last slice starts. For 2500 rows and a last slice of 500 it
        // is 2000, so a total at row 2450 is looked for at row 450 of that slice.
        const int lastTop = natural - slices.back().height;
        QVERIFY(totalRect.top() >= lastTop);
        const QImage last = QImage::fromData(slices.back().bytes, "PNG");
        QCOMPARE(last.size(), QSize(width, slices.back().height));
        QVERIFY(hasInk(last, totalRect.translated(0, -lastTop)));

        // In the PDF: every slice placed, pages no taller than a PDF page, the total on the last.
        const QString path = temp.filePath(QStringLiteral("long-%1.pdf").arg(lines));
        QVERIFY(writeFile(path, receiptPdf(window.get(), doc)));
        const QMap<QString, QString> info = pdfInfo(path);
        QCOMPARE(info.value(QStringLiteral("Pages")).toInt(), pages);
        const QList<ListedImage> images = pdfImages(path);
        // At least as many, not equally many: the PDF may cut the receipt at other places than the
        // slices do. The sum of rows below is what proves completeness.
        QVERIFY(images.size() >= int(slices.size()));
        int pdfRows = 0;
        for (const ListedImage& image : images) pdfRows += image.height;
        QCOMPARE(pdfRows, natural);
        // Points per pixel row. On 58 mm paper with 230 pixels it is (164.41 - 11.34) / 230, about
        // 0.666.
        const double scale = (paperWidthPoints(paper) - 4 * kMm) / width;
        for (int p = 1; p <= pages; ++p) {
            const QSizeF size = pageSize(info.value(QStringLiteral("Page %1 size").arg(p)));
            QVERIFY(size.height() <= kMaxPdfPageHeight);
            int rows = 0;
            for (const ListedImage& image : images)
                if (image.page == p) rows += image.height;
            QVERIFY(rows > 0);
            // Each page is as tall as its own images plus a 2 mm margin above and below, so a last
            // page with little on it is short.
            QVERIFY2(std::abs(size.height() - (rows * scale + 4 * kMm)) < 0.01, qPrintable(QString::number(p)));
        }
        // With a first page but no last one, pdfimages goes on to the end of the document, so this
        // extracts the images of the final page alone.
        QCOMPARE(runTool(QStringLiteral("pdfimages"),
                         {QStringLiteral("-png"), QStringLiteral("-f"), QString::number(pages), path,
                          temp.filePath(QStringLiteral("long-%1").arg(lines))})
                     .exitCode,
                 0);
        const QDir dir(temp.path());
        // The tool numbers its files with leading zeros, so sorting by name also sorts by image
        // and the last entry is the receipt's end. The pattern leaves out the PDF, which shares
        // the prefix.
        const QStringList extracted =
            dir.entryList({QStringLiteral("long-%1-*.png").arg(lines)}, QDir::Files, QDir::Name);
        QVERIFY(!extracted.isEmpty());
        const QImage lastInPdf(dir.filePath(extracted.last()));
        const int lastTopInPdf = natural - lastInPdf.height();
        QVERIFY(totalRect.top() >= lastTopInPdf);
        QVERIFY(hasInk(lastInPdf, totalRect.translated(0, -lastTopInPdf)));

        // The images of the PDF end between lines of text, so a page break cuts no line.
        QSet<int> lineEnds;
        // Line edges can be fractions while images end on whole rows, so the bottom is rounded up:
        // 120.4 becomes 121.
        for (const QRectF& r : rects) lineEnds.insert(int(std::ceil(r.bottom())));
        int end = 0;
        // The last image is left out, since it ends below the bottom margin and not at the end of
        // a line.
        for (int i = 0; i + 1 < images.size(); ++i) {
            end += images[i].height;
            QVERIFY2(lineEnds.contains(end), qPrintable(QString::number(end)));
        }
    }

    // A tree of widgets laid out by a layout renders like the view painting its own margins.
    void renderToPngLaysOutAWidgetTree() {
        const ReceiptDoc doc(makeSale(2), makeSettings(58));
        ReceiptView alone(doc);
        alone.setContentsMargins(8, 8, 8, 8);
        const std::vector<PngImage> expected = renderToPng(alone, window.get(), 230);

        QWidget holder;
        auto* column = new QVBoxLayout(&holder);
        column->setContentsMargins(8, 8, 8, 8);
        auto* view = new ReceiptView(doc);
        // Adding the view to the layout makes the holder its parent, and so its owner.
        column->addWidget(view);
        const std::vector<PngImage> images = renderToPng(holder, window.get(), 230);
        QCOMPARE(images.size(), size_t(1));
        QCOMPARE(images[0].width, 230);
        QCOMPARE(images[0].height, expected[0].height);
        // The layout's margins of 8 on each side leave 230 - 16 = 214 for the view, and take 16
        // from the height likewise.
        QCOMPARE(view->geometry(), QRect(8, 8, 214, expected[0].height - 16));
        const QImage image = QImage::fromData(images[0].bytes, "PNG");
        QCOMPARE(image.size(), QSize(230, images[0].height));
        // Both images are brought to one pixel format first, so the comparison depends on what was
        // painted and not on how it was stored.
        QCOMPARE(image.convertToFormat(QImage::Format_RGB32),
                 QImage::fromData(expected[0].bytes, "PNG").convertToFormat(QImage::Format_RGB32));
        // Rendering has to lay the tree out without leaving it open as a window.
        QVERIFY(!holder.isVisible());
    }

    void layoutFollowsTheTextDirection() {
        const ReceiptDoc doc(makeSale(1), makeSettings(80));
        for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            ReceiptView view(doc);
            view.setLayoutDirection(direction);
            // The height must match the width of 300, since the last line is expected to end
            // exactly at the bottom edge. No margins are set here, so there is nothing below it.
            view.resize(300, view.heightForWidth(300));
            const std::vector<QRectF> rects = view.lineRects();
            QCOMPARE(rects.size(), doc.lines.size());
            // Lines follow each other without overlap, the last ending at the bottom.
            for (size_t i = 1; i < rects.size(); ++i) QCOMPARE(rects[i].top(), rects[i - 1].bottom());
            QCOMPARE(int(std::ceil(rects.back().bottom())), view.height());

            const QImage image = view.grab().toImage();
            // The number row: the label at the start, the date at the end.
            const auto numberRow = std::find_if(doc.lines.begin(), doc.lines.end(),
                                                [](const ReceiptLine& l) { return l.label == u"S-000042"; });
            const QRect row = rects[size_t(numberRow - doc.lines.begin())].toAlignedRect();
            // Strips 40 wide at both edges, 0 to 40 and 260 to 300, need ink in either direction
            // because the label and the date each reach one edge.
            const QRect leftEdge(0, row.top(), 40, row.height());
            const QRect rightEdge(260, row.top(), 40, row.height());
            QVERIFY(hasInk(image, leftEdge));
            QVERIFY(hasInk(image, rightEdge));
            // The number is shorter than the date: the middle right of centre is empty only when
            // the number is on the left.
            const QRect afterNumber(90, row.top(), 40, row.height());
            // The two probes mirror each other around the centre at 150: 90 to 130 against 170 to
            // 210. The longer date reaches into the probe on its own side and the number doesn't,
            // so just one has ink, and swapping the direction swaps which.
            const QRect beforeNumber(170, row.top(), 40, row.height());
            QCOMPARE(hasInk(image, afterNumber), direction == Qt::RightToLeft);
            QCOMPARE(hasInk(image, beforeNumber), direction == Qt::LeftToRight);
        }
    }

    void printsOnePageAsTallAsTheReceipt_data() {
        QTest::addColumn<int>("paper");
        QTest::addColumn<int>("lines");
        QTest::newRow("58 mm") << 58 << 3;
        // The same 140 lines that need several images above must still come out as a single page.
        QTest::newRow("80 mm, taller than one image") << 80 << 140;
    }
    void printsOnePageAsTallAsTheReceipt() {
        QFETCH(int, paper);
        QFETCH(int, lines);
        const ReceiptDoc doc(makeSale(lines), makeSettings(paper));
        const QString path = temp.filePath(QStringLiteral("printed-%1.pdf").arg(paper));
        QSizeF askedMm;
        bool fullPage = false;
        // Stands in for the print dialog. It records the page the printer was offered before
        // altering anything, then sends the job to a PDF file and accepts by returning true.
        setPrintDialogHook([&](QPrinter& printer, QWidget*) {
            askedMm = printer.pageLayout().pageSize().size(QPageSize::Millimeter);
            fullPage = printer.fullPage();
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
            printer.setPageSize(QPageSize(QPageSize::A4));  // the job keeps the receipt's page
            return true;
        });
        printReceipt(window.get(), doc);
        // A message host may not exist yet, so both no host and a hidden one count as no message.
        QVERIFY(!MessageHost::find(window.get()) || !MessageHost::find(window.get())->isShowing());
        QCOMPARE(askedMm.width(), double(paper));
        QVERIFY(fullPage);

        ReceiptView view(doc);
        view.setContentsMargins(8, 8, 8, 8);
        const int rows = view.heightForWidth(receiptRenderWidth(paper));
        const double width = paperWidthPoints(paper);
        const double height = (width - 4 * kMm) * rows / receiptRenderWidth(paper) + 4 * kMm;

        const QMap<QString, QString> info = pdfInfo(path);
        QCOMPARE(info.value(QStringLiteral("Pages")), QStringLiteral("1"));  // no blank paper after it
        QCOMPARE(info.value(QStringLiteral("Title")), QStringLiteral("S-000042.pdf"));
        // The print system's page sizes are whole points.
        const QSizeF size = pageSize(info.value(QStringLiteral("Page 1 size")));
        // One point of slack covers the rounding to whole points, which the 0.01 of the PDF test
        // would not.
        QVERIFY2(std::abs(size.width() - width) <= 1, qPrintable(QString::number(size.width())));
        QVERIFY2(std::abs(size.height() - height) <= 1, qPrintable(QString::number(size.height())));
        const QList<ListedImage> images = pdfImages(path);
        int printedRows = 0;
        for (const ListedImage& image : images) {
            printedRows += image.height;
            QCOMPARE(image.encoding, QStringLiteral("image"));  // lossless, not jpeg
        }
        // Counting rows over all images shows that a receipt made of several images is printed
        // completely and just once.
        QCOMPARE(printedRows, rows);
    }

    void cancelledPrintPrintsNothing() {
        const QString path = temp.filePath(QStringLiteral("cancelled.pdf"));
        // The output is set to a file before refusing, so a job started in spite of the refusal
        // would leave that file behind and be noticed.
        setPrintDialogHook([&](QPrinter& printer, QWidget*) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(path);
            return false;
        });
        printReceipt(window.get(), ReceiptDoc(makeSale(2), makeSettings(80)));
        QVERIFY(!QFile::exists(path));
        QVERIFY(!MessageHost::find(window.get()) || !MessageHost::find(window.get())->isShowing());
    }

    void saleCompletePanel_data() {
        QTest::addColumn<bool>("refund");
        QTest::newRow("sale") << false;
        QTest::newRow("refund") << true;
    }
    void saleCompletePanel() {
        QFETCH(bool, refund);
        const Sale sale = makeSale(3, refund ? SaleKind::refund : SaleKind::sale);
        Panel* panel = openSaleComplete(window.get(), makeSettings(80), sale);
        QVERIFY(panel);
        QCOMPARE(panel->mode(), Panel::Mode::Dialog);
        QCOMPARE(panel->title(), refund ? QStringLiteral("Refund complete") : QStringLiteral("Sale complete"));
        QLabel* change = findNamed<QLabel>(panel, "giveChange");
        if (refund) {
            QVERIFY(!change);
        } else {
            QVERIFY(change);
            // The amount is the 250 that makeSale puts in change, shown as 2.50.
            QCOMPARE(change->text(), QStringLiteral("Give change: $2.50"));
            QCOMPARE(change->property("status").toString(), QStringLiteral("good"));
        }
        ReceiptCard* card = findNamed<ReceiptCard>(panel, "receiptCard");
        QVERIFY(card);
        QCOMPARE(card->cardRect().width(), ReceiptCard::kCardWidth);
        // The card keeps 40 of its width for itself, and the receipt is laid out in the rest.
        QCOMPARE(card->view()->width(), ReceiptCard::kCardWidth - 40);
        QCOMPARE(card->view()->doc().sale, sale);

        auto* save = findNamed<QPushButton>(panel, "savePdf");
        auto* print = findNamed<QPushButton>(panel, "print");
        auto* done = findNamed<QPushButton>(panel, "done");
        // Checked before the first use, because findNamed returns null for a button it can't find.
        QVERIFY(save && print && done);
        QCOMPARE(save->text(), QStringLiteral("Save PDF"));
        QCOMPARE(print->text(), QStringLiteral("Print"));
        QCOMPARE(done->text(), refund ? QStringLiteral("Done") : QStringLiteral("New sale"));
        QVERIFY(!save->icon().isNull() && !print->icon().isNull() && !done->icon().isNull());

        // Saving: the PDF under the sale's number, then "Receipt saved."; the panel stays open.
        QString suggested;
        const QString path = temp.filePath(QStringLiteral("saved-%1.pdf").arg(refund));
        // The first hook answers the save dialog with a fixed path and notes the file name it was
        // offered; the second stays empty.
        setFileDialogHooks({[&](QWidget*, const QString& name) -> std::optional<QString> {
                                suggested = name;
                                return path;
                            },
                            {}});
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(suggested, sale.number + QStringLiteral(".pdf"));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll().startsWith("%PDF-"));
        MessageHost* host = MessageHost::find(window.get());
        QVERIFY(host && host->isShowing());
        QCOMPARE(host->message(), QStringLiteral("Receipt saved."));
        QVERIFY(!host->isError());
        QVERIFY(panel->isOpen());
        // Hidden so that the next check sees only what the following click brings up, not this
        // message.
        host->hideMessage();

        // A cancelled save says nothing.
        setFileDialogHooks({[](QWidget*, const QString&) -> std::optional<QString> { return std::nullopt; }, {}});
        QTest::mouseClick(save, Qt::LeftButton);
        QVERIFY(!host->isShowing());

        // A failed write shows at the foot of the window and leaves the panel as it was.
        test::ErrorLogCapture logged;
        // The parent folder doesn't exist, so opening the file for writing fails.
        const QString blocked = temp.filePath(QStringLiteral("no-such-folder/receipt.pdf"));
        setFileDialogHooks({[&](QWidget*, const QString&) -> std::optional<QString> { return blocked; }, {}});
        QTest::mouseClick(save, Qt::LeftButton);
        QVERIFY(host->isShowing());
        QVERIFY(host->isError());
        QVERIFY(host->message().startsWith(QStringLiteral("Something went wrong: ")));
        QCOMPARE(logged.entries.size(), 1);
        QVERIFY(panel->isOpen());
        host->hideMessage();

        // Printing, twice: the panel stays open.
        const QString printed = temp.filePath(QStringLiteral("panel-printed.pdf"));
        int jobs = 0;
        setPrintDialogHook([&](QPrinter& printer, QWidget*) {
            ++jobs;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(printed);
            return true;
        });
        QTest::mouseClick(print, Qt::LeftButton);
        // The second click shows that the first job left the button working. Both jobs write to
        // the same path, so the counter and not the file tells them apart.
        QTest::mouseClick(print, Qt::LeftButton);
        QCOMPARE(jobs, 2);
        QVERIFY(QFileInfo(printed).size() > 0);
        QVERIFY(panel->isOpen());

        // The pointer turns null when the panel is deleted. That can happen later through the
        // event loop, so the check below keeps trying instead of looking once.
        const QPointer<Panel> guard(panel);
        QTest::mouseClick(done, Qt::LeftButton);
        QTRY_VERIFY(!guard);
    }

    void showSaleCompleteWaitsForTheMainButton() {
        bool clicked = false;
        // Queued before the blocking call, the timer fires once that call runs its event loop and
        // finds the open panel there. Queued after it, the click would come too late to end the
        // wait.
        QTimer::singleShot(0, this, [&] {
            Panel* panel = Panel::topmost(window.get());
            if (auto* done = findNamed<QPushButton>(panel, "done")) {
                clicked = true;
                done->click();
            }
        });
        showSaleComplete(window.get(), makeSettings(58), makeSale(1));
        // Proves that the call ended through the button and did not simply return at once.
        QVERIFY(clicked);
        QVERIFY(!Panel::topmost(window.get()));
    }

    void screenshots_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("language");
        QTest::newRow("light") << false << "en";
        QTest::newRow("dark") << true << "en";
        QTest::newRow("rtl") << false << "ar";
    }
    void screenshots() {
        QFETCH(bool, dark);
        QFETCH(QString, language);
        setLook(dark, language);
        Settings settings = makeSettings(80);
        settings.taxId = QStringLiteral("TX-204-551");
        Sale sale = makeSale(3);
        sale.customerName = QStringLiteral("Omar Said");
        sale.rx = Prescription{QStringLiteral("Omar Said"), QStringLiteral("Dr Lane"), QStringLiteral("RX-19"), {}};
        sale.lines[1].discount = 100;
        // The discount is taken from the line's total too: 2 * 251 = 502 becomes 402, while gross
        // stays at 502.
        sale.lines[1].total -= 100;
        sale.lines[2].unit = QStringLiteral("unit");
        sale.lines[2].perPack = 0.1;
        // Set after the discount, with cash as the remainder after 1000 by card, so the two
        // payments add up to the total.
        sale.payments = {{PayMethod::card, 1000}, {PayMethod::cash, sale.total() - 1000}};
        Panel* panel = openSaleComplete(window.get(), settings, sale);
        QVERIFY(panel);
        QCOMPARE(panel->layoutDirection(), language == u"ar" ? Qt::RightToLeft : Qt::LeftToRight);
        // The row's name goes into the file name, so the light, dark and right-to-left pictures
        // don't overwrite each other.
        saveShot(QStringLiteral("sale-complete-%1.png").arg(QTest::currentDataTag()));
        panel->dismiss();
    }
};

// Supplies main() with an application object and runs the class. Since the Q_OBJECT class is
// declared in a .cpp file, the moc file has to be included after it, or its meta-object code would
// be missing at link time.
QTEST_MAIN(ReceiptTest)
#include "receipt_test.moc"
