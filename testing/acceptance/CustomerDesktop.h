#pragma once

// A real Linux desktop as the customer's screen: an X server of its own with
// a terminal filling it, served by x11vnc with a password, as an advisor's
// customer on another machine would be. What the terminal shows is written to
// a file that it follows.

#include "testing/VirtualDisplay.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace acceptance {

class CustomerDesktop {
public:
    // The terminal's background: what the advisor window shows of the desktop.
    static inline const char* Background = "#2a6f97";

    CustomerDesktop();
    ~CustomerDesktop();
    // Starts the terminal and the server; false with problem() otherwise.
    bool start();
    const QString& problem() const { return problem_; }

    // "127.0.0.1:<port>" and the owner-only file with the server's password.
    QString address() const;
    QString passwordFile() const;

    // Lines that the terminal shows, after what it showed.
    void show(const QString& lines);
    // Clears the terminal.
    void clear();

private:
    testing_support::VirtualDisplay display_;
    QTemporaryDir folder_;
    QProcess terminal_;
    QProcess server_;
    quint16 port_ = 0;
    QString problem_;
};

} // namespace acceptance
