#pragma once

// The image analysis bridge of one screen-sharing session: five times a
// second it samples the customer's screen as the session view shows it and
// hands the frame to its wrapper (TSKelvaneInterface) for text recognition
// and, when the advisor's profile asks for it, for the explicit-content
// check. A Mac customer's screen that changes is sampled once it settles, in
// place of the next tick. A Mac customer's frame is copied from the view's frame buffer on the
// capture queue; a handheld customer's is grabbed from the advisor's window
// on the main queue. One frame at most is in text recognition; whether a
// frame is the last one again is for the analysis to tell, not the bridge. Before every sample a memory guard
// compares the growth of the resident size with the masking configuration's
// limit; past it, sampling stops and the view is unmasked.
//
// A plain bridge (no view) does nothing; the session replaces it with one for
// its view when masking is enabled for the advisor.

#include "platform/Error.h"
#include "platform/Mutex.h"
#include "platform/Queue.h"
#include "platform/ResidentMemory.h"

#include <QImage>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace tessera {

class TSKelvaneInterface;
class TSSessionView;

class TSKelvaneInterfaceBridge : public std::enable_shared_from_this<TSKelvaneInterfaceBridge> {
public:
    // Where the bridge works: ticks on `capture` (handheld frames are analysed
    // there too), Mac frames' text recognition on `buffering`, the
    // explicit-content check on `explicitContent`; views and windows on `main`.
    struct Queues {
        platform::QueuePtr capture;
        platform::QueuePtr buffering;
        platform::QueuePtr explicitContent;
        platform::QueuePtr main;
    };
    // The resident size of the process in bytes, or why it cannot be read.
    using ResidentSize = std::function<platform::Expected<quint64>()>;

    static constexpr std::chrono::milliseconds SamplingInterval{200};
    // How long a changed frame must stay as it is before it is sampled early.
    static constexpr std::chrono::milliseconds ChangeSettling{15};
    static inline const QString DebugListName = QStringLiteral("TesseraDebugList.plist");

    TSKelvaneInterfaceBridge();
    explicit TSKelvaneInterfaceBridge(std::shared_ptr<TSSessionView> sessionView);
    // Tests: queues of their own and a resident size they set.
    TSKelvaneInterfaceBridge(std::shared_ptr<TSSessionView> sessionView, Queues queues, ResidentSize residentSize);
    virtual ~TSKelvaneInterfaceBridge();
    TSKelvaneInterfaceBridge(const TSKelvaneInterfaceBridge&) = delete;
    TSKelvaneInterfaceBridge& operator=(const TSKelvaneInterfaceBridge&) = delete;

    std::shared_ptr<TSSessionView> sessionView() const { return sessionView_; }
    std::shared_ptr<TSKelvaneInterface> kelvaneInterface() const { return kelvaneInterface_; }
    int screenQualityMode() const { return screenQualityMode_; }
    virtual void setScreenQualityMode(int mode);
    bool isHumanMappingEnabled() const { return isHumanMappingEnabled_; }
    virtual void setIsHumanMappingEnabled(bool enabled);
    // Frames handed to text recognition since the last start.
    qint32 frameCount() const { return frameCount_; }
    bool isSampling() const;

    virtual void configureKelvane();
    // Sampling starts with the session id and the screen quality mode frames
    // are sent with.
    virtual void startImageProcessingForMacOS(qint32 sessionId, qint32 screenQualityMode);
    virtual void startImageProcessingForIOS(qint32 sessionId, qint32 screenQualityMode);
    // Frames already in analysis complete.
    virtual void stopImageProcessing();

    // The memory guard: whether the resident size grew past the threshold (in
    // decimal megabytes) since the first measurement.
    bool isMemoryUsageBeyondThreshold(quint64 thresholdMB);
    // Stops sampling for memory, unmasks the view and reports it.
    void invalidateKelvane(const QString& platformName, qint32 sessionId);

    // The debug list: where it is looked for, and what it says (read once).
    static QString applicationDataDirectory();
    std::optional<QVariantMap> debugData() const { return debugData_; }

private:
    struct Sampling;
    void startSampling(bool handheld, qint32 sessionId, qint32 screenQualityMode, quint64 threshold);
    void macTick(const std::shared_ptr<Sampling>& sampling);
    void handheldTick(const std::shared_ptr<Sampling>& sampling);
    void submitText(const std::shared_ptr<Sampling>& sampling);
    void submitExplicitContent(const std::shared_ptr<Sampling>& sampling);
    void scheduleTick(const std::shared_ptr<Sampling>& sampling, std::chrono::nanoseconds delay);
    void frameChanged(const std::shared_ptr<Sampling>& sampling);
    void sampleWhenSettled(const std::shared_ptr<Sampling>& sampling, quint64 ticks);
    void checkConnection(const std::shared_ptr<Sampling>& sampling);
    void loadDebugPlist();
    void storeImage(const QImage& image, const QString& locationKey) const;

    // The frames and the recognizers' models, freed on the bridge's queues,
    // go back to the system once the queues have ended.
    const platform::ReleaseFreedMemoryWhenGone releaseFreedMemoryWhenGone_;
    const std::shared_ptr<TSSessionView> sessionView_;
    const std::optional<Queues> queues_;
    const ResidentSize residentSize_;
    const std::shared_ptr<TSKelvaneInterface> kelvaneInterface_;
    std::optional<QVariantMap> debugData_;

    std::atomic<int> screenQualityMode_{0};
    std::atomic<bool> isHumanMappingEnabled_{false};
    std::atomic<qint32> frameCount_{0};
    std::atomic<quint64> initialResidentSize_{0};

    // The frames in analysis: each slot is filled on the capturing queue only
    // while it is empty, and emptied by its analysis's completion. The two
    // may share one image, which the next frame replaces, never writes into.
    QImage textFrame_;
    QImage explicitFrame_;
    std::atomic<bool> textSlotFilled_{false};
    std::atomic<bool> explicitSlotFilled_{false};

    mutable platform::Mutex mutex_;
    std::shared_ptr<Sampling> sampling_ TESSERA_GUARDED_BY(mutex_);
    double totalProcessingTime_ TESSERA_GUARDED_BY(mutex_) = 0;
};

} // namespace tessera
