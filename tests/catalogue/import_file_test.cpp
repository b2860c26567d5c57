/*
 * Checks how the bytes of an import file become a table of keyed columns and numbered rows. The
 * tests go through the stages both alone and together: the checks on size, name and content,
 * decoding, finding the delimiter, splitting into rows, and building column keys. Whole files go
 * through parseImportFile, and refusals are compared by the message of the ImportError. The limits
 * on bytes, rows and columns are tested on both sides of the bound. Workbooks are built in memory,
 * so no sample files are needed.
 */
#include "catalogue/import_file.h"

#include "catalogue/xlsx_builder.h"
#include "support/print_to.h"

#include <gtest/gtest.h>

#include <functional>

namespace calvera {
namespace {

// Returns "(read)" when nothing is thrown, so a table of cases can hold successes and messages in
// one column. An exception of another type is not caught here and fails the test.
QString errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ImportError& e) {
        return e.message();
    }
    return QStringLiteral("(read)");
}

// Cells are joined by a bar, so an empty cell still shows: "a", "" and "b" give "a||b".
QStringList shown(const std::vector<TextRow>& rows) {
    QStringList out;
    for (const TextRow& r : rows) out << r.cells().join(QLatin1Char('|'));
    return out;
}

// The keys, then each row's number and its cell under every key.
QString tableText(const ImportTable& t) {
    QStringList out{t.keys.join(QLatin1Char(','))};
    for (const ImportRow& r : t.rows) {
        QStringList cells;
        // Cells are looked up by key as the importer does; one that a short row does not hold
        // shows as empty text.
        for (const QString& key : t.keys) cells << t.cell(r, key).toString();
        out << QString::number(r.rowNumber) + QLatin1Char(':') + cells.join(QLatin1Char('|'));
    }
    return out.join(QLatin1Char('\n'));
}

// The smallest useful workbook: a header and one product, with the price as a number cell, so its
// text comes out as "2.5".
QByteArray workbookBytes() {
    xlsx_test::Workbook w;
    w.sheet = xlsx_test::sheetXml({{xlsx_test::inlineText("A1", "Name"), xlsx_test::inlineText("B1", "Price")},
                                   {xlsx_test::inlineText("A2", "Feverfen"), xlsx_test::num("B2", "2.5")}});
    return w.zip();
}

TEST(ImportFile, ChecksInOrder) {
    const QByteArray csv = "Name,Price\nFeverfen,2.50\n";
    struct Case {
        const char* what;
        QByteArray bytes;
        QString name;
        QString expected;
    };
    // Content is looked at before the name: a real workbook is read even when named .xls or .txt,
    // while CSV text named .xls is refused. The names .xlsx and .xlsm lead to the workbook reader
    // whatever the bytes are. For other names the full four-byte signature PK 03 04 is needed; a
    // header that merely starts with PK stays text.
    const std::vector<Case> cases{
        {"empty", {}, "list.csv", "The file is empty."},
        {"one byte past the limit", QByteArray(kMaxImportBytes + 1, 'a'), "list.csv", "The file is larger than 15 MB."},
        {"old xls", csv, "stock.XLS", "Old .xls files are not supported. Save the file as .xlsx or .csv."},
        {"a workbook under an xls name", workbookBytes(), "stock.xls", "(read)"},
        {"a workbook under a txt name", workbookBytes(), "list.txt", "(read)"},
        {"xlsm goes to the workbook reader", csv, "list.xlsm", "This XLSX file is not a valid ZIP-based workbook."},
        {"xlsx with text inside", csv, "LIST.XLSX", "This XLSX file is not a valid ZIP-based workbook."},
        {"a CSV whose first header starts with PK", "PKG code,Name,Price\n1,A,2\n", "list.txt", "(read)"},
        {"PK and two more letters", "PK\x03,Name,Price\n1,A,2\n", "list.csv", "(read)"},
        {"a text file starting with the ZIP signature", "PK\x03\x04 not a zip", "list.csv",
         "This XLSX file is not a valid ZIP-based workbook."},
        {"header only", "Name,Price\n\n \n,,\n", "list.csv", "The file needs a header row and at least one data row."},
        {"csv", csv, "list.csv", "(read)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(errorOf([&] { parseImportFile(c.bytes, c.name); }), c.expected);
    }
    // The cases above only show that nothing was thrown. These two check that the bytes went to
    // the right reader, by what came out.
    EXPECT_EQ(tableText(parseImportFile(workbookBytes(), QStringLiteral("stock.xls"))), "name,price\n2:Feverfen|2.5");
    EXPECT_EQ(tableText(parseImportFile("PKG code,Name\n1,A\n", QStringLiteral("a.txt"))), "pkgcode,name\n2:1|A");
}

TEST(ImportFile, SizeLimitAtTheByte) {
    QByteArray exact = "Name,Price\nA,1\n";
    // The filler is one long line of spaces, which is a blank row and is dropped. The file thus
    // reaches the limit exactly without changing the table.
    exact += QByteArray(kMaxImportBytes - exact.size(), ' ');
    ASSERT_EQ(exact.size(), kMaxImportBytes);
    EXPECT_EQ(tableText(parseImportFile(exact, QStringLiteral("a.csv"))), "name,price\n2:A|1");
}

TEST(ImportFile, RowLimitAtTheRow) {
    QByteArray text = "Name,Price\n";
    // The header counts towards the limit, so the loop adds one row fewer than kMaxImportRows.
    for (int i = 1; i < kMaxImportRows; ++i) text += "A,1\n\n";  // blank lines do not count
    EXPECT_EQ(parseImportFile(text, QStringLiteral("a.csv")).rows.size(), size_t(kMaxImportRows - 1));
    // The line " , " holds no text and does not count; "B,2" is the row that goes one past the
    // limit.
    text += " , \nB,2";
    EXPECT_EQ(errorOf([&] { parseImportFile(text, QStringLiteral("a.csv")); }), "The file has more than 200000 rows.");
}

TEST(ImportFile, Encodings) {
    struct Case {
        const char* what;
        QByteArray bytes;
        QString expected;
    };
    // The length is given because the bytes are raw data; the text follows below, low byte first.
    QByteArray utf16("\xFF\xFE", 2);
    for (char16_t c : u"Né\xD800x") {
        // A loop over a string literal also visits its closing zero, which must not become part of
        // the text.
        if (!c) break;
        utf16.append(char(c & 0xff));
        utf16.append(char(c >> 8));
    }
    utf16.append('\x41');  // a last odd byte is dropped
    // Bytes that are not valid UTF-8 fall back to Windows-1252. The lone surrogate D800 must come
    // through UTF-16 unchanged, and two bytes of the three-byte UTF-8 mark are ordinary text, not
    // a mark.
    const std::vector<Case> cases{
        {"UTF-16 little-endian with its mark", utf16, QStringView(u"Né\xD800x").toString()},
        {"UTF-8 with a mark", "\xEF\xBB\xBFName", "Name"},
        {"UTF-8 without a mark", "N\xC3\xA9", QStringView(u"Né").toString()},
        {"Windows-1252: é as Latin-1 reads it", "caf\xE9", QStringView(u"café").toString()},
        {"a mark of two bytes only", "\xEF\xBB", QStringView(u"ï»").toString()},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decodeImportText(c.bytes), c.expected);
    }
}

// Fault 5 of issue 54: a list saved by a spreadsheet on Western Windows is Windows-1252, whose
// bytes 0x80 to 0x9F are punctuation and letters; read as Latin-1 they were invisible controls,
// and "Children’s" could not be found by typing it.
TEST(ImportFile, TextThatIsNotUtf8ReadsAsWindows1252) {
    // Every byte from 0x80 to 0x9F: the five unassigned ones stay as Latin-1 gives them.
    QByteArray high;
    // In UTF-8 these bytes can only continue a character, so a text that starts with one is not
    // valid UTF-8 and takes the fallback.
    for (int b = 0x80; b < 0xA0; ++b) high.append(char(b));
    EXPECT_EQ(decodeImportText(high),
              QStringView(u"\u20AC\u0081\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039\u0152\u008D\u017D\u008F"
                          u"\u0090\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122\u0161\u203A\u0153\u009D\u017E\u0178")
                  .toString());
    // The rest is Latin-1: every byte from 0xA0 on is the character of that number.
    QByteArray latin;
    QString expected;
    for (int b = 0xA0; b < 0x100; ++b) {
        latin.append(char(b));
        expected.append(QChar(char16_t(b)));
    }
    EXPECT_EQ(decodeImportText("x" + latin), QLatin1Char('x') + expected);
    // A list as Excel on Western Windows saves it: € – ’ “ ” … and é in one file.
    const QByteArray csv = "Name;Price;Category\n"
                           "Children\x92s syrup \x96 100 ml;4,50;\x93" "Cough\x94 \x85\n"
                           "Caf\xE9 drops;\x80 3,00;Eyes\n";
    // The delimiter found is the semicolon, so the decimal commas in 4,50 and 3,00 stay inside
    // their cells.
    const ImportTable table = parseImportFile(csv, QStringLiteral("list.csv"));
    EXPECT_EQ(tableText(table), QStringView(u"name,price,category\n"
                                            u"2:Children\u2019s syrup \u2013 100 ml|4,50|\u201CCough\u201D \u2026\n"
                                            u"3:Café drops|\u20AC 3,00|Eyes")
                                    .toString());
}

TEST(ImportFile, DelimiterSniffing) {
    struct Case {
        const char* what;
        QString text;
        QChar expected;
    };
    const std::vector<Case> cases{
        {"semicolons with a quoted comma", "a;\"b,c\";d\n1;\"2,5\";3\n", u';'},
        {"tabs", "a\tb\tc\n1\t2\t3", u'\t'},
        {"no delimiter at all", "just one column\nmore", u','},
        {"a tie goes to the comma", "a,b;c", u','},
        {"doubled quotes do not switch", "\"\"a;b;c,d", u';'},
        {"quotes carry across lines", "\"a\nb,c,d,e\",f;g;h\n", u';'},
        {"only the first 8 lines count", "a;b\n\n\n\n\n\n\n\nc,d,e,f,g,h", u';'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sniffDelimiter(c.text), c.expected);
    }
}

TEST(ImportFile, QuotesAndLineEnds) {
    struct Case {
        const char* what;
        QString text;
        QStringList rows;
    };
    // A quote opens a quoted part anywhere in a cell, not just at its start: ab"c,d"e is the one
    // cell abc,de. Of the carriage returns only the last one before a line feed belongs to the
    // line end. A row is blank when its cells hold nothing but white space, even if one was
    // written as an empty pair of quotes.
    const std::vector<Case> cases{
        {"doubled quotes", "\"say \"\"hi\"\"\",b", {"say \"hi\"|b"}},
        {"line feeds and delimiters inside quotes", "\"a\nb,c\",d\ne,f", {"a\nb,c|d", "e|f"}},
        {"a quote in the middle of a cell", "ab\"c,d\"e,f", {"abc,de|f"}},
        {"windows line ends", "a,b\r\nc,d\r\n", {"a|b", "c|d"}},
        {"a carriage return inside quotes stays", "\"a\r\",b\r\n", {"a\r|b"}},
        {"only one final carriage return goes", "a,b\r\r\n", {"a|b\r"}},
        {"a carriage return before a delimiter stays", "a\r,b\n", {"a\r|b"}},
        {"blank rows are dropped", "a\n \n,\t,\n\"\"\nb", {"a", "b"}},
        {"cells are not trimmed", " a , b ", {" a | b "}},
        {"a final line feed adds nothing", "a\n", {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shown(parseCsv(c.text)), c.rows);
    }
}

// The second argument is the column's index from 0, while the number in a fallback key counts from
// 1. A header with no usable character gives column3 for index 2; the two special words give the
// form with an underscore.
TEST(ImportFile, ColumnKeysAndTable) {
    EXPECT_EQ(columnKey(QStringLiteral("Qty (packs)"), 0), "qtypacks");
    EXPECT_EQ(columnKey(QStringLiteral("Tax %"), 0), "tax");
    EXPECT_EQ(columnKey(QStringLiteral("  "), 2), "column3");
    EXPECT_EQ(columnKey(QStringLiteral("Constructor"), 0), "column_1");
    EXPECT_EQ(columnKey(QStringLiteral("PROTOTYPE"), 4), "column_5");
    EXPECT_EQ(columnKey(QStringLiteral("Prix d'achat"), 0), "prixdachat");
    // Repeated keys are numbered from the second on. The short row reads as empty to its end, the
    // line of commas is dropped without taking a row number, and the sixth cell h is lost because
    // the header has five columns.
    const ImportTable t = parseImportFile("Name, name , NAME,,Price\n A ,b\n,,,,\n\"c\",d,e,f,g,h\n", QStringLiteral("a.csv"));
    // Headers are trimmed but keep their case and repeats; only the keys are made unique.
    EXPECT_EQ(t.headers, (QStringList{"Name", "name", "NAME", "", "Price"}));
    EXPECT_EQ(tableText(t), "name,name_2,name_3,column4,price\n2:A|b|||\n3:c|d|e|f|g");
}

// Every row with some text is a data row and takes its number, also when its only text stands in
// a column without a header (that text itself is ignored), so later rows keep their true numbers.
TEST(ImportFile, ARowWithTextOnlyPastTheHeaderKeepsItsNumber) {
    const ImportTable t = parseImportFile("Name,Price\n,,note\nA,1\n , ,\nB,2,x\n", QStringLiteral("a.csv"));
    EXPECT_EQ(tableText(t), "name,price\n2:|\n3:A|1\n4:B|2");
}

// Delimited text past the column cap: a row with text there is refused; a line of nothing but
// delimiters, however long, costs one cell and is a blank row.
TEST(ImportFile, ColumnsPastTheCapAreRefusedWhenTheyHoldText) {
    const QByteArray manyDelimiters(4 * kMaxImportColumns, ',');
    // The text after the commas stands one column further than their count: kMaxImportColumns - 1
    // commas put "last" in the final allowed column, and one comma more puts "past" beyond it.
    const QByteArray atTheCap = QByteArray(kMaxImportColumns - 1, ',') + "last";
    const QByteArray pastTheCap = QByteArray(kMaxImportColumns, ',') + "past";
    struct Case {
        const char* what;
        QByteArray bytes;
        QString expected;
    };
    // The cap applies to the header as well as to data rows, and what counts is where text stands,
    // not how many delimiters a line has.
    const std::vector<Case> cases{
        {"text in the last column", "Name,Price\nA" + atTheCap + "\n", "(read)"},
        {"text one column further", "Name,Price\nA" + pastTheCap + "\n", "The file has more than 16384 columns."},
        {"a header past the cap", "Name" + pastTheCap + "\nA,1\n", "The file has more than 16384 columns."},
        {"blank cells past the cap", "Name,Price" + manyDelimiters + "\nA,1" + manyDelimiters + "\n", "(read)"},
        {"lines of delimiters only", "Name,Price\n" + manyDelimiters + "\nA,1\n" + manyDelimiters, "(read)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(errorOf([&] { parseImportFile(c.bytes, QStringLiteral("a.csv")); }), c.expected);
    }
    const std::vector<TextRow> rows = parseCsv(QString::fromLatin1("a" + manyDelimiters + "\n"));
    ASSERT_EQ(rows.size(), 1u);
    // Once a row holds text, its blank cells are kept, but no further than the cap: four times as
    // many delimiters still give kMaxImportColumns cells.
    EXPECT_EQ(rows[0].cellCount(), kMaxImportColumns);
}

// A row keeps its cells up to its last one with text: under a header of the widest workbook, a
// short row costs a short row, not a cell for every column.
TEST(ImportFile, ShortRowsUnderAWideHeaderStayShort) {
    using namespace xlsx_test;
    // XFD is column 16384, the last one a sheet can have, so three header cells are enough to make
    // the table as wide as allowed.
    std::vector<std::vector<Cell>> rows{{inlineText("A1", "Name"), inlineText("B1", "Price"), inlineText("XFD1", "Note")}};
    // These cells carry no reference and take their columns from their order in the row. Rows 2 to
    // 1999 make the 1998 data rows expected below.
    for (int i = 2; i < 2000; ++i) rows.push_back({inlineText("", "A"), num("", "1")});
    Workbook w;
    w.sheet = sheetXml(rows);
    const ImportTable t = parseImportFile(w.zip(), QStringLiteral("list.xlsx"));
    // The empty columns between Price and Note get keys too, so the width comes from the last
    // header cell and not from the number of filled ones.
    ASSERT_EQ(t.keys.size(), kMaxImportColumns);
    ASSERT_EQ(t.rows.size(), 1998u);
    for (const ImportRow& r : t.rows) ASSERT_EQ(r.cellCount(), 2);
    EXPECT_EQ(t.cell(t.rows.back(), QStringLiteral("price")), QStringLiteral("1"));
    // Reading a known column past the end of a short row must give empty text, since the row does
    // not store that cell.
    EXPECT_EQ(t.cell(t.rows.back(), QStringLiteral("note")), QString());
}

}  // namespace
}  // namespace calvera
