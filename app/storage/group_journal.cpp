#include "storage/group_journal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace calvera {

namespace {

constexpr char kFirstLine[] = "calvera group journal 1";
// More documents than any group writes; a journal naming more is not one of ours.
constexpr int kMaxEntries = 10000;

QString journalPath(const DataFolder& folder) {
    return folder.directory() + QLatin1Char('/') + QLatin1String(kGroupJournalFile);
}

bool flushToDisk(QFile& file) {
    if (!file.flush()) return false;
#ifdef Q_OS_WIN
    return _commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

bool renameOver(const QString& from, const QString& to) {
#ifdef Q_OS_WIN
    return MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(from).utf16()),
                       reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(to).utf16()),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
#else
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

QByteArray digestOf(const QByteArray& text) {
    return QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex();
}

}  // namespace

QByteArray journalText(const std::vector<JournalEntry>& entries) {
    QByteArray text = kFirstLine;
    text += '\n';
    for (const JournalEntry& e : entries) {
        text += QByteArray::number(e.size);
        text += ' ';
        text += e.name.toUtf8();
        text += '\n';
    }
    const QByteArray digest = digestOf(text);
    text += "end " + QByteArray::number(qsizetype(entries.size())) + ' ' + digest + '\n';
    return text;
}

std::optional<std::vector<JournalEntry>> parseJournal(const QByteArray& text) {
    if (text.size() > kJournalCap || !text.endsWith('\n')) return std::nullopt;
    const qsizetype endLine = text.lastIndexOf("\nend ", text.size() - 2);
    if (endLine < 0) return std::nullopt;
    const QByteArray body = text.left(endLine + 1);
    const QList<QByteArray> end = text.mid(endLine + 1).trimmed().split(' ');
    if (end.size() != 3 || end[0] != "end" || end[2] != digestOf(body)) return std::nullopt;
    bool ok = false;
    const int count = end[1].toInt(&ok);
    if (!ok || count < 0 || count > kMaxEntries) return std::nullopt;

    const QList<QByteArray> lines = body.left(body.size() - 1).split('\n');
    if (lines.isEmpty() || lines[0] != kFirstLine || lines.size() - 1 != count) return std::nullopt;
    std::vector<JournalEntry> entries;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype space = lines[i].indexOf(' ');
        if (space <= 0) return std::nullopt;
        JournalEntry e;
        e.size = lines[i].left(space).toLongLong(&ok);
        if (!ok || e.size < 0 || e.size > kDocumentCap) return std::nullopt;
        e.name = QString::fromUtf8(lines[i].mid(space + 1));
        try {
            checkDocumentName(e.name);
        } catch (const InvalidArgumentError&) {
            return std::nullopt;
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

void writeJournal(const DataFolder& folder, const std::vector<JournalEntry>& entries) {
    const QString path = journalPath(folder);
    const QString tmp = path + QStringLiteral(".tmp");
    const QByteArray text = journalText(entries);
    QFile out(tmp);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw StorageError("cannot write " + tmp.toStdString() + ": " + out.errorString().toStdString());
    if (out.write(text) != text.size() || !flushToDisk(out)) {
        const std::string why = out.errorString().toStdString();
        out.close();
        QFile::remove(tmp);
        throw StorageError("cannot write " + tmp.toStdString() + ": " + why);
    }
    out.close();
    if (!renameOver(tmp, path)) {
        QFile::remove(tmp);
        throw StorageError("cannot write " + path.toStdString());
    }
    folder.syncDirectory();
}

void removeJournal(const DataFolder& folder) {
    const QString path = journalPath(folder);
    if (QFileInfo::exists(path) && !QFile::remove(path))
        throw StorageError("cannot remove " + path.toStdString());
    folder.syncDirectory();
}

JournalFound settleJournal(const DataFolder& folder) {
    const QString path = journalPath(folder);
    // A journal's own temporary file is one that was never renamed into place: never whole.
    QFile::remove(path + QStringLiteral(".tmp"));
    QFile file(path);
    if (!file.exists()) return JournalFound::None;
    std::optional<std::vector<JournalEntry>> entries;
    if (file.open(QIODevice::ReadOnly) && file.size() <= kJournalCap) entries = parseJournal(file.readAll());
    file.close();
    if (!entries) {
        removeJournal(folder);
        return JournalFound::Torn;
    }
    for (const JournalEntry& e : *entries) {
        // A temporary file that is gone was renamed before the interruption. One of another size
        // is not this group's (nothing writes it while the journal stands), so it stays out.
        if (folder.stagedSize(e.name) == e.size) folder.replaceWithStaged(e.name);
    }
    folder.syncDirectory();
    removeJournal(folder);
    return JournalFound::Finished;
}

}  // namespace calvera
