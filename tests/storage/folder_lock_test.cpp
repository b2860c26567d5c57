// One program per data folder, never one without a lock: the system's lock held on an open file for
// the life of the program; where the system keeps no locks, an owner file created exclusively;
// damaged lock paths kept aside and replaced; where no lock at all can be had, an error naming the
// folder.

#include "storage/folder_lock.h"

#include "child_output.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace calvera {
namespace {

class FolderLockTest : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    DataFolder folder{QStringLiteral("calvera"), tmp.path()};

    QString lockPath() const { return folder.directory() + QLatin1Char('/') + QLatin1String(kFolderLockFile); }
    void putLock(const QByteArray& bytes) {
        QFile f(lockPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    QByteArray lockBytes() const {
        QFile f(lockPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    }
    QString ownerPath() const { return folder.directory() + QLatin1Char('/') + QLatin1String(kFolderOwnerFile); }
    QByteArray ownerBytes() const {
        QFile f(ownerPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    }
    void putOwner(const QByteArray& bytes) {
        QFile f(ownerPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    // An owner file as a program writes it.
    static QByteArray owner(const QString& host, qint64 pid, const QString& boot = QString(),
                            const QByteArray& machine = QSysInfo::machineUniqueId()) {
        return "Calvera folder lock\nhost " + host.toUtf8() + "\nmachine " + machine + "\npid " +
               QByteArray::number(pid) + "\nboot " + boot.toUtf8() + "\nclaim 1234\nsince 2026-01-01T10:00:00\n";
    }
    // The entries kept aside under name.damaged-*.
    QStringList keptAside(const char* name) const {
        return QDir(folder.directory())
            .entryList({QLatin1String(name) + QStringLiteral(".damaged-*")},
                       QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

// A process id that no process of this machine has any more: that of a child that has ended.
qint64 endedProcessId() {
    QProcess child;
    child.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
    child.waitForFinished();
    return child.readAllStandardOutput().trimmed().toLongLong();
}

#ifndef Q_OS_WIN
mode_t kindAt(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}
#endif

TEST_F(FolderLockTest, SecondClaimIsRefusedUntilTheFirstIsGivenUp) {
    {
        auto first = FolderLock::claim(folder);
        ASSERT_TRUE(first);
        EXPECT_FALSE(FolderLock::claim(folder)) << "a second claim in a running program";
        EXPECT_FALSE(FolderLock::claim(DataFolder(QStringLiteral("calvera"), tmp.path())));
    }
    EXPECT_TRUE(FolderLock::claim(folder)) << "the lock is free once given up";
}

// What a lock file holds does not matter: a file left empty, one naming another machine, or one
// naming a process id that now belongs to a running program (this one) blocks nothing.
TEST_F(FolderLockTest, LeftLockFileBlocksNothingWhateverItHolds) {
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                            QCoreApplication::applicationName().toUtf8() + '\n' + QSysInfo::machineHostName().toUtf8() +
                            '\n' + QSysInfo::machineUniqueId() + '\n';
    for (const QByteArray& left : {QByteArray(), QByteArray("\x01garbage\xff"), QByteArray("4242\ncalvera\nelsewhere\nabc\n"), self}) {
        SCOPED_TRACE(left.toStdString());
        putLock(left);
        auto lock = FolderLock::claim(folder);
        EXPECT_TRUE(lock);
        EXPECT_FALSE(FolderLock::claim(folder));
    }
}

TEST_F(FolderLockTest, LockOfARunningProgramIsRefusedAndFreedWhenItIsKilled) {
    // A real program holds the lock while it sells.
    QProcess till;
    const test::ChildOutput out(till);
    till.start(QStringLiteral(CALVERA_SALE_CRASH_TILL), {tmp.path()});
    ASSERT_TRUE(till.waitForStarted());
    ASSERT_TRUE(out.waitFor("sold ", 20000)) << out.read().toStdString();
    const QByteArray held = lockBytes();
    const QDateTime heldSince = QFileInfo(lockPath()).lastModified();
    EXPECT_FALSE(FolderLock::claim(folder));
    EXPECT_EQ(lockBytes(), held) << "a refused claim leaves the lock as it was";
    EXPECT_EQ(QFileInfo(lockPath()).lastModified(), heldSince);

    // A second till on the folder ends at once, saying so.
    QProcess second;
    second.start(QStringLiteral(CALVERA_SALE_CRASH_TILL), {tmp.path()});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 3);
    EXPECT_EQ(second.readAllStandardOutput(), "locked\n");

    till.kill();  // dies holding the lock
    ASSERT_TRUE(till.waitForFinished());
    ASSERT_TRUE(QFileInfo::exists(lockPath()));
    EXPECT_TRUE(FolderLock::claim(folder)) << "the lock of a program that died is free";
}


// ---- where the system keeps no locks: the owner file ----

// A folder whose file system keeps no locks (the system's lock fails with another error than
// "held"): the owner file, created exclusively, names this machine and this process; it keeps a
// second claim out as the system's lock does, and goes when the lock is given up.
TEST_F(FolderLockTest, WhereTheSystemKeepsNoLockTheOwnerFileKeepsASecondClaimOut) {
    for (const int error : {ENOLCK, EOPNOTSUPP, EINVAL}) {
        SCOPED_TRACE(error);
        const LockFaults noLocks{.systemLockError = error};
        {
            auto first = FolderLock::claim(folder, noLocks);
            ASSERT_TRUE(first);
            EXPECT_EQ(first->form(), FolderLock::Form::ownerFile);
            const QByteArray written = ownerBytes();
            EXPECT_TRUE(written.startsWith("Calvera folder lock\n"));
            EXPECT_TRUE(written.contains("\nhost " + QSysInfo::machineHostName().toUtf8() + "\n"));
            EXPECT_TRUE(written.contains("\npid " + QByteArray::number(QCoreApplication::applicationPid()) + "\n"));
            EXPECT_FALSE(FolderLock::claim(folder, noLocks)) << "a second claim in a running program";
            EXPECT_FALSE(FolderLock::claim(DataFolder(QStringLiteral("calvera"), tmp.path()), noLocks));
            EXPECT_EQ(ownerBytes(), written) << "a refused claim leaves the lock as it was";
        }
        EXPECT_FALSE(QFileInfo::exists(ownerPath())) << "given up, the owner file goes";
        auto again = FolderLock::claim(folder, noLocks);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->form(), FolderLock::Form::ownerFile);
    }
    // Where the system keeps locks, its lock is used, and no owner file is made.
    auto system = FolderLock::claim(folder);
    ASSERT_TRUE(system);
    EXPECT_EQ(system->form(), FolderLock::Form::system);
    EXPECT_FALSE(QFileInfo::exists(ownerPath()));
}

// An owner file left by a program that has ended on this machine (its process is gone, or it ran
// in another boot of the machine) is taken over; one of a process of this machine that still runs,
// or of another machine (whose programs nobody here can see), keeps the folder held and is left as
// it was.
TEST_F(FolderLockTest, OwnerFileIsTakenOverOnlyWhenItsProgramIsGoneFromThisMachine) {
    const LockFaults noLocks{.systemLockError = ENOLCK};
    const QString host = QSysInfo::machineHostName();
    ASSERT_FALSE(host.isEmpty());
    const QString boot = QString::fromLatin1(QSysInfo::bootUniqueId());
    QProcess running;
    running.start(QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(running.waitForStarted());
    const qint64 ended = endedProcessId();
    ASSERT_GT(ended, 0);

    struct Case {
        const char* what;
        QByteArray file;
        bool takenOver;
    };
    std::vector<Case> cases = {
        {"a process of this machine that has ended", owner(host, ended, boot), true},
        {"one that has ended, of a file naming no boot", owner(host, ended), true},
        {"a process of this machine that still runs", owner(host, running.processId(), boot), false},
        {"this very program", owner(host, QCoreApplication::applicationPid(), boot), false},
        {"a process that has ended on another machine", owner(host + "-elsewhere", ended, boot), false},
        {"a process of another machine", owner(QStringLiteral("till-2"), running.processId(), boot), false},
    };
    if (!boot.isEmpty() && !QSysInfo::machineUniqueId().isEmpty()) {
        const qint64 runs = running.processId();
        cases.push_back({"a process of another boot of this machine", owner(host, runs, "another-boot"), true});
        // Machines may share a host name; their boots always differ.
        cases.push_back({"a process of another machine of the same name",
                         owner(host, ended, "another-boot", "another-machine"), false});
        cases.push_back({"one of another boot, of a file naming no machine", owner(host, runs, "another-boot", ""),
                         false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        putOwner(c.file);
        auto lock = FolderLock::claim(folder, noLocks);
        EXPECT_EQ(bool(lock), c.takenOver);
        if (lock) {
            EXPECT_TRUE(ownerBytes().contains("\npid " + QByteArray::number(QCoreApplication::applicationPid())));
            EXPECT_FALSE(FolderLock::claim(folder, noLocks));
        } else {
            EXPECT_EQ(ownerBytes(), c.file);
        }
        EXPECT_EQ(keptAside(kFolderOwnerFile), QStringList());
        lock.reset();
        QFile::remove(ownerPath());
    }
    running.kill();
    running.waitForFinished();
}

// An owner file that names no program (cut short, or damaged) is left alone while a program may be
// writing it, and kept aside and replaced once it has not been written for over a minute; so is
// anything in its place that is no regular file.
TEST_F(FolderLockTest, OwnerFileThatNamesNoProgramIsKeptAsideOnceOld) {
    const LockFaults noLocks{.systemLockError = ENOLCK};
    for (const QByteArray& nobody : {QByteArray(), QByteArray("Calvera folder lock\nhost "), QByteArray("\x01\xff")}) {
        SCOPED_TRACE(nobody.toStdString());
        putOwner(nobody);
        EXPECT_FALSE(FolderLock::claim(folder, noLocks)) << "being written";
        EXPECT_EQ(ownerBytes(), nobody);
        QFile f(ownerPath());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-120), QFileDevice::FileModificationTime));
        f.close();
        auto lock = FolderLock::claim(folder, noLocks);
        ASSERT_TRUE(lock);
        const QStringList kept = keptAside(kFolderOwnerFile);
        ASSERT_EQ(kept.size(), 1);
        QFile keptFile(folder.directory() + QLatin1Char('/') + kept[0]);
        ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
        EXPECT_EQ(keptFile.readAll(), nobody);
        keptFile.remove();
    }
    QFile::remove(ownerPath());
#ifndef Q_OS_WIN
    ASSERT_TRUE(QDir(folder.directory()).mkdir(QLatin1String(kFolderOwnerFile)));
    auto lock = FolderLock::claim(folder, noLocks);
    ASSERT_TRUE(lock);
    ASSERT_EQ(keptAside(kFolderOwnerFile).size(), 1);
    EXPECT_EQ(kindAt(folder.directory() + QLatin1Char('/') + keptAside(kFolderOwnerFile)[0]), S_IFDIR);
    EXPECT_EQ(kindAt(ownerPath()), S_IFREG);
#endif
}

// Real programs on a folder whose system keeps no locks: the second till ends at once, saying so;
// once the first is killed (its owner file stays behind, naming a process that has ended), the
// next claim takes the folder over.
TEST_F(FolderLockTest, OwnerFileOfAKilledProgramIsTakenOver) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CALVERA_TEST_SYSTEM_LOCK_ERROR"), QString::number(ENOLCK));
    QProcess till;
    till.setProcessEnvironment(env);
    const test::ChildOutput out(till);
    till.start(QStringLiteral(CALVERA_SALE_CRASH_TILL), {tmp.path()});
    ASSERT_TRUE(till.waitForStarted());
    ASSERT_TRUE(out.waitFor("sold ", 20000)) << out.read().toStdString();
    EXPECT_TRUE(ownerBytes().contains("\npid " + QByteArray::number(till.processId()) + "\n"));

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(CALVERA_SALE_CRASH_TILL), {tmp.path()});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 3);
    EXPECT_EQ(second.readAllStandardOutput(), "locked\n");
    EXPECT_FALSE(FolderLock::claim(folder, {.systemLockError = ENOLCK}));

    till.kill();
    ASSERT_TRUE(till.waitForFinished());
    ASSERT_TRUE(QFileInfo::exists(ownerPath())) << "a killed program leaves its owner file";
    auto lock = FolderLock::claim(folder, {.systemLockError = ENOLCK});
    ASSERT_TRUE(lock);
    EXPECT_TRUE(ownerBytes().contains("\npid " + QByteArray::number(QCoreApplication::applicationPid()) + "\n"));
}

// ---- damaged lock paths, and no lock at all ----

#ifndef Q_OS_WIN
// A folder, a link (to a file, or to nothing) or a FIFO in the lock file's place is damaged: kept
// aside as it is, and a real lock file takes its place, which keeps a second claim out.
TEST_F(FolderLockTest, LockPathThatIsNoRegularFileIsKeptAsideAndReplaced) {
    const QString elsewhere = tmp.path() + QStringLiteral("/elsewhere");
    {
        QFile f(elsewhere);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not the lock");
    }
    struct Case {
        const char* what;
        std::function<void()> make;
        mode_t kind;
    };
    const Case cases[] = {
        {"a folder", [&] { ASSERT_TRUE(QDir(folder.directory()).mkdir(QLatin1String(kFolderLockFile))); }, S_IFDIR},
        {"a link to a file", [&] { ASSERT_TRUE(QFile::link(elsewhere, lockPath())); }, S_IFLNK},
        {"a link to nothing", [&] { ASSERT_TRUE(QFile::link(elsewhere + "-gone", lockPath())); }, S_IFLNK},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(lockPath()).constData(), 0600), 0); }, S_IFIFO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(lockPath());
        c.make();
        auto lock = FolderLock::claim(folder);
        ASSERT_TRUE(lock);
        EXPECT_EQ(lock->form(), FolderLock::Form::system);
        EXPECT_EQ(kindAt(lockPath()), S_IFREG);
        const QStringList kept = keptAside(kFolderLockFile);
        ASSERT_EQ(kept.size(), 1);
        const QString keptPath = folder.directory() + QLatin1Char('/') + kept[0];
        EXPECT_EQ(kindAt(keptPath), c.kind);
        EXPECT_FALSE(FolderLock::claim(folder));
        EXPECT_EQ(keptAside(kFolderLockFile), kept) << "a refused claim keeps nothing more aside";
        if (c.kind == S_IFDIR) QDir(keptPath).removeRecursively();
        else QFile::remove(keptPath);
    }
    QFile target(elsewhere);
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), "not the lock") << "a link's target is never touched";
}

// A lock file of this user that this user cannot open is damaged too; another user's would not be.
TEST_F(FolderLockTest, OwnLockFileThatCannotBeOpenedIsKeptAsideAndReplaced) {
    putLock("");
    ASSERT_EQ(::chmod(QFile::encodeName(lockPath()).constData(), 0), 0);
    if (::access(QFile::encodeName(lockPath()).constData(), R_OK) == 0) GTEST_SKIP() << "a superuser opens any file";
    auto lock = FolderLock::claim(folder);
    ASSERT_TRUE(lock);
    EXPECT_EQ(keptAside(kFolderLockFile).size(), 1);
    EXPECT_FALSE(FolderLock::claim(folder));
}

// A folder where no lock at all can be had: an error naming the folder and why, and nothing left.
TEST_F(FolderLockTest, WhereNoLockAtAllCanBeHadTheFolderIsNamed) {
    const QString dir = QDir::toNativeSeparators(folder.directory());
    try {
        FolderLock::claim(folder, {.systemLockError = ENOLCK, .ownerFileError = EIO});
        ADD_FAILURE() << "a lock was had";
    } catch (const FolderLockError& e) {
        EXPECT_EQ(e.folder(), folder.directory());
        const std::string why = e.what();
        EXPECT_NE(why.find(dir.toStdString()), std::string::npos) << why;
        EXPECT_NE(why.find(std::strerror(ENOLCK)), std::string::npos) << why;
        EXPECT_NE(why.find(std::strerror(EIO)), std::string::npos) << why;
    }
    EXPECT_FALSE(QFileInfo::exists(ownerPath()));
    // A folder that cannot be made has no lock either.
    QFile blocker(tmp.path() + QStringLiteral("/blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(FolderLock::claim(DataFolder(QStringLiteral("calvera"), blocker.fileName())), FolderUnusableError);
    // A read-only folder without a lock file (this user's; a superuser writes anyway).
    const DataFolder readOnly(QStringLiteral("ro"), tmp.path());
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly.directory()).constData(), 0555), 0);
    if (::access(QFile::encodeName(readOnly.directory()).constData(), W_OK) != 0) {
        EXPECT_THROW(FolderLock::claim(readOnly), FolderLockError);
        EXPECT_THROW(FolderLock::claim(readOnly, {.systemLockError = ENOLCK}), FolderLockError);
    }
    ::chmod(QFile::encodeName(readOnly.directory()).constData(), 0755);
}
#endif

}  // namespace
}  // namespace calvera
