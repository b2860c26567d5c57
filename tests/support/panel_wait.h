#pragma once
// Screen tests that wait on panels: a step run once a panel is open over the window, and a
// watchdog that, once started, ends whatever still waits after 15 s (a popup menu is closed and
// every panel of the window dismissed), so that a check that fails while a panel waits cannot hang
// the run.

#include "frame/screens/panel.h"

#include <QApplication>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace calvera::test {

// Runs fn once a panel is open over window (looked for every 5 ms); the timer is a child of owner.
inline void whenPanelOpen(QObject* owner, const std::unique_ptr<QWidget>& window, std::function<void()> fn) {
    auto* timer = new QTimer(owner);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, owner, [&window, timer, fn = std::move(fn)] {
        if (!Panel::topmost(window.get())) return;
        timer->stop();
        timer->deleteLater();
        fn();
    });
    timer->start();
}

// Makes watchdog the watchdog of window (start it once the window shows, stop it at cleanup).
inline void watchPanels(QTimer& watchdog, const std::unique_ptr<QWidget>& window) {
    watchdog.setInterval(15000);
    QObject::connect(&watchdog, &QTimer::timeout, &watchdog, [&window] {
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        if (window)
            for (Panel* p : window->findChildren<Panel*>()) p->dismiss();
    });
}

}  // namespace calvera::test
