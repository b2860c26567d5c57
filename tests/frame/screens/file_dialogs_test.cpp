// The platform's save dialog as the receipt's "Save PDF" opens it: in the user's documents folder
// (made when missing), showing the files of the suggested name's kind, and writing the chosen file.
// The home folder is a temporary one.
#include "frame/screens/file_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <functional>

namespace calvera {

class FileDialogsTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir home;

    // Runs fn with the save dialog once it is open.
    void whenDialogOpen(std::function<void(QFileDialog*)> fn) {
        auto* timer = new QTimer(this);
        timer->setInterval(10);
        connect(timer, &QTimer::timeout, this, [timer, fn] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            timer->stop();
            timer->deleteLater();
            fn(dialog);
        });
        timer->start();
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(home.isValid());
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
        setFileDialogHooks({});
    }

    void savePdfStartsInTheDocumentsFolderShowingPdfs_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("filter");
        QTest::newRow("receipt") << QStringLiteral("S-000001.pdf") << QStringLiteral("PDF (*.pdf)");
        QTest::newRow("report") << QStringLiteral("report-2025-06-01.csv") << QStringLiteral("CSV (*.csv)");
    }
    void savePdfStartsInTheDocumentsFolderShowingPdfs() {
        QFETCH(QString, name);
        QFETCH(QString, filter);
        const QString documents = home.path() + QStringLiteral("/Documents");
        QDir(documents).removeRecursively();  // missing at first: the dialog makes it
        QWidget window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // What the dialog showed, read before it is answered (a failed check must not leave it open).
        QString folder;
        QStringList filters;
        QString chosen;
        bool saving = false;
        whenDialogOpen([&](QFileDialog* dialog) {
            folder = QDir(dialog->directory()).canonicalPath();
            filters = dialog->nameFilters();
            chosen = QFileInfo(dialog->selectedFiles().value(0)).fileName();
            saving = dialog->acceptMode() == QFileDialog::AcceptSave;
            static_cast<QDialog*>(dialog)->accept();  // the file dialog's own accept checks the name
        });
        QVERIFY(saveBytesFile(&window, name, QByteArray("%PDF-1.4 test")));
        QCOMPARE(folder, QDir(documents).canonicalPath());
        QCOMPARE(filters, QStringList{filter});
        QCOMPARE(chosen, name);
        QVERIFY(saving);
        QFile saved(documents + u'/' + name);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("%PDF-1.4 test"));
    }
};

}  // namespace calvera

QTEST_MAIN(calvera::FileDialogsTest)
#include "file_dialogs_test.moc"
