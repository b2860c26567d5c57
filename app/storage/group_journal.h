#pragma once
// The group journal: how several documents replace their files together, so that a failure, a
// crash or a power cut leaves either all of them old or all of them new.
//
// A group first writes every document's temporary file and syncs it (stageBytes); the documents
// are still the old ones. A failure there removes the group's temporary files and changes nothing.
// Then the journal, a short list of the group's documents with the size and CRC-32 of each new
// content, closed by a checksum, is written beside them and synced: from that moment the group
// counts as written. Then each temporary file is renamed onto its document, the folder is synced
// and the journal removed. A rename that fails keeps its temporary file, and the journal stands.
//
// settleJournal, run before any other write, finds the journal whole and finishes the group: each
// document whose new content is still in its temporary file gets it, and a document that already
// holds its new content was renamed before. When neither holds it, the new content is lost and
// the group cannot be finished: settleJournal changes nothing and fails, so that the folder is
// never taken half old, half new. A torn or absent journal means the group never counted: its
// temporary files are leftovers, replaced by the next write of their documents. The journal is
// read only from a regular file of at most kJournalCap bytes. Its file name is not a document
// name, so it is never read, written, backed up or restored as a document.

#include "storage/data_folder.h"

#include <QString>

#include <optional>
#include <string_view>
#include <vector>

namespace calvera {

// The journal's file in the data folder.
inline constexpr const char* kGroupJournalFile = "_group.journal";

struct JournalEntry {
    QString name;     // the document
    qint64 size = 0;  // of its new content
    // The CRC-32 of the new content in 8 lower-case hexadecimal digits; empty in a journal of the
    // first form, which named sizes only.
    QByteArray crc;
    // The document has no new content: it is moved into the group's aside folder (third form).
    bool moveAside = false;

    bool operator==(const JournalEntry&) const = default;
};

// A group's journal. A group that replaces the whole set of documents (a restore) names an aside
// folder, one of the data folder's own folders (DataFolder::makeOwnFolder): every document it
// replaces or removes is moved into that folder before its new content takes its place, so
// nothing is deleted. Such a journal has the third form: a line "aside <folder>" after the first
// line, and a line "- <name>" for each document that is only moved aside.
struct Journal {
    std::vector<JournalEntry> entries;
    QString aside;  // empty: the documents replaced are not kept

    bool operator==(const Journal&) const = default;
};

// The most entries a journal holds, and the largest journal read: every entry of the longest
// form fits (a restore writes and moves at most this many documents).
inline constexpr int kJournalMaxEntries = 100000;
inline constexpr qint64 kJournalCap = 8 * 1024 * 1024;

// The entry for the document `name` with the new content `bytes`.
JournalEntry journalEntryFor(const QString& name, std::string_view bytes);

// The journal's text for these entries: a first line, one line per entry, and an end line with
// the count and a SHA-256 of everything before it.
QByteArray journalText(const std::vector<JournalEntry>& entries);
QByteArray groupJournalText(const Journal& journal);

// The entries of a journal text, or nothing when it is torn, altered or not a journal (a name
// that is not a document name included). Reads at most kJournalCap bytes' worth.
std::optional<std::vector<JournalEntry>> parseJournal(const QByteArray& text);
std::optional<Journal> parseJournalText(const QByteArray& text);

// Writes the journal (its own temporary file, synced, renamed into place, folder synced).
// Throws StorageError.
void writeJournal(const DataFolder& folder, const std::vector<JournalEntry>& entries);
void writeGroupJournal(const DataFolder& folder, const Journal& journal);

// Finishes a group whose journal was just written, all of whose new contents are in their
// temporary files: as settleJournal would, without reading them back.
void finishJournal(const DataFolder& folder, const Journal& journal);

// Whether a journal (or anything else under its name) stands in the folder.
bool journalStands(const DataFolder& folder);

// Removes the journal and syncs the folder. Throws StorageError when it stays.
void removeJournal(const DataFolder& folder);

enum class JournalFound {
    None,      // no journal
    Finished,  // a whole journal: its group's documents are now all the new ones
    Torn,      // a journal that was not whole: discarded, its group's documents stay the old ones
};

// Finishes or discards what an interrupted group left. Throws StorageError when a new content is
// lost (nothing is changed then), or when a rename or the removal fails; the journal then stays
// for the next try.
JournalFound settleJournal(const DataFolder& folder);

// Gives up the interrupted group, if any: removes the temporary files its journal names and the
// journal itself, leaving every document as it is. For a change that replaces the documents
// whatever the group held (a restore of a backup). Throws StorageError when the journal stays.
void discardJournal(const DataFolder& folder);

}  // namespace calvera
