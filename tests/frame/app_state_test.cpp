#include "frame/app_state.h"

#include "records/json_writer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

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

}  // namespace
}  // namespace calvera
