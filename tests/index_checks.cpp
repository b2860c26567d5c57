// Linked into every test program: each AppState they make checks its product index against the
// catalogue at every notification, so a writer that changes a product in place against the rule
// of ProductCatalogue stops the test that drives it.

#include <QCoreApplication>
#include <QtGlobal>

namespace {
void askForIndexChecks() { qputenv("CALVERA_CHECK_INDEX", "1"); }
}  // namespace

Q_COREAPP_STARTUP_FUNCTION(askForIndexChecks)
