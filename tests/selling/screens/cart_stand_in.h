#pragma once
// The window the tests of the panels opened from the cart show them over: a label stands in for
// the cart panel they are opened from.

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

#include <memory>

namespace calvera::test {

struct CartStandIn {
    std::unique_ptr<QWidget> window;
    QWidget* place = nullptr;  // stands for the cart panel

    // A new window of that size, shown, with the stand-in filling it.
    void makeWindow(int width, int height = 760) {
        window = std::make_unique<QWidget>();
        window->resize(width, height);
        auto* layout = new QVBoxLayout(window.get());
        place = new QLabel(QStringLiteral("cart"), window.get());
        layout->addWidget(place);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
};

}  // namespace calvera::test
