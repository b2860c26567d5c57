// Groups of documents written together: the journal's text, what a crash at each step leaves and
// how the load finishes or discards it, and the writer's all-or-nothing groups.

#include "storage/group_journal.h"

#include "child_output.h"

#include "storage/document_writer.h"
#include "storage/folder_lock.h"
#include "storage/json_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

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
    for (const char* name : {kGroupJournalFile, kFolderLockFile}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(checkDocumentName(QString::fromLatin1(name)), InvalidArgumentError);
        // Nor is either the file of a document (document name + ".json").
        EXPECT_FALSE(QString::fromLatin1(name).endsWith(QLatin1String(".json")));
    }
}

// Only a whole journal reads back: every shorter text is torn, and any changed byte fails the
// checksum or the form.
TEST_F(GroupJournal, OnlyAWholeJournalReadsBack) {
    const std::vector<JournalEntry> entries = {{"sales-2025-03-05.json", 812}, {"counters.json", 19},
                                               {"products.json", 0}};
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
    // Names that are no document names are refused even under a good checksum.
    for (const char* bad : {"../settings.json", "Settings.json", "a b.json", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parseJournal(journalText({{QString::fromUtf8(bad), 3}})).has_value());
    }
    EXPECT_FALSE(parseJournal(journalText({{"days.json", kDocumentCap + 1}})).has_value());
}

// The folder as a crash leaves it at each step of a group of three documents; the load then sees
// all three old, or all three new.
TEST_F(GroupJournal, LoadFinishesAWholeGroupAndDiscardsATornOne) {
    const QStringList docs = {"sales-2025-03-05.json", "counters.json", "days.json"};
    const QList<QByteArray> oldBytes = {"[]", R"({"sale":4})", R"(["2025-03-04"])"};
    const QList<QByteArray> newBytes = {R"([{"id":"s5","number":"S-000005"}])", R"({"sale":5})",
                                        R"(["2025-03-04","2025-03-05"])"};
    std::vector<JournalEntry> entries;
    for (qsizetype i = 0; i < docs.size(); ++i) entries.push_back({docs[i], newBytes[i].size()});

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
        EXPECT_EQ(store.days(), whole ? QStringList({"2025-03-04", "2025-03-05"}) : QStringList({"2025-03-04"}));
    }
}

// A temporary file of another size than the journal says is not the group's: it stays out.
TEST_F(GroupJournal, StagedFileOfAnotherSizeIsNotTaken) {
    put("counters.json.json", R"({"sale":4})");
    put("counters.json.json.tmp", R"({"sale":55})");
    writeJournal(folder, {{"counters.json", 10}});
    EXPECT_EQ(settleJournal(folder), JournalFound::Finished);
    EXPECT_EQ(get("counters.json.json"), R"({"sale":4})");
    EXPECT_EQ(settleJournal(folder), JournalFound::None);
}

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

// A group interrupted once its journal stood is finished before the writer's first write of the
// next program, so that write is not undone by a later finishing of the old group.
TEST_F(GroupJournal, WriterFinishesAnInterruptedGroupBeforeItsFirstWrite) {
    put("a.json.json", "\"old\"");
    put("a.json.json.tmp", "\"group\"");
    put("b.json.json.tmp", "\"group\"");
    writeJournal(folder, {{"a.json", 7}, {"b.json", 7}});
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

// ---- one program per data folder ----

TEST_F(GroupJournal, LockHeldByARunningProgramIsRefusedAndALeftOneTakenOver) {
    {
        auto first = FolderLock::claim(folder);
        ASSERT_TRUE(first);
        EXPECT_FALSE(FolderLock::claim(folder)) << "a second claim in a running program";
    }
    EXPECT_TRUE(FolderLock::claim(folder)) << "the lock is free once given up";

    // A real program holds the lock while it sells.
    QProcess till;
    const test::ChildOutput out(till);
    till.start(QStringLiteral(CALVERA_SALE_CRASH_TILL), {tmp.path()});
    ASSERT_TRUE(till.waitForStarted());
    ASSERT_TRUE(out.waitFor("sold ", 20000)) << out.read().toStdString();
    const QString lockPath = path(kFolderLockFile);
    const QByteArray held = get(kFolderLockFile);
    const QDateTime heldSince = QFileInfo(lockPath).lastModified();
    EXPECT_FALSE(FolderLock::claim(folder));
    EXPECT_EQ(get(kFolderLockFile), held) << "a refused claim leaves the lock as it was";
    EXPECT_EQ(QFileInfo(lockPath).lastModified(), heldSince);

    // A second till on the folder ends at once, saying so.
    QProcess second;
    second.start(QStringLiteral(CALVERA_SALE_CRASH_TILL), {tmp.path()});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 3);
    EXPECT_EQ(second.readAllStandardOutput(), "locked\n");

    till.kill();  // dies holding the lock
    ASSERT_TRUE(till.waitForFinished());
    ASSERT_TRUE(QFileInfo::exists(lockPath));
    auto next = FolderLock::claim(folder);
    EXPECT_TRUE(next) << "the lock of a program that died is taken over";
    EXPECT_NE(get(kFolderLockFile), held);
}

}  // namespace
}  // namespace calvera
