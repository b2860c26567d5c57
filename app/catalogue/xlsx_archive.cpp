/*
 * Finds the parts of a ZIP file held in memory and hands out their bytes. readDirectory comes
 * first: it locates the end record, walks the central directory and fills a table keyed by
 * normalised path. readEntry looks a name up there, goes to its local header and copies or
 * inflates the data. Offsets from the file are checked against its length before bytes there are
 * read, and the extracted total runs on across the reads of one archive.
 */
#include "catalogue/xlsx_archive.h"

#include "catalogue/import_types.h"

#include <QStringList>

#include <zlib.h>

#include <algorithm>

namespace calvera {

namespace {

// Little-endian numbers at a position that the caller has checked lies inside the bytes.
uint32_t u16(const QByteArray& b, int64_t at) {
    // Unsigned, since a plain char may be signed and 0x80 would then widen to a negative number.
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData()) + at;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t u32(const QByteArray& b, int64_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData()) + at;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;

[[noreturn]] void fail(const char* message) { throw ImportError(QString::fromLatin1(message)); }

// Raises "The XLSX archive is truncated." unless width bytes at offset lie inside the file.
void need(const QByteArray& b, int64_t offset, int64_t width) {
    if (offset < 0 || offset + width > b.size()) fail("The XLSX archive is truncated.");
}

}  // namespace

void CappedByteSink::write(const char* data, int64_t n) {
    if (n <= 0) return;
    if (n > room()) throw ArchiveLimitError();
    bytes_.append(data, qsizetype(n));
}

void CappedByteSink::reserve(int64_t n) {
    // The wish may be a size the file merely declares, so the clamp keeps the allocation within
    // the limit.
    bytes_.reserve(qsizetype(bytes_.size() + std::clamp<int64_t>(n, 0, room())));
}

QString normalisePartPath(const QString& path) {
    QStringList out;
    for (const QString& segment : path.split(QLatin1Char('/'))) {
        if (segment.isEmpty() || segment == QLatin1String(".")) continue;
        if (segment == QLatin1String("..")) {
            // With nothing left to remove, ".." is dropped, so a path cannot climb above the root.
            if (!out.isEmpty()) out.removeLast();
            continue;
        }
        out << segment;
    }
    return out.join(QLatin1Char('/'));
}

XlsxArchive XlsxArchive::readDirectory(const QByteArray& bytes) {
    XlsxArchive archive(bytes);
    const int64_t length = bytes.size();
    int64_t end = -1;
    // The end record is 22 bytes plus a comment of up to 65535, hence 65557. A file under 22 bytes
    // skips the loop and fails below.
    for (int64_t at = length - 22; at >= std::max<int64_t>(0, length - 65557); --at)
        if (u32(bytes, at) == kEndSignature) {
            end = at;
            break;
        }
    if (end < 0) fail("This XLSX file is not a valid ZIP-based workbook.");
    const uint32_t count = u16(bytes, end + 10);
    if (count > uint32_t(kXlsxMaxEntries)) fail("This XLSX workbook contains too many archive entries.");
    int64_t at = u32(bytes, end + 16);
    int64_t declared = 0;
    archive.entries_.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        need(bytes, at, 4);
        if (u32(bytes, at) != kCentralSignature) fail("The XLSX archive directory is damaged.");
        // The signature is tested on its own 4 bytes first, so a wrong offset near the end is
        // reported as damage, not truncation.
        need(bytes, at, 46);
        const int64_t uncompressed = u32(bytes, at + 24);
        if (uncompressed > kXlsxEntryLimit) fail("An XLSX archive entry expands beyond the safe limit.");
        declared += uncompressed;
        if (declared > kXlsxTotalLimit) fail("This XLSX workbook expands beyond the safe limit.");
        const int64_t nameLength = u16(bytes, at + 28);
        // Name, extra field and comment follow the fixed 46 bytes: a 15-byte name with neither of
        // the others puts the next record 61 bytes on.
        const int64_t next = at + 46 + nameLength + u16(bytes, at + 30) + u16(bytes, at + 32);
        if (next > length) fail("The XLSX archive directory is truncated.");
        Entry e;
        e.flags = uint16_t(u16(bytes, at + 8));
        e.method = uint16_t(u16(bytes, at + 10));
        e.compressedSize = u32(bytes, at + 20);
        e.localOffset = u32(bytes, at + 42);
        e.uncompressedSize = uint32_t(uncompressed);
        const QString name = QString::fromUtf8(bytes.constData() + at + 46, qsizetype(nameLength));
        // A later entry with the same normalised path replaces the earlier one, so entryCount can
        // be below count.
        archive.entries_.insert(normalisePartPath(name), e);
        at = next;
    }
    return archive;
}

QByteArray XlsxArchive::inflate(const char* data, int64_t size, int64_t declaredSize) const {
    CappedByteSink sink;
    sink.reserve(declaredSize);
    z_stream z{};
    // Negative window bits select raw deflate, as ZIP stores it without a zlib header.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) fail("The XLSX file contains a damaged part.");
    // Frees zlib's state on every way out, including the throws from fail. Declared only after
    // inflateInit2 has succeeded.
    struct End {
        z_stream& z;
        ~End() { inflateEnd(&z); }
    } end{z};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = uInt(size);
    char chunk[65536];
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        const int rc = ::inflate(&z, Z_NO_FLUSH);
        // Z_BUF_ERROR, zlib's answer when it can make no progress, also ends here.
        if (rc != Z_OK && rc != Z_STREAM_END) fail("The XLSX file contains a damaged part.");
        // Turned into an ImportError, the one kind of failure callers are told to expect.
        try {
            sink.write(chunk, int64_t(sizeof chunk - z.avail_out));
        } catch (const ArchiveLimitError&) {
            fail("An XLSX archive entry expands beyond the safe limit.");
        }
        if (rc == Z_STREAM_END) break;
        // No input left and nothing more to give: the stream ends early.
        if (z.avail_in == 0 && z.avail_out != 0) fail("The XLSX file contains a damaged part.");
    }
    return sink.take();
}

std::optional<QByteArray> XlsxArchive::readEntry(const QString& name) {
    // The name is looked up as given, so it must already be in normalised form.
    auto it = entries_.constFind(name);
    if (it == entries_.cend()) return std::nullopt;
    const Entry e = *it;
    if (e.flags & 1) fail("Password-protected XLSX files are not supported.");
    const int64_t local = e.localOffset;
    need(bytes_, local, 4);
    if (u32(bytes_, local) != kLocalSignature) fail("The XLSX archive contains a damaged file entry.");
    need(bytes_, local, 30);
    // The local header has its own name and extra lengths, which may differ from the directory's,
    // so the data start is worked out from these.
    const int64_t start = local + 30 + u16(bytes_, local + 26) + u16(bytes_, local + 28);
    if (start + int64_t(e.compressedSize) > bytes_.size()) fail("The XLSX archive entry is truncated.");
    QByteArray out;
    if (e.method == 0) {
        // Stored data comes out at its compressed size, so that is the number to hold to the
        // limit, not the declared one.
        if (int64_t(e.compressedSize) > kXlsxEntryLimit) fail("An XLSX archive entry expands beyond the safe limit.");
        out = bytes_.mid(qsizetype(start), qsizetype(e.compressedSize));
    } else if (e.method == 8) {
        out = inflate(bytes_.constData() + start, e.compressedSize, e.uncompressedSize);
    } else {
        fail("This XLSX file uses an unsupported ZIP compression method.");
    }
    // Counts every read, repeats of the same part included. Once past the limit the total stays
    // there, and later reads of this archive fail too.
    extractedTotal_ += out.size();
    if (extractedTotal_ > kXlsxTotalLimit) fail("This XLSX file is too large to open safely.");
    return out;
}

QByteArray XlsxArchive::requirePart(const QString& name) {
    std::optional<QByteArray> part = readEntry(name);
    if (!part) throw ImportError(QStringLiteral("The XLSX file is missing ") + name + QLatin1Char('.'));
    return std::move(*part);
}

}  // namespace calvera
