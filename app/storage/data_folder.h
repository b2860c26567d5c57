#pragma once
// The data folder: where the documents live, and the reading and atomic writing of one document.
//
// A document's file is the document's name followed by ".json"; every document name already ends in
// ".json", so the file of "settings.json" is settings.json.json. Documents larger than
// kDocumentCap bytes are neither written nor read.

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace calvera {

// The largest document, in UTF-8 bytes, that is written or read.
inline constexpr qint64 kDocumentCap = 8'388'608;

// An argument a function refuses: which argument, and the value it was given.
class InvalidArgumentError : public std::invalid_argument {
public:
    InvalidArgumentError(QString argument, QString value, const QString& message);
    const QString& argument() const { return argument_; }
    const QString& value() const { return value_; }

private:
    QString argument_;
    QString value_;
};

// A document that could not be written: "document too large", or a file-system step that failed.
class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Gives the name back when it matches ^[a-z0-9][a-z0-9._-]{0,63}$ and holds no "..";
// otherwise throws InvalidArgumentError for the argument "name" with the rejected value.
QString checkDocumentName(const QString& name);

// What reading a document's file found.
enum class ReadStatus {
    Missing,     // no such file
    Ok,          // the bytes, valid UTF-8, at most kDocumentCap
    Unreadable,  // the file exists but is over the cap, not valid UTF-8, or could not be read
};

struct DocumentBytes {
    ReadStatus status = ReadStatus::Missing;
    QByteArray bytes;  // only for Ok
};

// A cheap handle: copies share the same resolved directory.
class DataFolder {
public:
    // The folder `name` under defaultBase(). When that cannot be placed, directory() and everything
    // that reaches the folder throw defaultBase()'s StorageError: no other folder is used.
    explicit DataFolder(const QString& name = QStringLiteral("calvera"));
    // The folder `name` under an explicit base folder (tests, tools).
    DataFolder(const QString& name, const QString& baseFolder);

    // The user's application data folder (on Windows the roaming one, as the system knows it), then
    // the application's organisation name and application name (the company and the product of
    // the program's version information). Throws StorageError naming the folder it tried when
    // either name is missing or not a folder name, or the system does not say where the user's
    // folder is.
    static QString defaultBase();

    QString name() const;
    // The folder's path; created with its parents on first use. Throws StorageError when it
    // cannot be created.
    QString directory() const;
    // directory() + "/" + the checked document name + ".json".
    QString fileOf(const QString& document) const;

    // Writes the document atomically: a temporary file named after the document (its file's path
    // and ".tmp"), flushed and synced, renamed over the document's file, then the folder synced.
    // Throws StorageError("document too large") over the cap (nothing written), StorageError for a
    // file-system failure (the old document stays), InvalidArgumentError for a bad name.
    void writeText(const QString& document, const QString& text) const;
    void writeBytes(const QString& document, std::string_view utf8) const;

    // The two halves of writeBytes, for a group of documents that replace their files together:
    // stageBytes writes the document's temporary file (same checks and errors as writeBytes),
    // flushed and synced, and leaves the document as it is; replaceWithStaged renames the
    // temporary file onto the document's file (false when there is none) without syncing the
    // folder, which syncDirectory then does once for the group.
    void stageBytes(const QString& document, std::string_view utf8) const;
    bool replaceWithStaged(const QString& document) const;
    // The size of the document's temporary file, or nothing when there is none.
    std::optional<qint64> stagedSize(const QString& document) const;
    void syncDirectory() const;

    // The document's text, or nothing when it is missing, over the cap, not valid UTF-8 or cannot
    // be read (a bad name included). Never throws.
    std::optional<QString> readText(const QString& document) const;
    // As readText, telling a missing file from one that exists but cannot be read. Never throws.
    // checkUtf8 false leaves the UTF-8 check to a caller whose parser makes it anyway.
    DocumentBytes readBytes(const QString& document, bool checkUtf8 = true) const;

    // Copies the document's file to "<file>.damaged-<yyyyMMdd-HHmmss>" in the folder (a number is
    // added when that name is taken) and syncs it. Gives the copy's path, or an empty text when the
    // file no longer exists; throws StorageError when the copy cannot be made.
    QString keepAside(const QString& document) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace calvera
