// The notice of damaged documents, with the application started as the program starts it over a
// data folder that an earlier run left damaged: on the screen the shop opens on (the sections when
// the settings were read, the set-up when they were damaged too), the notice names each damaged
// document and where its copy is kept, the copy holds the file as it was, and the notice goes when
// the shop closes it. Pictured in the light, dark and right-to-left looks.
#include "frame/screens/notice_banner.h"
#include "frame/screens/state_notices.h"
#include "screen_shots.h"
#include "support/app_window.h"
#include "support/look.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>

namespace calvera {

class StateNoticesTest : public QObject, public test::AppWindow {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() {
        end();
        test::applyLook(false, QStringLiteral("en"));
    }

    void damagedDocumentsAreNamedWithTheirCopies_data() {
        QTest::addColumn<int>("look");
        QTest::addColumn<bool>("settingsRead");
        for (int l = 0; l < int(std::size(test::kLooks)); ++l) {
            QTest::addRow("sections, %s", test::kLooks[l].name) << l << true;
            QTest::addRow("set-up, %s", test::kLooks[l].name) << l << false;
        }
    }

    void damagedDocumentsAreNamedWithTheirCopies() {
        QFETCH(int, look);
        QFETCH(bool, settingsRead);
        const test::Look& l = test::kLooks[look];
        prepare();
        const QByteArray products = "[{\"id\":\"p1\",\"name\":";
        const QByteArray settings = settingsRead ? QByteArray(R"({"storeName":"Larkspur","setupDone":true})")
                                                 : QByteArray(R"({"storeName":"Larkspur","setupDone":tr)");
        put(QStringLiteral("products.json"), products);
        put(QStringLiteral("settings.json"), settings);
        start();
        test::applyLook(l);
        state->notify();
        QTRY_VERIFY(shell() && shell()->showsSetup() == !settingsRead);

        QStringList names{QStringLiteral("products.json")};
        if (!settingsRead) names.append(QStringLiteral("settings.json"));  // by name
        const std::vector<DamagedDocument>& damaged = state->damagedDocuments();
        QCOMPARE(int(damaged.size()), names.size());
        StateNotices* notices = shell()->notices();
        QVERIFY(notices);
        NoticeBanner* banner = notices->damagedBanner();
        QTRY_VERIFY(banner->isVisible());
        QVERIFY(notices->unsavedBanner()->isHidden());
        for (int i = 0; i < names.size(); ++i) {
            const DamagedDocument& d = damaged[size_t(i)];
            QCOMPARE(d.name, names[i]);
            QVERIFY2(d.keptAs.startsWith(fileOf(d.name) + QStringLiteral(".damaged-")), qPrintable(d.keptAs));
            QFile copy(d.keptAs);
            QVERIFY(copy.open(QIODevice::ReadOnly));
            QCOMPARE(copy.readAll(), d.name == QLatin1String("products.json") ? products : settings);
            QVERIFY2(banner->text().contains(d.name), qPrintable(banner->text()));
            QVERIFY2(banner->text().contains(QDir::toNativeSeparators(d.keptAs)), qPrintable(banner->text()));
        }
        // Above what the shop works in.
        QWidget* below = settingsRead ? shell()->page() : shell()->setupScreen();
        QVERIFY(banner->mapTo(shell(), QPoint(0, banner->height())).y() <= below->mapTo(shell(), QPoint(0, 0)).y());
        QTest::qWait(50);
        QVERIFY(shots::save(*window, QStringLiteral("damaged-notice-%1-%2.png")
                                         .arg(settingsRead ? QStringLiteral("sections") : QStringLiteral("setup"),
                                              QLatin1String(l.name))));

        // Read: closed, it stays closed.
        QTest::mouseClick(notices->closeDamagedButton(), Qt::LeftButton);
        QTRY_VERIFY(!banner->isVisible());
        QVERIFY(state->damagedDocuments().empty());
        QVERIFY(notices->isHidden());
        // Nothing was written over the damaged documents.
        QFile left(fileOf(QStringLiteral("products.json")));
        QVERIFY(left.open(QIODevice::ReadOnly));
        QCOMPARE(left.readAll(), products);
    }

    // A folder without damage shows no notice.
    void aHealthyFolderShowsNoNotice() {
        prepare();
        put(QStringLiteral("settings.json"), R"({"storeName":"Larkspur","setupDone":true})");
        start();
        QTRY_VERIFY(shell() && !shell()->showsSetup());
        QVERIFY(state->damagedDocuments().empty());
        QVERIFY(shell()->notices()->isHidden());
    }
};

}  // namespace calvera

QTEST_MAIN(calvera::StateNoticesTest)
#include "state_notices_test.moc"
