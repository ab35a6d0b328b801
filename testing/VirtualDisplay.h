#pragma once

// An X server without a screen (Xvfb, installed by scripts/install-deps) for
// the tests of window capture: started on a free display number, ended with
// the object.

#include <QProcess>
#include <QSize>
#include <QString>

namespace testing_support {

class VirtualDisplay {
public:
    explicit VirtualDisplay(QSize size = QSize(640, 480));
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool isRunning() const { return !name_.isEmpty(); }
    // ":<number>"
    const QString& name() const { return name_; }
    // The server's process, for a test that stops it as a stalled display does.
    qint64 processId() const { return server_.processId(); }
    // Why it is not running.
    const QString& problem() const { return problem_; }
    // Makes this process's Qt and the programs it starts use the display
    // (DISPLAY, the xcb platform); false, with the problem printed, when it
    // is not running.
    bool useForThisProcess() const;

private:
    QProcess server_;
    QString name_;
    QString problem_;
};

} // namespace testing_support
