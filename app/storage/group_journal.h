#pragma once
// The group journal: how several documents replace their files together, so that a crash or a
// power cut leaves either all of them old or all of them new.
//
// A group first writes every document's temporary file and syncs it (stageBytes); the documents
// are still the old ones. Then the journal, a short list of the group's documents and the sizes of
// their temporary files closed by a checksum, is written beside them and synced: from that moment
// the group counts as written. Then each temporary file is renamed onto its document, the folder is
// synced and the journal removed.
//
// After a crash, settleJournal finds the journal whole and renames the temporary files still
// there (the group is finished), or finds it torn or absent (the group never counted: its
// temporary files are only leftovers, replaced by the next write of their documents). The journal's
// file name is not a document name (checkDocumentName refuses it), so it is never read, written,
// backed up or restored as a document.

#include "storage/data_folder.h"

#include <QString>

#include <optional>
#include <vector>

namespace calvera {

// The journal's file in the data folder.
inline constexpr const char* kGroupJournalFile = "_group.journal";

struct JournalEntry {
    QString name;  // the document
    qint64 size = 0;  // of its temporary file

    bool operator==(const JournalEntry&) const = default;
};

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

// Removes the journal and syncs the folder. Throws StorageError when it stays.
void removeJournal(const DataFolder& folder);

enum class JournalFound {
    None,      // no journal
    Finished,  // a whole journal: its group's documents are now all the new ones
    Torn,      // a journal that was not whole: discarded, its group's documents stay the old ones
};

// Finishes or discards what an interrupted group left. Throws StorageError when a rename or the
// removal fails (the journal then stays for the next try).
JournalFound settleJournal(const DataFolder& folder);

}  // namespace calvera
