/*
 * Samples the frames of a customer's session, hands them to the wrapper for analysis and stops
 * when memory grows past a limit. Each start makes a run of its own, ended by its token and
 * carried on by timer ticks on the serial capture queue. A tick leads to filling a single text
 * slot and, with human mapping on, a second one for explicit content; a filled slot isn't written
 * again until it is freed, so frames are skipped and don't pile up. Window grabs and connection
 * checks run on the main queue. Queued work doesn't keep the bridge alive between tasks.
 */
#include "app/session/TSKelvaneInterfaceBridge.h"

#include "app/channels/operations/OperationSupport.h"
#include "app/foundation/TSEventManager.h"
#include "app/logging/TSApplicationLine.h"
#include "app/session/TSKelvaneConfigurationManager.h"
#include "app/session/TSKelvaneInterface.h"
#include "app/session/TSSessionView.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/ResidentMemory.h"
#include "platform/Value.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <chrono>

#include <fcntl.h>
#include <unistd.h>

namespace tessera {

namespace {

using Clock = std::chrono::steady_clock;

platform::QueuePtr serialQueue(const char* format) {
    const qint32 number = qint32(QRandomGenerator::global()->generate());
    return platform::SerialQueue::create(QString::fromLatin1(format).arg(number));
}

} // namespace

// One run of sampling, from a start to its stop.
struct TSKelvaneInterfaceBridge::Sampling {
    bool handheld = false;
    qint32 sessionId = 0;
    qint32 screenQualityMode = 0;
    quint64 threshold = 0;
    platform::Cancellable token;
    // Written on the capture queue while the text slot is empty, and read when the report comes,
    // before the slot is freed.
    Clock::time_point frameProcessingStartTime;
    // On the capture queue: the ticks that ran, the changes of the frame
    // told, one waiting to settle before the next tick, and a tick taken
    // early for one (the next tick of the timer is then its own).
    quint64 ticks = 0;
    quint64 changes = 0;
    bool changeWaiting = false;
    bool tookNextTick = false;
};

TSKelvaneInterfaceBridge::TSKelvaneInterfaceBridge() = default;

TSKelvaneInterfaceBridge::TSKelvaneInterfaceBridge(std::shared_ptr<TSSessionView> sessionView)
    : TSKelvaneInterfaceBridge(std::move(sessionView),
                               Queues{serialQueue("com.Tessera.frameCaptureQueue_%1"), serialQueue("com.Tessera.recorderQueue_%1"),
                                      serialQueue("com.Tessera.explicitContentClassificationQueueName_%1"),
                                      operations::mainQueue()},
                               [] { return platform::residentSize(); }) {}

TSKelvaneInterfaceBridge::TSKelvaneInterfaceBridge(std::shared_ptr<TSSessionView> sessionView, Queues queues,
                                                   ResidentSize residentSize)
    : sessionView_(std::move(sessionView)),
      queues_(std::move(queues)),
      residentSize_(std::move(residentSize)),
      kelvaneInterface_(std::make_shared<TSKelvaneInterface>()) {
    TS_LOG_INFO_IN("-[TSKelvaneInterfaceBridge initWithSessionView:]", "-[TSKelvaneInterfaceBridge initWithSessionView:]");
    // Loaded before any tick can be scheduled, so the queues find debugData_ settled and read it
    // without a lock.
    loadDebugPlist();
}

TSKelvaneInterfaceBridge::~TSKelvaneInterfaceBridge() {
    if (sampling_)
        sampling_->token.cancel();
}

void TSKelvaneInterfaceBridge::setScreenQualityMode(int mode) {
    screenQualityMode_ = mode;
}

void TSKelvaneInterfaceBridge::setIsHumanMappingEnabled(bool enabled) {
    // The ticks look at this each time, but the processor learns of it only through
    // configureKelvane.
    isHumanMappingEnabled_ = enabled;
}

bool TSKelvaneInterfaceBridge::isSampling() const {
    platform::MutexLock lock(mutex_);
    // A stopped run stays in sampling_, so the token has to be asked as well.
    return sampling_ && !sampling_->token.isCancelled();
}

void TSKelvaneInterfaceBridge::configureKelvane() {
    TS_LOG_FUNCTION("-[TSKelvaneInterfaceBridge configureKelvane]");
    TS_LOG_INFO("-[TSKelvaneInterfaceBridge configureKelvane]");
    if (!kelvaneInterface_)
        return;
    // Set first: with a configuration already kept, the processor is built inside the next call,
    // from this flag.
    kelvaneInterface_->setIsHumanMappingEnabled(isHumanMappingEnabled_);
    kelvaneInterface_->configureKelvane();
}

// --- Starting and stopping ------------------------------------------------------------------

void TSKelvaneInterfaceBridge::startImageProcessingForMacOS(qint32 sessionId, qint32 screenQualityMode) {
    TS_LOG_FUNCTION("-[TSKelvaneInterfaceBridge startImageProcessingForMacOS:screenQualityMode:]");
    TS_LOG_INFO("Kelvane::%s", "-[TSKelvaneInterfaceBridge startImageProcessingForMacOS:screenQualityMode:]");
    if (!queues_)
        return;
    // Read once for the run, so a configuration that arrives later counts from the next start.
    // Without one the value is still 0, with which the guard stops nothing.
    const quint64 threshold = quint64(TSKelvaneConfigurationManager::sharedManager()->macOSMemoryThreshold());
    TS_LOG_INFO("Kelvane Memory Threshold macOS: %ld", qint64(threshold));
    startSampling(false, sessionId, screenQualityMode, threshold);
}

void TSKelvaneInterfaceBridge::startImageProcessingForIOS(qint32 sessionId, qint32 screenQualityMode) {
    TS_LOG_FUNCTION("-[TSKelvaneInterfaceBridge startImageProcessingForIOS:screenQualityMode:]");
    TS_LOG_INFO("Kelvane::%s", "-[TSKelvaneInterfaceBridge startImageProcessingForIOS:screenQualityMode:]");
    if (!queues_)
        return;
    // Each handheld start measures its memory baseline afresh.
    initialResidentSize_ = 0;
    const quint64 threshold = quint64(TSKelvaneConfigurationManager::sharedManager()->iOSMemoryThreshold());
    TS_LOG_INFO("Kelvane Memory Threshold iOS: %ld", qint64(threshold));
    startSampling(true, sessionId, screenQualityMode, threshold);
}

void TSKelvaneInterfaceBridge::startSampling(bool handheld, qint32 sessionId, qint32 screenQualityMode, quint64 threshold) {
    auto sampling = std::make_shared<Sampling>();
    sampling->handheld = handheld;
    sampling->sessionId = sessionId;
    sampling->screenQualityMode = screenQualityMode;
    sampling->threshold = threshold;
    screenQualityMode_ = screenQualityMode;
    // Restarts the average kept with totalProcessingTime_. A frame of the former run may still
    // finish after this; the report in submitText allows for a count of 0.
    frameCount_ = 0;
    std::shared_ptr<Sampling> replaced;
    {
        platform::MutexLock lock(mutex_);
        totalProcessingTime_ = 0;
        replaced = std::exchange(sampling_, sampling);
    }
    if (replaced)
        replaced->token.cancel();
    if (!handheld && sessionView_) {
        std::weak_ptr<TSKelvaneInterfaceBridge> weak = weak_from_this();
        // The view may outlive the bridge: its handler holds neither the
        // bridge nor its queue.
        sessionView_->setFrameChangeHandler([weak, sampling, capture = std::weak_ptr(queues_->capture)] {
            // Moves the change to the capture queue, where the ticks run too, so the counters and
            // marks of the run need no lock.
            if (const auto queue = capture.lock())
                queue->async([weak, sampling] {
                    if (const auto self = weak.lock())
                        self->frameChanged(sampling);
                });
        });
    }
    // The reset waits for a frame of an earlier start still in recognition.
    queues_->buffering->async([interface = kelvaneInterface_] { interface->resetKelvane(); });
    // The first tick comes without delay. On the Mac path its text goes through the serial
    // buffering queue, behind the reset queued above, so the reset call comes before the first
    // frame is submitted.
    scheduleTick(sampling, std::chrono::nanoseconds(0));
}

// Cancels without waiting: a frame already in recognition still reports and frees its slot. No
// status is posted here, so a caller that wants the mask gone has to post one, as
// invalidateKelvane does.
void TSKelvaneInterfaceBridge::stopImageProcessing() {
    std::shared_ptr<Sampling> sampling;
    {
        platform::MutexLock lock(mutex_);
        sampling = sampling_;
    }
    if (sampling)
        sampling->token.cancel();
}

void TSKelvaneInterfaceBridge::scheduleTick(const std::shared_ptr<Sampling>& sampling, std::chrono::nanoseconds delay) {
    std::weak_ptr<TSKelvaneInterfaceBridge> weak = weak_from_this();
    queues_->capture->after(
        delay,
        [weak, sampling] {
            const auto self = weak.lock();
            if (!self || sampling->token.isCancelled())
                return;
            // The next tick keeps the period, however long this one takes.
            self->scheduleTick(sampling, SamplingInterval);
            // The next firing is already set up, so leaving here skips one sample and not the run.
            // Example: tick 4 runs, a change is sampled early as tick 5, the timer's next firing
            // returns here uncounted, and the one after it is tick 6.
            if (std::exchange(sampling->tookNextTick, false))
                return;  // a change of the frame had it early
            ++sampling->ticks;
            if (sampling->handheld)
                self->handheldTick(sampling);
            else
                self->macTick(sampling);
        },
        sampling->token);
}

// A changed frame of a Mac customer is sampled once it has settled (no
// further change for a moment), in place of the next tick: a screen that
// changes after a still spell is read at once instead of at the next tick,
// and sampling stays at five frames a second at most. A frame in recognition,
// or a tick since the change, leaves the change to the ticks.
void TSKelvaneInterfaceBridge::frameChanged(const std::shared_ptr<Sampling>& sampling) {
    // Counted before the return below, because a settling wait already under way compares this
    // number to see whether the frame is still changing.
    ++sampling->changes;
    if (sampling->token.isCancelled() || sampling->changeWaiting || sampling->tookNextTick)
        return;
    sampling->changeWaiting = true;
    sampleWhenSettled(sampling, sampling->ticks);
}

// Waits until two readings of the change count agree. Armed at 5 and firing at 7, it waits again
// with 7; if 7 still stands, the frame has settled. The tick count stays the one from the
// beginning of the wait, so a tick that runs during any of the rounds ends them.
void TSKelvaneInterfaceBridge::sampleWhenSettled(const std::shared_ptr<Sampling>& sampling, quint64 ticks) {
    std::weak_ptr<TSKelvaneInterfaceBridge> weak = weak_from_this();
    queues_->capture->after(
        ChangeSettling,
        [weak, sampling, ticks, changes = sampling->changes] {
            const auto self = weak.lock();
            if (!self || sampling->token.isCancelled() || sampling->ticks != ticks) {
                // Has to be cleared on a way out that doesn't wait again, or frameChanged would
                // take up no later change of this run.
                sampling->changeWaiting = false;
                return;
            }
            if (sampling->changes != changes) {
                self->sampleWhenSettled(sampling, ticks);  // still changing
                return;
            }
            sampling->changeWaiting = false;
            if (self->textSlotFilled_)
                return;
            sampling->tookNextTick = true;
            ++sampling->ticks;
            self->macTick(sampling);
        },
        sampling->token);
}

void TSKelvaneInterfaceBridge::checkConnection(const std::shared_ptr<Sampling>& sampling) {
    // The view is asked on the main queue, by work that holds the view and the run but not the
    // bridge. A missing view counts as a lost connection, so such a run ends soon after its first
    // tick.
    queues_->main->async([view = sessionView_, sampling] {
        if (!view || !view->isConnected())
            sampling->token.cancel();
    });
}

// --- Ticks ------------------------------------------------------------------------------------

void TSKelvaneInterfaceBridge::macTick(const std::shared_ptr<Sampling>& sampling) {
    TS_LOG_FUNCTION("-[TSKelvaneInterfaceBridge startImageProcessingForMacOS:screenQualityMode:]_block_invoke");
    // Checked first, even while a frame is in recognition, so that a slow analysis can't keep the
    // guard from running.
    if (isMemoryUsageBeyondThreshold(sampling->threshold)) {
        invalidateKelvane(QStringLiteral("macOS"), sampling->sessionId);
        return;
    }
    // A frame still in recognition: this tick does nothing at all.
    if (textSlotFilled_)
        return;
    TS_LOG_DEBUG("Kelvane:Extracting image buffer");
    sampling->frameProcessingStartTime = Clock::now();
    // The slot is empty here, so textFrame_ may be overwritten. If copyFrame gives no frame, the
    // slot stays empty and the next tick tries again.
    if (sessionView_ && sessionView_->copyFrame(textFrame_)) {
        if (debugData_ && platform::boolValue(debugData_->value(QStringLiteral("EnableImageStorageFromSS"))))
            storeImage(textFrame_, QStringLiteral("SSImageLocation"));
        // Read once, so that filling the slot and queueing the check agree even if the setter runs
        // in between.
        const bool explicitContent = isHumanMappingEnabled_;
        // The explicit-content check shares the frame: the next copy from
        // the view replaces a shared image rather than writing into it.
        if (explicitContent && !explicitSlotFilled_) {
            explicitFrame_ = textFrame_;
            explicitSlotFilled_ = true;
        }
        // Marked before the work is queued, so no tick can overwrite the frame while it waits.
        textSlotFilled_ = true;
        std::weak_ptr<TSKelvaneInterfaceBridge> weak = weak_from_this();
        queues_->buffering->async([weak, sampling] {
            if (const auto self = weak.lock())
                self->submitText(sampling);
        });
        // Queued even if the slot still held an earlier frame, which is then the one checked; if
        // the slot has been emptied by then, submitExplicitContent just returns.
        if (explicitContent)
            queues_->explicitContent->async([weak, sampling] {
                if (const auto self = weak.lock())
                    self->submitExplicitContent(sampling);
            });
    }
    checkConnection(sampling);
}

void TSKelvaneInterfaceBridge::handheldTick(const std::shared_ptr<Sampling>& sampling) {
    TS_LOG_FUNCTION("-[TSKelvaneInterfaceBridge startImageProcessingForIOS:screenQualityMode:]_block_invoke");
    if (isMemoryUsageBeyondThreshold(sampling->threshold)) {
        invalidateKelvane(QStringLiteral("iOS"), sampling->sessionId);
        return;
    }
    std::weak_ptr<TSKelvaneInterfaceBridge> weak = weak_from_this();
    if (!textSlotFilled_) {
        sampling->frameProcessingStartTime = Clock::now();
        // The window is grabbed on the main queue; the frame comes back here.
        queues_->main->async([weak, sampling] {
            const auto self = weak.lock();
            if (!self || !self->sessionView_)
                return;
            const QImage grabbed = self->sessionView_->grabWindowContent();
            if (grabbed.isNull())
                return;
            self->queues_->capture->async([weak, sampling, grabbed] {
                const auto self = weak.lock();
                // The slot is filled only after the trip to the main queue, so a second tick may
                // have started a grab meanwhile. A grab that comes back while the slot is filled
                // is dropped.
                if (!self || self->textSlotFilled_)
                    return;
                // Whether it is the last frame again is the analysis's to tell.
                self->textFrame_ = grabbed.convertToFormat(QImage::Format_RGB32);
                if (self->isHumanMappingEnabled_ && !self->explicitSlotFilled_) {
                    self->explicitFrame_ = self->textFrame_;
                    self->explicitSlotFilled_ = true;
                }
                self->textSlotFilled_ = true;
                self->submitText(sampling);
            });
        });
    }
    // This tick's own grab is still to come back, so what gets checked here is as a rule a frame
    // stored by an earlier tick. The check is queued whether or not the text slot is filled.
    if (isHumanMappingEnabled_)
        queues_->explicitContent->async([weak, sampling] {
            if (const auto self = weak.lock())
                self->submitExplicitContent(sampling);
        });
    checkConnection(sampling);
}

// The slot is freed only in the report, so sampling depends on the wrapper calling back for each
// frame; it does so even when it has no processor.
void TSKelvaneInterfaceBridge::submitText(const std::shared_ptr<Sampling>& sampling) {
    if (!textSlotFilled_)
        return;
    ++frameCount_;
    TS_LOG_DEBUG_IN("-[TSKelvaneInterfaceBridge processImage:sessionId:screenQualityMode:completionHandler:]", "Kelvane::%s",
                    "-[TSKelvaneInterfaceBridge processImage:sessionId:screenQualityMode:completionHandler:]");
    if (debugData_ && platform::boolValue(debugData_->value(QStringLiteral("EnableImageStorageAfterCopy"))))
        storeImage(textFrame_, QStringLiteral("AfterCopyImageLocation"));
    TS_LOG_DEBUG_IN("-[TSKelvaneInterfaceBridge processImage:sessionId:screenQualityMode:completionHandler:]",
                    "Sending data to TSVisionTrackerProcessor");
    // The report may come after processImage returns, on whatever thread
    // the analysis ends: it holds the bridge weakly.
    kelvaneInterface_->processImage(textFrame_, sampling->screenQualityMode, sampling->sessionId,
                                    [weak = weak_from_this(), sampling](const platform::OptionalError&) {
                                        const auto self = weak.lock();
                                        if (!self)
                                            return;
                                        // Counts from the tick, so it includes the copy or grab
                                        // and the wait in the queues, not the recognition alone.
                                        // The start time has to be read before the slot is freed,
                                        // since the next tick may then overwrite it.
                                        const double elapsed =
                                            std::chrono::duration<double>(Clock::now() - sampling->frameProcessingStartTime).count();
                                        double average;
                                        {
                                            platform::MutexLock lock(self->mutex_);
                                            self->totalProcessingTime_ += elapsed;
                                            // frameCount_ is 0 if a new start came while this
                                            // frame was in recognition; the floor of 1 avoids a
                                            // division by zero. Normally, two frames of 0.2 and
                                            // 0.4 seconds give 0.6 / 2 = 0.3.
                                            average = self->totalProcessingTime_ / std::max(1, int(self->frameCount_));
                                        }
                                        // The two kinds of customer say it each in its own way.
                                        if (sampling->handheld)
                                            TS_LOG_DEBUG_IN("-[TSKelvaneInterfaceBridge processImage]",
                                                            "Tessera: Current frame processing time=%f", elapsed);
                                        else
                                            TS_LOG_DEBUG_IN("-[TSKelvaneInterfaceBridge processImage]",
                                                            "Tessera:Current frame processing time=%f", elapsed);
                                        TS_LOG_DEBUG_IN("-[TSKelvaneInterfaceBridge processImage]",
                                                        "Tessera: Average frame processing time=%f", average);
                                        // Comes last, because from here on the capture queue may
                                        // write textFrame_ again.
                                        self->textSlotFilled_ = false;
                                    });
}

void TSKelvaneInterfaceBridge::submitExplicitContent(const std::shared_ptr<Sampling>& sampling) {
    if (!explicitSlotFilled_)
        return;
    TS_LOG_INFO_IN("-[TSKelvaneInterfaceBridge processImageForExplicitContent:sessionId:completionHandler:]", "Kelvane::%s",
                   "-[TSKelvaneInterfaceBridge processImageForExplicitContent:sessionId:completionHandler:]");
    if (debugData_ && platform::boolValue(debugData_->value(QStringLiteral("EnableImageStorageAfterCopy"))))
        storeImage(explicitFrame_, QStringLiteral("AfterCopyImageLocation"));
    TS_LOG_INFO_IN("-[TSKelvaneInterfaceBridge processImageForExplicitContent:sessionId:completionHandler:]",
                   "Processing image for explicit content");
    // The verdict goes to the wrapper's own handler, so the callback has nothing to do, and the
    // slot is freed as soon as the call returns, without waiting for the report.
    kelvaneInterface_->processImageForExplicitContent(explicitFrame_, sampling->sessionId, [](const platform::OptionalError&) {});
    explicitSlotFilled_ = false;
}

// --- The memory guard ----------------------------------------------------------------------------

bool TSKelvaneInterfaceBridge::isMemoryUsageBeyondThreshold(quint64 thresholdMB) {
    TS_LOG_FUNCTION("-[TSKelvaneInterfaceBridge isMemoryUsageBeyondThreshold:]");
    if (thresholdMB == 0) {
        TS_LOG_ERROR("Kelvane memory threshold value out of bounds: threshold=%ld", qint64(0));
        return false;
    }
    const platform::Expected<quint64> resident = residentSize_ ? residentSize_() : platform::residentSize();
    if (!resident) {
        TS_LOG_ERROR("Kelvane Memory Usage: Error with task_info(): %s", resident.error().localizedDescription());
        // A failed reading counts as within the limit, so it doesn't end the run.
        return false;
    }
    quint64 expected = 0;
    // Takes effect only while the baseline is 0, so the first reading becomes the baseline and its
    // own growth is 0. A handheld start zeroes it; a Mac start doesn't, so Mac runs go on
    // measuring from the earlier one.
    initialResidentSize_.compare_exchange_strong(expected, *resident);
    const quint64 initial = initialResidentSize_;
    // The unsigned difference wraps when memory has shrunk, and the cast makes it negative:
    // 500,000,000 against a baseline of 600,000,000 gives -100,000,000.
    const qint64 difference = qint64(*resident - initial);
    // Decimal megabytes, rounded towards zero: with a limit of 1000, growth of 1,000,999,999 bytes
    // counts as 1000 and is within it, while 1,001,000,000 counts as 1001 and is beyond.
    const qint64 megabytes = difference / 1'000'000;
    TS_LOG_DEBUG("Kelvane Memory Usage: Resident Size = %ld, Initial Size = %ld, Diff = %ld, DiffInMB = %ld", qint64(*resident),
                 qint64(initial), difference, megabytes);
    // The sign is tested first, as a negative number of megabytes cast to unsigned would look like
    // a huge growth.
    if (difference <= 0 || quint64(megabytes) <= thresholdMB)
        return false;
    TS_LOG_WARNING("Kelvane Memory Usage Beyond Limit. Diff in MB: %ld", megabytes);
    return true;
}

void TSKelvaneInterfaceBridge::invalidateKelvane(const QString& platformName, qint32 sessionId) {
    TS_LOG_FUNCTION("-[TSKelvaneInterfaceBridge invalidateKelvane:sessionId:]");
    TS_LOG_INFO("Kelvane::%s", "-[TSKelvaneInterfaceBridge invalidateKelvane:sessionId:]");
    const QVariantMap status{{QStringLiteral("piiExists"), false},
                             {QStringLiteral("piiType"), QStringLiteral("nil")},
                             {QStringLiteral("sessionID"), platform::number(qint64(sessionId))}};
    stopImageProcessing();
    // Posted directly and not through postPiiDetectionStatus, which would turn piiExists back to
    // true while explicit content is masked.
    platform::NotificationCenter::defaultCenter().post(TSKelvaneInterface::PiiDetectionStatusNotification, nullptr, status);
    TS_LOG_INFO("Notification to Unmask inside memorythreshold %@ %@", platformName, status);
    TSEventManager::logEventWithIdentifier(6004, platform::number(qint64(sessionId)),
                                           QStringLiteral("Disabled Kelvane since memory usage is going beyond threshold."));
}

// --- The debug list and its image store ------------------------------------------------------------

QString TSKelvaneInterfaceBridge::applicationDataDirectory() {
    return platform::Paths::machineApplicationSupport() + QStringLiteral("/Tessera");
}

void TSKelvaneInterfaceBridge::loadDebugPlist() {
    TS_LOG_FUNCTION("-[TSKelvaneInterfaceBridge loadDebugPlist]");
    const QString path = applicationDataDirectory() + QLatin1Char('/') + DebugListName;
    const QFileInfo file(path);
    // A missing list isn't logged as an error. As with the failures below, debugData_ stays empty
    // and no image is stored.
    if (!file.exists())
        return;
    // Only a list that root or this user keeps, and no one else may change, counts.
    const bool trustedOwner = file.ownerId() == 0 || file.ownerId() == ::getuid();
    const bool othersMayWrite = file.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther);
    // QFileInfo gives the owner and permissions of a link's target, so a link is refused by a test
    // of its own.
    if (!trustedOwner || othersMayWrite || file.isSymLink()) {
        TS_LOG_ERROR("Error while loading debug data: %@", QStringLiteral("the debug list may be changed by others"));
        return;
    }
    const platform::Expected<QVariant> list = platform::readPropertyListFile(path);
    if (!list || !platform::isDictionary(*list)) {
        TS_LOG_ERROR("Error while loading debug data: %@",
                     list ? QStringLiteral("not a dictionary") : list.error().localizedDescription());
        return;
    }
    debugData_ = list->toMap();
}

void TSKelvaneInterfaceBridge::storeImage(const QImage& image, const QString& locationKey) const {
    TS_LOG_FUNCTION("-[TSKelvaneInterfaceBridge storeImage:atPath:]");
    // Callers must have checked that debugData_ is there. An empty location, or one that cleans to
    // the current directory, such as ./, means that nothing is stored.
    const QString folder = QDir::cleanPath(platform::stringValue(debugData_->value(locationKey)));
    if (folder.isEmpty() || folder == QLatin1String("."))
        return;
    if (!QDir().mkpath(folder)) {
        TS_LOG_ERROR("Error while creating directory, Error : %@", folder);
        return;
    }
    // Named to the second, so images stored in one folder within the same second share a file, and
    // the last one written remains.
    const QString path = folder + QStringLiteral("/Image_%1.png").arg(QDateTime::currentDateTime().toString(
                                                                          QStringLiteral("yyyy-MM-dd HH-mm-ss")));
    TS_LOG_INFO("Storing Image at location: %@", path);
    // The frames show a customer's screen: readable by the advisor alone.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        TS_LOG_ERROR("Failed to create CGImageDestination for %@", path);
        return;
    }
    QFile file;
    // With AutoCloseHandle the QFile closes the descriptor when it goes out of scope, so there is
    // no close here.
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle) || !image.save(&file, "PNG"))
        TS_LOG_ERROR("Failed to write image to %@", path);
}

} // namespace tessera
