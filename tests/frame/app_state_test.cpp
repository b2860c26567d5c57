#include "frame/app_state.h"

#include "records/json_writer.h"
#include "support/print_to.h"
#include "support/state_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <optional>
#include <string>

namespace calvera {
namespace {

// The program may be closed while the documents are still being read at start: the state goes,
// and the reading thread must not be left reading through the store it took with it.
TEST(AppStateLoad, ClosingDuringTheStartUpLoadWaitsForTheReader) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const DataFolder folder(QStringLiteral("calvera"), tmp.path());
    std::string products;
    JsonWriter w(products);
    w.beginList();
    for (int i = 0; i < 20000; ++i) {
        Product p(QStringLiteral("Product %1").arg(i), QStringLiteral("box"), 100 + i);
        p.writeJson(w);
    }
    w.endList();
    folder.writeBytes(QStringLiteral("products.json"), products);

    for (int round = 0; round < 3; ++round) {
        auto state = std::make_unique<AppState>(std::make_unique<JsonStore>(folder));
        QFuture<void> loaded = state->startLoad();
        state.reset();  // at once, while the reader is still at work
        QCoreApplication::processEvents();
    }
    // A state that waits for its load still gets the data.
    AppState state(std::make_unique<JsonStore>(folder));
    QFuture<void> loaded = state.startLoad();
    while (!loaded.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(state.data().products.size(), 20000u);
}

// The set-up goes through the handler route: a rate outside 0 to 100 is refused in the future,
// before anything changes or is written; an accepted one is stored, notified and written.
TEST(AppStateSetup, RefusesARateOutsideTheRangeAndStoresTheRest) {
    struct Case {
        const char* rate;
        std::optional<double> stored;
    };
    const Case cases[] = {{"101", {}}, {"-1", {}}, {"abc", {}}, {"", {}}, {"NaN", {}},
                          {" 7.5 % ", 7.5}, {"100", 100.0}, {"0", 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        test::TempState f;
        AppState& state = f.open();
        const Settings before = state.data().settings;
        Currency yen;
        yen.code = QStringLiteral("JPY");
        QFuture<void> written = state.completeSetup({QStringLiteral("  Corner  "), yen, TaxMode::inclusive,
                                                     QString::fromUtf8(c.rate)});
        if (!c.stored) {
            ASSERT_TRUE(written.isFinished());
            try {
                written.waitForFinished();
                ADD_FAILURE() << "not refused";
            } catch (const AppError& e) {
                EXPECT_EQ(e.text(), QStringLiteral("Tax rate must be 0 to 100."));
            }
            EXPECT_TRUE(state.data().settings == before);
            EXPECT_EQ(f.notifications, 0);
            EXPECT_EQ(f.raw(QStringLiteral("settings.json")), QByteArrayLiteral("(missing)"));
            continue;
        }
        EXPECT_NO_THROW(written.waitForFinished());
        EXPECT_EQ(f.notifications, 1);
        const Settings stored = f.reread().settings;
        EXPECT_TRUE(stored.setupDone);
        EXPECT_EQ(stored.storeName, QStringLiteral("Corner"));
        EXPECT_EQ(stored.currency.code, QStringLiteral("JPY"));
        EXPECT_EQ(stored.taxMode, TaxMode::inclusive);
        EXPECT_EQ(stored.defaultTaxRate, *c.stored);
    }
}

}  // namespace
}  // namespace calvera
