#include "storage/group_journal.h"

#include <QCryptographicHash>
#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QStringList>

#include <zlib.h>

namespace calvera {

namespace {

// The first line of each form of the journal; the first form names sizes only.
constexpr char kFirstForm[] = "calvera group journal 1";
constexpr char kSecondForm[] = "calvera group journal 2";
constexpr char kThirdForm[] = "calvera group journal 3";

// The name of an aside folder: one of the folder's own names.
bool isAsideName(const QString& name) {
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("_[a-z0-9._-]{1,63}")));
    return pattern.match(name).hasMatch() && !name.contains(QLatin1String(".."));
}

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

std::optional<Journal> readJournal(const DataFolder& folder, bool& found) {
    const DocumentBytes read = folder.readOwnFile(QString::fromLatin1(kGroupJournalFile), kJournalCap);
    found = read.status != ReadStatus::Missing;
    if (read.status != ReadStatus::Ok) return std::nullopt;
    return parseJournalText(read.bytes);
}

}  // namespace

JournalEntry journalEntryFor(const QString& name, std::string_view bytes) {
    return JournalEntry{name, qint64(bytes.size()), crcOf(bytes.data(), bytes.size())};
}

QByteArray journalText(const std::vector<JournalEntry>& entries) { return groupJournalText(Journal{entries, {}}); }

QByteArray groupJournalText(const Journal& journal) {
    const bool third = !journal.aside.isEmpty();
    QByteArray text = third ? kThirdForm : kSecondForm;
    text += '\n';
    if (third) text += "aside " + journal.aside.toUtf8() + '\n';
    for (const JournalEntry& e : journal.entries) {
        if (e.moveAside) {
            text += "- ";
        } else {
            text += QByteArray::number(e.size);
            text += ' ';
            text += e.crc;
            text += ' ';
        }
        text += e.name.toUtf8();
        text += '\n';
    }
    const QByteArray digest = digestOf(text);
    text += "end " + QByteArray::number(qsizetype(journal.entries.size())) + ' ' + digest + '\n';
    return text;
}

std::optional<std::vector<JournalEntry>> parseJournal(const QByteArray& text) {
    std::optional<Journal> journal = parseJournalText(text);
    if (!journal) return std::nullopt;
    return std::move(journal->entries);
}

std::optional<Journal> parseJournalText(const QByteArray& text) {
    if (text.size() > kJournalCap || !text.endsWith('\n')) return std::nullopt;
    const qsizetype endLine = text.lastIndexOf("\nend ", text.size() - 2);
    if (endLine < 0) return std::nullopt;
    const QByteArray body = text.left(endLine + 1);
    const QList<QByteArray> end = text.mid(endLine + 1).trimmed().split(' ');
    if (end.size() != 3 || end[0] != "end" || end[2] != digestOf(body)) return std::nullopt;
    bool ok = false;
    const int count = end[1].toInt(&ok);
    if (!ok || count < 0 || count > kJournalMaxEntries) return std::nullopt;

    QList<QByteArray> lines = body.left(body.size() - 1).split('\n');
    if (lines.isEmpty()) return std::nullopt;
    const bool third = lines[0] == kThirdForm;
    const bool withCrc = third || lines[0] == kSecondForm;
    if (!withCrc && lines[0] != kFirstForm) return std::nullopt;
    Journal journal;
    qsizetype first = 1;
    if (third) {
        if (lines.size() < 2 || !lines[1].startsWith("aside ")) return std::nullopt;
        journal.aside = QString::fromUtf8(lines[1].mid(6));
        if (!isAsideName(journal.aside)) return std::nullopt;
        first = 2;
    }
    if (lines.size() - first != count) return std::nullopt;
    std::vector<JournalEntry>& entries = journal.entries;
    entries.reserve(size_t(count));
    for (qsizetype i = first; i < lines.size(); ++i) {
        QByteArray rest = lines[i];
        JournalEntry e;
        if (third && rest.startsWith("- ")) {
            e.moveAside = true;
            rest = rest.mid(2);
        } else {
            const qsizetype space = rest.indexOf(' ');
            if (space <= 0) return std::nullopt;
            e.size = rest.left(space).toLongLong(&ok);
            if (!ok || e.size < 0 || e.size > kDocumentCap) return std::nullopt;
            rest = rest.mid(space + 1);
            if (withCrc) {
                e.crc = rest.left(8);
                if (!isCrc(e.crc) || rest.size() < 9 || rest[8] != ' ') return std::nullopt;
                rest = rest.mid(9);
            }
        }
        e.name = QString::fromUtf8(rest);
        try {
            checkDocumentName(e.name);
        } catch (const InvalidArgumentError&) {
            return std::nullopt;
        }
        entries.push_back(std::move(e));
    }
    return journal;
}

void writeJournal(const DataFolder& folder, const std::vector<JournalEntry>& entries) {
    folder.writeOwnFile(QString::fromLatin1(kGroupJournalFile), journalText(entries));
}

void writeGroupJournal(const DataFolder& folder, const Journal& journal) {
    folder.writeOwnFile(QString::fromLatin1(kGroupJournalFile), groupJournalText(journal));
}

bool journalStands(const DataFolder& folder) {
    return folder.readOwnFile(QString::fromLatin1(kGroupJournalFile), 0).status != ReadStatus::Missing;
}

void removeJournal(const DataFolder& folder) { folder.removeOwnFile(QString::fromLatin1(kGroupJournalFile)); }

namespace {

// Applies a whole journal whose staged entries (new content in the temporary file) are marked:
// with an aside folder, a document that is replaced or removed is first moved into it. Every
// conflict is found before the first change.
void applyJournal(const DataFolder& folder, const Journal& journal, const std::vector<bool>& staged) {
    const std::vector<JournalEntry>& entries = journal.entries;
    const bool keep = !journal.aside.isEmpty();
    if (keep) {
        folder.makeOwnFolder(journal.aside);
        // A kept copy is never replaced: a document that is still in the folder while the aside
        // folder already holds one of its name is not this group's doing.
        for (size_t i = 0; i < entries.size(); ++i)
            if ((staged[i] || entries[i].moveAside) && QFile::exists(folder.fileOf(entries[i].name)) &&
                folder.ownFolderHolds(journal.aside, entries[i].name))
                throw StorageError("the documents written together at the last change cannot be finished: " +
                                   entries[i].name.toStdString() + " is already kept aside");
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const JournalEntry& e = entries[i];
        if (!staged[i] && !e.moveAside) continue;  // already the new content
        if (keep) folder.moveIntoOwnFolder(e.name, journal.aside);
        if (e.moveAside) continue;
        if (!folder.replaceWithStaged(e.name)) throw StorageError("the new " + e.name.toStdString() + " is gone");
    }
    if (keep) folder.syncOwnFolder(journal.aside);
    folder.syncDirectory();
    removeJournal(folder);
}

}  // namespace

void finishJournal(const DataFolder& folder, const Journal& journal) {
    std::vector<bool> staged;
    staged.reserve(journal.entries.size());
    for (const JournalEntry& e : journal.entries) staged.push_back(!e.moveAside);
    applyJournal(folder, journal, staged);
}

JournalFound settleJournal(const DataFolder& folder) {
    // A journal's own temporary file is one that was never renamed into place: never whole.
    QFile::remove(folder.pathOfOwnFile(QString::fromLatin1(kGroupJournalFile)) + QStringLiteral(".tmp"));
    bool found = false;
    const std::optional<Journal> journal = readJournal(folder, found);
    if (!found) return JournalFound::None;
    if (!journal) {
        removeJournal(folder);
        return JournalFound::Torn;
    }
    const std::vector<JournalEntry>& entries = journal->entries;
    // Every document is looked at before the first rename: a group that cannot be finished is
    // left exactly as it is.
    std::vector<bool> staged(entries.size(), false);
    QStringList lost;
    for (size_t i = 0; i < entries.size(); ++i) {
        const JournalEntry& e = entries[i];
        if (e.moveAside) continue;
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
    applyJournal(folder, *journal, staged);
    return JournalFound::Finished;
}

void discardJournal(const DataFolder& folder) {
    QFile::remove(folder.pathOfOwnFile(QString::fromLatin1(kGroupJournalFile)) + QStringLiteral(".tmp"));
    bool found = false;
    const std::optional<Journal> journal = readJournal(folder, found);
    if (!found) return;
    if (journal)
        for (const JournalEntry& e : journal->entries)
            if (!e.moveAside) folder.discardStaged(e.name);
    removeJournal(folder);
}

}  // namespace calvera
