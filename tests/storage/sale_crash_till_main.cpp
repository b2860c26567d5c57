// A till that sells through the AppState and its store in a loop until it is killed. Argument: the
// base folder. It takes the data folder's lock first, as the program does (exit 3 when a running
// program holds it; the environment can make the system's lock fail, see below), loads the shop,
// stocks it on the first run, then completes sales of one to three lines, every fourth for a
// customer; after each sale's documents are on the disk it prints "sold <number>".

#include "sale_crash_shop.h"

#include "frame/app_state.h"
#include "selling/cart_pricing.h"
#include "storage/folder_lock.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <cstdio>
#include <exception>
#include <memory>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: sale_crash_till BASE\n");
        return 2;
    }
    using namespace calvera;
    const DataFolder folder(QStringLiteral("calvera"), QString::fromLocal8Bit(argv[1]));
    // CALVERA_TEST_SYSTEM_LOCK_ERROR: the system's lock fails with this error (the claim's seam), as
    // on a folder that keeps no locks.
    LockFaults faults;
    faults.systemLockError = qEnvironmentVariableIntValue("CALVERA_TEST_SYSTEM_LOCK_ERROR");
    const std::unique_ptr<FolderLock> lock = FolderLock::claim(folder, faults);
    if (!lock) {
        std::printf("locked\n");
        return 3;
    }
    AppState state(std::make_unique<JsonStore>(folder));
    state.load();
    if (state.loadError()) {
        std::fprintf(stderr, "the shop did not load\n");
        return 4;
    }
    AppData& data = state.data();
    try {
        if (data.products.size() == 0) {
            for (int i = 0; i < sale_crash::kProducts; ++i) {
                auto p = std::make_shared<Product>(QStringLiteral("Remedy %1 tablets").arg(i), QStringLiteral("box"),
                                                   100 + i % 900);
                p->sku = QStringLiteral("SKU-%1").arg(i, 5, 10, QLatin1Char('0'));
                p->cost = p->price / 2;
                p->stock = sale_crash::kStartStock;
                const QString id = p->id;
                data.products.insertOrAssign(id, std::move(p));
            }
            auto c = std::make_shared<Customer>(QStringLiteral("Imani Roe"));
            const QString id = c->id;
            data.customers.insertOrAssign(id, std::move(c));
            state.store()
                .saveTogether(data, {SavedDocument::products(), SavedDocument::customers()})
                .waitForFinished();
            std::printf("stocked\n");
            std::fflush(stdout);
        }
        QRandomGenerator random(QRandomGenerator::global()->generate());
        for (int k = 0;; ++k) {
            const int lines = 1 + int(random.bounded(3));
            for (int l = 0; l < lines; ++l) {
                const auto& product = data.products.at(size_t(random.bounded(int(data.products.size())))).second;
                for (int n = int(random.bounded(3)); n >= 0; --n) state.addToCart(product);
            }
            if (k % 4 == 0 && data.customers.size() > 0) state.setCustomer(data.customers.at(0).second);
            const Money total = state.cartTotals().total;
            AppState::CompletedSale sold = state.completeSaleNow({Payment{PayMethod::cash, total}});
            sold.saved.waitForFinished();  // throws on a refusal or when the documents could not be written
            std::printf("sold %s\n", sold.sale->number.toUtf8().constData());
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "the till stopped: %s\n", e.what());
        return 5;
    }
}
