// The customer's system information: the device's details asked at every
// connection, the profile report and the defaults read that the advisor asks
// for, and what the session view shows as the session's name.

#include "app/session/TSScreenSharingSession.h"

#include "app/channels/operations/OperationNeighbours.h"
#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/NSStringTSString.h"
#include "app/foundation/NotificationManager.h"
#include "app/foundation/QuarkUtil.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/foundation/TSEventManager.h"
#include "app/foundation/TSUtility.h"
#include "app/logging/TSApplicationLine.h"
#include "app/session/TSScreenSharingSessionPrivate.h"
#include "app/session/TSSessionInfoKeys.h"
#include "app/session/TSSessionView.h"
#include "app/signin/SignInNeighbours.h"
#include "app/signin/TSUserSession.h"
#include "frameworks/networking/NSDictionaryExtention.h"
#include "platform/Format.h"
#include "platform/PropertyList.h"
#include "platform/UniformTypes.h"
#include "platform/Value.h"
#include "platform/screensharing/ScreenSharingExtension.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace tessera {

using Key = SessionInfoKey;
using namespace session_support;

namespace {

const QString HalyardDomain = QStringLiteral("com.corvana.Halyard");
const QString Unavailable = QStringLiteral("Unavailable");
constexpr int ProfileReportKind = 1;
constexpr int DefaultsReadKind = 2;
constexpr int DetailsKind = 3;

platform::Error halyardError(qint64 code, const QString& description) {
    return platform::Error(HalyardDomain, code, QVariantMap{{platform::Error::LocalizedDescriptionKey, description}});
}

// "MM-dd-yyyy HH:mm:ss", local time: the hour of the 24-hour clock, since
// the name says neither AM nor PM.
QString reportDateText(const QDateTime& when) {
    return when.toLocalTime().toString(QStringLiteral("MM-dd-yyyy HH:mm:ss"));
}

// Writes the report readable by the advisor alone. The file is made first
// (mode 0600, never through a link), then filled atomically.
bool writeReport(const QString& path, const QVariant& results) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    const auto written = platform::writePropertyListFile(path, results.isValid() ? results : QVariant(QVariantMap()),
                                                         platform::PlistFormat::Xml);
    if (!written.ok()) {
        QFile::remove(path);
        return false;
    }
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace

std::chrono::seconds session_support::systemInfoTimeout() {
    // The configuration answers at once when it is there; otherwise the
    // default holds for this request.
    auto seconds = std::make_shared<qint64>(0);
    TSConfigurationManager::configurationForName(
        QStringLiteral("SYSTEM_INFO_REQUEST_TIMEOUT"),
        [seconds](const QVariant& value, const platform::OptionalError&) { *seconds = platform::integerValue(value); });
    const qint64 configured = *seconds;
    qInfo().noquote() << QStringLiteral("%1 SYSTEM_INFO_REQUEST_TIMEOUT").arg(configured);
    if (configured <= 0)
        return DefaultSystemInfoTimeout;
    return std::chrono::seconds(std::min<qint64>(configured, 24 * 3600));
}

// --- Requests --------------------------------------------------------------------------------

bool TSScreenSharingSession::isSystemInfoRequestPending() const {
    d_->mainQueue.check("the system information requests");
    return d_->remoteSystemInfoRequestTimer.has_value();
}

bool TSScreenSharingSession::isSystemDefaultRequestPending() const {
    d_->mainQueue.check("the system information requests");
    return d_->remoteSystemDefaultRequestTimer.has_value();
}

void TSScreenSharingSession::remoteSystemInfoWithOptions(const QVariantMap& options, Handler handler) {
    TS_LOG_FUNCTION("-[TSScreenSharingSession remoteSystemInfoWithOptions:completionHandler:]");
    d_->mainQueue.check("the system information requests");
    const auto view = sessionView();
    if (!view || !view->isConnected()) {
        const platform::Error error = halyardError(42, QStringLiteral("Session Disconnect"));
        TS_LOG_ERROR("Failed to connect session with Error=%@", error);
        const Handler pending = std::exchange(d_->remoteSystemDefaultBlock, nullptr);
        if (pending)
            pending(QVariant(), error);
        if (handler)
            handler(QVariant(), error);
        return;
    }
    d_->remoteSystemInfo = options;
    const auto timeout = systemInfoTimeout();
    std::weak_ptr<TSScreenSharingSession> weak = self();
    const qint64 kind = platform::integerValue(options.value(QStringLiteral("key")));
    if (kind == ProfileReportKind) {
        stopSystemInfoTimer();
        platform::Cancellable token;
        d_->remoteSystemInfoBlock = std::move(handler);
        d_->remoteSystemInfoRequestTimer = token;
        mainQueue()->after(timeout, [weak] {
            if (const auto session = weak.lock())
                session->remoteSystemInfoRequestTimedOut();
        }, token);
        view->requestSystemInfo(ProfileReportKind, options.value(QStringLiteral("value")), ProfileReportKind);
        logSessionEvent(2018, infoSessionId(), QStringLiteral("System info requested"));
        if (const auto earlier = notification()) {
            setIsSystemReportNotOpen(true);
            setInfo(Key::isSystemReportNotOpen, true);
            const QString path = platform::stringValue(earlier->content.userInfo.value(QStringLiteral("filePath")))
                + platform::stringValue(earlier->content.userInfo.value(QStringLiteral("fileNameString"))) + QStringLiteral(".spx");
            QFile file(path);
            if (file.exists() && !file.remove())
                TS_LOG_ERROR("Failed in removing file=%@", file.errorString());
            NotificationManager::removeNotificationsWith({earlier->identifier});
        }
    } else if (kind == DefaultsReadKind) {
        stopSystemDefaultTimer();
        platform::Cancellable token;
        d_->remoteSystemDefaultBlock = std::move(handler);
        d_->remoteSystemDefaultRequestTimer = token;
        mainQueue()->after(timeout, [weak] {
            if (const auto session = weak.lock())
                session->remoteSystemDefaultRequestTimedOut();
        }, token);
        view->requestSystemInfo(DefaultsReadKind, options.value(QStringLiteral("value")), DefaultsReadKind);
        logSessionEvent(2021, infoSessionId(), QStringLiteral("Default preferences requested"));
    }
}

void TSScreenSharingSession::stopSystemInfoTimer() {
    d_->mainQueue.check("the system information requests");
    const auto timer = std::exchange(d_->remoteSystemInfoRequestTimer, std::nullopt);
    if (timer)
        timer->cancel();
}

void TSScreenSharingSession::stopSystemDefaultTimer() {
    d_->mainQueue.check("the system information requests");
    const auto timer = std::exchange(d_->remoteSystemDefaultRequestTimer, std::nullopt);
    if (timer)
        timer->cancel();
}

// --- Time-outs --------------------------------------------------------------------------------

namespace {

void sendTimeOutEvent(const std::optional<QVariantMap>& options, qint64 sessionId) {
    if (!options)
        return;
    const qint64 kind = platform::integerValue(options->value(QStringLiteral("key")));
    if (kind == ProfileReportKind)
        logSessionEvent(2019, sessionId, QStringLiteral("System Info failed: timed out"));
    else if (kind == DefaultsReadKind)
        logSessionEvent(2022, sessionId, QStringLiteral("Default preference failed: timed out"));
}

} // namespace

void TSScreenSharingSession::remoteSystemInfoRequestTimedOut() {
    TS_LOG_FUNCTION("-[TSScreenSharingSession remoteSystemInfoRequestTimedOut]");
    if (!isSystemInfoRequestPending())
        return;
    stopSystemInfoTimer();
    d_->mainQueue.check("the system information requests");
    sendTimeOutEvent(d_->remoteSystemInfo, infoSessionId());
    const platform::Error error = halyardError(42, localizedText(QStringLiteral("LOC_TSCustInfoNotResponding")));
    const auto view = sessionView();
    if (!view || !view->isConnected())
        return;
    const Handler handler = std::exchange(d_->remoteSystemInfoBlock, nullptr);
    d_->remoteSystemInfo.reset();
    if (handler)
        handler(QVariant(), error);
}

void TSScreenSharingSession::remoteSystemDefaultRequestTimedOut() {
    TS_LOG_FUNCTION("-[TSScreenSharingSession remoteSystemDefaultRequestTimedOut]");
    if (!isSystemDefaultRequestPending())
        return;
    stopSystemDefaultTimer();
    d_->mainQueue.check("the system information requests");
    const auto options = std::exchange(d_->remoteSystemInfo, std::nullopt);
    const Handler handler = std::exchange(d_->remoteSystemDefaultBlock, nullptr);
    sendTimeOutEvent(options, infoSessionId());
    const platform::Error error = halyardError(42, localizedText(QStringLiteral("LOC_TSCustInfoNotResponding")));
    TS_LOG_ERROR("Remote System Request Timedout with Error=%@", error);
    if (handler)
        handler(QVariant(), error);
}

// A device that never answers the details request (one without the
// screen-sharing extension): the session goes on with its details unknown.
void TSScreenSharingSession::detailsRequestTimedOut() {
    TS_LOG_FUNCTION("-[TSScreenSharingSession systemInfoRequestCompleted:]");
    d_->mainQueue.check("the details request");
    if (!d_->detailsRequestTimer)
        return;
    d_->detailsRequestTimer.reset();
    TS_LOG_ERROR("The customer's device did not answer the request for its details; they stay unavailable.");
    handleSystemInfoHelmsway({});
}

void TSScreenSharingSession::answerPendingSystemInformationRequests() {
    d_->mainQueue.check("the system information requests");
    const bool profilePending = d_->remoteSystemInfoRequestTimer.has_value();
    const bool defaultsPending = d_->remoteSystemDefaultRequestTimer.has_value();
    const Handler profile = profilePending ? std::exchange(d_->remoteSystemInfoBlock, nullptr) : nullptr;
    const Handler defaults = defaultsPending ? std::exchange(d_->remoteSystemDefaultBlock, nullptr) : nullptr;
    if (profilePending) {
        if (profile)
            profile(QVariant(), std::nullopt);
        stopSystemInfoTimer();
    }
    if (defaultsPending) {
        if (defaults)
            defaults(QVariant(), std::nullopt);
        stopSystemDefaultTimer();
    }
}

// --- Answers ----------------------------------------------------------------------------------

void TSScreenSharingSession::systemInfoRequestCompleted(const QVariantMap& answer) {
    TS_LOG_FUNCTION("-[TSScreenSharingSession systemInfoRequestCompleted:]");
    switch (platform::integerValue(answer.value(QStringLiteral("SenderToken")))) {
    case DetailsKind:
        cancelDetailsRequest();
        handleSystemInfoHelmsway(answer);
        break;
    case ProfileReportKind:
        handleSystemInfoProfile(answer);
        break;
    case DefaultsReadKind:
        handleSystemInfoDefaultsRead(answer);
        break;
    default:
        break;
    }
    const QVariant headset = info(Key::visionOSDevice);
    if (headset.isValid()) {
        if (const auto advisor = TSUserSession::currentSession()) {
            QVariantMap advisorInfo = advisor->info();
            advisorInfo.insert(Key::visionOSDevice, headset);
            advisor->setInfo(advisorInfo);
        }
        if (!TSUtility::isKelvaneEnabledForCurrentSession())
            stopOCR();
    }
}

void TSScreenSharingSession::handleSystemInfoProfile(const QVariantMap& answer) {
    TS_LOG_FUNCTION("-[TSScreenSharingSession handleSystemInfoProfile:]");
    d_->mainQueue.check("the system information requests");
    if (!isSystemInfoRequestPending()) {
        d_->remoteSystemInfo.reset();
        return;
    }
    stopSystemInfoTimer();
    const Handler handler = d_->remoteSystemInfoBlock;
    if (platform::integerValue(answer.value(QStringLiteral("UserDeclinedFlag"))) != 0) {
        const platform::Error error = halyardError(45, localizedText(QStringLiteral("LOC_TSCustDeclineSharingInfo")));
        TS_LOG_ERROR("Screen Sharing Request Status=User Declined");
        TS_LOG_ERROR("Failed to handle ststem info profile with Error= %@", error);
        if (handler)
            handler(QVariant(), error);
        logSessionEvent(2019, infoSessionId(), QStringLiteral("System Info failed: issue in response"));
    } else {
        // The name is the customer's to choose in part: no separator of a path survives.
        const auto safe = [](QString text) { return text.replace(QLatin1Char('/'), QLatin1Char('-')); };
        QString name = QStringLiteral("System Report — ");
        if (info(Key::computerName).isValid())
            name += QStringLiteral(" %1 ").arg(safe(infoText(Key::computerName)));
        // The file's name is written where other programs list it: the
        // customer's identifier masked, as everywhere else.
        name = QStringLiteral("%1 — %2").arg(name, safe(QuarkUtil::maskCustomerCorvanaIDWithCustomerID(infoText(Key::customerCorvanaId))));
        name += QStringLiteral(" (%1)").arg(reportDateText(now()));
        QString folder = QDir::tempPath();
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        const QString path = folder + name + QStringLiteral(".spx");
        if (!writeReport(path, answer.value(QStringLiteral("Results")))) {
            // A report that could not be saved is no report: nothing to open.
            const platform::Error error = halyardError(42, localizedText(QStringLiteral("LOC_TSCustInfoUnavailable")));
            TS_LOG_ERROR("Failed to save the system report with Error=%@", error);
            if (handler)
                handler(QVariant(), error);
            logSessionEvent(2019, infoSessionId(), QStringLiteral("System Info failed: issue in response"));
        } else {
            const QString firstLine = info(Key::customerName).isValid()
                ? infoText(Key::customerName)
                : QuarkUtil::maskCustomerCorvanaIDWithCustomerID(infoText(Key::customerCorvanaId));
            const QString text = QStringLiteral("%1\n%2").arg(firstLine, infoText(Key::computerName));
            setIsSystemReportNotOpen(false);
            setInfo(Key::isSystemReportNotOpen, false);
            showNotificationWithTitle(QString(), text, folder, name);
            QVariantMap result{{QStringLiteral("filePath"), folder}, {QStringLiteral("fileNameString"), name}};
            if (const auto posted = notification())
                result.insert(QStringLiteral("notification"), posted->identifier);
            setInfo(QStringLiteral("filePath"), folder);
            setInfo(QStringLiteral("fileNameString"), name);
            if (handler)
                handler(result, std::nullopt);
            logSessionEvent(2020, infoSessionId(), QStringLiteral("System Info obtained"));
        }
        d_->remoteSystemInfoBlock = nullptr;
    }
    d_->remoteSystemInfo.reset();
}

void TSScreenSharingSession::handleSystemInfoDefaultsRead(const QVariantMap& answer) {
    TS_LOG_FUNCTION("-[TSScreenSharingSession handleSystemInfoDefaultsRead:]");
    d_->mainQueue.check("the system information requests");
    if (!isSystemDefaultRequestPending()) {
        d_->remoteSystemInfo.reset();
        return;
    }
    stopSystemDefaultTimer();
    const Handler handler = std::exchange(d_->remoteSystemDefaultBlock, nullptr);
    d_->remoteSystemInfo.reset();
    const bool declined = platform::integerValue(answer.value(QStringLiteral("UserDeclinedFlag"))) != 0;
    const QVariant results = answer.value(QStringLiteral("Results"));
    if (!declined && platform::isDictionary(results) && !results.toMap().isEmpty()) {
        if (handler)
            handler(results, std::nullopt);
        logSessionEvent(2023, infoSessionId(), QStringLiteral("Default preference obtained"));
    } else if (declined) {
        const platform::Error error = halyardError(45, localizedText(QStringLiteral("LOC_TSCustDeclineSharingInfo")));
        if (handler)
            handler(QVariant(), error);
        TS_LOG_ERROR("Failed to handle system info default read with error=%@", error);
        logSessionEvent(2022, infoSessionId(), QStringLiteral("The Customer has declined sharing information."));
    } else {
        const platform::Error error = halyardError(42, localizedText(QStringLiteral("LOC_TSCustInfoUnavailable")));
        if (handler)
            handler(QVariant(), error);
        logSessionEvent(2022, infoSessionId(), QStringLiteral("Customer does not have the information."));
    }
}

void TSScreenSharingSession::handleSystemInfoHelmsway(const QVariantMap& answer) {
    TS_LOG_FUNCTION("-[TSScreenSharingSession handleSystemInfoHelmsway:]");
    namespace extension = platform::screensharing;
    const QVariantMap results = answer.value(QStringLiteral("Results")).toMap();
    // The customer's user name and serial number stay out of the log.
    QVariantMap shown = NSDictionaryExtention::hideValue(answer, extension::SystemInfoUserNameKey);
    shown = NSDictionaryExtention::hideValue(shown, extension::SystemInfoSerialNumberKey);
    TS_LOG_INFO("%@", shown);
    const QString businessUnit = platform::stringValue(advisorInfo().value(QStringLiteral("advisorBusinessUnit")));
    const bool standalone = isStandalone();
    const auto valueOr = [&results](const QString& key) {
        return results.contains(key) ? results.value(key) : QVariant(Unavailable);
    };
    setInfo(Key::systemInfoUsername, valueOr(extension::SystemInfoUserNameKey));
    setInfo(Key::computerName, valueOr(QStringLiteral("ComputerName")));
    setInfo(Key::systemInfoOSVersion, valueOr(extension::SystemInfoOSVersionKey));
    const bool hasSerial = results.contains(extension::SystemInfoSerialNumberKey);
    if (hasSerial) {
        const QString serial = platform::stringValue(results.value(extension::SystemInfoSerialNumberKey));
        setInfo(Key::systemInfoSerialNumber, results.value(extension::SystemInfoSerialNumberKey));
        if (!standalone && businessUnit == QLatin1String("PW")) {
            if (infoText(Key::quilletSession) == QLatin1String("Y") && info(Key::quilletSerialNo).isValid()
                && infoText(Key::quilletSerialNo) != serial)
                setInfo(Key::isSerialNumberUpdatedForQuillet, QStringLiteral("N"));
            validateQuilletSerialNumber(serial);
        }
    } else {
        setInfo(Key::systemInfoSerialNumber, Unavailable);
    }
    setInfo(Key::productName, Unavailable);
    if (hasSerial && businessUnit != QLatin1String("PW") && !standalone) {
        const QVariant sessionId = info(Key::sessionId);
        d_->mainQueue.check("the session reported to the host");
        if (d_->currentSessionID != sessionId) {
            TS_LOG_INFO("The session status goes to the host application for session %@", sessionId);
            d_->currentSessionID = sessionId;
        }
    }
    if (results.contains(QStringLiteral("ComputerModel"))) {
        const QString model = platform::stringValue(results.value(QStringLiteral("ComputerModel")));
        const QString lower = model.toLower();
        bool handheld = false;
        bool headset = false;
        if (lower.contains(QLatin1String("iphone")) || lower.contains(QLatin1String("ipad")) || lower.contains(QLatin1String("ipod"))) {
            handheld = true;
        } else if (lower.contains(QLatin1String("reality")) || lower.contains(QLatin1String("vision"))) {
            handheld = headset = true;
        }
        setInfo(QStringLiteral("iosDevice"), handheld);
        setInfo(Key::visionOSDevice, headset);
        setInfo(QStringLiteral("disableVisionOSScreenshots"),
                headset && !platform::boolValue(advisorInfo().value(QStringLiteral("visionOSRecordingEnabled"))));
        setInfo(Key::computerModel, model);
        const QStringList types = platform::UniformTypes::typesWithTag(model, platform::UniformTypes::DeviceModelCodeTagClass);
        QString image = types.value(0);
        if (image.isEmpty() || image == QLatin1String("com.corvana.device") || image.startsWith(QLatin1String("dyn."))) {
            if (infoText(Key::iOSSession) == QLatin1String("YES"))
                image = headset ? QStringLiteral("visionProIcon") : QStringLiteral("iPhoneIcon");
            else
                image = QStringLiteral("iMacIcon");
        }
        setInfo(QStringLiteral("CustomerDeviceModel"), image);
        setInfo(QStringLiteral("CustomerDeviceModelSidePanel"), image);
    } else {
        setInfo(Key::computerModel, Unavailable);
    }
    updateSessionStatusWithStatusCode(1, std::nullopt);

    const auto masked = getMaskCorvanaID();
    const QString message =
        localizedFormat(QStringLiteral("LOC_TSSCustomerCorvanaIdSessionMessage"),
                        masked ? QuarkUtil::maskCustomerCorvanaIDWithCustomerID(*masked) : QString(), info(Key::computerName));
    neighbours_.application->showOSNotification(localizedText(QStringLiteral("LOC_TSSTesseraScreenSharingStartTitle")),
                                                     message);
    handleSession();
    updateToolBarForDrawingAnnotation();
}

// --- Small services -------------------------------------------------------------------------------

bool TSScreenSharingSession::isCustomerOSInKestrelOxbowOrLater() const {
    const QStringList words = infoText(Key::systemInfoOSVersion).split(QLatin1Char(' '));
    if (words.size() < 2 || words.at(1).isEmpty())
        return false;
    const QString reference =
        platform::boolValue(info(Key::iOSSession)) ? QStringLiteral("10.3") : QStringLiteral("10.12.4");
    return NSStringTSString::compareToVersion(words.at(1), reference) >= 0;
}

QString TSScreenSharingSession::humanReadableComputerName() {
    const auto view = sessionView();
    const QString title = view ? view->windowTitle() : QString();
    const auto request = parentRequest();
    if (request && platform::boolValue(request->userInfo().value(RequestInfoKey::isTrainingSession)))
        return title;
    if (neighbours_.liveMonitoring->isLiveMonitoringInProgress())
        return title;
    if (neighbours_.training->isTrainingSession()) {
        const QString computer = infoText(Key::computerName);
        return computer.isEmpty() ? infoText(Key::customerCorvanaId)
                                  : QStringLiteral("%1 - %2").arg(computer, infoText(Key::customerCorvanaId));
    }
    return title;
}

} // namespace tessera
