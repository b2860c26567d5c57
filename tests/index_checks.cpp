// Linked into every test program: each AppState they make checks its product index against the
// catalogue at every notification, so a writer that changes a product in place against the rule
// of ProductCatalogue stops the test that drives it; and the store compares every document it
// joins from the records' kept texts with a fresh encoding, so a record changed without moving its
// change mark (records/kept_text.h) stops the test that writes it.

#include <QCoreApplication>
#include <QtGlobal>

namespace {
void askForIndexChecks() {
    qputenv("CALVERA_CHECK_INDEX", "1");
    qputenv("CALVERA_CHECK_KEPT_TEXTS", "1");
}
}  // namespace

Q_COREAPP_STARTUP_FUNCTION(askForIndexChecks)
