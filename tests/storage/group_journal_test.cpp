// Groups of documents written together: the journal's text, what a crash at each step leaves and
// how the load finishes or discards it, and the writer's all-or-nothing groups.

#include "storage/group_journal.h"

#include "storage/document_writer.h"
#include "storage/folder_lock.h"
#include "storage/json_store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace calvera {
namespace {

class GroupJournal : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    DataFolder folder{QStringLiteral("calvera"), tmp.path()};

    QString path(const QString& file) const { return folder.directory() + QLatin1Char('/') + file; }
    void put(const QString& file, const QByteArray& bytes) {
        QFile f(path(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    QByteArray get(const QString& file) const {
        QFile f(path(file));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    }
    bool journalStands() const { return QFileInfo::exists(path(QLatin1String(kGroupJournalFile))); }
};

TEST_F(GroupJournal, NamesOfTheJournalAndTheLockAreNoDocumentNames) {
    for (const char* name : {kGroupJournalFile, kFolderLockFile, kFolderOwnerFile}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(checkDocumentName(QString::fromLatin1(name)), InvalidArgumentError);
        // Nor is either the file of a document (document name + ".json").
        EXPECT_FALSE(QString::fromLatin1(name).endsWith(QLatin1String(".json")));
    }
}

// Only a whole journal reads back: every shorter text is torn, and any changed byte fails the
// checksum or the form.
TEST_F(GroupJournal, OnlyAWholeJournalReadsBack) {
    const std::vector<JournalEntry> entries = {journalEntryFor("sales-2025-03-05.json", "[{\"id\":\"s1\"}]"),
                                               journalEntryFor("counters.json", R"({"sale":4})"),
                                               journalEntryFor("products.json", "")};
    EXPECT_EQ(entries[1].size, 10);
    EXPECT_EQ(entries[1].crc.size(), 8);
    const QByteArray text = journalText(entries);
    ASSERT_EQ(parseJournal(text), entries);
    EXPECT_EQ(parseJournal(journalText({})), std::vector<JournalEntry>{});
    for (qsizetype n = 0; n < text.size(); ++n)
        EXPECT_FALSE(parseJournal(text.left(n)).has_value()) << "cut at " << n;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QByteArray changed = text;
        changed[i] = changed[i] == '1' ? '2' : '1';
        EXPECT_FALSE(parseJournal(changed).has_value()) << "byte " << i << " changed";
    }
    // Names that are no document names, and checks that are no CRC, are refused even under a
    // good checksum.
    for (const char* bad : {"../settings.json", "Settings.json", "a b.json", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parseJournal(journalText({journalEntryFor(QString::fromUtf8(bad), "[]")})).has_value());
    }
    for (const char* crc : {"", "1234567", "123456789", "0000000G", "ABCDEF01"}) {
        SCOPED_TRACE(crc);
        EXPECT_FALSE(parseJournal(journalText({{"days.json", 2, crc}})).has_value());
    }
    EXPECT_FALSE(parseJournal(journalText({{"days.json", kDocumentCap + 1, "00000000"}})).has_value());

    // A journal of the first form, left by an earlier version, names sizes only.
    QByteArray first = "calvera group journal 1\n10 counters.json\n";
    first += "end 1 " + QCryptographicHash::hash(first, QCryptographicHash::Sha256).toHex() + "\n";
    EXPECT_EQ(parseJournal(first), (std::vector<JournalEntry>{{"counters.json", 10, {}}}));
}

// The folder as a crash leaves it at each step of a group of three documents; the load then sees
// all three old, or all three new.
// The third form (a group that keeps what it replaces) reads back whole, and only whole.
TEST_F(GroupJournal, JournalWithAnAsideFolderReadsBack) {
    const Journal journal{{journalEntryFor("settings.json", "{}"), {"sales-2025-03-05.json", 0, {}, true}},
                          "_replaced-2025-03-07-101500"};
    const QByteArray text = groupJournalText(journal);
    ASSERT_EQ(parseJournalText(text), journal);
    for (qsizetype n = 0; n < text.size(); ++n) EXPECT_FALSE(parseJournalText(text.left(n)).has_value()) << n;
    for (const char* bad : {"replaced", "_a/b", "_..", "_"}) {
        Journal other = journal;
        other.aside = QString::fromLatin1(bad);
        EXPECT_FALSE(parseJournalText(groupJournalText(other)).has_value()) << bad;
    }
}

// A group that keeps what it replaces, interrupted at each point (one document already moved
// aside, one already replaced), is finished by the next settling: every new content in place,
// every old document in the aside folder, the documents only moved aside gone from the folder.
TEST_F(GroupJournal, InterruptedGroupWithAnAsideFolderIsFinished) {
    const QString aside = QStringLiteral("_replaced-x");
    for (int done = 0; done <= 3; ++done) {
        SCOPED_TRACE(done);
        QDir(folder.directory()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder.directory()));
        put("settings.json.json", "old settings");
        put("products.json.json", "old products");
        put("sales-2025-01-01.json.json", "old sales");
        const Journal journal{{journalEntryFor("settings.json", "new settings"),
                               journalEntryFor("products.json", "new products"),
                               {"sales-2025-01-01.json", 0, {}, true}},
                              aside};
        folder.stageBytes("settings.json", "new settings");
        folder.stageBytes("products.json", "new products");
        folder.makeOwnFolder(aside);
        writeGroupJournal(folder, journal);
        // The steps a crash may have cut short.
        if (done >= 1) folder.moveIntoOwnFolder("settings.json", aside);
        if (done >= 2) folder.replaceWithStaged("settings.json");
        if (done >= 3) folder.moveIntoOwnFolder("sales-2025-01-01.json", aside);

        EXPECT_EQ(settleJournal(folder), JournalFound::Finished);
        EXPECT_EQ(get("settings.json.json"), "new settings");
        EXPECT_EQ(get("products.json.json"), "new products");
        EXPECT_FALSE(QFileInfo::exists(path("sales-2025-01-01.json.json")));
        EXPECT_EQ(get(aside + "/settings.json.json"), "old settings");
        EXPECT_EQ(get(aside + "/products.json.json"), "old products");
        EXPECT_EQ(get(aside + "/sales-2025-01-01.json.json"), "old sales");
        EXPECT_FALSE(journalStands());
    }
}

TEST_F(GroupJournal, LoadFinishesAWholeGroupAndDiscardsATornOne) {
    const QStringList docs = {"sales-2025-03-05.json", "counters.json", "days.json"};
    const QList<QByteArray> oldBytes = {"[]", R"({"sale":4})", R"(["2025-03-04"])"};
    const QList<QByteArray> newBytes = {R"([{"id":"s5","number":"S-000005"}])", R"({"sale":5})",
                                        R"(["2025-03-04","2025-03-05"])"};
    std::vector<JournalEntry> entries;
    for (qsizetype i = 0; i < docs.size(); ++i) entries.push_back(journalEntryFor(docs[i], newBytes[i].toStdString()));

    enum Step { staged, tornJournal, journalTmpOnly, journalWritten, oneRenamed, allRenamed };
    for (Step step : {staged, tornJournal, journalTmpOnly, journalWritten, oneRenamed, allRenamed}) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        QDir(folder.directory()).removeRecursively();
        QDir().mkpath(folder.directory());
        for (qsizetype i = 0; i < docs.size(); ++i) {
            put(docs[i] + ".json", oldBytes[i]);
            put(docs[i] + ".json.tmp", newBytes[i]);
        }
        const QByteArray journal = journalText(entries);
        if (step == tornJournal) put(kGroupJournalFile, journal.left(journal.size() - 5));
        if (step == journalTmpOnly) put(QLatin1String(kGroupJournalFile) + ".tmp", journal);
        if (step >= journalWritten) put(kGroupJournalFile, journal);
        for (qsizetype i = 0; i < (step == oneRenamed ? 1 : step == allRenamed ? docs.size() : 0); ++i)
            ASSERT_TRUE(folder.replaceWithStaged(docs[i]));

        JsonStore store(folder);
        store.loadAll(LocalTime::fromParts(2025, 3, 5, 12));
        const bool whole = step >= journalWritten;
        for (qsizetype i = 0; i < docs.size(); ++i)
            EXPECT_EQ(get(docs[i] + ".json"), whole ? newBytes[i] : oldBytes[i]) << docs[i].toStdString();
        EXPECT_FALSE(journalStands());
        EXPECT_FALSE(QFileInfo::exists(path(QLatin1String(kGroupJournalFile) + ".tmp")));
        // The day's document is in the folder either way (old, it is empty), so its day is listed.
        EXPECT_EQ(store.days(), QStringList({"2025-03-04", "2025-03-05"}));
    }
}

// A whole journal whose new content is neither in the temporary file nor in the document cannot
// be finished: nothing is renamed, the journal stays and the load fails, rather than opening the
// folder half old, half new. Giving the group up (a restore does) lets writes go on.
TEST_F(GroupJournal, GroupWhoseNewContentIsLostIsNotFinished) {
    put("counters.json.json", R"({"sale":4})");
    put("days.json.json", R"(["2025-03-05"])");  // renamed before the interruption
    put("counters.json.json.tmp", R"({"sale":55})");  // not the group's
    writeJournal(folder, {journalEntryFor("days.json", R"(["2025-03-05"])"),
                          journalEntryFor("counters.json", R"({"sale":5})")});
    const QByteArray journal = get(kGroupJournalFile);
    EXPECT_THROW(settleJournal(folder), StorageError);
    EXPECT_EQ(get("counters.json.json"), R"({"sale":4})");
    EXPECT_EQ(get("counters.json.json.tmp"), R"({"sale":55})");
    EXPECT_EQ(get(kGroupJournalFile), journal);

    JsonStore store(folder);
    EXPECT_THROW(store.loadAll(LocalTime::fromParts(2025, 3, 5, 12)), StorageError);
    EXPECT_TRUE(store.savesBlocked());
    DocumentWriter writer(folder);
    EXPECT_THROW(writer.enqueue({DocumentWrite(QStringLiteral("held.json"), "[]")}).waitForFinished(), StorageError);
    EXPECT_FALSE(QFileInfo::exists(path("held.json.json")));

    writer.discardInterrupted();
    EXPECT_FALSE(journalStands());
    EXPECT_FALSE(QFileInfo::exists(path("counters.json.json.tmp")));
    EXPECT_EQ(get("counters.json.json"), R"({"sale":4})");
    writer.enqueue({DocumentWrite(QStringLiteral("held.json"), "[]")}).waitForFinished();
    EXPECT_EQ(get("held.json.json"), "[]");

    // A journal of the first form cannot tell a lost file from a renamed one: as before, a
    // temporary file that is gone counts as renamed and one of another size stays out.
    put("counters.json.json.tmp", R"({"sale":55})");
    QByteArray first = "calvera group journal 1\n10 counters.json\n10 suppliers.json\n";
    first += "end 2 " + QCryptographicHash::hash(first, QCryptographicHash::Sha256).toHex() + "\n";
    put(kGroupJournalFile, first);
    EXPECT_EQ(settleJournal(folder), JournalFound::Finished);
    EXPECT_EQ(get("counters.json.json"), R"({"sale":4})");
    EXPECT_EQ(settleJournal(folder), JournalFound::None);
}

#ifndef Q_OS_WIN
// A journal is read only from a regular file within its cap: a link to an endless device, a FIFO
// nobody writes or an oversized file is discarded at once as a torn journal.
TEST_F(GroupJournal, JournalThatIsNoRegularFileIsDiscardedAtOnce) {
    const QString journal = path(kGroupJournalFile);
    const std::function<void()> makes[] = {
        [&] { ASSERT_TRUE(QFile::link("/dev/zero", journal)); },
        [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(journal).constData(), 0600), 0); },
        [&] { put(kGroupJournalFile, QByteArray(kJournalCap + 1, 'x')); },
    };
    for (const auto& make : makes) {
        make();
        EXPECT_EQ(settleJournal(folder), JournalFound::Torn);
        EXPECT_FALSE(QFileInfo::exists(journal) || QFileInfo(journal).isSymLink());
    }
}
#endif

// A group that fails before its journal is written changes no document, at whichever document it
// fails; the writer goes on with the next group, and one write alone is written as before.
TEST_F(GroupJournal, FailedGroupChangesNoDocument) {
    const QStringList docs = {"a.json", "b.json", "c.json"};
    for (qsizetype blocked = 0; blocked < docs.size(); ++blocked) {
        SCOPED_TRACE(blocked);
        QDir(folder.directory()).removeRecursively();
        QDir().mkpath(folder.directory());
        for (const QString& d : docs) put(d + ".json", "\"old\"");
        ASSERT_TRUE(QDir().mkdir(path(docs[blocked] + ".json.tmp")));  // the staging of one fails
        DocumentWriter writer(folder);
        std::vector<DocumentWrite> group;
        std::vector<int> reported(size_t(docs.size()), -1);
        for (qsizetype i = 0; i < docs.size(); ++i)
            group.emplace_back(docs[i], "\"new\"", [&reported, i](bool ok) { reported[size_t(i)] = ok; });
        EXPECT_THROW(writer.enqueue(std::move(group)).waitForFinished(), StorageError);
        for (qsizetype i = 0; i < docs.size(); ++i) {
            EXPECT_EQ(get(docs[i] + ".json"), "\"old\"") << docs[i].toStdString();
            EXPECT_EQ(reported[size_t(i)], 0) << "every write of the group is reported failed";
        }
        EXPECT_FALSE(journalStands());

        ASSERT_TRUE(QDir().rmdir(path(docs[blocked] + ".json.tmp")));
        std::vector<DocumentWrite> again;
        for (const QString& d : docs) again.emplace_back(d, "\"again\"");
        writer.enqueue(std::move(again)).waitForFinished();
        writer.enqueue({DocumentWrite(QStringLiteral("a.json"), "\"alone\"")}).waitForFinished();
        EXPECT_EQ(get("a.json.json"), "\"alone\"");
        EXPECT_EQ(get("b.json.json"), "\"again\"");
        EXPECT_EQ(get("c.json.json"), "\"again\"");
        EXPECT_FALSE(journalStands());
    }
}

// Every step of a group of three documents fails in turn, through the folder's failure seam. The
// group never ends half applied: the writer's next write, or a fresh start, finds all three old or
// all three new, and a group that failed before it counted leaves no temporary file behind.
TEST_F(GroupJournal, EveryFailedStepLeavesTheGroupAllOldOrAllNew) {
    const QStringList docs = {"a.json", "b.json", "c.json"};
    const auto reset = [&] {
        QDir(folder.directory()).removeRecursively();
        QDir().mkpath(folder.directory());
        for (const QString& d : docs) put(d + ".json", "\"old\"");
    };
    const auto group = [&] {
        std::vector<DocumentWrite> writes;
        for (const QString& d : docs) writes.emplace_back(d, "\"new\"");
        return writes;
    };
    const auto temporaries = [&] {
        return QDir(folder.directory()).entryList({"*.tmp"}, QDir::AllEntries | QDir::Hidden);
    };
    reset();
    {
        DocumentWriter writer(folder);
        writer.settle();
        folder.setFaultsForTests({});
        writer.enqueue(group()).waitForFinished();
    }
    // Three staged files and the journal written; each synced, then the folder after the journal's
    // rename, after the documents' renames and after the journal's removal; the journal renamed
    // into place, the three documents renamed, the journal removed.
    ASSERT_EQ(folder.faultCountsForTests(), (FaultCounts{4, 7, 5}));

    enum Kind { write, sync, rename };
    for (Kind kind : {write, sync, rename}) {
        const int steps = kind == write ? 4 : kind == sync ? 7 : 5;
        for (int n = 1; n <= steps; ++n) {
            for (bool restart : {false, true}) {
                SCOPED_TRACE(testing::Message() << "kind " << kind << " step " << n << (restart ? " restart" : " next write"));
                reset();
                // The group counts once its journal is renamed into place (the first rename; the
                // fifth sync is the folder's right after it).
                const bool counts = !(kind == write || (kind == sync && n < 5) || (kind == rename && n == 1));
                auto writer = std::make_unique<DocumentWriter>(folder);
                writer->settle();
                FaultPlan plan;
                (kind == write ? plan.failWrite : kind == sync ? plan.failSync : plan.failRename) = n;
                folder.setFaultsForTests(plan);
                EXPECT_THROW(writer->enqueue(group()).waitForFinished(), StorageError);
                folder.setFaultsForTests({});
                if (!counts) {
                    for (const QString& d : docs) EXPECT_EQ(get(d + ".json"), "\"old\"") << d.toStdString();
                    EXPECT_EQ(temporaries(), QStringList());
                    EXPECT_FALSE(journalStands());
                }
                if (restart) {
                    writer.reset();
                    DocumentWriter(DataFolder(QStringLiteral("calvera"), tmp.path())).settle();
                } else {
                    writer->enqueue({DocumentWrite(QStringLiteral("d.json"), "\"next\"")}).waitForFinished();
                    EXPECT_EQ(get("d.json.json"), "\"next\"");
                }
                for (const QString& d : docs)
                    EXPECT_EQ(get(d + ".json"), counts ? "\"new\"" : "\"old\"") << d.toStdString();
                EXPECT_FALSE(journalStands());
                EXPECT_EQ(temporaries(), QStringList());
            }
        }
    }
}

// After a rename fails in the middle of a group, the writer finishes the group before any other
// write, and refuses every write while it cannot.
TEST_F(GroupJournal, WriterRefusesWritesUntilAnInterruptedGroupIsFinished) {
    put("a.json.json", "\"old\"");
    put("b.json.json", "\"old\"");
    DocumentWriter writer(folder);
    writer.settle();
    // The journal's rename, a's, then b's fails and keeps failing.
    folder.setFaultsForTests({.failRename = 3, .andAfter = true});
    std::vector<DocumentWrite> writes;
    writes.emplace_back(QStringLiteral("a.json"), "\"new\"");
    writes.emplace_back(QStringLiteral("b.json"), "\"new\"");
    EXPECT_THROW(writer.enqueue(std::move(writes)).waitForFinished(), StorageError);
    EXPECT_EQ(get("a.json.json"), "\"new\"");
    EXPECT_EQ(get("b.json.json.tmp"), "\"new\"") << "the temporary file of a failed rename stays";
    EXPECT_THROW(writer.enqueue({DocumentWrite(QStringLiteral("c.json"), "1")}).waitForFinished(), StorageError);
    EXPECT_FALSE(QFileInfo::exists(path("c.json.json")));
    EXPECT_TRUE(journalStands());
    folder.setFaultsForTests({});
    writer.enqueue({DocumentWrite(QStringLiteral("c.json"), "2")}).waitForFinished();
    EXPECT_EQ(get("b.json.json"), "\"new\"");
    EXPECT_EQ(get("c.json.json"), "2");
    EXPECT_FALSE(journalStands());
}

// A group interrupted once its journal stood is finished before the writer's first write of the
// next program, so that write is not undone by a later finishing of the old group.
TEST_F(GroupJournal, WriterFinishesAnInterruptedGroupBeforeItsFirstWrite) {
    put("a.json.json", "\"old\"");
    put("a.json.json.tmp", "\"group\"");
    put("b.json.json.tmp", "\"group\"");
    writeJournal(folder, {journalEntryFor("a.json", "\"group\""), journalEntryFor("b.json", "\"group\"")});
    DocumentWriter writer(folder);
    writer.enqueue({DocumentWrite(QStringLiteral("b.json"), "\"later\"")}).waitForFinished();
    EXPECT_EQ(get("a.json.json"), "\"group\"");
    EXPECT_EQ(get("b.json.json"), "\"later\"");
    EXPECT_FALSE(journalStands());
}

// A payment on account and a product with its opening move are groups like a sale.
TEST_F(GroupJournal, SaveTogetherWritesEveryNamedDocumentAsOneGroup) {
    JsonStore store(folder);
    AppData d = store.loadAll(LocalTime::fromParts(2025, 3, 5, 12));
    auto customer = std::make_shared<Customer>(QStringLiteral("Ilse Marrow"));
    customer->balance = -300;
    d.customers.insertOrAssign(customer->id, customer);
    LedgerEntry e;
    e.id = QStringLiteral("e1");
    e.party = QStringLiteral("customer");
    e.partyId = customer->id;
    e.amount = 300;
    e.time = LocalTime::fromParts(2025, 3, 5, 11);
    d.entries.push_back(e);
    ASSERT_TRUE(QDir().mkdir(path("entries-2025.json.json.tmp")));
    EXPECT_THROW(store.saveTogether(d, {SavedDocument::customers(), SavedDocument::entries(e.time)}).waitForFinished(),
                 StorageError);
    EXPECT_FALSE(QFileInfo::exists(path("customers.json.json")));
    ASSERT_TRUE(QDir().rmdir(path("entries-2025.json.json.tmp")));
    store.saveTogether(d, {SavedDocument::customers(), SavedDocument::entries(e.time)}).waitForFinished();
    AppData back = JsonStore(folder).loadAll(LocalTime::fromParts(2025, 3, 5, 12));
    ASSERT_EQ(back.entries.size(), 1u);
    EXPECT_EQ(back.customers.value(customer->id)->balance, -300);
}

}  // namespace
}  // namespace calvera
