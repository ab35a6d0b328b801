/*
 * Holds application-wide state behind accessors, sets up the environment and looks after the debug
 * logging profile. Strings, handlers and the sign-on wrapper sit in d_ under one mutex, while the
 * coordinator has a mutex of its own. Set-up turns the environment index into a table row, takes
 * the speed-test and log addresses from that row, then builds the single-sign-on wrapper. Server
 * settings come through callbacks that may run after the call returns, so the one that needs the
 * delegate carries a weak pointer and tests it on the main queue. Results of the diagnostics tool
 * store an installation time, which the expiry check later reads.
 */
#include "app/shell/TSSAppDelegate.h"
#include "app/shell/TSSAppDelegateImpl.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/foundation/TSEventManager.h"
#include "app/foundation/TSUtility.h"
#include "app/foundation/TracewellReporterHelper.h"
#include "app/logging/TSApplicationLine.h"
#include "app/foundation/TSEnvironmentTable.h"
#include "app/shell/TSMainViewController.h"
#include "app/shell/TSPreferencesManager.h"
#include "app/signin/PasswellWrapper.h"
#include "app/signin/TSUserSession.h"
#include "platform/AlertPresenter.h"
#include "platform/PropertyList.h"
#include "platform/Queue.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <mutex>

namespace tessera {

TSSAppDelegate::TSSAppDelegate() : d_(std::make_unique<Impl>()) {
    // Made before any method can run, because weakPtr() dereferences it without a check.
    d_->weak.emplace(this);
}

// Undoes the two registrations while d_ still exists, so that neither can call into a delegate
// that is gone. Each is skipped when it was never made.
TSSAppDelegate::~TSSAppDelegate() {
    if (d_->lastWindowClosed)
        QObject::disconnect(*d_->lastWindowClosed);
    if (d_->windowListObserver)
        TSMainViewController::sharedController()->removeAdvisorWindowControllerArrayObserver(d_->windowListObserver);
}

void TSSAppDelegate::composeWith(const std::shared_ptr<TSMainViewController>& coordinator) {
    platform::MutexLock lock(d_->coordinatorMutex);
    d_->coordinator = coordinator;
}

// Falls back to the shared controller both when no coordinator was handed over and when the one
// handed over has since been destroyed. The inner scope ends first, so sharedController() runs
// without coordinatorMutex held.
std::shared_ptr<TSMainViewController> TSSAppDelegate::coordinator() const {
    {
        platform::MutexLock lock(d_->coordinatorMutex);
        if (auto coordinator = d_->coordinator.lock())
            return coordinator;
    }
    return TSMainViewController::sharedController();
}

platform::WeakPtr<TSSAppDelegate> TSSAppDelegate::weakPtr() const {
    return d_->weak->weakPtr();
}

bool TSSAppDelegate::isReachable() const {
    return d_->reachable;
}

void TSSAppDelegate::setIsReachable(bool reachable) {
    d_->reachable = reachable;
}

bool TSSAppDelegate::isOstromReachable() const {
    return d_->ostromReachable;
}

void TSSAppDelegate::setIsOstromReachable(bool reachable) {
    d_->ostromReachable = reachable;
}

bool TSSAppDelegate::enableProductIconOnMainWindow() const {
    return d_->enableProductIconOnMainWindow;
}

void TSSAppDelegate::setEnableProductIconOnMainWindow(bool enable) {
    d_->enableProductIconOnMainWindow = enable;
}

// Hands out a shared copy, so a caller can go on using its wrapper after setPasswell() has
// replaced it. The result may be null.
std::shared_ptr<PasswellWrapper> TSSAppDelegate::passwell() const {
    platform::MutexLock lock(d_->mutex);
    return d_->passwell;
}

std::shared_ptr<SingleSignOn> TSSAppDelegate::singleSignOn() const {
    return passwell();
}

void TSSAppDelegate::setPasswell(std::shared_ptr<PasswellWrapper> passwell) {
    platform::MutexLock lock(d_->mutex);
    d_->passwell = std::move(passwell);
}

void TSSAppDelegate::setUpEnvironment() {
    TS_LOG_INFO_IN("-[TSSAppDelegate setUpEnvironment]", "START");
    const int environment = appEnvironment();
    TS_LOG_INFO_IN("-[TSSAppDelegate setUpEnvironment]", "App Environment %ld", qint64(environment));
    // The new row is computed from the current one as well as from the index and the bundle's
    // hosts. It has to be made current before the later steps, which may look the table up.
    const TSEnvironmentValues values =
        TSEnvironmentTable::row(environment, TSEnvironmentHosts::fromBundle(), TSEnvironmentTable::current());
    TSEnvironmentTable::setCurrent(values);
    setSpeedTestEndpoints({values.speedTestURL, values.uploadURL, values.serviceHostName});
    {
        // The lock covers this one assignment only, since setUpPasswell() below ends in
        // setPasswell(), which takes the same mutex.
        platform::MutexLock lock(d_->mutex);
        d_->twsLoggerUrl = values.logServiceURL;
    }
    setUpPasswell();
    // The returned channel is not needed; the call is made for its effect, and only once the table
    // and the wrapper are in place.
    TSCommunicationChannel::channelWithIdentifier(0);
    TS_LOG_INFO_IN("-[TSSAppDelegate setUpEnvironment]", "setUpEnvironment:END");
}

void TSSAppDelegate::setUpPasswell() {
    const int environment = appEnvironment();
    // Every index other than these three, including one that is not known here, gets the
    // acceptance-test environment.
    const TSEnvironment passwellEnvironment = environment == KLX || environment == PROD || environment == BRISANE
                                                  ? TSEnvironment::Production
                                                  : TSEnvironment::UserAcceptanceTest;
    auto wrapper = PasswellWrapper::initWithEnvironment(passwellEnvironment, PasswellWrapper::deploymentApplicationId(),
                                                        PasswellWrapper::deploymentServiceId(), false);
    // The delegate is set before the wrapper is published by setPasswell(), so other threads never
    // get this wrapper without its delegate.
    if (wrapper)
        wrapper->setDelegate(TSUserSession::currentSession());
    else
        TS_LOG_ERROR_IN("-[TSSAppDelegate setUpEnvironment]", "No single-sign-on settings for the environment %@",
                        getEnvironmentName());
    // Runs on failure too: storing null drops the wrapper of the previous environment, which would
    // otherwise stay in use after a switch.
    setPasswell(std::move(wrapper));
}

QString TSSAppDelegate::twsLoggerUrl() const {
    platform::MutexLock lock(d_->mutex);
    return d_->twsLoggerUrl;
}

// This and the identity accessors below lock for one value at a time and return copies. Two
// successive reads are therefore no snapshot: a sign-in may change the second value in between.
QString TSSAppDelegate::personID() const {
    platform::MutexLock lock(d_->mutex);
    return d_->personID;
}

void TSSAppDelegate::setPersonID(const QString& personID) {
    platform::MutexLock lock(d_->mutex);
    d_->personID = personID;
}

QString TSSAppDelegate::IXSId() const {
    platform::MutexLock lock(d_->mutex);
    return d_->ixsId;
}

void TSSAppDelegate::setIXSId(const QString& ixsId) {
    platform::MutexLock lock(d_->mutex);
    d_->ixsId = ixsId;
}

QString TSSAppDelegate::IXSemaiid() const {
    platform::MutexLock lock(d_->mutex);
    return d_->ixsEmailId;
}

void TSSAppDelegate::setIXSemaiid(const QString& emailId) {
    platform::MutexLock lock(d_->mutex);
    d_->ixsEmailId = emailId;
}

QString TSSAppDelegate::mxrToken() const {
    platform::MutexLock lock(d_->mutex);
    return d_->mxrToken;
}

void TSSAppDelegate::setMxrToken(const QString& token) {
    platform::MutexLock lock(d_->mutex);
    d_->mxrToken = token;
}

std::shared_ptr<TSPreferencesManager> TSSAppDelegate::preferencesManager() const {
    platform::MutexLock lock(d_->mutex);
    return d_->preferencesManager;
}

void TSSAppDelegate::setPreferencesModifiedHandler(std::function<void()> handler) {
    platform::MutexLock lock(d_->mutex);
    d_->preferencesModified = std::move(handler);
}

void TSSAppDelegate::markPreferencesModified() {
    // The handler is copied under the lock and called after it is released. It may then use the
    // locking accessors, or replace itself, without blocking on this mutex, and the copy keeps it
    // alive while it runs.
    std::function<void()> handler;
    {
        platform::MutexLock lock(d_->mutex);
        handler = d_->preferencesModified;
    }
    if (handler)
        handler();
}

void TSSAppDelegate::fetchNativeBridgeConfig(const QString& tesseraId) {
    TS_LOG_INFO_IN("-[TSSAppDelegate fetchNativeBridgeConfig:]", "NativeBridge:: Fetching NativeBridge Config");
    // Copied and called outside the lock, as in markPreferencesModified(). A request that comes
    // before a fetcher is installed is dropped, not kept for later.
    std::function<void(const QString&)> fetcher;
    {
        platform::MutexLock lock(d_->mutex);
        fetcher = d_->nativeBridgeConfigFetcher;
    }
    if (fetcher)
        fetcher(tesseraId);
}

void TSSAppDelegate::setNativeBridgeConfigFetcher(std::function<void(const QString& tesseraId)> fetcher) {
    platform::MutexLock lock(d_->mutex);
    d_->nativeBridgeConfigFetcher = std::move(fetcher);
}

QString TSSAppDelegate::shareType() const {
    platform::MutexLock lock(d_->mutex);
    return d_->shareType;
}

void TSSAppDelegate::setShareType(const QString& shareType) {
    platform::MutexLock lock(d_->mutex);
    d_->shareType = shareType;
}

QString TSSAppDelegate::windlassLaunchURL() {
    return TSEnvironmentTable::current().windlassLaunchURL;
}

void TSSAppDelegate::setWindlassLaunchURL(const QString& linkTemplate) {
    // The table is replaced as a whole row, so the current row is read first and the other fields
    // are written back as they were.
    TSEnvironmentValues values = TSEnvironmentTable::current();
    values.windlassLaunchURL = linkTemplate;
    TSEnvironmentTable::setCurrent(values);
}

// The outcome is an Error even on a match, so callers must test its code. With "4.2" in the
// message, a list of "4.1" and "4.2" gives code 0, and a list of "4.1" alone gives code 1.
void TSSAppDelegate::validateQuilletVersion(const QVariantMap& message, std::function<void(const platform::Error& outcome)> completion) {
    const QString version = platform::stringValue(message.value(QStringLiteral("QUILLET_VERSION")));
    TSConfigurationManager::configurationForName(
        QStringLiteral("SUPPORTED_QUILLET_VERSIONS"),
        [version, completion = std::move(completion)](const QVariant& value, const platform::OptionalError&) {
            const char* const function = "+[TSSAppDelegate validateQuilletVersion:error:]";
            bool matching = false;
            // The comparison is exact text, and entries that are not strings are passed over. A
            // missing setting, or one that is no list, yields no entries and so counts as not
            // matching; the error argument is not consulted.
            for (const QVariant& supported : value.toList())
                matching = matching || (platform::isString(supported) && supported.toString() == version);
            TS_LOG_INFO_IN(function, matching ? "Quillet Version matching with Tessera version"
                                              : "Quillet Version not matching with Tessera version");
            if (completion)
                completion(platform::Error(QStringLiteral("INCOMPATIBLE_QUILLET_VERSION"), matching ? 0 : 1));
        });
}

// --- the debug logging profile ----------------------------------------------------------

namespace {

// Seconds since the platform's reference date.
double secondsSinceReferenceDate() {
    // Milliseconds become seconds with their fraction kept, then the epoch is shifted:
    // 1700000000500 ms gives 1700000000.5 minus the offset. Stored times and the expiry check must
    // both use this scale.
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - double(platform::ReferenceDateOffset);
}

// Turns one result into flag, stored time and events. It takes the flag rather than the delegate,
// so it can run on any thread and after the delegate has gone. The phrases are matched
// case-sensitively as substrings and the first hit wins; text that matches none changes nothing
// and is only logged.
void applyDebugProfileResult(const QVariant& result, std::atomic<bool>& installed) {
    const char* const function = "-[TSSAppDelegate executeDebugProfileWithCommand:]_block_invoke";
    static const QString ExpireTimeDefault = QStringLiteral("TSProfileExpireTime");
    if (!result.isValid())
        return;
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    // An error says nothing about the profile's state, so the flag keeps its value here, whereas
    // the "Profile installation Failed" text below clears it.
    if (result.metaType() == QMetaType::fromType<platform::Error>()) {
        TS_LOG_INFO_IN(function, "Tessera profile installed failed with exception");
        TSEventManager::logEventWithEventId(3098, QStringLiteral("Tessera Profile related exception occured"));
    } else {
        const QString text = platform::stringValue(result);
        if (text.contains(QStringLiteral("Profile installation successful"))) {
            TS_LOG_INFO_IN(function, "Tessera IXS Profile Installed Succesfully");
            installed = true;
            // Starts the expiry period. The "already installed" branch below leaves this time
            // alone, so asking again does not lengthen the period.
            defaults->setObject(secondsSinceReferenceDate(), ExpireTimeDefault);
            TSEventManager::logEventWithEventId(3097, QStringLiteral("Tessera Profile Installed successfully."));
        } else if (text.contains(QStringLiteral("Profile uninstall successful"))) {
            TS_LOG_INFO_IN(function, "Tessera IXS Profile UnInstalled Succesfully");
            installed = false;
            // Without this entry handleTSProfileExpire() returns at once, so a removed profile
            // raises no expiry alert.
            defaults->removeObjectForKey(ExpireTimeDefault);
        } else if (text.contains(QStringLiteral("No profiles installed"))) {
            TS_LOG_INFO_IN(function, "No Tessera profile installed");
            installed = false;
        } else if (text.contains(QStringLiteral("Profiles installed successfully"))) {
            TS_LOG_INFO_IN(function, "Tessera profile is already installed");
            installed = true;
        } else if (text.contains(QStringLiteral("Profile installation Failed"))) {
            TS_LOG_INFO_IN(function, "Tessera profile installed failed");
            installed = false;
            TSEventManager::logEventWithEventId(3098, QStringLiteral("Tessera Profile installed failed"));
        }
    }
    TS_LOG_INFO_IN(function, "Debug Profile Response=%@", platform::description(result));
}

} // namespace

// The flag lives in an object shared with the callbacks of running diagnostics commands, so a
// change made by one of them shows here at once.
bool TSSAppDelegate::isTesseraDebugProfileInstalled() const {
    return *d_->debugProfileInstalled;
}

void TSSAppDelegate::setIsTesseraDebugProfileInstalled(bool installed) {
    *d_->debugProfileInstalled = installed;
}

QStringList TSSAppDelegate::setUpEnvironmentWithSysdiagnoseCommand(const QString& command) const {
    return {QStringLiteral("-env"), getEnvironmentName(), command};
}

void TSSAppDelegate::executeDebugProfileWithCommand(const QStringList& arguments) {
    TS_LOG_INFO_IN("-[TSSAppDelegate executeDebugProfileWithCommand:]", "Executing Debug Profile");
    // The results come on other threads, maybe after the delegate: they
    // hold only the flag.
    TSUtility::executeTSDiagnoseCommandWithArguements(
        arguments, [installed = d_->debugProfileInstalled](const QVariant& result) { applyDebugProfileResult(result, *installed); });
}

// Works on the caller's thread and has finished with the flag and the stored time when it returns.
void TSSAppDelegate::handleDebugProfileResult(const QVariant& result) {
    applyDebugProfileResult(result, *d_->debugProfileInstalled);
}

// Works in three stages: the age is judged when the server's limit arrives, the alert is shown on
// the main queue, and the chosen button either restarts the period or starts the removal.
void TSSAppDelegate::handleTSProfileExpire() {
    const QVariant stored = platform::UserDefaults::standardUserDefaults()->objectForKey(QStringLiteral("TSProfileExpireTime"));
    if (!stored.isValid())
        return;
    // Taken before the setting is requested, so time spent waiting for the answer does not add to
    // the profile's age.
    const double now = secondsSinceReferenceDate();
    const qint64 installed = qint64(stored.toDouble());
    const auto alive = weakPtr();
    TSConfigurationManager::configurationForName(
        QStringLiteral("TESSERA_DEBUGLOG_EXPIRE_TIME"), [this, alive, now, installed](const QVariant& value, const platform::OptionalError& error) {
            if (error)
                return;
            const qint64 configured = platform::integerValue(value);
            // The fallback is 8 days of 86400 seconds. With it, a profile stored at 1000 is left
            // alone at 692200, where the age equals the limit, and raises the alert from 692201
            // on.
            const qint64 limit = configured > 0 ? configured : 691200;
            if (qint64(now) - installed <= limit)
                return;
            platform::Queue::main()->async([this, alive] {
                // Until this check only captured values have been used; members may be touched
                // only after it.
                if (!alive.get())
                    return;
                platform::Alert alert;
                alert.messageText = localizedText(QStringLiteral("LOC_DebugLogExpireTitle"));
                alert.informativeText = localizedText(QStringLiteral("LOC_DebugLogExpireMessage"));
                // The order of the buttons matters: the response handler tells them apart by
                // position, the first being extend and the second disable.
                alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_DebugLogExpireButtonExtend")));
                alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_DebugLogExpireButtonDisable")));
                platform::AlertPresenter::shared()->runModal(alert, [this, alive](int response) {
                    // Tested again because the delegate may have gone while the alert was open.
                    if (!alive.get())
                        return;
                    // Extending only moves the stored time to the present, so a full period runs
                    // from the answer and not from the old expiry.
                    if (response == platform::AlertFirstButtonReturn) {
                        platform::UserDefaults::standardUserDefaults()->setObject(secondsSinceReferenceDate(),
                                                                                  QStringLiteral("TSProfileExpireTime"));
                    } else if (response == platform::AlertSecondButtonReturn) {
                        // The stored time is not removed here but when the tool reports a
                        // successful uninstall. If that report never comes, the next check asks
                        // the advisor again.
                        executeDebugProfileWithCommand(setUpEnvironmentWithSysdiagnoseCommand(QStringLiteral("-us")));
                        TracewellReporterHelper::reportEventWithUniqueID(QStringLiteral("DisableTesseraLogs"), QStringLiteral("TSSAppDelegate"),
                                                                         QStringLiteral("Disable Tessera Logs Due to Time expire"));
                    }
                });
            });
        });
}

void TSSAppDelegate::initiateReloadAVConference() {
    TSConfigurationManager::configurationForName(QStringLiteral("CHECK_TSLAUNCH_STATUS"),
                                                 [](const QVariant& value, const platform::OptionalError&) {
                                                     TS_LOG_INFO_IN("-[TSSAppDelegate initiateReloadAVConference]",
                                                                    "CHECK_TSLAUNCH_STATUS %@", platform::description(value));
                                                     // Only the exact text "YES" writes the default; any
                                                     // other answer leaves an earlier value in place and
                                                     // does not reset it. The callback captures nothing,
                                                     // so it does not depend on the delegate's lifetime.
                                                     if (platform::stringValue(value) == QLatin1String("YES"))
                                                         platform::UserDefaults::standardUserDefaults()->setObject(
                                                             platform::number(qint64(1)), QStringLiteral("TSLaunch"));
                                                 });
}

} // namespace tessera
