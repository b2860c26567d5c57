/*
 * Turns cells into sheet XML, gathers the parts of a workbook and packs them into the bytes of a
 * ZIP archive. The cell helpers feed sheetXml, its result goes into a Workbook, and zip() passes
 * the list from entries() to buildZip. A test that needs a damaged or unusual archive takes that
 * list, changes or adds entries and calls buildZip itself. Texts are placed in the XML as given,
 * without escaping, and sizes and offsets are not checked for agreement, so the caller decides how
 * well-formed the result is.
 */
#pragma once
// Builds XLSX workbooks in memory for the reader's tests, fuzz seeds and benchmarks: a ZIP
// archive written here (stored or raw-deflated with zlib) with the parts a workbook needs, and
// knobs to make it broken or hostile in the ways the reader must refuse.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace calvera::xlsx_test {

// Tests fill this by position, as in {name, data, 8, 0, 100, 0}, so the order of the fields must
// stay as it is.
struct ZipEntry {
    QString name;
    QByteArray data;
    int method = 8;                          // 0 stored, 8 deflated, anything else as written
    uint16_t flags = 0;
    // Only the directory carries this value; the local header keeps the true size. A small number
    // here hides how far the data expands.
    std::optional<uint32_t> declaredSize;    // the uncompressed size written in the directory
    // Several entries given the same offset all point at one stretch of data; 0 is the first entry
    // in the archive.
    std::optional<uint32_t> localOffset;     // the local header offset written in the directory
};

// Compresses in one call. Negative window bits leave out the zlib header and trailer, which a ZIP
// entry must not have.
inline QByteArray rawDeflate(const QByteArray& data) {
    z_stream z{};
    // Data above 1 MiB gets the fastest level, since some tests pack tens of megabytes.
    if (deflateInit2(&z, data.size() > (1 << 20) ? 1 : 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // deflateBound gives the largest size the result can have, so a single Z_FINISH call reaches
    // the end of the stream; with less room it would stop early and throw.
    QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

// ZIP numbers are little-endian. Higher bits are dropped without notice, so 65536 is written as 0.
inline void put16(QByteArray& b, uint32_t v) {
    b.append(char(v & 0xff));
    b.append(char((v >> 8) & 0xff));
}
// Low half first: 0x04034b50 comes out as the bytes 50 4b 03 04, "PK" followed by 3 and 4.
inline void put32(QByteArray& b, uint32_t v) {
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}

struct ZipOptions {
    std::optional<uint32_t> declaredCount;  // the entry count written in the end record
    // Its length field has 16 bits, so 65535 bytes is the longest comment the end record can
    // describe.
    QByteArray comment;                     // the archive comment after the end record
};

// Writes each local header with its data to out while gathering the matching directory records,
// then appends the directory and the end record.
inline QByteArray buildZip(const std::vector<ZipEntry>& entries, const ZipOptions& options = {}) {
    QByteArray out, directory;
    for (const ZipEntry& e : entries) {
        const QByteArray name = e.name.toUtf8();
        // Only method 8 is compressed. With another number, such as 12, the data goes in unchanged
        // under that number.
        const QByteArray body = e.method == 8 ? rawDeflate(e.data) : e.data;
        // Taken before the header is written, since the directory must point at the header's first
        // byte.
        const uint32_t offset = uint32_t(out.size());
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, e.flags);
        put16(out, uint16_t(e.method));
        put32(out, 0);  // time and date
        // ZIP takes the checksum over the uncompressed bytes, so it is computed from e.data and
        // not from body.
        put32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(e.data.constData()), uInt(e.data.size()))));
        put32(out, uint32_t(body.size()));
        put32(out, uint32_t(e.data.size()));
        put16(out, uint32_t(name.size()));
        put16(out, 0);
        out += name;
        out += body;

        put32(directory, 0x02014b50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, e.flags);
        put16(directory, uint16_t(e.method));
        put32(directory, 0);
        put32(directory, 0);
        put32(directory, uint32_t(body.size()));
        // This is where the directory can be made to disagree with the local header about the
        // size.
        put32(directory, e.declaredSize.value_or(uint32_t(e.data.size())));
        put16(directory, uint32_t(name.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, e.localOffset.value_or(offset));
        directory += name;
    }
    // Read before the directory is appended, as the end record must say where the directory
    // begins.
    const uint32_t directoryOffset = uint32_t(out.size());
    out += directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // The end record holds the count twice, for this disk and for the whole archive, and the
    // override changes both.
    put16(out, options.declaredCount.value_or(uint32_t(entries.size())));
    put16(out, options.declaredCount.value_or(uint32_t(entries.size())));
    put32(out, uint32_t(directory.size()));
    put32(out, directoryOffset);
    put16(out, uint32_t(options.comment.size()));
    out += options.comment;
    return out;
}

// A cell of a sheet row: its reference (may be empty), t attribute (may be empty), s attribute
// (may be empty) and the inner XML.
struct Cell {
    QString ref, type, style, inner;
};

// The value is text and need not be a number: "x" or " 0.5 " go in as they are. The style is a
// position in the cellXfs list of the styles part.
inline Cell num(const QString& ref, const QString& v, const QString& style = {}) {
    return {ref, {}, style, QStringLiteral("<v>%1</v>").arg(v)};
}
// The index counts from zero in the list given to sharedStringsXml; it may point past the end to
// test that case.
inline Cell shared(const QString& ref, int index) {
    return {ref, QStringLiteral("s"), {}, QStringLiteral("<v>%1</v>").arg(index)};
}
// The text must already be escaped, as in "in &amp; line".
inline Cell inlineText(const QString& ref, const QString& xmlText) {
    return {ref, QStringLiteral("inlineStr"), {}, QStringLiteral("<is><t>%1</t></is>").arg(xmlText)};
}

inline QByteArray sheetXml(const std::vector<std::vector<Cell>>& rows) {
    QString x = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                               "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                               "<sheetData>");
    // Rows are numbered from 1 without gaps, whatever references their cells carry.
    int number = 1;
    for (const auto& row : rows) {
        x += QStringLiteral("<row r=\"%1\">").arg(number++);
        for (const Cell& c : row) {
            x += QStringLiteral("<c");
            // An empty reference leaves the attribute out altogether, so the reader has to place
            // the cell by its order in the row.
            if (!c.ref.isEmpty()) x += QStringLiteral(" r=\"%1\"").arg(c.ref);
            if (!c.type.isEmpty()) x += QStringLiteral(" t=\"%1\"").arg(c.type);
            if (!c.style.isEmpty()) x += QStringLiteral(" s=\"%1\"").arg(c.style);
            x += QLatin1Char('>') + c.inner + QStringLiteral("</c>");
        }
        x += QStringLiteral("</row>");
    }
    x += QStringLiteral("</sheetData></worksheet>");
    return x.toUtf8();
}

// Each string is the inside of one si element, so it can hold plain text, rich runs or CDATA.
inline QByteArray sharedStringsXml(const QStringList& innerSi) {
    QString x = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                               "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">");
    for (const QString& si : innerSi) x += QStringLiteral("<si>") + si + QStringLiteral("</si>");
    return (x + QStringLiteral("</sst>")).toUtf8();
}

// A workbook's parts; an empty part is left out of the archive.
struct Workbook {
    // Relative to the xl folder. It is set apart from sheetPath, so the two can disagree and name
    // a part that is not there.
    QString sheetTarget = QStringLiteral("worksheets/sheet1.xml");  // empty: no relationships part
    QByteArray sheet;
    // Where the sheet is really stored in the archive.
    QString sheetPath = QStringLiteral("xl/worksheets/sheet1.xml");
    QByteArray shared;
    QByteArray styles;
    bool date1904 = false;
    bool withWorkbook = true;
    int method = 8;

    std::vector<ZipEntry> entries() const {
        std::vector<ZipEntry> out;
        const QString pr = date1904 ? QStringLiteral("<workbookPr date1904=\"1\"/>") : QString();
        // The workbook goes first, and tests take entries().front() to get it, so this order must
        // stay.
        if (withWorkbook)
            out.push_back({QStringLiteral("xl/workbook.xml"),
                           (QStringLiteral("<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/"
                                           "spreadsheetml/2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/"
                                           "officeDocument/2006/relationships\">") +
                            pr + QStringLiteral("<sheets><sheet name=\"Products\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
                                                "</workbook>"))
                               .toUtf8(),
                           method});
        // An unrelated relationship with the id rId9 stands before the right one, so a reader that
        // takes the first instead of looking up rId1 fails.
        if (!sheetTarget.isEmpty())
            out.push_back({QStringLiteral("xl/_rels/workbook.xml.rels"),
                           QStringLiteral("<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats."
                                          "org/package/2006/relationships\"><Relationship Id=\"rId9\" Target=\"x.xml\"/>"
                                          "<Relationship Id=\"rId1\" Type=\"worksheet\" Target=\"%1\"/></Relationships>")
                               .arg(sheetTarget)
                               .toUtf8(),
                           method});
        if (!shared.isEmpty()) out.push_back({QStringLiteral("xl/sharedStrings.xml"), shared, method});
        if (!styles.isEmpty()) out.push_back({QStringLiteral("xl/styles.xml"), styles, method});
        if (!sheet.isEmpty()) out.push_back({sheetPath, sheet, method});
        return out;
    }
    QByteArray zip() const { return buildZip(entries()); }
};

}  // namespace calvera::xlsx_test
