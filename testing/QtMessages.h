#pragma once

// Qt's messages (qDebug, qInfo, qWarning: the system log of the programs)
// written while a recorder lives, for tests of those lines. One recorder at a
// time: it takes the place of the message handler.

#include "testing/Waiting.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <condition_variable>
#include <mutex>
#include <utility>

namespace testing_support {

class QtMessageRecorder {
public:
    // Keeps the messages of `least` and the more severe types.
    explicit QtMessageRecorder(QtMsgType least = QtDebugMsg) {
        std::lock_guard lock(state().mutex);
        state().least = least;
        state().lines.clear();
        previous_ = qInstallMessageHandler(&QtMessageRecorder::record);
    }
    ~QtMessageRecorder() { qInstallMessageHandler(previous_); }
    QtMessageRecorder(const QtMessageRecorder&) = delete;
    QtMessageRecorder& operator=(const QtMessageRecorder&) = delete;

    bool waitFor(const QString& part) {
        std::unique_lock lock(state().mutex);
        return state().changed.wait_for(lock, Patience, [&] { return state().lines.join('\n').contains(part); });
    }
    // What was written since the last call.
    QStringList taken() {
        std::lock_guard lock(state().mutex);
        return std::exchange(state().lines, {});
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        QtMsgType least = QtDebugMsg;
        QStringList lines;
    };
    static State& state() {
        static State instance;
        return instance;
    }
    // Qt's types in order of severity; QtInfoMsg comes last in the enumeration.
    static int severity(QtMsgType type) {
        switch (type) {
        case QtDebugMsg: return 0;
        case QtInfoMsg: return 1;
        case QtWarningMsg: return 2;
        case QtCriticalMsg: return 3;
        case QtFatalMsg: return 4;
        }
        return 0;
    }
    static void record(QtMsgType type, const QMessageLogContext&, const QString& message) {
        std::lock_guard lock(state().mutex);
        if (severity(type) < severity(state().least))
            return;
        state().lines.append(message);
        state().changed.notify_all();
    }

    QtMessageHandler previous_;
};

} // namespace testing_support
