#pragma once
// A child process whose standard output goes to a file: everything it wrote before a SIGKILL is
// there to read, which a pipe read after the kill does not promise.

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace calvera::test {

class ChildOutput {
public:
    // Sends the process's output to a file of its own; call before start().
    explicit ChildOutput(QProcess& process) { process.setStandardOutputFile(dir_.filePath(QStringLiteral("out"))); }

    QByteArray read() const {
        QFile f(dir_.filePath(QStringLiteral("out")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Waits until the output holds text, at most ms milliseconds; false when it did not come.
    bool waitFor(const QByteArray& text, int ms) const {
        QElapsedTimer clock;
        clock.start();
        while (!read().contains(text)) {
            if (clock.elapsed() > ms) return false;
            QThread::msleep(2);
        }
        return true;
    }

private:
    QTemporaryDir dir_;
};

}  // namespace calvera::test
