/*
 * Builds workbooks in memory, gives their bytes to readXlsxRows and compares either the rows,
 * joined with bars, or the message of the ImportError. errorOf answers "(read)" when nothing was
 * refused, so one table can mix files that must open with files that must not. Smaller functions
 * for dates, percentages, columns and part paths are also called directly, as are the archive and
 * its byte sink. Limits are tested from both sides where the exact edge matters: the largest input
 * that still reads and the first that does not. The tests share no state and can run in any order.
 */
#include "catalogue/xlsx_reader.h"

#include "catalogue/xlsx_builder.h"
#include "support/print_to.h"

#include <gtest/gtest.h>

#include <ctime>

namespace calvera {
namespace {

using namespace xlsx_test;

// Rows as "a|b|c" lines.
QStringList shownRows(const std::vector<TextRow>& rows) {
    QStringList out;
    // An empty cell shows as nothing between two bars, so "x||y" means that the second column is
    // there and empty.
    for (const TextRow& r : rows) out << r.cells().join(QLatin1Char('|'));
    return out;
}

// Catches only ImportError; an exception of another type escapes and fails the test.
QString errorOf(const QByteArray& bytes) {
    try {
        readXlsxRows(bytes);
    } catch (const ImportError& e) {
        return e.message();
    }
    return QStringLiteral("(read)");
}

// Has only a sheet, without shared strings or styles; tests add those parts when their cells refer
// to them.
Workbook simple(const std::vector<std::vector<Cell>>& rows) {
    Workbook w;
    w.sheet = sheetXml(rows);
    return w;
}

TEST(XlsxReader, CellsOfEveryKind) {
    // Row 1 asks for shared string 7 of only five and gets an empty cell, as does the error value
    // in row 2. In row 3 the cell without a reference follows C and lands in D. Row 5 holds only
    // blanks and row 6 nothing, so both are left out of the result.
    Workbook w = simple({{shared("A1", 0), shared("B1", 1), shared("C1", 7), inlineText("D1", "in &amp; line")},
                         {num("A2", "12.5"), {"B2", "b", {}, "<v>1</v>"}, {"C2", "b", {}, "<v>0</v>"},
                          {"D2", "e", {}, "<v>#N/A</v>"}, {"E2", "str", {}, "<v>formula text</v>"}},
                         {num("A3", "x"), num("C3", "y"), num("", "z")},
                         {{"A4", "s", {}, "<v>2</v>"}},
                         {inlineText("A5", "  "), num("B5", "")},
                         {}});
    // The texts of all t elements in one si are joined, the one under rPh included: "Pri", "ce"
    // and "ph" give "Priceph". The third string keeps its outer blanks.
    w.shared = sharedStringsXml({"<t>Name</t>", "<r><t>Pri</t></r><r><rPr/><t>ce</t></r><rPh><t>ph</t></rPh>",
                                 "<t xml:space=\"preserve\"> sp </t>", "<t><![CDATA[a<b]]></t>", "<t>4</t>"});
    // Stored and deflated parts must give the same rows, as the method concerns only the archive.
    for (int method : {0, 8}) {
        SCOPED_TRACE(method);
        w.method = method;
        EXPECT_EQ(shownRows(readXlsxRows(w.zip())),
                  (QStringList{"Name|Priceph||in & line", "12.5|TRUE|FALSE||formula text", "x||y|z", " sp "}));
    }
}

TEST(XlsxReader, TheFirstSheetIsFoundThroughRelationships) {
    struct Case {
        const char* what;
        QString target;
        QString path;
        QString expected;
    };
    // Targets count from the xl folder unless they begin with a slash, so
    // "../xl/worksheets/sheet1.xml" leads back into it. Without a relationships part the reader
    // falls back on sheet1.xml, but a relationship to a missing part is an error and not a reason
    // to fall back.
    const std::vector<Case> cases{
        {"relative target", "worksheets/sheet3.xml", "xl/worksheets/sheet3.xml", "(read)"},
        {"absolute target", "/xl/worksheets/sheet3.xml", "xl/worksheets/sheet3.xml", "(read)"},
        {"target above xl", "../xl/worksheets/sheet1.xml", "xl/worksheets/sheet1.xml", "(read)"},
        {"no relationships part", "", "xl/worksheets/sheet1.xml", "(read)"},
        {"relationships to a missing part", "worksheets/sheet3.xml", "xl/worksheets/sheet1.xml",
         "The XLSX file is missing xl/worksheets/sheet3.xml."},
        {"no relationships and no sheet1", "", "xl/worksheets/other.xml",
         "The XLSX file is missing xl/worksheets/sheet1.xml."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Workbook w = simple({{inlineText("A1", "Name")}});
        w.sheetTarget = c.target;
        w.sheetPath = c.path;
        // A decoy sheet1 when the right sheet is elsewhere.
        std::vector<ZipEntry> entries = w.entries();
        // If the reader took sheet1 out of habit, the result would be "Wrong" and not "Name".
        if (c.path == QLatin1String("xl/worksheets/sheet3.xml"))
            entries.push_back({QStringLiteral("xl/worksheets/sheet1.xml"), sheetXml({{inlineText("A1", "Wrong")}})});
        const QByteArray zip = buildZip(entries);
        EXPECT_EQ(errorOf(zip), c.expected);
        // Rows are compared only for cases that must open, since readXlsxRows would throw for the
        // others.
        if (c.expected == QLatin1String("(read)")) EXPECT_EQ(shownRows(readXlsxRows(zip)), QStringList{"Name"});
    }
    EXPECT_EQ(resolvePartPath(QStringLiteral("/xl/worksheets/sheet1.xml")), "xl/worksheets/sheet1.xml");
    EXPECT_EQ(resolvePartPath(QStringLiteral("../xl/worksheets/sheet1.xml")), "xl/worksheets/sheet1.xml");
    // Empty and "." segments drop out, the first two ".." remove b and a, and the third has
    // nothing left to remove and is ignored. That leaves c/d.
    EXPECT_EQ(normalisePartPath(QStringLiteral("//a/./b/../../../c//d")), "c/d");
}

TEST(XlsxReader, MissingOrEmptyWorkbook) {
    Workbook w = simple({{inlineText("A1", "Name")}});
    // The sheet and the relationships are still in the archive, so the missing workbook part alone
    // causes the refusal.
    w.withWorkbook = false;
    EXPECT_EQ(errorOf(w.zip()), "The XLSX file is missing xl/workbook.xml.");
    // A workbook part that lists no sheets has a message of its own, different from that of a
    // missing part.
    std::vector<ZipEntry> entries{{QStringLiteral("xl/workbook.xml"), "<workbook><sheets/></workbook>"}};
    EXPECT_EQ(errorOf(buildZip(entries)), "No worksheet was found in this XLSX file.");
}

TEST(XlsxReader, DateStyledNumbersBecomeDates) {
    // Cells name styles by position in cellXfs: 1 is the built-in date 14, 2 a custom date, and 6
    // the built-in time 47. In 3, 4 and 5 the letters m, d and those of "Red" are quoted, in
    // brackets or escaped, so these formats are not dates. The numFmt whose id is "x" must be
    // passed over without an error.
    const QByteArray styles =
        "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/>"
        "<numFmt numFmtId=\"165\" formatCode=\"0.00&quot;mm&quot;\"/><numFmt numFmtId=\"166\" formatCode=\"[Red]0.00\"/>"
        "<numFmt numFmtId=\"167\" formatCode=\"0\\d\"/><numFmt numFmtId=\"x\" formatCode=\"yy\"/></numFmts>"
        "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/>"
        "<xf numFmtId=\"166\"/><xf numFmtId=\"167\"/><xf numFmtId=\"47\"/></cellXfs></styleSheet>";
    // The row steps through the edges of the date range: the days around the end of February 1900,
    // fractions, zero, a negative serial and both sides of the upper limit. I1 holds text in a
    // date style and must stay text.
    Workbook w = simple({{num("A1", "61", "1"), num("B1", "60", "1"), num("C1", "61", "0"), num("D1", "2.5", "1"),
                          num("E1", "46000", "2"), num("F1", "46000", "3"), num("G1", "46000", "4"),
                          num("H1", "46000", "5"), {"I1", "str", "1", "<v>soon</v>"}, num("J1", "0.75", "6"),
                          num("K1", "-1", "1"), num("L1", "2958466", "1"), num("M1", "2958467", "1")}});
    w.styles = styles;
    // Days count from 1899-12-30, so 61 is 1900-03-01. Spreadsheets give 60 to a 29 February 1900
    // that never was; here it reads as the 28th. Past the limit, 2958467 stays a plain number.
    EXPECT_EQ(shownRows(readXlsxRows(w.zip())),
              QStringList{"1900-03-01|1900-02-28|61|1900-01-01|2025-12-09|46000|46000|46000|soon|1899-12-30|"
                          "1899-12-29|10000-01-01|2958467"});
    // The same serials now count from 1904-01-01. Only the first two cells are compared: 61 days
    // on is 2 March, as 1904 is a leap year.
    w.date1904 = true;
    EXPECT_EQ(shownRows(readXlsxRows(w.zip())).first().section(QLatin1Char('|'), 0, 1), "1904-03-02|1904-03-01");
    // The fraction is the time of day and is cut off, so 1.9999999 is still day 1 and is not
    // rounded up to day 2.
    EXPECT_EQ(serialDateText(QStringLiteral(" 1.9999999 "), false), "1899-12-31");
    // Rounds down and not towards zero: -0.5 belongs to day -1, which is 1899-12-29.
    EXPECT_EQ(serialDateText(QStringLiteral("-0.5"), false), "1899-12-29");
}

// Which number formats show a percentage: the built-in 9 (0%) and 10 (0.00%), and a custom code
// with a "%" that is not a quoted literal, an escaped character or inside brackets.
TEST(XlsxReader, PercentFormats) {
    // The codes are C++ literals, so "0\\%" is the format 0\% with an escaped percent sign.
    // "0\\\\%" is 0\\%, where the first backslash escapes the second and the percent sign counts
    // again.
    const struct {
        int64_t id;
        // Empty for the built-in ids, where the number alone decides.
        const char* code;
        bool percent;
    } cases[] = {
        {9, "", true},
        {10, "", true},
        {0, "", false},
        {11, "", false},
        {164, "0%", true},
        {164, "0.0%;[Red]-0.0%", true},
        {164, "[Blue]#,##0.00%", true},
        {164, "0.00", false},
        {164, "0\\%", false},
        {164, "0\\\\%", true},
        {164, "0\"%\"", false},
        {164, "0\" mg\"", false},
        {164, "[$%-409]0.00", false},
        {164, "# ?/?", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(percentFormat(c.id, QString::fromUtf8(c.code)), c.percent) << c.id << " " << c.code;
}

// Multiplying by 100 in floating point is not enough: 0.07 x 100 gives 7.000000000000001, yet the
// text must be "7%". Results are written without an exponent, however small or large.
TEST(XlsxReader, PercentTexts) {
    const struct {
        const char* stored;
        // Text that is not a number comes back unchanged, and so does 1.7E+308, because a hundred
        // times that no longer fits a double. Negative zero loses its sign.
        const char* shown;
    } cases[] = {
        {"0.01", "1%"},
        {"0.07", "7%"},
        {"0.125", "12.5%"},
        {"1", "100%"},
        {"0", "0%"},
        {"-0", "0%"},
        {"-0.005", "-0.5%"},
        {" 1.4999999999999999E-2 ", "1.5%"},
        {"3.5000000000000003E-2", "3.5%"},
        {"1E-9", "0.0000001%"},
        {"12345678", "1234567800%"},
        {"1E+20", "10000000000000000000000%"},
        {"1.7E+308", "1.7E+308"},
        {"soon", "soon"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(percentText(QString::fromUtf8(c.stored)), QString::fromUtf8(c.shown)) << c.stored;
}

// A strength typed "1%" in a spreadsheet is the number 0.01 in a percent style: it reads as the
// sheet shows it, like the same list saved as CSV; numbers in other styles keep their text.
TEST(XlsxReader, PercentStyledNumbersReadAsShown) {
    // F1 uses the format "dd%", which is both a date and a percentage: the date wins, so 0.01
    // becomes day 0, 1899-12-30. E1 has its percent sign in quotes and keeps its number.
    Workbook w = simple({{num("A1", "0.01", "1"), num("B1", "0.0525", "2"), num("C1", "0.5", "3"),
                          num("D1", "0.01", "0"), num("E1", "0.01", "4"), num("F1", "0.01", "5"),
                          {"G1", "str", "1", "<v>n/a</v>"}, num("H1", "0.01")}});
    w.styles =
        "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"0.0%\"/>"
        "<numFmt numFmtId=\"165\" formatCode=\"0&quot;%&quot;\"/><numFmt numFmtId=\"166\" formatCode=\"dd%\"/>"
        "</numFmts><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"9\"/><xf numFmtId=\"10\"/><xf numFmtId=\"164\"/>"
        "<xf numFmtId=\"165\"/><xf numFmtId=\"166\"/></cellXfs></styleSheet>";
    // The format's number of decimals is not followed: 0.5 under "0.0%" reads "50%", not "50.0%",
    // and 0.0525 keeps both of its digits.
    EXPECT_EQ(shownRows(readXlsxRows(w.zip())), QStringList{"1%|5.25%|50%|0.01|0.01|1899-12-30|n/a|0.01"});
}

// A number shown through its style keeps its stored number beside the text: the text is what the
// sheet shows (text fields take it), the stored number what number fields take. Other cells read
// the same either way.
TEST(XlsxReader, StyledNumbersKeepTheirStoredNumber) {
    // G1 has blanks around its number: the shown text drops them, while the stored number keeps
    // them exactly as in the file.
    Workbook w = simple({{num("A1", "0.05", "1"), num("B1", "46477", "2"), num("C1", "12.5", "0"), num("D1", "12.5"),
                          {"E1", "str", "2", "<v>soon</v>"}, inlineText("F1", "5%"), num("G1", " 0.5 ", "1")}});
    w.styles = "<styleSheet><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"9\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>";
    const std::vector<TextRow> rows = readXlsxRows(w.zip());
    // An ASSERT, because rows[0] is used from here on.
    ASSERT_EQ(rows.size(), 1u);
    const TextRow& row = rows[0];
    EXPECT_EQ(row.cells().join(QLatin1Char('|')), "5%|2027-03-31|12.5|12.5|soon|5%|50%");
    QStringList numbers;
    // Where a cell has no stored number, numberCell gives the cell's text, so "soon" and the typed
    // "5%" come back as they are.
    for (qsizetype c = 0; c < row.cellCount(); ++c) numbers << row.numberCell(c).toString();
    EXPECT_EQ(numbers.join(QLatin1Char('|')), "0.05|46477|12.5|12.5|soon|5%| 0.5 ");
    EXPECT_TRUE(row.storedNumber(0) && row.storedNumber(1) && row.storedNumber(6));
    // Column 2 is a number whose style changes nothing, so there is no second value to keep.
    // Column 7 is past the last of the seven cells and must answer with nothing, not read out of
    // range.
    EXPECT_FALSE(row.storedNumber(2) || row.storedNumber(4) || row.storedNumber(5) || row.storedNumber(7));
}

// The letters are a number in base 26 without a zero, counted from 0: AA is 1 x 26 + 1 - 1 = 26.
// Small letters count the same, and a reference without letters gives -1.
TEST(XlsxReader, ColumnsFromReferences) {
    EXPECT_EQ(columnIndex(QStringLiteral("A1")), 0);
    EXPECT_EQ(columnIndex(QStringLiteral("z9")), 25);
    EXPECT_EQ(columnIndex(QStringLiteral("AA1")), 26);
    EXPECT_EQ(columnIndex(QStringLiteral("XFD1")), 16383);
    EXPECT_EQ(columnIndex(QStringLiteral("12")), -1);
    EXPECT_EQ(columnIndex(QString()), -1);
    // A long run of letters stops at a cap far past the last column, 16383. Without it the number
    // could overflow and land on a valid column.
    EXPECT_EQ(columnIndex(QStringLiteral("ZZZZZZZZZZZZZZZZZZZZ1")), 1048576);
    // Cells past XFD are skipped; a later cell in a column replaces an earlier one.
    Workbook w = simple({{inlineText("A1", "a"), inlineText("XFE1", "far"), inlineText("", "next"),
                          inlineText("B1", "b"), inlineText("B1", "b2")}});
    EXPECT_EQ(shownRows(readXlsxRows(w.zip())), QStringList{"a|b2"});
}

TEST(XlsxReader, DeclarationsAndBadXmlAreRefused) {
    // Each level repeats the one before five times, so lol3 would stand for 25 copies. The
    // declaration itself is refused, so the size of the expansion does not matter.
    const QByteArray laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;\">"
        "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;\">]><worksheet><sheetData><row><c t=\"inlineStr\"><is><t>"
        "&lol3;</t></is></c></row></sheetData></worksheet>";
    struct Case {
        const char* what;
        QByteArray sheet;
        QString expected;
    };
    // The keyword is matched in any mix of cases and anywhere in the part, even where XML would
    // not accept it. The last row has no declaration and so gets the message for invalid XML.
    const std::vector<Case> cases{
        {"billion laughs", laughs, "The XLSX file contains unsupported XML declarations."},
        {"a doctype in lower case", "<!doctype x><worksheet/>", "The XLSX file contains unsupported XML declarations."},
        {"an entity alone", "<worksheet><!EnTiTy x 'y'></worksheet>",
         "The XLSX file contains unsupported XML declarations."},
        {"not XML", "<worksheet><row></worksheet>", "The XLSX file contains invalid first worksheet."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Workbook w;
        w.sheet = c.sheet;
        EXPECT_EQ(errorOf(w.zip()), c.expected);
    }
    // The sheet is sound in this case and the next, so the message must name the other part as the
    // broken one.
    Workbook badShared = simple({{shared("A1", 0)}});
    badShared.shared = "<sst><si>";
    EXPECT_EQ(errorOf(badShared.zip()), "The XLSX file contains invalid shared strings.");
    Workbook badStyles = simple({{shared("A1", 0)}});
    badStyles.styles = "<styleSheet";
    EXPECT_EQ(errorOf(badStyles.zip()), "The XLSX file contains invalid styles.");
}

// Fault 2 of issue 54: a 34 KB workbook whose one cell holds about 4.8 million nested elements
// took 830 MB and 5 s, and then imported its one product. Elements nest at most kXmlMaxDepth deep
// (a message of its own); a deeper part is refused as soon as it passes the limit.
TEST(XlsxReader, DeepNestingIsRefusedWithItsMessage) {
    const QByteArray head = "<worksheet><sheetData><row><c t=\"inlineStr\"><is>";  // five deep
    // Wraps a cell's text in the given number of r elements, each inside the one before.
    auto nested = [&](int runs) {
        QByteArray sheet = head;
        // Each level takes seven bytes, three to open and four to close; 64 more cover the inner t
        // and the closing tags.
        sheet.reserve(head.size() + 7 * qsizetype(runs) + 64);
        for (int i = 0; i < runs; ++i) sheet += "<r>";
        sheet += "<t>x</t>";
        for (int i = 0; i < runs; ++i) sheet += "</r>";
        return sheet + "</is></c></row></sheetData></worksheet>";
    };
    // The t inside the deepest run stands at depth 6 + runs.
    Workbook atTheLimit;
    // The t then stands at exactly kXmlMaxDepth, the deepest that still reads; one more level
    // below is refused.
    atTheLimit.sheet = nested(kXmlMaxDepth - 6);
    EXPECT_EQ(shownRows(readXlsxRows(atTheLimit.zip())), QStringList{"x"});
    Workbook past;
    past.sheet = nested(kXmlMaxDepth - 5);
    EXPECT_EQ(errorOf(past.zip()), "The XLSX file contains elements nested too deeply.");
    // The file of the fault: as many levels as the largest part holds (about 4.8 million), and
    // the same refusal in every other part.
    Workbook hostile;
    // The 200 bytes held back leave room for the fixed tags, so the part stays within the size
    // limit and only its depth can be the reason for the refusal.
    hostile.sheet = nested(int((kXlsxEntryLimit - 200) / 7));
    ASSERT_LE(hostile.sheet.size(), kXlsxEntryLimit);
    const QByteArray file = hostile.zip();
    // Shows that the size of the file gives no warning: the repeated tags shrink to less than 300
    // KB.
    EXPECT_LT(file.size(), 300000);
    EXPECT_EQ(errorOf(file), "The XLSX file contains elements nested too deeply.");
    // As many levels as the limit allows, before counting the elements around them. Inside sst and
    // si that makes two too many, inside styleSheet one.
    const QByteArray deep =
        QByteArray(kXmlMaxDepth, 'x').replace("x", "<a>") + QByteArray(kXmlMaxDepth, 'x').replace("x", "</a>");
    Workbook inShared = simple({{shared("A1", 0)}});
    inShared.shared = "<sst><si>" + deep + "</si></sst>";
    EXPECT_EQ(errorOf(inShared.zip()), "The XLSX file contains elements nested too deeply.");
    Workbook inStyles = simple({{shared("A1", 0)}});
    inStyles.styles = "<styleSheet>" + deep + "</styleSheet>";
    EXPECT_EQ(errorOf(inStyles.zip()), "The XLSX file contains elements nested too deeply.");
}

// The processor time this thread has used, in seconds: what a step costs, whoever else shares the
// machine.
double threadSeconds() {
    // Counts the calling thread only, so it measures the reader as long as the work is done on
    // that thread.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Fault 1 of issue 54: each part was fed to the XML reader in slices, and an unfinished comment,
// processing instruction or CDATA section was scanned again from its start at every slice: a
// 32 KB workbook whose styles part holds one comment of 31 MiB took 65 s, a comment in the sheet
// 18 s. Each part is now read once from start to end, so a long token costs its bytes once.
TEST(XlsxReader, ALongTokenCostsItsBytesOnce) {
    // Large enough for repeated scanning to show in the time, yet within what one archive entry
    // may hold.
    const int size = 31 * 1024 * 1024;
    const QByteArray row = "<row><c t=\"inlineStr\"><is><t>Name</t></is></c></row>";
    struct Case {
        const char* what;
        QByteArray sheet, styles;
        QString expected;
    };
    // The filler imitates the token's own end: "- - " in the comment, "? ? " in the instruction,
    // "]]]" in the CDATA section, so a scan finds false starts all the way. The comment needs the
    // blanks because XML forbids "--" inside one. The CDATA section lies inside a cell, so its
    // text counts as cell text and is refused as too large.
    const std::vector<Case> cases{
        {"a comment in the styles", "<worksheet><sheetData>" + row + "</sheetData></worksheet>",
         "<styleSheet><!--" + QByteArray(size, '-').replace("--", "- ") + "--></styleSheet>", "Name"},
        {"an ASCII comment in the sheet", "<worksheet><!--" + QByteArray(size, 'a') + "--><sheetData>" + row + "</sheetData></worksheet>",
         {}, "Name"},
        {"a processing instruction", "<worksheet><?pi " + QByteArray(size / 2, '?').replace("?", "? ") + "?><sheetData>" + row +
             "</sheetData></worksheet>", {}, "Name"},
        {"a CDATA section", "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t><![CDATA[" + QByteArray(size, ']') +
             "]]></t></is></c></row></sheetData></worksheet>", {},
         "The first worksheet of this XLSX file is too large to open safely."},
        {"an attribute", "<worksheet a=\"" + QByteArray(size, 'a') + "\"><sheetData>" + row + "</sheetData></worksheet>", {},
         "Name"},
        {"text outside the cells", "<worksheet><sheetData>" + QByteArray(size, ' ') + row + "</sheetData></worksheet>", {},
         "Name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Workbook w;
        w.sheet = c.sheet;
        w.styles = c.styles;
        const QByteArray file = w.zip();
        // Started after the archive is built, so that compressing the test data is not counted.
        const double start = threadSeconds();
        QString got;
        try {
            got = shownRows(readXlsxRows(file)).join(QLatin1Char('/'));
        } catch (const ImportError& e) {
            got = e.message();
        }
        const double seconds = threadSeconds() - start;
        EXPECT_EQ(got, c.expected);
        // Well under a second on one core in a release build; the sanitizers' build takes a few.
        EXPECT_LT(seconds, 10.0);
    }
}

// Which XML a part may hold: what is not well-formed is refused with the part's label, and what is
// reads as XML reads it.
TEST(XlsxReader, PartsMustBeWellFormedXml) {
    // Together these put a case's text inside one inline string cell, so text that is accepted
    // comes back as the row "a" or similar. Cases about tags or attributes write their own
    // beginning.
    const QByteArray start = "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>";
    const QByteArray end = "</t></is></c></row></sheetData></worksheet>";
    const QString invalid = QStringLiteral("The XLSX file contains invalid first worksheet.");
    struct Case {
        const char* what;
        QByteArray sheet;
        QString expected;  // the cell's text, or the refusal
    };
    // A line end typed in the text becomes a single line feed, but &#13; is a reference and stays
    // a carriage return. The cells at B1 and C1 show that attributes were understood, since the
    // text moves to the second or third column. mid(11) cuts "<worksheet>" from the start so that
    // a tag with a bad attribute can replace it. The reference of 100 digits would overflow if its
    // value were simply added up.
    const std::vector<Case> cases{
        {"plain", start + "a" + end, "a"},
        {"a byte-order mark, declaration, comments and instructions around the root",
         "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- c -->" + start + "a" + end + "\n<?pi x?><!-- -->\n", "a"},
        {"line ends in text", start + "a\r\nb\rc\nd" + end, "a\nb\nc\nd"},
        {"references", start + "&lt;&gt;&amp;&apos;&quot;&#65;&#x42;&#x1F600;&#13;" + end,
         QStringView(u"<>&'\"AB\U0001F600\r").toString()},
        {"a CDATA section with a line end", start + "<![CDATA[<a>&amp;\r\n]]>" + end, "<a>&amp;\n"},
        {"white space in an end tag", start + "a</t ></is></c></row></sheetData></worksheet>", "a"},
        {"attributes in both quotes, spaced", "<worksheet><sheetData><row><c  t = 'inlineStr'\n r=\"B1\"><is><t>a" + end,
         "|a"},
        {"attribute values normalised", "<worksheet><sheetData><row><c t=\"inline&#83;tr\" r=\"&#x43;1\"><is><t>a" + end,
         "||a"},
        {"mismatched tags", start + "a</x></is></c></row></sheetData></worksheet>", invalid},
        {"an unclosed element", start + "a</t></is></c></row></sheetData>", invalid},
        {"a second root", start + "a" + end + "<worksheet/>", invalid},
        {"text after the root", start + "a" + end + "x", invalid},
        {"text before the root", "x" + start + "a" + end, invalid},
        {"nothing but a declaration", "<?xml version=\"1.0\"?>", invalid},
        {"a declaration not at the start", " <?xml version=\"1.0\"?>" + start + "a" + end, invalid},
        {"an unknown entity", start + "&nbsp;" + end, invalid},
        {"an unfinished reference", start + "a & b" + end, invalid},
        {"a reference to NUL", start + "&#0;" + end, invalid},
        {"a reference to a surrogate", start + "&#xD800;" + end, invalid},
        {"a reference past Unicode", start + "&#x110000;" + end, invalid},
        {"a reference of many digits", start + "&#" + QByteArray(100, '9') + ";" + end, invalid},
        {"a control character", start + "a\x01" + end, invalid},
        {"a control character in CDATA", start + "<![CDATA[\x02]]>" + end, invalid},
        {"an attribute without quotes", "<worksheet><sheetData><row><c t=inlineStr><is><t>a" + end, invalid},
        {"attributes run together", "<worksheet><sheetData><row><c t=\"inlineStr\"r=\"A1\"><is><t>a" + end, invalid},
        {"a < in an attribute", "<worksheet a=\"<\">" + QByteArray(start).mid(11) + "a" + end, invalid},
        {"an unfinished comment", start + "a<!-- x" + end, invalid},
        {"an unfinished instruction", start + "a<?pi x" + end, invalid},
        {"an unfinished CDATA section", start + "<![CDATA[x" + end, invalid},
        {"an element declaration", "<!ELEMENT x ANY>" + start + "a" + end, invalid},
        {"a name starting with a digit", start + "<1/>a" + end, invalid},
        {"an empty tag", start + "<>a" + end, invalid},
        {"the end of the part inside a tag", "<worksheet", invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Workbook w;
        w.sheet = c.sheet;
        // Holds either the rows or the refusal, so both kinds of case are compared in one place.
        QString got;
        try {
            got = shownRows(readXlsxRows(w.zip())).join(QLatin1Char('/'));
        } catch (const ImportError& e) {
            got = e.message();
        }
        EXPECT_EQ(got, c.expected);
    }
}

TEST(XlsxArchiveLimits, HostileArchivesGiveTheirErrors) {
    const QByteArray ok = simple({{inlineText("A1", "Name")}}).zip();
    auto withEntries = [](std::vector<ZipEntry> e, ZipOptions o = {}) { return buildZip(e, o); };
    // The workbook part alone. An archive made from it opens, and the reader then stops at the
    // missing sheet.
    auto workbookEntry = [] { return simple({{inlineText("A1", "Name")}}).entries().front(); };
    QByteArray badCentral = ok;
    // Takes the last directory record, so the ones before it are still intact when the damage is
    // met.
    badCentral[badCentral.lastIndexOf("PK\x01\x02")] = 'X';
    QByteArray longName = ok;
    // Bytes 28 and 29 of a directory record hold the length of the name. Setting both to 0xff
    // announces 65535 bytes, more than the archive has left.
    longName[longName.lastIndexOf("PK\x01\x02") + 28] = char(0xff);
    longName[longName.lastIndexOf("PK\x01\x02") + 29] = char(0xff);
    QByteArray badLocal = ok;
    // The first byte of the archive belongs to the first local header. The directory stays whole,
    // so the error appears only when the entry itself is read.
    badLocal[0] = 'X';
    std::vector<ZipEntry> many(4097, ZipEntry{QStringLiteral("a"), "x", 0});
    struct Case {
        const char* what;
        QByteArray bytes;
        QString expected;
    };
    ZipEntry encrypted = workbookEntry();
    // Bit 0 of the flags marks an encrypted entry in ZIP; the data itself is left as it was.
    encrypted.flags = 1;
    ZipEntry method = workbookEntry();
    method.method = 12;
    ZipEntry outOfRange = workbookEntry();
    outOfRange.localOffset = 0x7fffffff;
    ZipEntry huge = workbookEntry();
    // Only the directory claims this size. The real data is tiny, so the refusal rests on the
    // declared number.
    huge.declaredSize = 40000000;
    ZipEntry half = workbookEntry();
    // Exactly 32 MiB, which a single entry may declare. Three of them add up to 96 MiB and break
    // the limit for the whole workbook.
    half.declaredSize = 33554432;
    // The case with the longest comment must get past the search for the end record: its message
    // about a missing sheet proves that the directory was found. One byte more and the record lies
    // too far from the end of the file.
    const std::vector<Case> cases{
        {"empty", QByteArray(), "This XLSX file is not a valid ZIP-based workbook."},
        {"not a zip", QByteArray(5000, 'x'), "This XLSX file is not a valid ZIP-based workbook."},
        {"end record behind a too long comment", withEntries({workbookEntry()}, {{}, QByteArray(65536, 'c')}),
         "This XLSX file is not a valid ZIP-based workbook."},
        {"end record behind the longest comment", withEntries({workbookEntry()}, {{}, QByteArray(65535, 'c')}),
         "The XLSX file is missing xl/worksheets/sheet1.xml."},
        {"too many entries", withEntries(many), "This XLSX workbook contains too many archive entries."},
        {"more entries announced than present", withEntries({workbookEntry()}, {5, {}}),
         "The XLSX archive directory is damaged."},
        {"damaged directory", badCentral, "The XLSX archive directory is damaged."},
        {"damaged local header", badLocal, "The XLSX archive contains a damaged file entry."},
        {"local header out of range", withEntries({outOfRange}), "The XLSX archive is truncated."},
        {"declared entry of 40 MB", withEntries({huge}), "An XLSX archive entry expands beyond the safe limit."},
        {"declared entries adding up past 64 MiB", withEntries({half, half, half}),
         "This XLSX workbook expands beyond the safe limit."},
        {"encrypted", withEntries({encrypted}), "Password-protected XLSX files are not supported."},
        {"unknown method", withEntries({method}), "This XLSX file uses an unsupported ZIP compression method."},
        {"a name running past the end", longName, "The XLSX archive directory is truncated."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(errorOf(c.bytes), c.expected);
    }
}

// The declared sizes are too small here, so the checks on the directory pass and only counting the
// bytes as they inflate can stop the read.
TEST(XlsxArchiveLimits, InflationStopsAtTheCap) {
    // The largest entry that is allowed; the next is one byte longer.
    const QByteArray exact(int(kXlsxEntryLimit), ' ');
    const QByteArray over(int(kXlsxEntryLimit) + 1, ' ');
    // A declared size that lies: the directory says 100 bytes.
    for (const auto& [data, expected] : {std::pair{exact, QString::fromLatin1("(read)")},
                                         std::pair{over, QString::fromLatin1(
                                                             "An XLSX archive entry expands beyond the safe limit.")}}) {
        SCOPED_TRACE(data.size());
        std::vector<ZipEntry> entries{{QStringLiteral("big"), data, 8, 0, 100}};
        XlsxArchive archive = XlsxArchive::readDirectory(buildZip(entries));
        QString got = QStringLiteral("(read)");
        try {
            EXPECT_EQ(archive.readEntry(QStringLiteral("big"))->size(), kXlsxEntryLimit);
        } catch (const ImportError& e) {
            got = e.message();
        }
        EXPECT_EQ(got, expected);
    }
    // Two entries that share one stretch of data pass the total extracted.
    std::vector<ZipEntry> entries{{QStringLiteral("a"), exact, 8, 0, 100}, {QStringLiteral("b"), exact, 8, 0, 100},
                                  {QStringLiteral("c"), "x", 0}};
    QByteArray zip = buildZip(entries);
    XlsxArchive archive = XlsxArchive::readDirectory(zip);
    // The entries a and b each use the full limit of one entry and together the whole total, so
    // the single byte of c is too much. Their declared sizes come to only 201 bytes.
    archive.readEntry(QStringLiteral("a"));
    archive.readEntry(QStringLiteral("b"));
    try {
        archive.readEntry(QStringLiteral("c"));
        ADD_FAILURE() << "read past the total";
    } catch (const ImportError& e) {
        EXPECT_EQ(e.message(), "This XLSX file is too large to open safely.");
    }
    CappedByteSink sink(10);
    // Two writes of five bytes fill the sink exactly, which is allowed. The next byte throws and
    // must leave the size at 10.
    sink.write("12345", 5);
    sink.write("12345", 5);
    EXPECT_THROW(sink.write("1", 1), ArchiveLimitError);
    EXPECT_EQ(sink.size(), 10);
}

// Overlapping entries: the shared strings, the styles and the sheet all point at one local header,
// so one stretch of data inflates three times; each time counts against the total extracted.
TEST(XlsxArchiveLimits, OverlappingEntriesCountAgainstTheTotal) {
    // About 30 million bytes, within the limit for one entry. Two readings come to 60 million and
    // still fit into 64 MiB; the third goes past it.
    QByteArray blob = "<sst>";
    blob += QByteArray(30000000, ' ');
    blob += "</sst>";
    // Must be the first entry, because the others point at offset 0 to share its data.
    std::vector<ZipEntry> entries{{QStringLiteral("xl/sharedStrings.xml"), blob, 8, 0, 100}};
    // The list's first part is the workbook. No relationships part is added, so the reader looks
    // for the sheet at xl/worksheets/sheet1.xml.
    entries.push_back(simple({}).entries().front());  // the workbook
    entries.push_back({QStringLiteral("xl/styles.xml"), blob, 8, 0, 100, 0});
    entries.push_back({QStringLiteral("xl/worksheets/sheet1.xml"), blob, 8, 0, 100, 0});
    EXPECT_EQ(errorOf(buildZip(entries)), "This XLSX file is too large to open safely.");
}

TEST(XlsxReader, SheetsPastTheCellBudgetAreRefused) {
    // One row with a cell at XFD reads, with the gaps filled.
    Workbook one = simple({{inlineText("A1", "a"), inlineText("XFD1", "z")}});
    const std::vector<TextRow> rows = readXlsxRows(one.zip());
    ASSERT_EQ(rows.size(), 1u);
    // The 16382 columns between A and XFD are filled with empty cells, so one distant cell costs a
    // whole row.
    EXPECT_EQ(rows[0].cellCount(), 16384);
    EXPECT_EQ(rows[0].cell(16383), QStringLiteral("z"));
    // Many rows with a cell at XFD would be gigabytes of empty cells.
    QByteArray sheet = "<worksheet><sheetData>";
    // 5000 rows of 16384 columns would make 81,920,000 cells, from a sheet with only one short
    // value in each row.
    for (int i = 0; i < 5000; ++i) sheet += "<row><c r=\"XFD1\"><v>1</v></c></row>";
    sheet += "</sheetData></worksheet>";
    Workbook many;
    many.sheet = sheet;
    EXPECT_EQ(errorOf(many.zip()), "The first worksheet of this XLSX file is too large to open safely.");
}

// A shared string counts every time a cell uses it: one long string in every cell would otherwise
// multiply a small file into gigabytes of text.
TEST(XlsxReader, SheetsPastTheCharacterBudgetAreRefused) {
    const int length = 100000;
    // Rounded down, so this many cells stay within the budget and one more is always past it.
    const int fits = int(kXlsxSheetCharBudget / length);
    for (const int cells : {fits, fits + 1}) {
        SCOPED_TRACE(cells);
        QByteArray sheet = "<worksheet><sheetData>";
        for (int i = 0; i < cells; ++i) sheet += "<row><c t=\"s\"><v>0</v></c></row>";
        sheet += "</sheetData></worksheet>";
        Workbook w;
        w.sheet = sheet;
        // The text is stored once, so neither the archive nor the shared strings part is large;
        // only its repeated use adds up.
        w.shared = sharedStringsXml({QStringLiteral("<t>%1</t>").arg(QString(length, u'x'))});
        EXPECT_EQ(errorOf(w.zip()), cells == fits ? QStringLiteral("(read)")
                                                  : QStringLiteral("The first worksheet of this XLSX file is too large to open safely."));
    }
}

// A sheet with more rows of text than an import takes is refused while it is read.
TEST(XlsxReader, RowsPastTheImportLimitAreRefused) {
    for (const qsizetype rows : {kMaxImportRows, kMaxImportRows + 1}) {
        SCOPED_TRACE(rows);
        // The empty row at the start must not count, or the sheet with exactly kMaxImportRows rows
        // of text would be refused.
        QByteArray sheet = "<worksheet><sheetData><row/>";
        for (qsizetype i = 0; i < rows; ++i) sheet += "<row><c><v>1</v></c></row>";
        sheet += "</sheetData></worksheet>";
        Workbook w;
        w.sheet = sheet;
        EXPECT_EQ(errorOf(w.zip()), rows == kMaxImportRows ? QStringLiteral("(read)")
                                                           : QStringLiteral("The file has more than 200000 rows."));
    }
}

// The parts are read as UTF-8 whatever their declaration says, and prefixes need no declared
// namespace: only local names count.
TEST(XlsxReader, PartsAreReadAsUtf8WithLocalNames) {
    Workbook w;
    // Read by its declared encoding, C3 A9 would be two characters; as UTF-8 it is a single é. The
    // byte FF can never occur in UTF-8 and becomes U+FFFD, without a refusal.
    w.sheet = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><x:worksheet><x:sheetData><x:row>"
              "<x:c t=\"inlineStr\"><x:is><x:t>Caf\xC3\xA9 &lt;1&gt; &#x263A;</x:t></x:is></x:c><x:c t=\"s\"><x:v>0</x:v></x:c>"
              "<x:c t=\"inlineStr\"><x:is><x:t>bad \xFF byte</x:t></x:is></x:c></x:row></x:sheetData></x:worksheet>";
    // The comment and the instruction between the two t elements do not end the string: "a" and
    // "<b>" join to "a<b>".
    w.shared = "<sst><si><t>a</t><!-- note --><?pi x?><t><![CDATA[<b>]]></t></si></sst>";
    EXPECT_EQ(shownRows(readXlsxRows(w.zip())),
              QStringList{QStringView(u"Café <1> \u263A|a<b>|bad \uFFFD byte").toString()});
}

}  // namespace
}  // namespace calvera
