#pragma once
// The message at the foot of a window (a note or a failure) as the screen tests read it.

#include "frame/screens/snack.h"

#include <QString>
#include <QWidget>

namespace calvera::test {

// The message on show at the foot of the window of place; "" when none is.
inline QString messageShown(const QWidget* place) {
    const MessageHost* host = MessageHost::find(place);
    return host && host->isShowing() ? host->message() : QString();
}

// Whether a failure is on show at the foot of the window of place.
inline bool failureShown(const QWidget* place) {
    const MessageHost* host = MessageHost::find(place);
    return host && host->isShowing() && host->isError();
}

}  // namespace calvera::test
