#pragma once
// Captures the guarded runner's debug log entries for as long as it lives, so that a failed check
// cannot leave a test's sink in force for the next one.

#include "frame/screens/guarded.h"

#include <QString>
#include <QStringList>

namespace calvera::test {

struct ErrorLogCapture {
    QStringList entries;
    ErrorLogCapture() { setErrorLogSink([this](const QString& entry) { entries << entry; }); }
    ~ErrorLogCapture() { setErrorLogSink({}); }
    ErrorLogCapture(const ErrorLogCapture&) = delete;
    ErrorLogCapture& operator=(const ErrorLogCapture&) = delete;
};

}  // namespace calvera::test
