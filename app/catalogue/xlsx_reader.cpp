#include "catalogue/xlsx_reader.h"

#include "records/values.h"

#include <QRegularExpression>
#include <QSet>
#include <QUtf8StringView>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

namespace calvera {

namespace {

[[noreturn]] void fail(const QString& message) { throw ImportError(message); }

[[noreturn]] void sheetTooLarge() {
    fail(QStringLiteral("The first worksheet of this XLSX file is too large to open safely."));
}

// True when the bytes hold "<!" followed by word, in any mix of upper and lower case.
bool holdsDeclaration(const QByteArray& bytes, const char* word) {
    const qsizetype n = qsizetype(std::strlen(word));
    for (qsizetype at = bytes.indexOf("<!"); at >= 0; at = bytes.indexOf("<!", at + 2)) {
        if (at + 2 + n > bytes.size()) return false;
        if (qstrnicmp(bytes.constData() + at + 2, word, size_t(n)) == 0) return true;
    }
    return false;
}

// The part of a qualified name after its last prefix colon.
QStringView localName(QStringView name) {
    const qsizetype colon = name.lastIndexOf(u':');
    return colon < 0 ? name : name.sliced(colon + 1);
}

// One XML part read token by token. The bytes are handed to the stream reader a slice at a time,
// so the reader holds a slice of text, not the part; the part is read as UTF-8 whatever its
// declaration says (malformed sequences replaced). Names are taken as written (no namespace
// processing), elements compared by local name, attributes by their full name.
class XmlTokens {
public:
    XmlTokens(QByteArray bytes, QString label) : label_(std::move(label)) {
        bytes_ = QUtf8StringView(bytes).isValidUtf8() ? std::move(bytes) : QString::fromUtf8(bytes).toUtf8();
        if (holdsDeclaration(bytes_, "doctype") || holdsDeclaration(bytes_, "entity"))
            fail(QStringLiteral("The XLSX file contains unsupported XML declarations."));
        reader_.setNamespaceProcessing(false);
        // Fixes the encoding to UTF-8 before any byte arrives.
        reader_.addData(QString());
    }

    // Moves to the next start element, end element or text; false at the end of the document.
    // "The XLSX file contains invalid {label}." when the part is not well-formed XML.
    bool next() {
        for (;;) {
            const QXmlStreamReader::TokenType t = reader_.readNext();
            if (reader_.hasError()) {
                if (reader_.error() == QXmlStreamReader::PrematureEndOfDocumentError && fed_ < bytes_.size()) {
                    feed();
                    continue;
                }
                fail(QStringLiteral("The XLSX file contains invalid ") + label_ + QLatin1Char('.'));
            }
            switch (t) {
            case QXmlStreamReader::StartElement:
                ++depth_;
                return true;
            case QXmlStreamReader::EndElement:
                --depth_;
                return true;
            case QXmlStreamReader::Characters: return true;
            case QXmlStreamReader::EndDocument: return false;
            default: break;  // the declaration, comments, processing instructions
            }
        }
    }

    bool isStart() const { return reader_.tokenType() == QXmlStreamReader::StartElement; }
    bool isEnd() const { return reader_.tokenType() == QXmlStreamReader::EndElement; }
    bool isText() const { return reader_.tokenType() == QXmlStreamReader::Characters; }
    bool isStart(QStringView local) const { return isStart() && localName(reader_.qualifiedName()) == local; }
    bool isEnd(QStringView local) const { return isEnd() && localName(reader_.qualifiedName()) == local; }
    // The element depth after the token: a start element is at depth(), its end leaves depth() - 1.
    int depth() const { return depth_; }
    QStringView text() const { return reader_.text(); }
    // The attribute of the current start element by its full name; empty when it has none.
    QStringView attribute(QStringView name) const {
        for (const QXmlStreamAttribute& a : reader_.attributes())
            if (a.qualifiedName() == name) return a.value();
        return {};
    }
    // The value of the first attribute whose local name is local, or an empty text.
    QString attributeByLocalName(QStringView local) const {
        for (const QXmlStreamAttribute& a : reader_.attributes())
            if (localName(a.qualifiedName()) == local) return a.value().toString();
        return {};
    }

private:
    static constexpr qsizetype kSlice = 1 << 18;

    void feed() {
        qsizetype end = std::min(bytes_.size(), fed_ + kSlice);
        // Whole characters only: back off over continuation bytes.
        while (end < bytes_.size() && end > fed_ && (uchar(bytes_[end]) & 0xC0) == 0x80) --end;
        if (end == fed_) end = std::min(bytes_.size(), fed_ + kSlice);
        reader_.addData(QByteArray(bytes_.constData() + fed_, end - fed_));
        fed_ = end;
    }

    QString label_;
    QByteArray bytes_;
    qsizetype fed_ = 0;
    int depth_ = 0;
    QXmlStreamReader reader_;
};

// Days from 1970-01-01 to a proleptic Gregorian year, month and day, and back (year 0 exists).
void civilFromDays(int64_t z, int64_t& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

bool builtInDateFormat(int64_t id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

// A number format code without its double-quoted literals, backslash escapes and bracketed
// sections (colours, conditions, locales, elapsed times): what is left are the format's symbols.
QString formatSymbols(QString code) {
    static const QRegularExpression quoted(QStringLiteral("\"[^\"]*\""));
    static const QRegularExpression escaped(QStringLiteral("\\\\."), QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression bracketed(QStringLiteral("\\[[^\\]]*\\]"));
    code.remove(quoted);
    code.remove(escaped);
    code.remove(bracketed);
    return code;
}

// A custom number format that shows a date or a time.
bool customDateFormat(const QString& code) {
    for (QChar c : formatSymbols(code))
        switch (c.toLower().unicode()) {
        case u'y': case u'm': case u'd': case u'h': case u's': return true;
        default: break;
        }
    return false;
}

// What the sheet needs of the workbook part: the first sheet's relationship id and date1904.
struct WorkbookInfo {
    bool hasSheet = false;
    QString relationshipId;
    bool date1904 = false;
};

WorkbookInfo readWorkbook(QByteArray part) {
    XmlTokens xml(std::move(part), QStringLiteral("workbook metadata"));
    WorkbookInfo info;
    bool seenPr = false;
    while (xml.next()) {
        if (!info.hasSheet && xml.isStart(u"sheet")) {
            info.hasSheet = true;
            info.relationshipId = xml.attributeByLocalName(u"id");
        } else if (!seenPr && xml.isStart(u"workbookPr")) {
            seenPr = true;
            const QString flag = xml.attribute(u"date1904").toString().toLower();
            info.date1904 = flag == QLatin1String("1") || flag == QLatin1String("true");
        }
    }
    return info;
}

// The Target of the first Relationship whose Id is id; empty when there is none.
QString relationshipTarget(QByteArray part, const QString& id) {
    XmlTokens xml(std::move(part), QStringLiteral("workbook relationships"));
    while (xml.next())
        if (xml.isStart(u"Relationship") && xml.attribute(u"Id") == id) return xml.attribute(u"Target").toString();
    return {};
}

// One text per shared string: the texts of every element named t inside its si, joined (rich
// text runs and phonetic runs included). Kept as one text with one end a string.
TextRow sharedStrings(XlsxArchive& archive) {
    std::optional<QByteArray> part = archive.readEntry(QStringLiteral("xl/sharedStrings.xml"));
    TextRow out;
    if (!part) return out;
    XmlTokens xml(std::move(*part), QStringLiteral("shared strings"));
    QString text;
    int siDepth = 0;  // the depth of the si being read, 0 outside
    int inT = 0;      // open t elements inside it
    while (xml.next()) {
        if (xml.isText()) {
            if (siDepth && inT) text += xml.text();
        } else if (xml.isStart()) {
            if (!siDepth && xml.isStart(u"si")) siDepth = xml.depth();
            else if (siDepth && xml.isStart(u"t")) ++inT;
        } else if (siDepth) {
            if (xml.depth() < siDepth) {
                out.appendCell(text);
                text.clear();
                siDepth = 0;
                inT = 0;
            } else if (xml.isEnd(u"t") && inT) {
                --inT;
            }
        }
    }
    return out;
}

// The number formats of the cell styles, as far as the reader needs them: which cell-style
// indexes show a date or a time, and which (not dates) a percentage. Two bits a style.
class CellStyles {
public:
    enum class Shown : unsigned char { asStored, date, percent };
    Shown shown(QStringView styleAttribute) const {
        if (styleAttribute.isEmpty()) return Shown::asStored;
        const std::optional<int64_t> style = parseWholeNumber(styleAttribute);
        if (!style || *style < 0 || *style >= int64_t(dates_.size())) return Shown::asStored;
        if (dates_[size_t(*style)]) return Shown::date;
        return percents_[size_t(*style)] ? Shown::percent : Shown::asStored;
    }
    std::vector<bool> dates_;
    std::vector<bool> percents_;
};

CellStyles cellStyles(XlsxArchive& archive) {
    const std::optional<QByteArray> part = archive.readEntry(QStringLiteral("xl/styles.xml"));
    CellStyles out;
    if (!part) return out;
    const QString label = QStringLiteral("styles");
    // Two passes, so that a custom format may stand anywhere in the part.
    QSet<int64_t> customDates, customPercents;
    {
        XmlTokens xml(*part, label);
        while (xml.next()) {
            if (!xml.isStart(u"numFmt")) continue;
            const std::optional<int64_t> id = parseWholeNumber(xml.attribute(u"numFmtId"));
            if (!id) continue;
            const QString code = xml.attribute(u"formatCode").toString();
            if (customDateFormat(code)) customDates.insert(*id);
            if (percentFormat(*id, code)) customPercents.insert(*id);
        }
    }
    XmlTokens xml(*part, label);
    int xfsDepth = 0;  // the depth of the first cellXfs while inside it
    bool seenXfs = false;
    while (xml.next()) {
        if (xml.isStart(u"cellXfs") && !seenXfs) {
            seenXfs = true;
            xfsDepth = xml.depth();
        } else if (xfsDepth && xml.isStart(u"xf")) {
            const std::optional<int64_t> id = parseWholeNumber(xml.attribute(u"numFmtId"));
            const bool date = id && (builtInDateFormat(*id) || customDates.contains(*id));
            out.dates_.push_back(date);
            out.percents_.push_back(!date && id && (percentFormat(*id, {}) || customPercents.contains(*id)));
        } else if (xfsDepth && xml.isEnd() && xml.depth() < xfsDepth) {
            xfsDepth = 0;
        }
    }
    return out;
}

// The cells of the row being read, by column: a later cell in a column replaces an earlier one.
class RowCells {
public:
    void set(int column, QString text) {
        if (size_t(column) >= texts_.size()) {
            texts_.resize(size_t(column) + 1);
            present_.resize(size_t(column) + 1, false);
        }
        if (!present_[size_t(column)]) {
            present_[size_t(column)] = true;
            used_.push_back(column);
        }
        texts_[size_t(column)] = std::move(text);
    }
    // The row's texts from column 0 to its last used column, or nothing when all are blank.
    // The width counts against the cell budget, and the characters were counted as they came.
    std::optional<TextRow> take(int64_t& cellBudget) {
        bool blank = true;
        int last = -1;
        qsizetype chars = 0;
        for (int c : used_) {
            last = std::max(last, c);
            chars += texts_[size_t(c)].size();
            if (blank && !trimText(texts_[size_t(c)]).isEmpty()) blank = false;
        }
        std::optional<TextRow> out;
        if (!blank) {
            cellBudget -= last + 1;
            if (cellBudget < 0) sheetTooLarge();
            out.emplace();
            out->reserve(last + 1, chars);
            for (int c = 0; c <= last; ++c) out->appendCell(present_[size_t(c)] ? QStringView(texts_[size_t(c)]) : QStringView());
        }
        for (int c : used_) {
            present_[size_t(c)] = false;
            texts_[size_t(c)].clear();
        }
        used_.clear();
        return out;
    }

private:
    std::vector<QString> texts_;
    std::vector<bool> present_;
    std::vector<int> used_;
};

// Reads the sheet's rows, one token at a time.
class SheetReader {
public:
    SheetReader(const TextRow& shared, const CellStyles& styles, bool date1904)
        : shared_(shared), styles_(styles), date1904_(date1904) {}

    std::vector<TextRow> read(QByteArray part) {
        XmlTokens xml(std::move(part), QStringLiteral("first worksheet"));
        while (xml.next()) {
            if (xml.isText()) {
                if (cellDepth_) text(xml.text());
            } else if (xml.isStart()) {
                start(xml);
            } else {
                end(xml);
            }
        }
        return std::move(rows_);
    }

private:
    void start(const XmlTokens& xml) {
        if (!rowDepth_) {
            if (xml.isStart(u"row")) {
                rowDepth_ = xml.depth();
                column_ = -1;
            }
            return;
        }
        if (!cellDepth_) {
            if (!xml.isStart(u"c")) return;
            cellDepth_ = xml.depth();
            const int64_t given = columnIndex(xml.attribute(u"r"));
            column_ = given >= 0 ? given : column_ + 1;
            type_ = xml.attribute(u"t").toString();
            style_ = xml.attribute(u"s").toString();
            inline_ = type_ == QLatin1String("inlineStr");
            value_.clear();
            seenV_ = false;
            inV_ = 0;
            inT_ = 0;
            return;
        }
        if (xml.isStart(u"v")) {
            if (!seenV_) {
                seenV_ = true;
                inV_ = 1;
            } else if (inV_) {
                ++inV_;
            }
        } else if (inV_) {
            ++inV_;  // any element inside the first v
        }
        if (xml.isStart(u"t")) ++inT_;
    }

    void end(const XmlTokens& xml) {
        if (!rowDepth_) return;
        if (cellDepth_) {
            if (xml.depth() < cellDepth_) {
                endCell();
                cellDepth_ = 0;
            } else {
                if (inV_) --inV_;
                if (xml.isEnd(u"t") && inT_) --inT_;
            }
            return;
        }
        if (xml.depth() < rowDepth_) {
            rowDepth_ = 0;
            if (std::optional<TextRow> row = cells_.take(cellBudget_)) {
                if (qsizetype(rows_.size()) >= kMaxImportRows)
                    fail(QStringLiteral("The file has more than 200000 rows."));
                rows_.push_back(std::move(*row));
            }
        }
    }

    // Text inside the cell: an inline string's runs, or the first v.
    void text(QStringView t) {
        if (inline_ ? inT_ > 0 : inV_ > 0) {
            if (value_.size() + t.size() > charBudget_) sheetTooLarge();
            value_ += t;
        }
    }

    void endCell() {
        if (column_ >= kXlsxMaxColumns) return;
        QString text = cellText();
        charBudget_ -= text.size();
        if (charBudget_ < 0) sheetTooLarge();
        cells_.set(int(column_), std::move(text));
    }

    // The text of the cell just read, by its type.
    QString cellText() {
        if (inline_) return std::move(value_);
        if (type_ == QLatin1String("s")) {
            if (!seenV_) return {};
            const std::optional<int64_t> i = parseWholeNumber(QStringView(value_));
            return i && *i >= 0 && *i < shared_.cellCount() ? shared_.cell(qsizetype(*i)).toString() : QString();
        }
        if (type_ == QLatin1String("b")) return value_ == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        if (type_ == QLatin1String("e")) return {};
        // A number or any other value: here the cell's style tells how its number is shown.
        if (!value_.isEmpty()) {
            switch (styles_.shown(style_)) {
            case CellStyles::Shown::date: return serialDateText(value_, date1904_);
            case CellStyles::Shown::percent: return percentText(value_);
            case CellStyles::Shown::asStored: break;
            }
        }
        return std::move(value_);
    }

    const TextRow& shared_;
    const CellStyles& styles_;
    const bool date1904_;
    std::vector<TextRow> rows_;
    RowCells cells_;
    int64_t cellBudget_ = kXlsxSheetCellBudget;
    int64_t charBudget_ = kXlsxSheetCharBudget;
    int rowDepth_ = 0;   // the depth of the row being read, 0 outside a row
    int cellDepth_ = 0;  // the depth of the cell being read, 0 outside a cell
    int64_t column_ = -1;
    QString type_, style_, value_;
    bool inline_ = false;
    bool seenV_ = false;  // the cell's first v has started
    int inV_ = 0;         // open elements from the first v inward while inside it
    int inT_ = 0;         // open t elements in the cell
};

}  // namespace

QString serialDateText(const QString& text, bool date1904) {
    const std::optional<double> v = parseDecimal(QStringView(trimText(text)));
    if (!v || std::fabs(*v) > 2958466) return text;
    constexpr int64_t dayMs = 86400000;
    const int64_t ms = roundHalfAway(*v * double(dayMs));
    const int64_t days = ms >= 0 ? ms / dayMs : -((-ms + dayMs - 1) / dayMs);
    const int64_t base = date1904 ? -24107 : -25569;  // 1904-01-01 and 1899-12-30 from 1970-01-01
    int64_t year = 0;
    int month = 0, day = 0;
    civilFromDays(base + days, year, month, day);
    return QString::number(year) + QLatin1Char('-') + pad2(month) + QLatin1Char('-') + pad2(day);
}

int64_t columnIndex(QStringView reference) {
    int64_t value = 0;
    qsizetype i = 0;
    for (; i < reference.size(); ++i) {
        const char16_t c = reference[i].unicode();
        int64_t digit = 0;
        if (c >= u'A' && c <= u'Z') digit = c - u'A' + 1;
        else if (c >= u'a' && c <= u'z') digit = c - u'a' + 1;
        else break;
        value = value * 26 + digit;
        if (value > 1048576) return 1048576;
    }
    return i == 0 ? -1 : value - 1;
}

QString resolvePartPath(const QString& target) {
    if (target.startsWith(QLatin1Char('/'))) return normalisePartPath(target);
    return normalisePartPath(QStringLiteral("xl/") + target);
}

bool percentFormat(int64_t id, const QString& code) {
    return id == 9 || id == 10 || formatSymbols(code).contains(QLatin1Char('%'));
}

QString percentText(const QString& text) {
    const std::optional<double> v = parseDecimal(QStringView(trimText(text)));
    if (!v) return text;
    // Fifteen significant digits, as a spreadsheet shows a number: the product's binary noise
    // (0.07 × 100 = 7.000000000000001) goes, and no exponent is written.
    const double percent = *v * 100;
    if (!std::isfinite(percent)) return text;
    QString digits = QString::number(percent, 'g', 15);
    if (digits.contains(QLatin1Char('e'))) {
        const int exponent = percent == 0 ? 0 : int(std::floor(std::log10(std::fabs(percent))));
        digits = QString::number(percent, 'f', std::max(0, 14 - exponent));
        if (digits.contains(QLatin1Char('.'))) {
            while (digits.endsWith(QLatin1Char('0'))) digits.chop(1);
            if (digits.endsWith(QLatin1Char('.'))) digits.chop(1);
        }
    }
    if (digits == QLatin1String("-0")) digits = QStringLiteral("0");
    return digits + QLatin1Char('%');
}

std::vector<TextRow> readXlsxRows(const QByteArray& bytes) {
    XlsxArchive archive = XlsxArchive::readDirectory(bytes);
    const WorkbookInfo workbook = readWorkbook(archive.requirePart(QStringLiteral("xl/workbook.xml")));
    if (!workbook.hasSheet) fail(QStringLiteral("No worksheet was found in this XLSX file."));
    QString path = QStringLiteral("xl/worksheets/sheet1.xml");
    std::optional<QByteArray> rels = archive.readEntry(QStringLiteral("xl/_rels/workbook.xml.rels"));
    if (rels && !workbook.relationshipId.isEmpty()) {
        const QString target = relationshipTarget(std::move(*rels), workbook.relationshipId);
        if (!target.isEmpty()) path = resolvePartPath(target);
    }
    rels.reset();
    const TextRow shared = sharedStrings(archive);
    const CellStyles styles = cellStyles(archive);
    return SheetReader(shared, styles, workbook.date1904).read(archive.requirePart(path));
}

}  // namespace calvera
