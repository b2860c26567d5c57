#pragma once
// How a panel saves: the writes run under the guarded runner with the panel's button disabled, so
// a second click cannot save twice while the first is on its way to the disk.

#include <QFuture>
#include <QPointer>

#include <functional>

class QPushButton;
class QWidget;

namespace calvera {

// Runs start (which changes the data and gives the future of its writes) under the guarded
// runner at place. A throw from start and a failed write are reported there; succeeded runs on the
// UI thread once every write is on the disk. button (may be null) is disabled until then.
void runSave(QWidget* place, QPushButton* button, std::function<QFuture<void>()> start,
             std::function<void()> succeeded);

}  // namespace calvera
