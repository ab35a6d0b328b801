#pragma once

// A window capture for tests whose windows draw themselves: each picture is
// the window's colour with a bar that moves one step a picture, so that
// successive frames differ. Windows belong to this process unless a test says
// otherwise. Streams take their pictures on the queue given here (a
// ManualQueue lets a test drive time frame by frame); closing a window ends
// its streams with an error, as a window closed on screen does.

#include "platform/gui/WindowCapture.h"
#include "platform/Mutex.h"

#include <QColor>
#include <QHash>
#include <QSize>

#include <mutex>

namespace platform {

class SyntheticWindowCapture : public WindowCapture {
public:
    struct Window {
        quint32 windowID = 0;
        QSize size;  // points; pictures are one pixel a point
        QColor colour = Qt::darkCyan;
        std::optional<WindowOwner> owningApplication;  // none: this process
        bool onScreen = true;
    };

    // `streamQueue`: where streams take their pictures (nullptr: their own).
    explicit SyntheticWindowCapture(QueuePtr streamQueue = nullptr);

    void addWindow(Window window);
    // Later pictures fail: its streams stop with an error.
    void closeWindow(quint32 windowID);
    // Makes the next shareableContent() fail with this error.
    void failNextContentRequest(Error error);
    int picturesTaken(quint32 windowID) const;

    QImage captureWindow(quint32 windowNumber) override;
    Expected<ShareableContent> shareableContent(ContentScope scope) override;

protected:
    // An error once the window is closed.
    Expected<QImage> streamPicture(quint32 windowNumber) override;
    QueuePtr streamQueue() override;

private:
    QueuePtr streamQueue_;
    mutable platform::Mutex mutex_;
    QList<Window> windows_ TESSERA_GUARDED_BY(mutex_);
    QHash<quint32, int> pictures_ TESSERA_GUARDED_BY(mutex_);
    OptionalError contentFailure_ TESSERA_GUARDED_BY(mutex_);
};

} // namespace platform
