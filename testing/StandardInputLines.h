#pragma once

// The commands of a stand-in program: standard input read a line at a time
// on the event loop; its end quits the application.

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QString>

#include <functional>
#include <memory>

#include <unistd.h>

namespace testing_support {

// Calls `onLine` with each line, trimmed, for as long as `application` runs.
inline void readStandardInputLines(QCoreApplication& application, std::function<void(const QString&)> onLine) {
    auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &application);
    auto pending = std::make_shared<QByteArray>();
    QObject::connect(input, &QSocketNotifier::activated, &application, [input, pending, onLine = std::move(onLine)] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input->setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending->append(buffer, n);
        qsizetype end;
        while ((end = pending->indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending->left(end)).trimmed();
            pending->remove(0, end + 1);
            onLine(line);
        }
    });
}

} // namespace testing_support
