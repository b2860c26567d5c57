#pragma once
// The ZIP container of an XLSX workbook, read with hard limits because the file is outside input:
// at most 4,096 entries, 32 MiB out of any one entry (checked against the directory and again on
// every write while inflating), 64 MiB declared for all entries and 64 MiB extracted in all. Every
// failure is an ImportError with its message.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <exception>
#include <optional>

namespace calvera {

inline constexpr int64_t kXlsxEntryLimit = 33554432;   // 32 MiB out of one entry
inline constexpr int64_t kXlsxTotalLimit = 67108864;   // 64 MiB declared, and extracted, in all
inline constexpr int kXlsxMaxEntries = 4096;

// Raised by a CappedByteSink when a write would take it past its limit.
class ArchiveLimitError : public std::exception {
public:
    const char* what() const noexcept override { return "archive entry limit"; }
};

// The output of one inflation: the bytes so far and a limit that holds on every write.
class CappedByteSink {
public:
    explicit CappedByteSink(int64_t limit = kXlsxEntryLimit) : limit_(limit) {}

    // Appends n bytes, or raises ArchiveLimitError (keeping nothing more) when that would pass
    // the limit.
    void write(const char* data, int64_t n);
    // Makes room for n bytes ahead (at most up to the limit) without changing the size.
    void reserve(int64_t n);
    // How many more bytes fit.
    int64_t room() const { return limit_ - int64_t(bytes_.size()); }
    int64_t size() const { return bytes_.size(); }
    QByteArray take() { return std::move(bytes_); }

private:
    QByteArray bytes_;
    int64_t limit_;
};

// One read of a workbook's bytes: the central directory by normalised entry name, and the bytes
// extracted so far. The bytes must outlive the archive.
class XlsxArchive {
public:
    struct Entry {
        uint32_t compressedSize = 0;
        uint16_t flags = 0;
        uint32_t localOffset = 0;
        uint16_t method = 0;
        uint32_t uncompressedSize = 0;  // as declared; only a hint
    };

    // Reads the directory of bytes, or raises ImportError.
    static XlsxArchive readDirectory(const QByteArray& bytes);

    // The entry's bytes (stored or inflated), nothing when there is no such entry, or ImportError.
    std::optional<QByteArray> readEntry(const QString& name);
    // readEntry, with ImportError "The XLSX file is missing {name}." when there is no such entry.
    QByteArray requirePart(const QString& name);

    int64_t extractedTotal() const { return extractedTotal_; }
    qsizetype entryCount() const { return entries_.size(); }

private:
    explicit XlsxArchive(const QByteArray& bytes) : bytes_(bytes) {}
    QByteArray inflate(const char* data, int64_t size, int64_t declaredSize) const;

    QByteArray bytes_;
    QHash<QString, Entry> entries_;
    int64_t extractedTotal_ = 0;
};

// An entry path with leading slashes, empty and "." segments removed and ".." taking away the
// segment before it.
QString normalisePartPath(const QString& path);

}  // namespace calvera
