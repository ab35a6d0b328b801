#pragma once

// An advisor window's screenshots: the names a screenshot's files take, the
// files written, whether one is being taken, the time it starts at, and the
// copies handed to the host, which hold the customer's screen and are erased
// once the host has answered or their session ends, at the latest. The
// window takes the picture, asks where it goes and tells the web service
// and the host. Main queue; the clock is read from any thread, and is set
// before the window is used.

#include "platform/Timer.h"

#include <QDateTime>
#include <QImage>
#include <QImage>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <chrono>
#include <functional>

namespace tessera {

class AdvisorScreenshots {
public:
    struct Names {
        QString stamp;           // yyyyMMddHHmmss in GMT
        QString screenshotName;  // tesseraId_sessionId_stamp_PNG
        QString uploadFile;      // SCREENSHOT_<name>.png
        QString hostCopy;        // SCREENSHOT_tmp_<name>.png
        QString suggestedName;   // the start time in the localised pattern
    };
    static Names names(const QDateTime& start, const QVariant& tesseraId, const QVariant& sessionId);
    // The file a chosen name is saved as: ".png" added when it lacks it.
    static QString savedPath(const QString& chosen);
    // Writes the picture aside and renames it into place, for its owner alone
    // to read: the upload service, which scans the folder, never takes a
    // picture half written. Whether it was written (a failure is logged).
    static bool writePng(const QImage& image, const QString& path);
    // Host copies an earlier run left in the metadata folder, once a process.
    static void eraseLeftoverHostCopies();
    // Erases the host copies in a folder; how many.
    static int eraseHostCopiesIn(const QString& folder);

    // A screenshot is being taken: from the press until the advisor chose
    // where it goes, or it failed.
    bool isTaking() const { return taking_; }
    void setTaking(bool taking) { taking_ = taking; }

    // The time a screenshot (and a recording) starts at: now, unless a test
    // set a clock.
    QDateTime now() const;
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

    // A copy handed to the host for a session; the host took it (the copy is
    // erased by then); the session ended: its copies the host has not taken
    // are erased.
    void keepHostCopy(const QString& sessionId, const QString& path);
    void hostTook(const QString& sessionId, const QString& path);
    void eraseHostCopies(const QString& sessionId);
    QStringList hostCopies(const QString& sessionId) const { return hostCopies_.value(sessionId); }

    // A screenshot's copies that the disk could not take (the storage's, the
    // host's), written once it can.
    struct Unwritten {
        QImage image;
        QString upload;    // empty once written
        QString hostCopy;  // empty once written, or without a host
        qint64 session = -1;
    };
    static constexpr std::chrono::seconds UnwrittenRetryInterval{5};
    // At most this many wait: a screenshot beyond them is not kept.
    static constexpr int MaximumUnwritten = 4;
    QList<Unwritten>& unwritten() { return unwritten_; }
    platform::TimerPtr& unwrittenTimer() { return unwrittenTimer_; }
    // Whether the folder's disk has (nearly) no room left.
    static bool diskIsFull(const QString& folder);

private:
    bool taking_ = false;
    QList<Unwritten> unwritten_;
    platform::TimerPtr unwrittenTimer_;
    std::function<QDateTime()> clock_;
    QMap<QString, QStringList> hostCopies_;
};

} // namespace tessera
