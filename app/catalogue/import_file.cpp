#include "catalogue/import_file.h"

#include "catalogue/xlsx_reader.h"
#include "records/values.h"

#include <QHash>
#include <QUtf8StringView>

#include <algorithm>

namespace calvera {

namespace {

[[noreturn]] void fail(const char* message) { throw ImportError(QString::fromLatin1(message)); }

constexpr const char* kTooManyRows = "The file has more than 200000 rows.";
constexpr const char* kTooManyColumns = "The file has more than 16384 columns.";

bool isBlank(QStringView text) {
    for (QChar c : text)
        if (!c.isSpace() && c.unicode() != 0xFEFF) return false;
    return true;
}

bool isTrimmed(QChar c) { return c.isSpace() || c.unicode() == 0xFEFF; }

// The text without white space and U+FEFF at either end, as trimText gives it.
QStringView trimView(QStringView text) {
    qsizetype start = 0, end = text.size();
    while (start < end && isTrimmed(text[start])) ++start;
    while (end > start && isTrimmed(text[end - 1])) --end;
    return text.sliced(start, end - start);
}

bool isWorkbook(const QByteArray& bytes, const QString& fileName) {
    const QString name = fileName.toLower();
    if (name.endsWith(QLatin1String(".xlsx")) || name.endsWith(QLatin1String(".xlsm"))) return true;
    return bytes.size() >= 4 && bytes.startsWith(QByteArrayLiteral("PK\x03\x04"));
}

// Gathers the cells of the row being read, reusing their buffers from row to row. Past the
// column cap every further cell goes to one spare buffer that must stay blank, so a line of a
// million delimiters costs one buffer, and a row with text past the cap is refused.
class RowBuilder {
public:
    QString& cell() { return cells_[size_t(count_)]; }
    void endCell() {
        if (count_ == kMaxImportColumns) {
            if (!isBlank(cells_[size_t(count_)])) fail(kTooManyColumns);
        } else {
            ++count_;
            if (size_t(count_) == cells_.size()) cells_.emplace_back();
        }
        cells_[size_t(count_)].clear();
    }
    // Ends the row: the last cell loses one final carriage return; a row of blank cells is dropped.
    void endRow(std::vector<TextRow>& rows) {
        QString& last = cell();
        if (last.endsWith(u'\r')) last.chop(1);
        endCell();
        bool blank = true;
        qsizetype chars = 0;
        for (qsizetype i = 0; i < count_; ++i) {
            blank = blank && isBlank(cells_[size_t(i)]);
            chars += cells_[size_t(i)].size();
        }
        if (!blank) {
            if (qsizetype(rows.size()) >= kMaxImportRows) fail(kTooManyRows);
            TextRow row;
            row.reserve(count_, chars);
            for (qsizetype i = 0; i < count_; ++i) row.appendCell(cells_[size_t(i)]);
            rows.push_back(std::move(row));
        }
        count_ = 0;
        cells_[0].clear();
    }

private:
    std::vector<QString> cells_{QString()};
    qsizetype count_ = 0;  // cells ended in this row and kept (at most the column cap)
};

// Windows-1252 ("ANSI" on Western Windows): Latin-1 but for 0x80 to 0x9F, which hold
// punctuation, the euro sign and a few letters; the five bytes it leaves unassigned (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) stay the C1 controls Latin-1 gives them.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString fromWindows1252(QByteArrayView bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out[i] = b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : char16_t(b);
    }
    return text;
}

}  // namespace

QString decodeImportText(const QByteArray& bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    if (bytes.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        const qsizetype units = (bytes.size() - 2) / 2;
        QString text(units, Qt::Uninitialized);
        char16_t* out = reinterpret_cast<char16_t*>(text.data());
        for (qsizetype i = 0; i < units; ++i) out[i] = char16_t(b[2 + 2 * i] | b[3 + 2 * i] << 8);
        return text;
    }
    const qsizetype skip = bytes.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF ? 3 : 0;
    const QByteArrayView rest(bytes.constData() + skip, bytes.size() - skip);
    if (QUtf8StringView(rest).isValidUtf8()) return QString::fromUtf8(rest);
    return fromWindows1252(rest);
}

QChar sniffDelimiter(const QString& text) {
    // The first 8 lines (a line ends at a line feed, with or without a carriage return before it).
    qsizetype end = 0;
    for (int lines = 0; end < text.size(); ++end)
        if (text[end] == u'\n' && ++lines == 8) break;
    qsizetype commas = 0, semicolons = 0, tabs = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < end; ++i) {
        const QChar c = text[i];
        if (c == u'"') {
            if (i + 1 < end && text[i + 1] == u'"') ++i;
            else quoted = !quoted;
        } else if (!quoted) {
            if (c == u',') ++commas;
            else if (c == u';') ++semicolons;
            else if (c == u'\t') ++tabs;
        }
    }
    if (commas >= semicolons && commas >= tabs) return u',';
    return semicolons >= tabs ? u';' : u'\t';
}

std::vector<TextRow> parseCsv(const QString& text) {
    const QChar delimiter = sniffDelimiter(text);
    std::vector<TextRow> rows;
    RowBuilder row;
    bool quoted = false;
    const qsizetype n = text.size();
    const QChar* s = text.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = s[i];
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < n && s[i + 1] == u'"') {
                    row.cell() += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                // A run of plain characters at once.
                qsizetype j = i;
                while (j < n && s[j] != u'"') ++j;
                row.cell().append(s + i, j - i);
                i = j - 1;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == delimiter) {
            row.endCell();
        } else if (c == u'\n') {
            row.endRow(rows);
        } else {
            qsizetype j = i;
            while (j < n && s[j] != u'"' && s[j] != delimiter && s[j] != u'\n') ++j;
            row.cell().append(s + i, j - i);
            i = j - 1;
        }
    }
    row.endRow(rows);
    return rows;
}

QString columnKey(const QString& header, qsizetype columnIndex) {
    const QString lower = header.simplified().toLower();
    QString key;
    key.reserve(lower.size());
    for (QChar c : lower)
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) key += c;
    const QString number = QString::number(columnIndex + 1);
    if (key.isEmpty()) return QStringLiteral("column") + number;
    if (key == QLatin1String("__proto__") || key == QLatin1String("prototype") || key == QLatin1String("constructor"))
        return QStringLiteral("column_") + number;
    return key;
}

ImportTable buildImportTable(std::vector<TextRow> rows) {
    if (rows.size() < 2) fail("The file needs a header row and at least one data row.");
    ImportTable table;
    const TextRow& header = rows.front();
    QHash<QString, int> uses;
    for (qsizetype i = 0; i < header.cellCount(); ++i) {
        table.headers << trimText(header.cell(i).toString());
        const QString key = columnKey(header.cell(i).toString(), i);
        const int use = ++uses[key];
        table.keys << (use == 1 ? key : key + QLatin1Char('_') + QString::number(use));
    }
    const qsizetype columns = table.keys.size();
    table.rows.reserve(rows.size() - 1);
    int number = 2;
    for (size_t r = 1; r < rows.size(); ++r) {
        TextRow source = std::move(rows[r]);  // freed once read
        // Blank by every cell of the row, those past the header's columns included, so a row whose
        // only text has no header still takes its row number.
        bool blank = true;
        for (qsizetype i = 0; i < source.cellCount() && blank; ++i) blank = isBlank(source.cell(i));
        if (blank) continue;
        // The cells under the header, trimmed, up to the last one that is not empty: the rest read
        // as empty, so a wide header costs nothing in rows that are short.
        const qsizetype width = std::min(columns, source.cellCount());
        qsizetype used = 0, chars = 0;
        for (qsizetype i = 0; i < width; ++i) {
            const QStringView cell = trimView(source.cell(i));
            if (!cell.isEmpty()) used = i + 1;
            chars += cell.size();
        }
        ImportRow row(number++);
        row.reserve(used, chars);
        for (qsizetype i = 0; i < used; ++i) {
            if (const std::optional<QStringView> stored = source.storedNumber(i))
                row.appendStyledCell(trimView(source.cell(i)), trimView(*stored));
            else
                row.appendCell(trimView(source.cell(i)));
        }
        table.rows.push_back(std::move(row));
    }
    if (table.rows.empty()) fail("The file needs a header row and at least one data row.");
    return table;
}

ImportTable parseImportFile(const QByteArray& bytes, const QString& fileName) {
    if (bytes.isEmpty()) fail("The file is empty.");
    if (bytes.size() > kMaxImportBytes) fail("The file is larger than 15 MB.");
    if (isWorkbook(bytes, fileName)) {
        // The reader refuses a sheet past the row limit as soon as it meets the row after it.
        return buildImportTable(readXlsxRows(bytes));
    }
    if (fileName.toLower().endsWith(QLatin1String(".xls")))
        fail("Old .xls files are not supported. Save the file as .xlsx or .csv.");
    QString text = decodeImportText(bytes);
    std::vector<TextRow> rows = parseCsv(text);
    text = QString();
    return buildImportTable(std::move(rows));
}

}  // namespace calvera
