#include "catalogue/xlsx_reader.h"

#include "records/values.h"

#include "catalogue/xml_scanner.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace calvera {

namespace {

[[noreturn]] void fail(const QString& message) { throw ImportError(message); }

[[noreturn]] void sheetTooLarge() {
    fail(QStringLiteral("The first worksheet of this XLSX file is too large to open safely."));
}

bool isBlankText(QStringView text) {
    for (QChar c : text)
        if (!c.isSpace() && c.unicode() != 0xFEFF) return false;
    return true;
}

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

// Format symbols that show a date or a time.
bool dateSymbols(const QString& symbols) {
    for (QChar c : symbols)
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
    XmlScanner xml(std::move(part), QStringLiteral("workbook metadata"));
    WorkbookInfo info;
    bool seenPr = false;
    while (xml.next() != XmlScanner::Token::done) {
        if (!info.hasSheet && xml.isStart("sheet")) {
            info.hasSheet = true;
            info.relationshipId = xml.attributeByLocalName("id");
        } else if (!seenPr && xml.isStart("workbookPr")) {
            seenPr = true;
            const QString flag = xml.attribute("date1904").toLower();
            info.date1904 = flag == QLatin1String("1") || flag == QLatin1String("true");
        }
    }
    return info;
}

// The Target of the first Relationship whose Id is id; empty when there is none.
QString relationshipTarget(QByteArray part, const QString& id) {
    XmlScanner xml(std::move(part), QStringLiteral("workbook relationships"));
    QString value;
    while (xml.next() != XmlScanner::Token::done) {
        if (!xml.isStart("Relationship")) continue;
        value.resize(0);
        if (xml.appendAttribute("Id", value) && value == id) return xml.attribute("Target");
    }
    return {};
}

// One text per shared string: the texts of every element named t inside its si, joined (rich
// text runs and phonetic runs included). Kept as one text with one end a string.
TextRow sharedStrings(XlsxArchive& archive) {
    std::optional<QByteArray> part = archive.readEntry(QStringLiteral("xl/sharedStrings.xml"));
    TextRow out;
    if (!part) return out;
    XmlScanner xml(std::move(*part), QStringLiteral("shared strings"));
    part.reset();
    QString text;
    int siDepth = 0;  // the depth of the si being read, 0 outside
    int inT = 0;      // open t elements inside it
    for (XmlScanner::Token t; (t = xml.next()) != XmlScanner::Token::done;) {
        if (t == XmlScanner::Token::text) {
            if (siDepth && inT) xml.appendText(text);
        } else if (t == XmlScanner::Token::start) {
            if (!siDepth && xml.isStart("si")) siDepth = xml.depth();
            else if (siDepth && xml.isStart("t")) ++inT;
        } else if (siDepth) {
            if (xml.depth() < siDepth) {
                out.appendCell(text);
                text.resize(0);
                siDepth = 0;
                inT = 0;
            } else if (inT && xml.isEnd("t")) {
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
        if (styleAttribute.isEmpty() || dates_.empty()) return Shown::asStored;
        const std::optional<int64_t> style = parseWholeNumber(styleAttribute);
        if (!style || *style < 0 || *style >= int64_t(dates_.size())) return Shown::asStored;
        if (dates_[size_t(*style)]) return Shown::date;
        return percents_[size_t(*style)] ? Shown::percent : Shown::asStored;
    }
    std::vector<bool> dates_;
    std::vector<bool> percents_;
};

// The styles part, read once: the custom formats may stand anywhere in it, so the styles' format
// ids are kept until its end and then resolved.
CellStyles cellStyles(XlsxArchive& archive) {
    std::optional<QByteArray> part = archive.readEntry(QStringLiteral("xl/styles.xml"));
    CellStyles out;
    if (!part) return out;
    XmlScanner xml(std::move(*part), QStringLiteral("styles"));
    part.reset();
    enum : unsigned char { dateBit = 1, percentBit = 2 };
    QHash<int64_t, unsigned char> custom;  // the custom formats that show a date or a percentage
    constexpr int64_t noId = std::numeric_limits<int64_t>::min();
    std::vector<int64_t> styleFormats;    // the numFmtId of each style of the first cellXfs
    int xfsDepth = 0;                     // the depth of the first cellXfs while inside it
    bool seenXfs = false;
    QString value;
    auto formatId = [&]() -> std::optional<int64_t> {
        value.resize(0);
        if (!xml.appendAttribute("numFmtId", value)) return std::nullopt;
        return parseWholeNumber(value);
    };
    while (xml.next() != XmlScanner::Token::done) {
        if (xml.isStart("numFmt")) {
            const std::optional<int64_t> id = formatId();
            if (!id) continue;
            const QString code = xml.attribute("formatCode");
            const QString symbols = formatSymbols(code);
            const unsigned char bits = (dateSymbols(symbols) ? dateBit : 0) |
                                       (*id == 9 || *id == 10 || symbols.contains(QLatin1Char('%')) ? percentBit : 0);
            if (bits) custom[*id] |= bits;
        } else if (!seenXfs && xml.isStart("cellXfs")) {
            seenXfs = true;
            xfsDepth = xml.depth();
        } else if (xfsDepth && xml.isStart("xf")) {
            styleFormats.push_back(formatId().value_or(noId));
        } else if (xfsDepth && xml.isEnd() && xml.depth() < xfsDepth) {
            xfsDepth = 0;
        }
    }
    out.dates_.reserve(styleFormats.size());
    out.percents_.reserve(styleFormats.size());
    for (const int64_t id : styleFormats) {
        const unsigned char bits = id == noId ? 0 : custom.value(id, 0);
        const bool date = id != noId && (builtInDateFormat(id) || (bits & dateBit));
        out.dates_.push_back(date);
        out.percents_.push_back(!date && id != noId && (id == 9 || id == 10 || (bits & percentBit)));
    }
    return out;
}

// The cells of the row being read, their texts one after another in one text: a later cell in a
// column replaces an earlier one.
class RowCells {
public:
    // A cell's text, and its stored number when the text shows it through the cell's style.
    void set(int column, QStringView text, std::optional<QStringView> stored = std::nullopt) {
        Cell cell{column, text_.size(), 0, -1, -1};
        text_.append(text);
        cell.end = text_.size();
        if (stored) {
            cell.storedBegin = text_.size();
            text_.append(*stored);
            cell.storedEnd = text_.size();
        }
        if (size_t(column) >= latest_.size()) latest_.resize(size_t(column) + 1, 0);
        cells_.push_back(cell);
        latest_[size_t(column)] = int32_t(cells_.size());
    }
    // The row's texts from column 0 to its last used column, or nothing when all are blank.
    // The width counts against the cell budget; the characters were counted as they came.
    std::optional<TextRow> take(int64_t& cellBudget) {
        bool blank = true;
        int last = -1;
        qsizetype chars = 0;
        for (size_t k = 0; k < cells_.size(); ++k) {
            const Cell& c = cells_[k];
            if (latest_[size_t(c.column)] != int32_t(k + 1)) continue;  // replaced by a later cell
            last = std::max(last, c.column);
            chars += c.end - c.begin;
            if (blank && !isBlankText(textOf(c.begin, c.end))) blank = false;
        }
        std::optional<TextRow> out;
        if (!blank) {
            cellBudget -= last + 1;
            if (cellBudget < 0) sheetTooLarge();
            out.emplace();
            out->reserve(last + 1, chars);
            for (int column = 0; column <= last; ++column) {
                const int32_t k = latest_[size_t(column)];
                if (!k) {
                    out->appendCell({});
                    continue;
                }
                const Cell& c = cells_[size_t(k - 1)];
                if (c.storedBegin >= 0) out->appendStyledCell(textOf(c.begin, c.end), textOf(c.storedBegin, c.storedEnd));
                else out->appendCell(textOf(c.begin, c.end));
            }
        }
        for (const Cell& c : cells_) latest_[size_t(c.column)] = 0;
        cells_.clear();
        text_.resize(0);
        return out;
    }

private:
    struct Cell {
        int column;
        qsizetype begin, end;
        qsizetype storedBegin, storedEnd;  // -1 without a stored number
    };
    QStringView textOf(qsizetype begin, qsizetype end) const { return QStringView(text_).sliced(begin, end - begin); }

    QString text_;
    std::vector<Cell> cells_;
    std::vector<int32_t> latest_;  // by column: 1 + the index of its latest cell, 0 for none
};

// Reads the sheet's rows, one token at a time.
class SheetReader {
public:
    SheetReader(const TextRow& shared, const CellStyles& styles, bool date1904)
        : shared_(shared), styles_(styles), date1904_(date1904) {}

    std::vector<TextRow> read(QByteArray part) {
        XmlScanner xml(std::move(part), QStringLiteral("first worksheet"));
        for (XmlScanner::Token t; (t = xml.next()) != XmlScanner::Token::done;) {
            if (t == XmlScanner::Token::text) {
                if (cellDepth_) text(xml);
            } else if (t == XmlScanner::Token::start) {
                start(xml);
            } else {
                end(xml);
            }
        }
        return std::move(rows_);
    }

private:
    enum class Type { number, shared, boolean, error, inlineString };

    void start(const XmlScanner& xml) {
        if (!rowDepth_) {
            if (xml.isStart("row")) {
                rowDepth_ = xml.depth();
                column_ = -1;
            }
            return;
        }
        if (!cellDepth_) {
            if (!xml.isStart("c")) return;
            cellDepth_ = xml.depth();
            attribute_.resize(0);
            const int64_t given = xml.appendAttribute("r", attribute_) ? columnIndex(attribute_) : -1;
            column_ = given >= 0 ? given : column_ + 1;
            attribute_.resize(0);
            xml.appendAttribute("t", attribute_);
            type_ = attribute_ == QLatin1String("s")           ? Type::shared
                    : attribute_ == QLatin1String("b")         ? Type::boolean
                    : attribute_ == QLatin1String("e")         ? Type::error
                    : attribute_ == QLatin1String("inlineStr") ? Type::inlineString
                                                               : Type::number;
            shown_ = CellStyles::Shown::asStored;
            if (type_ == Type::number) {
                attribute_.resize(0);
                if (xml.appendAttribute("s", attribute_)) shown_ = styles_.shown(attribute_);
            }
            value_.resize(0);
            seenV_ = false;
            inV_ = 0;
            inT_ = 0;
            return;
        }
        if (xml.isStart("v")) {
            if (!seenV_) {
                seenV_ = true;
                inV_ = 1;
            } else if (inV_) {
                ++inV_;
            }
        } else if (inV_) {
            ++inV_;  // any element inside the first v
        }
        if (xml.isStart("t")) ++inT_;
    }

    void end(const XmlScanner& xml) {
        if (!rowDepth_) return;
        if (cellDepth_) {
            if (xml.depth() < cellDepth_) {
                endCell();
                cellDepth_ = 0;
            } else {
                if (inV_) --inV_;
                if (inT_ && xml.isEnd("t")) --inT_;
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
    void text(const XmlScanner& xml) {
        if (type_ == Type::inlineString ? inT_ > 0 : inV_ > 0) {
            xml.appendText(value_);
            if (value_.size() > charBudget_) sheetTooLarge();
        }
    }

    void endCell() {
        if (column_ >= kXlsxMaxColumns) return;
        const int column = int(column_);
        switch (type_) {
        case Type::inlineString: return keep(column, value_);
        case Type::shared: {
            if (!seenV_) return keep(column, {});
            const std::optional<int64_t> i = parseWholeNumber(QStringView(value_));
            return keep(column, i && *i >= 0 && *i < shared_.cellCount() ? shared_.cell(qsizetype(*i)) : QStringView());
        }
        case Type::boolean:
            return keep(column, value_ == QLatin1String("1") ? QStringView(u"TRUE") : QStringView(u"FALSE"));
        case Type::error: return keep(column, {});
        case Type::number: break;
        }
        // A number or any other value: here the cell's style tells how its number is shown, and a
        // number shown otherwise keeps its stored form beside the text.
        if (!value_.isEmpty() && shown_ != CellStyles::Shown::asStored) {
            const QString shown =
                shown_ == CellStyles::Shown::date ? serialDateText(value_, date1904_) : percentText(value_);
            if (shown != value_) return keep(column, shown, QStringView(value_));
        }
        keep(column, value_);
    }

    void keep(int column, QStringView text, std::optional<QStringView> stored = std::nullopt) {
        charBudget_ -= text.size() + (stored ? stored->size() : 0);
        if (charBudget_ < 0) sheetTooLarge();
        cells_.set(column, text, stored);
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
    Type type_ = Type::number;
    CellStyles::Shown shown_ = CellStyles::Shown::asStored;
    QString attribute_, value_;  // reused from cell to cell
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
    // Each part is read once, in this order, and let go before the next.
    const TextRow shared = sharedStrings(archive);
    const CellStyles styles = cellStyles(archive);
    return SheetReader(shared, styles, workbook.date1904).read(archive.requirePart(path));
}

}  // namespace calvera
