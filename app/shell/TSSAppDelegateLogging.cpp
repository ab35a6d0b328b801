// The logger's level and rolling after sign-in, and the retention of the
// suite's logs, the services' log folders and the metadata folder.

#include "app/shell/TSSAppDelegate.h"

#include "app/foundation/TSConfigurationManager.h"
#include "app/foundation/TSUtility.h"
#include "app/logging/TSApplicationLine.h"
#include "app/logging/TSFileManager.h"
#include "app/shell/TSMainViewController.h"
#include "app/shell/TSSAppDelegateImpl.h"
#include "app/signin/TSUserSession.h"
#include "libs/logging/TAVLogger.h"
#include "libs/logging/TAVLoggerFileUploadDelegate.h"
#include "platform/Mutex.h"
#include "platform/http/Request.h"
#include "platform/Bundle.h"
#include "platform/Queue.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"
#include "platform/screensharing/ScreenSharingView.h"

#include <QDate>

#include <mutex>

namespace tessera {

namespace {

constexpr qint64 DefaultRetentionDays = 30;

platform::Mutex cleanUpQueueMutex;
std::shared_ptr<platform::Queue> testCleanUpQueue TESSERA_GUARDED_BY(cleanUpQueueMutex);

std::shared_ptr<platform::Queue> cleanUpQueue() {
    platform::MutexLock lock(cleanUpQueueMutex);
    return testCleanUpQueue ? testCleanUpQueue : platform::Queue::global();
}

// The days of a retention answer: 30 without a positive value.
qint64 retentionDays(const QVariant& value) {
    const qint64 days = platform::integerValue(value);
    return days > 0 ? days : DefaultRetentionDays;
}

// Runs the deletions of one answer on the clean-up queue.
void retention(const QString& name, std::function<void(qint64 days)> deletions) {
    TSConfigurationManager::configurationForName(name, [deletions = std::move(deletions)](const QVariant& value,
                                                                                          const platform::OptionalError&) {
        const qint64 days = retentionDays(value);
        cleanUpQueue()->async([deletions, days] { deletions(days); });
    });
}

// The upload path's delegate: the advisor's single-sign-on headers on every
// upload while the application is online.
class LogUploadDelegate : public tav::TAVLoggerFileUploadDelegate {
public:
    bool attachAuthTokenToRequest(platform::http::Request& request) override {
        if (TSMainViewController::sharedController()->applicationState() != TSMainViewController::Online) {
            tav::TAVLogger::setLogServiceURL(QUrl(), TSSAppDelegate::logUploadDelegate());
            return false;
        }
        const QVariantMap info = TSUserSession::currentSession()->info();
        if (!info.contains(TSUserSession::ServiceTicketKey))
            return false;
        request.setValueForHTTPHeaderField(platform::stringValue(info.value(TSUserSession::ServiceTicketKey)),
                                           QStringLiteral("X-Corvana-OSX-SSO-Token"));
        request.setValueForHTTPHeaderField(platform::stringValue(info.value(TSUserSession::UserIdKey)),
                                           QStringLiteral("X-Corvana-ZU-Username"));
        return true;
    }

    void didFailToUploadWithError(const platform::Error& error) override {
        const char* const function = "-[TSSAppDelegate didFailToUploadWithError:]";
        TS_LOG_INFO_IN(function, "START");
        if (TSMainViewController::sharedController()->applicationState() == TSMainViewController::Online) {
            TS_LOG_INFO_IN(function, "application is online");
            if (TSUserSession::currentSession()->info().contains(TSUserSession::ServiceTicketKey)) {
                TS_LOG_DEBUG_IN(function, "didFailedToUploadWithError - %@", platform::description(error));
                platform::Queue::global()->async([] { TSSAppDelegate::sendLogToServer([](const QVariant&) {}); });
            }
        }
        TS_LOG_INFO_IN(function, "END");
    }
};

} // namespace

std::shared_ptr<tav::TAVLoggerFileUploadDelegate> TSSAppDelegate::logUploadDelegate() {
    static const auto delegate = std::make_shared<LogUploadDelegate>();
    return delegate;
}

void TSSAppDelegate::setLoggerEnabled(bool enabled) {
    if (enabled) {
        tav::TAVLogger::setFileLoggerRollingFrequency(30.0);
        tav::TAVLogger::setLogServiceURL(QUrl(twsLoggerUrl()), logUploadDelegate());
    } else {
        tav::TAVLogger::setFileLoggerRollingFrequency(600.0);
        tav::TAVLogger::setLogServiceURL(QUrl(), {});
    }
}

void TSSAppDelegate::sendLogToServer(const std::function<void(const QVariant&)>& completion) {
    TS_LOG_DEBUG_IN("-[TSSAppDelegate sendLogToServer:]", "-[TSSAppDelegate sendLogToServer:]");
    if (TSUserSession::currentSession()->info().contains(TSUserSession::ServiceTicketKey))
        TS_LOG_DEBUG_IN("-[TSSAppDelegate sendLogToServer:]", "Successfully sending the log to Server");
    else if (completion)
        completion(QVariant());
}

void TSSAppDelegate::observeAuthTokenOnce() {
    platform::MutexLock lock(d_->mutex);
    if (d_->authTokenObserver)
        return;
    const auto alive = weakPtr();
    // The token may change on the sign-in's thread: the logger is switched on the main queue.
    d_->authTokenObserver = TSUserSession::currentSession()->addInfoObserver(QStringLiteral("ctws-st-auth-token"), [alive](const QVariant&) {
        platform::postToUnlessCurrent(alive, [](TSSAppDelegate& delegate) { delegate.setLoggerEnabled(false); });
    });
}

unsigned TSSAppDelegate::loggerLevelForServerLevel(const QVariant& value, bool failed) {
    // The server sends numbers as text.
    bool number = false;
    const qint64 level = value.toLongLong(&number);
    if (failed || !number)
        return 4;
    switch (level) {
    case 0: return 3;
    case 1: return 4;
    case 2: return 6;
    default: return 4;
    }
}

void TSSAppDelegate::setUpLogging() {
    const char* const function = "-[TSSAppDelegate setUpLogging]";
    TS_LOG_INFO_IN(function, "START");
    const auto alive = weakPtr();
    TSConfigurationManager::configurationForName(QStringLiteral("LOGGING_LEVEL"),
                                                 [alive](const QVariant& value, const platform::OptionalError& error) {
                                                     tav::TAVLogger::setLogLevel(loggerLevelForServerLevel(value, error.has_value()));
                                                     // (The configuration may come on its reply's thread.)
                                                     platform::postToUnlessCurrent(alive, [](TSSAppDelegate& delegate) { delegate.openFirstStandaloneWindow(); });
                                                 });
    tav::TAVLogger::setFileLoggerRollingFrequency(30.0);
    tav::TAVLogger::setFileLoggerMaxFileSize(1048576);
    TS_LOG_INFO_IN(function, "END");
}

void TSSAppDelegate::setupSSFrameworkLogging() {
    const char* const function = "-[TSSAppDelegate setupSSFrameworkLogging]";
    TS_LOG_INFO_IN(function, "START");
    const QVariant machineWide = platform::UserDefaults(QStringLiteral("com.corvana.RemoteManagement")).objectForKey(QStringLiteral("QVDCollectLogs"));
    const QString bundleName = platform::Bundle::main().objectForInfoDictionaryKey(QStringLiteral("CFBundleName")).toString();
    const QString path = QStringLiteral("%1/%2_%3.log")
                             .arg(TSFileManager::logsDirectory(bundleName, SearchPathDirectory::Library, QStringLiteral("Logs")),
                                  QStringLiteral("ScreenSharing_Halyard"), QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    const bool collect = (platform::isBool(machineWide) && machineWide.toBool())
                         || platform::UserDefaults::standardUserDefaults()->boolForKey(QStringLiteral("CollectLogs"));
    if (collect) {
        using platform::screensharing::ScreenSharingView;
        ScreenSharingView::openLogFile(path);
        ScreenSharingView::setLogCutOffLevel(7);
        ScreenSharingView::setLogExtraInformation(true);
    }
    TS_LOG_INFO_IN(function, "END");
}

void TSSAppDelegate::deleteOldLogs() {
    retention(QStringLiteral("LOG_RETENTION_PERIOD"), [](qint64 days) { TSFileManager::deleteScreenSharingHalyardLogsOlderThanDays(days); });
    retention(QStringLiteral("TESSERA_LOG_RETENTION_PERIOD"), [](qint64 days) {
        for (const char* service : {"LTOstromUploader", "LTNetworkMoniter", "LTScreenRecorder"})
            TSFileManager::deleteFolderName(QLatin1String(service), SearchPathDirectory::Library, QStringLiteral("Logs"));
        for (const char* folder : {"Tessera", "TesseraAgent", "TesseraIT", "TesseraUAT"})
            TSFileManager::deleteLogFilesForFolderName(QLatin1String(folder), days, SearchPathDirectory::Library, QStringLiteral("Logs"));
        for (const char* folder : {"TesseraIT", "TesseraUAT", "Tessera", "TesseraAgent"})
            TSFileManager::deleteLogFilesForFolderName(QLatin1String(folder), days, SearchPathDirectory::Library,
                                                       QStringLiteral("com.corvana.tavlogger"));
    });
    retention(QStringLiteral("TESSERA_METADATA_RETENTION_PERIOD"),
              [](qint64 days) { TSFileManager::deleteMetaDataFilesForFolderName(TSUtility::getMetaDataFolder(), days); });
}

void TSSAppDelegate::setCleanUpQueueForTesting(std::shared_ptr<platform::Queue> queue) {
    platform::MutexLock lock(cleanUpQueueMutex);
    testCleanUpQueue = std::move(queue);
}

} // namespace tessera
