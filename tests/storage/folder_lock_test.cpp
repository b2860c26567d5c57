// One program per data folder: the lock held on an open file for the life of the program.

#include "storage/folder_lock.h"

#include "child_output.h"

#include <QCoreApplication>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
};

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

}  // namespace
}  // namespace calvera
