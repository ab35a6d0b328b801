// The advisor window's screenshot: the window as it shows the selected
// session, saved where the advisor chooses, copied for upload into the
// metadata folder, announced to the web service and, for a host's session,
// to the host, whose copy is erased once the host has answered.
#include "app/window/TSSAdvisorWindowControllerPrivate.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/operations/OperationSupport.h"
#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/TSEventManager.h"
#include "app/foundation/TSUtility.h"
#include "app/foundation/TracewellReporterHelper.h"
#include "app/logging/TSApplicationLine.h"
#include "app/logging/TSLogger.h"
#include "app/session/TSSOstromHelper.h"
#include "app/session/TSScreenSharingSession.h"
#include "app/session/TSSessionInfoKeys.h"
#include "app/signin/TSUserSession.h"
#include "app/window/AdvisorScreenshots.h"
#include "app/window/TSSummaryViewController.h"
#include "frameworks/recording/QSRScreenshotManager.h"
#include "libs/logging/LogFunctionName.h"
#include "platform/AlertPresenter.h"
#include "platform/Timer.h"
#include "platform/Format.h"
#include "platform/Paths.h"
#include "platform/Queue.h"
#include "platform/SecureErase.h"
#include "platform/Value.h"
#include "platform/ui/SavePanel.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace tessera {

namespace {

qint64 sessionNumberOf(const std::shared_ptr<ScreenSharingSession>& session) {
    const QVariant id = session ? session->userInfo().value(SessionInfoKey::sessionId) : QVariant();
    return platform::isString(id) ? platform::integerValue(id) : -1;
}

} // namespace

TSSAdvisorWindowController::ScreenshotNames TSSAdvisorWindowController::screenshotNames(const QDateTime& start,
                                                                                         const QVariant& tesseraId,
                                                                                         const QVariant& sessionId) {
    return AdvisorScreenshots::names(start, tesseraId, sessionId);
}

QString TSSAdvisorWindowController::savedScreenshotPath(const QString& chosen) {
    return AdvisorScreenshots::savedPath(chosen);
}

void TSSAdvisorWindowController::eraseLeftoverHostScreenshots() {
    AdvisorScreenshots::eraseLeftoverHostCopies();
}

int TSSAdvisorWindowController::eraseHostScreenshotsIn(const QString& folderPath) {
    return AdvisorScreenshots::eraseHostCopiesIn(folderPath);
}

void TSSAdvisorWindowController::eraseHostScreenshots(const QString& sessionId) {
    d_->screenshots.eraseHostCopies(sessionId);
}

void TSSAdvisorWindowController::setScreenshotClockForTesting(std::function<QDateTime()> clock) {
    d_->screenshots.setClock(std::move(clock));
}

bool TSSAdvisorWindowController::isScreenShotButtonSelected() const {
    return d_->screenshots.isTaking();
}

void TSSAdvisorWindowController::captureScreenShot() {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController captureScreenShot:]");
    Impl& d = ui();
    if (d.screenShotSegment && d.screenShotSegment->isChecked())
        d.screenShotSegment->setChecked(false);
    if (!activeSessionView()) {
        d.screenshots.setTaking(false);
        validateMaxSession();
        return;
    }
    d.screenshots.setTaking(true);
    d.summaryViewController->addButtonPopup()->setEnabled(false);
    d.addButtonPopup->setEnabled(false);
    TracewellReporterHelper::reportEventWithUniqueID(QStringLiteral("TSSAdvisorWindowController.captureScreenShot"),
                                                     QStringLiteral("TSSAdvisorWindowController"), QStringLiteral("Screenshot"));
    const QDateTime start = d.screenshots.now();
    const auto session = getActiveSession();
    const QVariant sessionId = session ? session->userInfo().value(SessionInfoKey::sessionId) : QVariant();
    const ScreenshotNames names =
        screenshotNames(start, TSUserSession::currentSession()->info().value(QStringLiteral("tesseraId")), sessionId);
    QSRScreenshotManager::captureScreenshot(
        quint32(d.window->winId()), [weak = weak_from_this(), names, mode = d.application.mode](const QImage& image, const platform::OptionalError& error) {
            if (image.isNull()) {
                TSLogger::logError(QStringLiteral("Failed to capture screenshot with Error=") +
                                   (error ? error->localizedDescription() : QString()));
                platform::Queue::main()->async([weak] {
                    if (const auto self = weak.lock()) {
                        self->d_->screenshots.setTaking(false);
                        self->validateMaxSession();
                    }
                });
                return;
            }
            const QString metaData = TSUtility::getMetaDataFolder();
            const QString upload = QDir(metaData).filePath(names.uploadFile);
            const QString hostCopy = mode->isStandalone()
                                         ? QString()
                                         : QDir(metaData).filePath(names.hostCopy);
            QString desktop = QDir(platform::Paths::homeDirectory()).filePath(QStringLiteral("Desktop"));
            if (!QDir().mkpath(desktop))
                desktop.clear();
            TSLogger::logInfo(QStringLiteral("Opening screenshotSavePanel"));
            platform::Queue::main()->async([weak, image, names, upload, hostCopy, desktop] {
                const auto self = weak.lock();
                if (!self)
                    return;
                platform::ui::SavePanel::shared()->begin(
                    {names.suggestedName, desktop, self->d_->window.get(), {QStringLiteral("PNG image (*.png)")}},
                    [weak, image, upload, hostCopy](int response, const QString& chosen) {
                        const auto self = weak.lock();
                        if (!self)
                            return;
                        if (response != platform::ui::SavePanelCancel && response != platform::ui::SavePanelOK)
                            return;
                        self->d_->screenshots.setTaking(false);
                        self->validateMaxSession();
                        if (response == platform::ui::SavePanelOK)
                            self->saveScreenshot(image, chosen, upload, hostCopy);
                    });
            });
        });
}

void TSSAdvisorWindowController::saveScreenshot(const QImage& image, const QString& chosen, const QString& upload,
                                                const QString& hostCopy) {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController saveScreenshot]");
    if (chosen.isEmpty())
        return;
    const QString saved = AdvisorScreenshots::savedPath(chosen);
    const bool savedWritten = AdvisorScreenshots::writePng(image, saved);
    if (savedWritten) {
        TSLogger::logInfo(QStringLiteral("Advisor view screen shot ") + saved + QStringLiteral(" file successfully created"));
    } else {
        TSLogger::logError(QStringLiteral("Advisor view screen shot ") + saved + QStringLiteral(" file not created"));
        // The advisor chose the place: they learn that nothing is there, and why.
        platform::Alert alert;
        alert.alertStyle = platform::AlertStyle::Warning;
        alert.messageText = localizedText(QStringLiteral("LOC_TSScreenshotNotSavedTitle"));
        alert.informativeText = localizedFormat(AdvisorScreenshots::diskIsFull(QFileInfo(saved).path())
                                                    ? QStringLiteral("LOC_TSScreenshotDiskFullMessage")
                                                    : QStringLiteral("LOC_TSScreenshotNotSavedMessage"),
                                                QDir::toNativeSeparators(saved));
        alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_TSSOKTitle")));
        platform::AlertPresenter::shared()->beginSheetModal(alert, d_->window.get(), [](int) {});
    }
    const auto session = getActiveSession();
    const qint64 sessionNumber = sessionNumberOf(session);
    const bool uploadWritten = AdvisorScreenshots::writePng(image, upload);
    const bool hostWritten = hostCopy.isEmpty() || AdvisorScreenshots::writePng(image, hostCopy);
    if (!uploadWritten) {
        TSLogger::logError(QStringLiteral("Ostrom upload screen shot ") + QUrl::fromLocalFile(upload).toString() +
                           QStringLiteral(" file not created"));
        TSEventManager::logEventWithIdentifier(2044, platform::number(sessionNumber), QStringLiteral("Remote screenshot failed"));
    }
    if (!uploadWritten || !hostWritten) {
        // The advisor hears that the screenshot is not with the session's
        // records yet; what the disk could not take is written once it can.
        QList<AdvisorScreenshots::Unwritten>& unwritten = d_->screenshots.unwritten();
        const bool kept = unwritten.size() < AdvisorScreenshots::MaximumUnwritten;
        if (kept)
            unwritten.append({image, uploadWritten ? QString() : upload, hostWritten ? QString() : hostCopy, sessionNumber});
        platform::Alert alert;
        alert.alertStyle = platform::AlertStyle::Warning;
        alert.messageText = localizedText(QStringLiteral("LOC_TSScreenshotNotStoredTitle"));
        alert.informativeText = localizedText(kept ? QStringLiteral("LOC_TSScreenshotNotStoredMessage")
                                                   : QStringLiteral("LOC_TSScreenshotNotKeptMessage"));
        alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_TSSOKTitle")));
        // After the alert that it was not saved, when there is one: one over
        // the other, the first could not be read.
        platform::AlertPresenter::shared()->beginSheetModalAfterOpenSheets(alert, d_->window.get(), [](int) {});
        if (kept && !d_->screenshots.unwrittenTimer())
            d_->screenshots.unwrittenTimer() = platform::Timer::repeating(
                timerQueue(), AdvisorScreenshots::UnwrittenRetryInterval, [weak = weak_from_this()] {
                    if (const auto self = weak.lock())
                        self->writeUnwrittenScreenshots();
                });
    }
    if (uploadWritten)
        screenshotUploadWritten(upload, sessionNumber);
    if (!hostCopy.isEmpty() && hostWritten)
        sendScreenshotToHost(hostCopy);
    if (!uploadWritten) {
        d_->screenshots.setTaking(false);
        validateMaxSession();
    }
}

void TSSAdvisorWindowController::screenshotUploadWritten(const QString& upload, qint64 sessionNumber) {
    TSLogger::logInfo(QStringLiteral("Ostrom upload screen shot ") + QUrl::fromLocalFile(upload).toString() +
                      QStringLiteral(" file successfully created"));
    TSLogger::logInfo(QStringLiteral("Called uploadMetaData"));
    if (const auto helper = TSSOstromHelper::sharedInstance())
        helper->uploadMetaData();
    TSEventManager::logEventWithIdentifier(2005, platform::number(sessionNumber), QStringLiteral("Remote screenshot taken"));
}

void TSSAdvisorWindowController::writeUnwrittenScreenshots() {
    QList<AdvisorScreenshots::Unwritten>& unwritten = d_->screenshots.unwritten();
    for (auto each = unwritten.begin(); each != unwritten.end();) {
        if (!each->upload.isEmpty() && AdvisorScreenshots::writePng(each->image, each->upload)) {
            screenshotUploadWritten(each->upload, each->session);
            each->upload.clear();
        }
        if (!each->hostCopy.isEmpty() && AdvisorScreenshots::writePng(each->image, each->hostCopy)) {
            sendScreenshotToHost(each->hostCopy);
            each->hostCopy.clear();
        }
        each = each->upload.isEmpty() && each->hostCopy.isEmpty() ? unwritten.erase(each) : std::next(each);
    }
    if (unwritten.isEmpty()) {
        if (const platform::TimerPtr timer = std::exchange(d_->screenshots.unwrittenTimer(), nullptr))
            timer->invalidate();
    }
}

void TSSAdvisorWindowController::sendScreenshotToHost(const QString& hostCopy) {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController sendScreenshotToHost]");
    const auto session = getActiveSession();
    if (!session)
        return;
    const QFileInfo file(hostCopy);
    if (!file.exists() || (!file.birthTime().isValid() && !file.lastModified().isValid()))
        return;
    QVariantMap parameters;
    if (const auto request = requestSession()) {
        const QVariant lsid = request->userInfo().value(SessionInfoKey::lsid);
        if (lsid.isValid())
            parameters.insert(QStringLiteral("LSID"), lsid);
    }
    parameters.insert(QStringLiteral("filePath"), hostCopy);
    parameters.insert(QStringLiteral("fileSize"), platform::number(file.size()));
    parameters.insert(QStringLiteral("fileCreationDate"), file.birthTime().isValid() ? file.birthTime() : file.lastModified());
    const QVariant interaction = session->userInfo().value(QStringLiteral("interactionId"));
    QVariantMap event{{QStringLiteral("MESSAGE_ID"), QStringLiteral("1002")},
                      {QStringLiteral("TXN_ID"), interaction.isValid() ? interaction : QVariant(QStringLiteral("NA"))},
                      {QStringLiteral("EVENT_TYPE"), QStringLiteral("SCREENSHOT_UPDATE_EVENT")},
                      {QStringLiteral("EVENT_PARAM"), parameters}};
    const QVariant apiVersion = operations::apiVersion();
    if (apiVersion.isValid())
        event.insert(QStringLiteral("API_VERSION"), apiVersion);
    const auto channel = TSCommunicationChannel::channelWithIdentifier(1);
    if (d_->application.mode->isStandalone() || !channel)
        return;
    // The copy is the host's until it answers; it goes with its session at
    // the latest, and a copy left by an earlier run goes at the next start.
    const QString sessionId = platform::stringValue(session->userInfo().value(SessionInfoKey::sessionId));
    d_->screenshots.keepHostCopy(sessionId, hostCopy);
    channel->sendData(event, [weak = weak_from_this(), hostCopy, sessionId](const QVariant& reply, const platform::OptionalError& error) {
        if (!reply.isValid()) {
            TS_LOG_DEBUG_IN("-[TSSAdvisorWindowController sendScreenshotToHost]", "an error occurred: %s",
                            qUtf8Printable(error ? error->localizedDescription() : QString()));
            return;
        }
        platform::overwriteAndUnlink(hostCopy);
        platform::Queue::main()->async([weak, hostCopy, sessionId] {
            if (const auto self = weak.lock())
                self->d_->screenshots.hostTook(sessionId, hostCopy);
        });
    });
}

} // namespace tessera
