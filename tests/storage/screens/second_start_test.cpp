// The program started twice on one data folder: the second says that Calvera is already running,
// in the shop's language, and ends with the folder as it found it; once the first has died, its
// lock does not keep the next start out. A start that can have no lock on its folder says so,
// naming the folder and why, and ends the same way.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

class SecondStartTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dataHome;
    std::unique_ptr<QProcess> first;

    QString folder() const { return dataHome.path() + QStringLiteral("/Norvale/Calvera/calvera"); }
    QString lockFile() const { return folder() + QStringLiteral("/_calvera.lock"); }

    std::unique_ptr<QProcess> start(const QString& home = QString()) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.isEmpty() ? dataHome.path() : home);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p->setProcessEnvironment(env);
        p->start(QCoreApplication::applicationDirPath() + QStringLiteral("/calvera"), {});
        return p;
    }

    // Every file of the data folder with its size, time and content.
    QStringList snapshot() const {
        QStringList out;
        const QDir dir(folder());
        for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                                                    QDir::Name)) {
            QFile file(f.filePath());
            QByteArray digest;
            if (f.isFile() && file.open(QIODevice::ReadOnly))
                digest = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
            out << QStringLiteral("%1 %2 %3 %4")
                       .arg(f.fileName())
                       .arg(f.size())
                       .arg(f.lastModified().toMSecsSinceEpoch())
                       .arg(QString::fromLatin1(digest));
        }
        return out;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dataHome.isValid());
        // The shop chose French: the message follows the shop's language.
        QVERIFY(QDir().mkpath(folder()));
        QFile settings(folder() + QStringLiteral("/settings.json.json"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(R"({"storeName":"Pharmacie Lune","language":"fr","setupDone":true})");
        settings.close();
    }

    void secondStartEndsWithTheMessageAndWritesNothing() {
        first = start();
        QVERIFY(first->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(lockFile()), 30000);
        // The first program settles after its load; the folder is then as the second finds it.
        QTest::qWait(1500);
        const QStringList before = snapshot();
        QVERIFY(before.join(QLatin1Char('\n')).contains(QStringLiteral("_calvera.lock")));

        auto second = start();
        QVERIFY(second->waitForFinished(30000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 1);
        const QString said = QString::fromUtf8(second->readAllStandardError());
        QVERIFY2(said.contains(QStringLiteral("Calvera est déjà en cours d'exécution.")), qPrintable(said));
        QCOMPARE(snapshot(), before);
        QCOMPARE(first->state(), QProcess::Running);
    }

    void lockOfADeadProgramIsTakenOver() {
        QVERIFY(first);
        QVERIFY(!lockIsFree());
        first->kill();  // SIGKILL: the lock file stays behind, its lock goes with the process
        QVERIFY(first->waitForFinished());
        QVERIFY(QFileInfo::exists(lockFile()));
        QTRY_VERIFY_WITH_TIMEOUT(lockIsFree(), 10000);

        auto next = start();
        QVERIFY(next->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!lockIsFree(), 30000);
        QVERIFY(!next->waitForFinished(1000));
        QCOMPARE(next->state(), QProcess::Running);
        next->kill();
        next->waitForFinished();
    }

    // A data folder that cannot be made (a file stands in its parent's place): no lock at all can
    // be had, and the program must not run without one. It names the folder and why, and ends with
    // the code of a second start, leaving everything as it was.
    void startWithoutAnyLockEndsNamingTheFolder() {
        QTemporaryDir home;
        QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("Norvale"))));
        QFile blocker(home.filePath(QStringLiteral("Norvale/Calvera")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        auto p = start(home.path());
        QVERIFY(p->waitForFinished(30000));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 1);
        const QString said = QString::fromUtf8(p->readAllStandardError());
        QVERIFY2(said.contains(home.filePath(QStringLiteral("Norvale/Calvera/calvera"))), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("cannot be created")), qPrintable(said));
        QVERIFY(QFileInfo(blocker.fileName()).isFile());
        const QDir parent(home.filePath(QStringLiteral("Norvale")));
        QCOMPARE(parent.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("Calvera")});
    }

private:
    // Whether no program holds the folder's lock: the system's lock on the lock file can be had.
    bool lockIsFree() {
        const int fd = ::open(QFile::encodeName(lockFile()).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return true;
        const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);  // gives the lock up again
        return free;
    }
};

QTEST_MAIN(SecondStartTest)
#include "second_start_test.moc"
