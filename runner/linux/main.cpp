// The program on Linux: creates the application and its window, then hands the window to the
// application's entry point.
#include "frame/screens/entry.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Norvale"));
    QApplication::setApplicationName(QStringLiteral("Calvera"));
    QWidget window;
    window.setWindowTitle(QStringLiteral("Calvera"));
    window.setGeometry(10, 10, 1280, 720);
    // Another program already has the data folder: it has said so, and this one ends.
    if (!calvera::appMain(&window)) return 1;
    window.show();
    return application.exec();
}
