#include "storage/group_journal.h"

#include <QCryptographicHash>
#include <QFile>
#include <QList>
#include <QStringList>

#include <zlib.h>

namespace calvera {

namespace {

// The first line of each form of the journal; the first form names sizes only.
constexpr char kFirstForm[] = "calvera group journal 1";
constexpr char kSecondForm[] = "calvera group journal 2";
// More documents than any group writes; a journal naming more is not one of ours.
constexpr int kMaxEntries = 10000;

QByteArray digestOf(const QByteArray& text) {
    return QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex();
}

QByteArray crcOf(const char* data, size_t size) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes at most 4 GiB a call; a document is far smaller, but the loop costs nothing.
    while (size > 0) {
        const uInt n = uInt(std::min<size_t>(size, 1u << 30));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data), n);
        data += n;
        size -= n;
    }
    return QByteArray::number(quint32(crc), 16).rightJustified(8, '0');
}

bool isCrc(const QByteArray& text) {
    if (text.size() != 8) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Whether the bytes are the entry's new content.
bool holdsEntry(const JournalEntry& e, const DocumentBytes& found) {
    if (found.status != ReadStatus::Ok || found.bytes.size() != e.size) return false;
    return e.crc.isEmpty() || crcOf(found.bytes.constData(), size_t(found.bytes.size())) == e.crc;
}

std::optional<std::vector<JournalEntry>> readJournal(const DataFolder& folder, bool& found) {
    const DocumentBytes read = folder.readOwnFile(QString::fromLatin1(kGroupJournalFile), kJournalCap);
    found = read.status != ReadStatus::Missing;
    if (read.status != ReadStatus::Ok) return std::nullopt;
    return parseJournal(read.bytes);
}

}  // namespace

JournalEntry journalEntryFor(const QString& name, std::string_view bytes) {
    return JournalEntry{name, qint64(bytes.size()), crcOf(bytes.data(), bytes.size())};
}

QByteArray journalText(const std::vector<JournalEntry>& entries) {
    QByteArray text = kSecondForm;
    text += '\n';
    for (const JournalEntry& e : entries) {
        text += QByteArray::number(e.size);
        text += ' ';
        text += e.crc;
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
    if (lines.isEmpty() || lines.size() - 1 != count) return std::nullopt;
    const bool withCrc = lines[0] == kSecondForm;
    if (!withCrc && lines[0] != kFirstForm) return std::nullopt;
    std::vector<JournalEntry> entries;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray rest = lines[i];
        const qsizetype space = rest.indexOf(' ');
        if (space <= 0) return std::nullopt;
        JournalEntry e;
        e.size = rest.left(space).toLongLong(&ok);
        if (!ok || e.size < 0 || e.size > kDocumentCap) return std::nullopt;
        rest = rest.mid(space + 1);
        if (withCrc) {
            e.crc = rest.left(8);
            if (!isCrc(e.crc) || rest.size() < 9 || rest[8] != ' ') return std::nullopt;
            rest = rest.mid(9);
        }
        e.name = QString::fromUtf8(rest);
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
    folder.writeOwnFile(QString::fromLatin1(kGroupJournalFile), journalText(entries));
}

bool journalStands(const DataFolder& folder) {
    return folder.readOwnFile(QString::fromLatin1(kGroupJournalFile), 0).status != ReadStatus::Missing;
}

void removeJournal(const DataFolder& folder) { folder.removeOwnFile(QString::fromLatin1(kGroupJournalFile)); }

JournalFound settleJournal(const DataFolder& folder) {
    // A journal's own temporary file is one that was never renamed into place: never whole.
    QFile::remove(folder.pathOfOwnFile(QString::fromLatin1(kGroupJournalFile)) + QStringLiteral(".tmp"));
    bool found = false;
    const std::optional<std::vector<JournalEntry>> entries = readJournal(folder, found);
    if (!found) return JournalFound::None;
    if (!entries) {
        removeJournal(folder);
        return JournalFound::Torn;
    }
    // Every document is looked at before the first rename: a group that cannot be finished is
    // left exactly as it is.
    std::vector<bool> staged(entries->size(), false);
    QStringList lost;
    for (size_t i = 0; i < entries->size(); ++i) {
        const JournalEntry& e = (*entries)[i];
        // A temporary file of another content is not this group's (nothing writes one while the
        // journal stands).
        if (holdsEntry(e, folder.readStaged(e.name))) {
            staged[i] = true;
            continue;
        }
        // A journal of the first form cannot tell a renamed file from a lost one: as it did, it
        // takes a temporary file that is gone for renamed.
        if (e.crc.isEmpty()) continue;
        if (!holdsEntry(e, folder.readBytes(e.name, false))) lost.append(e.name);
    }
    if (!lost.isEmpty())
        throw StorageError("the documents written together at the last change cannot be finished: the new " +
                           lost.join(QStringLiteral(", ")).toStdString() + " is lost");
    for (size_t i = 0; i < entries->size(); ++i)
        if (staged[i] && !folder.replaceWithStaged((*entries)[i].name))
            throw StorageError("the new " + (*entries)[i].name.toStdString() + " is gone");
    folder.syncDirectory();
    removeJournal(folder);
    return JournalFound::Finished;
}

void discardJournal(const DataFolder& folder) {
    QFile::remove(folder.pathOfOwnFile(QString::fromLatin1(kGroupJournalFile)) + QStringLiteral(".tmp"));
    bool found = false;
    const std::optional<std::vector<JournalEntry>> entries = readJournal(folder, found);
    if (!found) return;
    if (entries)
        for (const JournalEntry& e : *entries) folder.discardStaged(e.name);
    removeJournal(folder);
}

}  // namespace calvera
