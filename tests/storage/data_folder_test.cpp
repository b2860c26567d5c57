#include "storage/data_folder.h"
#include "storage/document_writer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#ifndef Q_OS_WIN
#include "fifo_watchdog.h"

#include <sys/stat.h>
#include <unistd.h>
#endif

namespace calvera {
namespace {

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void putFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

class DataFolderTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    DataFolder folder{QStringLiteral("calvera"), tmp.path()};
    QString dir() const { return tmp.path() + QStringLiteral("/calvera"); }
};

TEST(DocumentName, AcceptsAndRejects) {
    const QString ok[] = {"calvera", "days.json", "sales-2025-03-07.json", "a",
                          QString(64, QLatin1Char('a')), "0_x.y-z"};
    for (const QString& name : ok) EXPECT_EQ(checkDocumentName(name), name) << name.toStdString();

    const QString bad[] = {"", "Settings.json", ".hidden", "-x", "a..b", "sales..json", "a b",
                           "a\\b", "a/b", QString(65, QLatin1Char('a')), "caf\u00e9"};
    for (const QString& name : bad) {
        try {
            checkDocumentName(name);
            ADD_FAILURE() << "accepted " << name.toStdString();
        } catch (const InvalidArgumentError& e) {
            EXPECT_EQ(e.argument(), "name");
            EXPECT_EQ(e.value(), name);
        }
    }
}

TEST_F(DataFolderTest, FilesEndInJsonTwiceAndTheFolderIsMadeOnFirstUse) {
    EXPECT_FALSE(QDir(dir()).exists());
    EXPECT_EQ(folder.fileOf("products.json"), dir() + "/products.json.json");
    EXPECT_EQ(folder.fileOf("entries-2025.json"), dir() + "/entries-2025.json.json");
    EXPECT_TRUE(QDir(dir()).exists());

    folder.writeText("settings.json", "{\"a\":1}");
    EXPECT_EQ(fileBytes(dir() + "/settings.json.json"), "{\"a\":1}");
    EXPECT_FALSE(QFile::exists(dir() + "/settings.json.json.tmp"));
    EXPECT_EQ(folder.readText("settings.json"), QString("{\"a\":1}"));
    EXPECT_THROW(folder.writeText("Bad", "x"), InvalidArgumentError);
    EXPECT_EQ(folder.readText("Bad"), std::nullopt);
}

// The default folder lies under the user's data folder (here a temporary one), then the
// application's organisation and application names; names that cannot place it make every use of
// the folder fail, naming what was tried, and nothing is made anywhere else.
TEST_F(DataFolderTest, DefaultFolderIsPlacedByTheApplicationsNames) {
    const QByteArray savedHome = qgetenv("XDG_DATA_HOME");
    const QString savedCompany = QCoreApplication::organizationName();
    const QString savedProduct = QCoreApplication::applicationName();
    qputenv("XDG_DATA_HOME", tmp.path().toLocal8Bit());
    struct Case {
        const char* company;
        const char* product;
        bool placed;
    };
    const Case cases[] = {
        {"Norvale", "Calvera", true}, {"Other Co", "Shop 2", true}, {"", "Calvera", false},
        {"Norvale", "a/b", false},    {"..", "Calvera", false},     {"Norvale", "C:x", false},
        {"Nor\\vale", "Calvera", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.company) + " / " + c.product);
        QCoreApplication::setOrganizationName(QString::fromUtf8(c.company));
        QCoreApplication::setApplicationName(QString::fromUtf8(c.product));
        const QString expected = tmp.path() + "/" + c.company + "/" + c.product;
        const DataFolder byDefault;  // never throws: the failure comes with the first use
        if (c.placed) {
            EXPECT_EQ(DataFolder::defaultBase(), expected);
            EXPECT_EQ(byDefault.directory(), expected + "/calvera");
            EXPECT_TRUE(QDir(expected + "/calvera").exists());
            continue;
        }
        EXPECT_THROW(DataFolder::defaultBase(), FolderUnusableError);
        for (const auto& use : std::vector<std::function<void()>>{[&] { byDefault.directory(); },
                                                                 [&] { byDefault.checkWritable(); }}) {
            try {
                use();
                ADD_FAILURE() << "a folder was used";
            } catch (const FolderUnusableError& e) {
                // The folder as tried.
                EXPECT_EQ(e.folder(), expected + "/calvera");
                EXPECT_NE(std::string(e.what()).find("name"), std::string::npos) << e.what();
            }
        }
        EXPECT_THROW(byDefault.writeText("settings.json", "{}"), StorageError);
        EXPECT_EQ(byDefault.readText("settings.json"), std::nullopt);
    }
    // Only the folders of the two good pairs of names were made.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({"Norvale", "Other Co"}));
    EXPECT_EQ(QDir(tmp.path() + "/Norvale").entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList({"Calvera"}));
    QCoreApplication::setOrganizationName(savedCompany);
    QCoreApplication::setApplicationName(savedProduct);
    if (savedHome.isNull()) qunsetenv("XDG_DATA_HOME");
    else qputenv("XDG_DATA_HOME", savedHome);
    EXPECT_THROW(DataFolder(QStringLiteral("Bad Name"), tmp.path()), InvalidArgumentError);
}

TEST_F(DataFolderTest, CapsAtEightMebibytes) {
    // Multi-byte text: the cap counts UTF-8 bytes, not characters.
    const QString atCap = QString(kDocumentCap / 2, QChar(0x00e9));
    folder.writeText("big.json", atCap);
    EXPECT_EQ(QFileInfo(dir() + "/big.json.json").size(), kDocumentCap);
    EXPECT_EQ(folder.readText("big.json"), atCap);

    try {
        folder.writeText("big.json", atCap + "x");
        ADD_FAILURE() << "wrote a document over the cap";
    } catch (const StorageError& e) {
        EXPECT_STREQ(e.what(), "document too large");
    }
    EXPECT_EQ(QFileInfo(dir() + "/big.json.json").size(), kDocumentCap);  // old one kept
    EXPECT_FALSE(QFile::exists(dir() + "/big.json.json.tmp"));

    putFile(dir() + "/over.json.json", QByteArray(kDocumentCap + 1, ' '));
    EXPECT_EQ(folder.readText("over.json"), std::nullopt);
    EXPECT_EQ(folder.readBytes("over.json").status, ReadStatus::Unreadable);
}

TEST_F(DataFolderTest, ReadsTellMissingFromUnreadable) {
    folder.directory();
    putFile(dir() + "/bad.json.json", QByteArray("[\"\xff\xfe\"]"));
    putFile(dir() + "/empty.json.json", QByteArray());
    putFile(dir() + "/brace.json.json", QByteArray("{"));

    EXPECT_EQ(folder.readBytes("none.json").status, ReadStatus::Missing);
    EXPECT_EQ(folder.readBytes("bad.json").status, ReadStatus::Unreadable);
    EXPECT_EQ(folder.readText("bad.json"), std::nullopt);
    EXPECT_EQ(folder.readText("empty.json"), QString(""));
    EXPECT_EQ(folder.readText("brace.json"), QString("{"));
}

TEST_F(DataFolderTest, WriteReplacesAStaleTemporaryFileAndFailsWithoutTouchingTheOld) {
    folder.directory();
    putFile(dir() + "/a.json.json.tmp", "left over from a crash, much longer than the new text");
    folder.writeText("a.json", "[1]");
    EXPECT_EQ(fileBytes(dir() + "/a.json.json"), "[1]");
    EXPECT_FALSE(QFile::exists(dir() + "/a.json.json.tmp"));

    // A folder in the document's place makes the rename fail.
    ASSERT_TRUE(QDir(dir()).mkdir("blocked.json.json"));
    EXPECT_THROW(folder.writeText("blocked.json", "[2]"), StorageError);
    EXPECT_TRUE(QFileInfo(dir() + "/blocked.json.json").isDir());
    EXPECT_FALSE(QFile::exists(dir() + "/blocked.json.json.tmp"));
}

TEST_F(DataFolderTest, KeepAsideCopiesUnderADamagedName) {
    folder.directory();
    putFile(dir() + "/p.json.json", "not json");
    const QString first = folder.keepAside("p.json");
    const QString second = folder.keepAside("p.json");
    EXPECT_NE(first, second);
    for (const QString& copy : {first, second}) {
        EXPECT_TRUE(QFileInfo(copy).fileName().startsWith("p.json.json.damaged-"));
        EXPECT_EQ(fileBytes(copy), "not json");
    }
    EXPECT_EQ(folder.keepAside("missing.json"), QString());  // nothing left to keep
}

// ---- the failure seam ----

// Every step of a document's write fails in turn: the old document stays (except when only the
// folder's sync after the rename fails: the new one is in place, yet the write is reported
// failed), and no temporary file is left.
TEST_F(DataFolderTest, EachFailedStepOfAWriteKeepsTheOldDocument) {
    folder.writeText("a.json", "[\"old\"]");
    folder.setFaultsForTests({});
    folder.writeText("a.json", "[\"new\"]");
    const FaultCounts steps = folder.faultCountsForTests();
    EXPECT_EQ(steps, (FaultCounts{1, 2, 1})) << "write; sync of the file and of the folder; rename";

    struct Case {
        FaultPlan plan;
        QByteArray left;
    };
    const Case cases[] = {
        {{.failWrite = 1}, "[\"old\"]"},
        {{.failSync = 1}, "[\"old\"]"},
        {{.failRename = 1}, "[\"old\"]"},
        {{.failSync = 2}, "[\"new\"]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.plan.failWrite << c.plan.failSync << c.plan.failRename);
        folder.setFaultsForTests({});
        folder.writeText("a.json", "[\"old\"]");
        // The plan holds for every copy of the folder.
        const DataFolder copy = folder;
        copy.setFaultsForTests(c.plan);
        EXPECT_THROW(folder.writeText("a.json", "[\"new\"]"), StorageError);
        EXPECT_EQ(fileBytes(dir() + "/a.json.json"), c.left);
        EXPECT_FALSE(QFile::exists(dir() + "/a.json.json.tmp"));
        EXPECT_EQ(copy.faultCountsForTests(), folder.faultCountsForTests());
    }
    // Only the n-th step fails, unless every later one is asked for too.
    folder.setFaultsForTests({.failRename = 1});
    EXPECT_THROW(folder.writeText("a.json", "1"), StorageError);
    folder.writeText("a.json", "2");
    folder.setFaultsForTests({.failRename = 1, .andAfter = true});
    EXPECT_THROW(folder.writeText("a.json", "3"), StorageError);
    EXPECT_THROW(folder.writeText("a.json", "4"), StorageError);
    EXPECT_EQ(folder.faultCountsForTests().renames, 2);
    EXPECT_EQ(fileBytes(dir() + "/a.json.json"), "2");
    // Another folder over the same path has a seam of its own.
    DataFolder(QStringLiteral("calvera"), tmp.path()).writeText("a.json", "5");
    EXPECT_EQ(fileBytes(dir() + "/a.json.json"), "5");
}

TEST_F(DataFolderTest, KeepAsideThatFailsKeepsNoHalfCopy) {
    folder.directory();
    putFile(dir() + "/p.json.json", "not json");
    for (const FaultPlan plan : {FaultPlan{.failWrite = 1}, FaultPlan{.failSync = 1}, FaultPlan{.failSync = 2}}) {
        folder.setFaultsForTests(plan);
        EXPECT_THROW(folder.keepAside("p.json"), StorageError);
        EXPECT_EQ(QDir(dir()).entryList({"p.json.json.damaged-*"}, QDir::Files), QStringList());
    }
}

// A folder that cannot be made or written is found before anything is read, and named.
TEST_F(DataFolderTest, UnusableFolderIsNamed) {
    folder.checkWritable();
    EXPECT_EQ(QDir(dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList())
        << "the probe leaves nothing";

    // The probe's write, sync or removal failing.
    for (const FaultPlan plan : {FaultPlan{.failWrite = 1}, FaultPlan{.failSync = 1}, FaultPlan{.failRename = 1}}) {
        folder.setFaultsForTests(plan);
        try {
            folder.checkWritable();
            ADD_FAILURE() << "no error";
        } catch (const FolderUnusableError& e) {
            EXPECT_EQ(e.folder(), dir());
            EXPECT_NE(std::string(e.what()).find(dir().toStdString()), std::string::npos) << e.what();
        }
        EXPECT_EQ(QDir(dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // A file where the folder should be.
    putFile(tmp.path() + "/blocked", "x");
    const DataFolder blocked(QStringLiteral("calvera"), tmp.path() + "/blocked");
    try {
        blocked.checkWritable();
        ADD_FAILURE() << "no error";
    } catch (const FolderUnusableError& e) {
        EXPECT_EQ(e.folder(), tmp.path() + "/blocked/calvera");
    }
    EXPECT_THROW(blocked.directory(), FolderUnusableError);

#ifndef Q_OS_WIN
    // A read-only folder, where the system refuses this user's writes (not a superuser's).
    const DataFolder readOnly(QStringLiteral("ro"), tmp.path());
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly.directory()).constData(), 0555), 0);
    if (::access(QFile::encodeName(readOnly.directory()).constData(), W_OK) != 0) {
        EXPECT_THROW(readOnly.checkWritable(), FolderUnusableError);
    }
    ::chmod(QFile::encodeName(readOnly.directory()).constData(), 0755);
#endif
}

#ifndef Q_OS_WIN
// The program's own files are read only from a regular file within the cap: a link to an endless
// device, a FIFO that nobody writes, a folder or a file over the cap is refused at once.
TEST_F(DataFolderTest, OwnFilesAreReadOnlyFromARegularFileWithinTheCap) {
    folder.writeOwnFile("_own", "12345");
    EXPECT_EQ(folder.readOwnFile("_own", 5).status, ReadStatus::Ok);
    EXPECT_EQ(folder.readOwnFile("_own", 5).bytes, "12345");
    EXPECT_EQ(folder.readOwnFile("_own", 4).status, ReadStatus::Unreadable);
    EXPECT_EQ(folder.readOwnFile("_none", 5).status, ReadStatus::Missing);
    ASSERT_TRUE(QFile::link("/dev/zero", dir() + "/_zero"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir() + "/_fifo").constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir()).mkdir("_dir"));
    ASSERT_TRUE(QFile::link(dir() + "/_own", dir() + "/_link"));
    for (const char* name : {"_zero", "_fifo", "_dir", "_link"})
        EXPECT_EQ(folder.readOwnFile(name, 1 << 20).status, ReadStatus::Unreadable) << name;
    folder.removeOwnFile("_fifo");
    folder.removeOwnFile("_fifo");  // already gone
    EXPECT_FALSE(QFileInfo::exists(dir() + "/_fifo"));
    // Document names are not the program's own files.
    EXPECT_THROW(folder.pathOfOwnFile("a.json"), InvalidArgumentError);
    EXPECT_EQ(folder.readOwnFile("a.json", 1).status, ReadStatus::Unreadable);
}
#endif

#ifndef Q_OS_WIN
// A document is read as the program's own files are: only from a regular file, without ever
// waiting. A FIFO that nobody writes, a folder, a link (to a document or to an endless device) or
// a socket in a document's place reads at once as a file that exists but cannot be read; an
// absent one stays missing. The reads run on a thread of their own: should one hang, a writer
// opens the FIFO so that it ends, and the test fails rather than waiting for ever.
TEST_F(DataFolderTest, DocumentsAreReadOnlyFromRegularFilesWithoutWaiting) {
    folder.writeText("real.json", "[1]");
    const QByteArray fifo = QFile::encodeName(dir() + "/fifo.json.json");
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir()).mkdir("folder.json.json"));
    ASSERT_TRUE(QFile::link(dir() + "/real.json.json", dir() + "/link.json.json"));
    ASSERT_TRUE(QFile::link("/dev/zero", dir() + "/zero.json.json"));

    const QStringList names = {"fifo.json", "folder.json", "link.json", "zero.json", "none.json", "real.json"};
    std::vector<std::pair<DocumentBytes, std::optional<QString>>> reads;
    EXPECT_TRUE(test::endsInTime(
        [&] {
            for (const QString& name : names) reads.emplace_back(folder.readBytes(name), folder.readText(name));
        },
        {QFile::decodeName(fifo)}))
        << "a read waited on the FIFO";
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(reads[size_t(i)].first.status, ReadStatus::Unreadable) << names[i].toStdString();
        EXPECT_EQ(reads[size_t(i)].second, std::nullopt) << names[i].toStdString();
    }
    EXPECT_EQ(reads[4].first.status, ReadStatus::Missing);
    EXPECT_EQ(reads[5].first.status, ReadStatus::Ok);
    EXPECT_EQ(reads[5].second, QString("[1]"));
}

// What is no regular file cannot be copied (a FIFO would hang the copy, a folder cannot be copied
// as a file): it is moved aside whole under the damaged name, and the document's place is free
// for the write that follows. A regular file is still copied.
TEST_F(DataFolderTest, KeepAsideMovesWhatIsNoRegularFile) {
    folder.directory();
    ASSERT_TRUE(QDir(dir()).mkdir("d.json.json"));
    putFile(dir() + "/d.json.json/inside", "kept");
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir() + "/f.json.json").constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(dir() + "/nowhere", dir() + "/l.json.json"));
    const auto kindAt = [](const QString& path) {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & S_IFMT : 0;
    };
    const std::pair<const char*, mode_t> cases[] = {{"d.json", S_IFDIR}, {"f.json", S_IFIFO}, {"l.json", S_IFLNK}};
    for (const auto& [name, kind] : cases) {
        SCOPED_TRACE(name);
        const QString kept = folder.keepAside(name);
        ASSERT_FALSE(kept.isEmpty());
        EXPECT_TRUE(QFileInfo(kept).fileName().startsWith(QString::fromLatin1(name) + ".json.damaged-"));
        EXPECT_EQ(kindAt(kept), kind);
        EXPECT_EQ(kindAt(folder.fileOf(name)), 0u) << "the place is free";
        folder.writeText(name, "[3]");
        EXPECT_EQ(fileBytes(folder.fileOf(name)), "[3]");
    }
    const QStringList keptFolder = QDir(dir()).entryList({"d.json.json.damaged-*"}, QDir::Dirs);
    ASSERT_EQ(keptFolder.size(), 1);
    EXPECT_EQ(fileBytes(dir() + "/" + keptFolder[0] + "/inside"), "kept");
    // Moving aside is a rename of the seam: when it fails, the entry stays where it was.
    ASSERT_TRUE(QDir(dir()).mkdir("e.json.json"));
    folder.setFaultsForTests({.failRename = 1});
    EXPECT_THROW(folder.keepAside("e.json"), StorageError);
    EXPECT_TRUE(QFileInfo(dir() + "/e.json.json").isDir());
    EXPECT_EQ(QDir(dir()).entryList({"e.json.json.damaged-*"}, QDir::AllEntries | QDir::System), QStringList());
    folder.setFaultsForTests({});
}
#endif

// ---- the writer thread ----

class DocumentWriterTest : public DataFolderTest {};

TEST_F(DocumentWriterTest, WritesInOrderAndLastWriteWins) {
    DocumentWriter writer(folder);
    QFuture<void> last;
    for (int i = 0; i < 200; ++i)
        last = writer.enqueue({{"n.json", std::to_string(i)}, {"m.json", std::to_string(i)}});
    last.waitForFinished();
    EXPECT_EQ(fileBytes(dir() + "/n.json.json"), "199");
    EXPECT_EQ(fileBytes(dir() + "/m.json.json"), "199");
}

// A group fails whole (its documents go together) and ends only itself.
TEST_F(DocumentWriterTest, FailedGroupWritesNothingAndEndsOnlyItself) {
    folder.directory();
    ASSERT_TRUE(QDir(dir()).mkdir("blocked.json.json"));
    DocumentWriter writer(folder);
    QFuture<void> failed = writer.enqueue({{"a.json", "1"}, {"blocked.json", "2"}, {"c.json", "3"}});
    QFuture<void> big = writer.enqueue({{"big.json", std::string(size_t(kDocumentCap) + 1, ' ')}});
    QFuture<void> next = writer.enqueue({{"d.json", "4"}});
    writer.drain();

    EXPECT_THROW(failed.waitForFinished(), StorageError);
    try {
        big.waitForFinished();
        ADD_FAILURE() << "no error";
    } catch (const StorageError& e) {
        EXPECT_STREQ(e.what(), "document too large");
    }
    next.waitForFinished();
    EXPECT_FALSE(QFile::exists(dir() + "/a.json.json"));
    EXPECT_FALSE(QFile::exists(dir() + "/c.json.json"));
    EXPECT_FALSE(QFile::exists(dir() + "/big.json.json"));
    EXPECT_EQ(fileBytes(dir() + "/d.json.json"), "4");
}

TEST_F(DocumentWriterTest, DestructionWritesEverythingQueued) {
    {
        DocumentWriter writer(folder);
        for (int i = 0; i < 50; ++i) writer.enqueue({{QStringLiteral("d%1.json").arg(i), "[]"}});
    }
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(fileBytes(dir() + QStringLiteral("/d%1.json.json").arg(i)), "[]") << i;
}

TEST_F(DocumentWriterTest, DamagedDocumentIsKeptAsideOnceBeforeItsFirstOverwrite) {
    folder.directory();
    putFile(dir() + "/p.json.json", "\xff damaged");
    DocumentWriter writer(folder);
    writer.markDamaged("p.json");
    writer.enqueue({{"p.json", "[1]"}});
    writer.enqueue({{"p.json", "[2]"}});
    writer.drain();
    EXPECT_FALSE(writer.isMarkedDamaged("p.json"));
    EXPECT_EQ(fileBytes(dir() + "/p.json.json"), "[2]");
    const QStringList copies = QDir(dir()).entryList({"p.json.json.damaged-*"}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(fileBytes(dir() + "/" + copies[0]), "\xff damaged");
}

#ifndef Q_OS_WIN
// A folder or a FIFO in a damaged document's place is moved aside before the first write, alone
// or in a group, and the write succeeds; one that was not marked damaged still fails the write.
TEST_F(DocumentWriterTest, DamagedDocumentThatIsNoRegularFileIsMovedAsideAndTheWriteSucceeds) {
    folder.directory();
    ASSERT_TRUE(QDir(dir()).mkdir("alone.json.json"));
    ASSERT_TRUE(QDir(dir()).mkdir("grouped.json.json"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir() + "/fifo.json.json").constData(), 0600), 0);
    DocumentWriter writer(folder);
    for (const char* name : {"alone.json", "grouped.json", "fifo.json"}) writer.markDamaged(name);
    writer.enqueue({{"alone.json", "[1]"}}).waitForFinished();
    writer.enqueue({{"grouped.json", "[2]"}, {"fifo.json", "[3]"}, {"other.json", "[4]"}}).waitForFinished();
    EXPECT_EQ(fileBytes(dir() + "/alone.json.json"), "[1]");
    EXPECT_EQ(fileBytes(dir() + "/grouped.json.json"), "[2]");
    EXPECT_EQ(fileBytes(dir() + "/fifo.json.json"), "[3]");
    EXPECT_EQ(QDir(dir()).entryList({"alone.json.json.damaged-*"}, QDir::Dirs).size(), 1);
    EXPECT_EQ(QDir(dir()).entryList({"grouped.json.json.damaged-*"}, QDir::Dirs).size(), 1);
    EXPECT_EQ(QDir(dir()).entryList({"fifo.json.json.damaged-*"}, QDir::System).size(), 1);
    for (const char* name : {"alone.json", "grouped.json", "fifo.json"}) EXPECT_FALSE(writer.isMarkedDamaged(name));

    ASSERT_TRUE(QDir(dir()).mkdir("unmarked.json.json"));
    EXPECT_THROW(writer.enqueue({{"unmarked.json", "[5]"}}).waitForFinished(), StorageError);
    EXPECT_TRUE(QFileInfo(dir() + "/unmarked.json.json").isDir());
}
#endif

TEST_F(DocumentWriterTest, DamagedDocumentThatVanishedIsWrittenAfterwards) {
    // A damaged file removed in the meantime leaves nothing to protect: later writes must not stay
    // refused for the rest of the run.
    DocumentWriter writer(folder);
    writer.markDamaged("gone.json");
    writer.enqueue({{"gone.json", "[1]"}}).waitForFinished();
    EXPECT_EQ(fileBytes(dir() + "/gone.json.json"), "[1]");
    EXPECT_FALSE(writer.isMarkedDamaged("gone.json"));
}

}  // namespace
}  // namespace calvera
