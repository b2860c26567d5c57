#include "catalogue/xlsx_reader.h"

#include "records/values.h"

#include <QRegularExpression>
#include <QUtf8StringView>

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace calvera {

namespace {

[[noreturn]] void fail(const QString& message) { throw ImportError(message); }

// The part of a qualified name after its last prefix colon.
const char* localName(const char* name) {
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

bool named(const pugi::xml_node& n, const char* local) {
    return n.type() == pugi::node_element && std::strcmp(localName(n.name()), local) == 0;
}

// The node after n in document order below root, or null. A walk without recursion, so deeply
// nested elements cannot exhaust the stack.
pugi::xml_node nextInTree(pugi::xml_node n, const pugi::xml_node& root) {
    if (pugi::xml_node child = n.first_child()) return child;
    while (n && n != root) {
        if (pugi::xml_node sibling = n.next_sibling()) return sibling;
        n = n.parent();
    }
    return {};
}

// Calls f for every descendant element of root with the local name, in document order, until f
// gives false.
template <typename F>
void forEachNamed(const pugi::xml_node& root, const char* local, F f) {
    for (pugi::xml_node n = root.first_child(); n; n = nextInTree(n, root))
        if (named(n, local) && !f(n)) return;
}

pugi::xml_node firstNamed(const pugi::xml_node& root, const char* local) {
    pugi::xml_node found;
    forEachNamed(root, local, [&](const pugi::xml_node& n) {
        found = n;
        return false;
    });
    return found;
}

// All text and CDATA inside the element, at any depth.
QString textOf(const pugi::xml_node& element) {
    const pugi::xml_node only = element.first_child();
    if (!only) return {};
    if (!only.next_sibling() && (only.type() == pugi::node_pcdata || only.type() == pugi::node_cdata))
        return QString::fromUtf8(only.value());
    QByteArray utf8;
    for (pugi::xml_node n = element.first_child(); n; n = nextInTree(n, element))
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) utf8.append(n.value());
    return QString::fromUtf8(utf8);
}

// The texts of every element named t inside root, joined.
QString runsOf(const pugi::xml_node& root) {
    QString out;
    forEachNamed(root, "t", [&](const pugi::xml_node& t) {
        out += textOf(t);
        return true;
    });
    return out;
}

QString attribute(const pugi::xml_node& n, const char* name) {
    return QString::fromUtf8(n.attribute(name).value());
}

std::optional<int64_t> intAttribute(const pugi::xml_node& n, const char* name) {
    return parseWholeNumber(std::string_view(n.attribute(name).value()));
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

// The text of one cell by its type.
QString cellText(const pugi::xml_node& c, const QStringList& shared, const NumberStyles& styles, bool date1904) {
    const char* type = c.attribute("t").value();
    if (std::strcmp(type, "inlineStr") == 0) return runsOf(c);
    const pugi::xml_node v = firstNamed(c, "v");
    if (std::strcmp(type, "s") == 0) {
        if (!v) return {};
        const std::optional<int64_t> i = parseWholeNumber(QStringView(textOf(v)));
        return i && *i >= 0 && *i < shared.size() ? shared[qsizetype(*i)] : QString();
    }
    if (std::strcmp(type, "b") == 0) return v && textOf(v) == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    if (std::strcmp(type, "e") == 0) return {};
    const QString text = v ? textOf(v) : QString();
    if (!text.isEmpty()) {
        const std::optional<int64_t> style = intAttribute(c, "s");
        if (style && *style >= INT32_MIN && *style <= INT32_MAX) {
            if (styles.dates.contains(int(*style))) return serialDateText(text, date1904);
            if (styles.percents.contains(int(*style))) return percentText(text);
        }
    }
    return text;
}

}  // namespace

std::unique_ptr<XmlPart> parseXmlPart(QByteArray bytes, const QString& label) {
    auto doc = std::make_unique<XmlPart>();
    doc->text = QUtf8StringView(bytes).isValidUtf8() ? std::move(bytes) : QString::fromUtf8(bytes).toUtf8();
    bytes = QByteArray();
    if (holdsDeclaration(doc->text, "doctype") || holdsDeclaration(doc->text, "entity"))
        fail(QStringLiteral("The XLSX file contains unsupported XML declarations."));
    const pugi::xml_parse_result r =
        doc->load_buffer_inplace(doc->text.data(), size_t(doc->text.size()),
                                 pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_utf8);
    if (!r) fail(QStringLiteral("The XLSX file contains invalid ") + label + QLatin1Char('.'));
    return doc;
}

QStringList sharedStrings(XlsxArchive& archive) {
    const std::optional<QByteArray> part = archive.readEntry(QStringLiteral("xl/sharedStrings.xml"));
    if (!part) return {};
    const auto doc = parseXmlPart(*part, QStringLiteral("shared strings"));
    QStringList out;
    forEachNamed(*doc, "si", [&](const pugi::xml_node& si) {
        out << runsOf(si);
        return true;
    });
    return out;
}

NumberStyles numberStyles(XlsxArchive& archive) {
    const std::optional<QByteArray> part = archive.readEntry(QStringLiteral("xl/styles.xml"));
    if (!part) return {};
    const auto doc = parseXmlPart(*part, QStringLiteral("styles"));
    QSet<int64_t> customDates, customPercents;
    forEachNamed(*doc, "numFmt", [&](const pugi::xml_node& f) {
        const std::optional<int64_t> id = intAttribute(f, "numFmtId");
        if (!id) return true;
        const QString code = attribute(f, "formatCode");
        if (customDateFormat(code)) customDates.insert(*id);
        if (percentFormat(*id, code)) customPercents.insert(*id);
        return true;
    });
    NumberStyles out;
    const pugi::xml_node xfs = firstNamed(*doc, "cellXfs");
    if (!xfs) return out;
    int index = 0;
    forEachNamed(xfs, "xf", [&](const pugi::xml_node& xf) {
        if (const std::optional<int64_t> id = intAttribute(xf, "numFmtId")) {
            if (builtInDateFormat(*id) || customDates.contains(*id)) out.dates.insert(index);
            else if (percentFormat(*id, {}) || customPercents.contains(*id)) out.percents.insert(index);
        }
        ++index;
        return true;
    });
    return out;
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

std::vector<TextRow> readSheetRows(const pugi::xml_document& sheet, const QStringList& shared,
                                   const NumberStyles& styles, bool date1904) {
    std::vector<TextRow> rows;
    std::vector<std::pair<int, QString>> cells;
    int64_t budget = kXlsxSheetCellBudget;
    forEachNamed(sheet, "row", [&](const pugi::xml_node& row) {
        cells.clear();
        int64_t column = -1;
        forEachNamed(row, "c", [&](const pugi::xml_node& c) {
            const int64_t given = columnIndex(c.attribute("r").value());
            column = given >= 0 ? given : column + 1;
            if (column < kXlsxMaxColumns) cells.emplace_back(int(column), cellText(c, shared, styles, date1904));
            return true;
        });
        if (cells.empty()) return true;
        // A later cell in a column replaces an earlier one: keep the last of each column.
        std::stable_sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // Blank by the cells kept: a cell replaced by a later one in its column does not count.
        bool blank = true;
        qsizetype chars = 0;
        for (size_t i = 0; i < cells.size(); ++i) {
            chars += cells[i].second.size();
            const bool replaced = i + 1 < cells.size() && cells[i + 1].first == cells[i].first;
            if (!replaced && !trimText(cells[i].second).isEmpty()) blank = false;
        }
        if (blank) return true;
        const int width = cells.back().first + 1;
        budget -= width;
        if (budget < 0) fail(QStringLiteral("The first worksheet of this XLSX file is too large to open safely."));
        TextRow out;
        out.reserve(width, chars);
        int next = 0;
        for (size_t i = 0; i < cells.size(); ++i) {
            if (i + 1 < cells.size() && cells[i + 1].first == cells[i].first) continue;
            for (; next < cells[i].first; ++next) out.appendCell({});
            out.appendCell(cells[i].second);
            ++next;
        }
        rows.push_back(std::move(out));
        return true;
    });
    return rows;
}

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

int64_t columnIndex(const QString& reference) { return columnIndex(reference.toUtf8().constData()); }

int64_t columnIndex(const char* reference) {
    int64_t value = 0;
    size_t i = 0;
    for (; reference[i]; ++i) {
        const char c = reference[i];
        int64_t digit = 0;
        if (c >= 'A' && c <= 'Z') digit = c - 'A' + 1;
        else if (c >= 'a' && c <= 'z') digit = c - 'a' + 1;
        else break;
        value = value * 26 + digit;
        if (value > 1048576) return 1048576;
    }
    return i == 0 ? -1 : value - 1;
}

QString relationshipId(const pugi::xml_node& sheet) {
    for (pugi::xml_attribute a = sheet.first_attribute(); a; a = a.next_attribute())
        if (std::strcmp(localName(a.name()), "id") == 0) return QString::fromUtf8(a.value());
    return {};
}

QString resolvePartPath(const QString& target) {
    if (target.startsWith(QLatin1Char('/'))) return normalisePartPath(target);
    return normalisePartPath(QStringLiteral("xl/") + target);
}

std::vector<TextRow> readXlsxRows(const QByteArray& bytes) {
    XlsxArchive archive = XlsxArchive::readDirectory(bytes);
    const auto workbook = parseXmlPart(archive.requirePart(QStringLiteral("xl/workbook.xml")),
                                       QStringLiteral("workbook metadata"));
    const pugi::xml_node sheet = firstNamed(*workbook, "sheet");
    if (!sheet) fail(QStringLiteral("No worksheet was found in this XLSX file."));
    const QString id = relationshipId(sheet);
    QString path = QStringLiteral("xl/worksheets/sheet1.xml");
    const std::optional<QByteArray> rels = archive.readEntry(QStringLiteral("xl/_rels/workbook.xml.rels"));
    if (rels && !id.isEmpty()) {
        const auto doc = parseXmlPart(*rels, QStringLiteral("workbook relationships"));
        pugi::xml_node match;
        forEachNamed(*doc, "Relationship", [&](const pugi::xml_node& r) {
            if (attribute(r, "Id") != id) return true;
            match = r;
            return false;
        });
        const QString target = match ? attribute(match, "Target") : QString();
        if (!target.isEmpty()) path = resolvePartPath(target);
    }
    const pugi::xml_node pr = firstNamed(*workbook, "workbookPr");
    const QString flag = pr ? attribute(pr, "date1904").toLower() : QString();
    const bool date1904 = flag == QLatin1String("1") || flag == QLatin1String("true");
    const QStringList shared = sharedStrings(archive);
    const NumberStyles styles = numberStyles(archive);
    const auto doc = parseXmlPart(archive.requirePart(path), QStringLiteral("first worksheet"));
    return readSheetRows(*doc, shared, styles, date1904);
}

}  // namespace calvera
