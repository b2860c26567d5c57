// The program on Linux: creates the application and its window, then hands the window to the
// application library's entry, as the engine does on Windows.
#include "calvera_product.h"
#include "frame/screens/calvera_entry.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // The names that place the data folder: the ones the Windows version information carries.
    QApplication::setOrganizationName(QStringLiteral(CALVERA_COMPANY_NAME));
    QApplication::setApplicationName(QStringLiteral(CALVERA_PRODUCT_NAME));
    QWidget window;
    window.setWindowTitle(QStringLiteral("Calvera"));
    window.setGeometry(10, 10, 1280, 720);
    // Another program already has the data folder, or the start failed: it has said so.
    const CalveraAppStatus status = calveraAppMain(&window);
    if (status.action != CalveraAppGoOn) return status.exitCode;
    window.show();
    // Closing the window goes through the application, which holds its close event back while
    // something is still to be saved (calvera_entry.h); the loop ends when the window has closed.
    return application.exec();
}
