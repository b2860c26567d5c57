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

    bool operator==(const JournalEntry&) const = default;
};

// The entry for the document `name` with the new content `bytes`.
JournalEntry journalEntryFor(const QString& name, std::string_view bytes);

// The journal's text for these entries: a first line, one line per entry, and an end line with
// the count and a SHA-256 of everything before it.
QByteArray journalText(const std::vector<JournalEntry>& entries);

// The entries of a journal text, or nothing when it is torn, altered or not a journal (a name
// that is not a document name included). Reads at most kJournalCap bytes' worth.
std::optional<std::vector<JournalEntry>> parseJournal(const QByteArray& text);
inline constexpr qint64 kJournalCap = 1 << 20;

// Writes the journal (its own temporary file, synced, renamed into place, folder synced).
// Throws StorageError.
void writeJournal(const DataFolder& folder, const std::vector<JournalEntry>& entries);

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
