// The reports' handler of the AppState: a period's sales documents, then its summary.
#include "frame/app_state.h"
#include "reports/report_summary.h"

#include <QPromise>

#include <exception>
#include <memory>

namespace calvera {

QFuture<ReportSummary> AppState::loadReport(const LocalTime& start, const LocalTime& end) {
    auto promise = std::make_shared<QPromise<ReportSummary>>();
    promise->start();
    QFuture<ReportSummary> future = promise->future();
    // The period's documents are read at once, on the store's threads, and merged in one step:
    // no summary ever sees part of a period.
    auto run = [this, start, end, promise] {
        try {
            if (loadError_) throw AppError(kLoadErrorText);
            store_->loadSalesRange(data_, start, end);
            promise->addResult(summarize(data_.sales, start, end));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    };
    if (loaded_) {
        run();
        return future;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(this, &AppState::changed, this, [this, connection, run] {
        if (!loaded_) return;
        disconnect(*connection);
        run();
    });
    return future;
}

}  // namespace calvera
