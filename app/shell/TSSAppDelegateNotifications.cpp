// The application's user notifications: the general-purpose one with the
// advisor's sound, and the advisor's answers to join, view and open
// notifications.

#include "app/shell/TSSAppDelegate.h"
#include "app/shell/TSSAppDelegateImpl.h"

#include "app/channels/operations/OperationNeighbours.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/NotificationManager.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/foundation/TSEventManager.h"
#include "app/foundation/TSUtility.h"
#include "app/logging/TSApplicationLine.h"
#include "app/sharedsettings/SharedSettingsUserSession.h"
#include "app/shell/TSMainViewController.h"
#include "app/shell/TSPreferencesManager.h"
#include "app/signin/TSUserSession.h"
#include "platform/AlertPresenter.h"
#include "platform/Queue.h"
#include "platform/UserNotificationCenter.h"
#include "platform/Value.h"
#include "platform/ui/UrlOpener.h"

#include <QUrl>

#include <atomic>

namespace tessera {

namespace {

// The desktop's handler is asked on the main thread, for the links the
// help entries may open.
void openOnMainQueue(const QUrl& url) {
    platform::Queue::main()->async([url] { TSSAppDelegate::openHelpLink(url); });
}

const QString DismissCategory = QStringLiteral("dismissCategoryNotification");
const QString DefaultRequest = QStringLiteral("defaultRequestIdentifierNotification");
const QString JoinRequest = QStringLiteral("joinRequestIdentifierNotification");
const QString ViewRequest = QStringLiteral("viewRequestIdentifierNotification");
const QString OpenRequest = QStringLiteral("openRequestIdentifierNotification");
const QString JoinAction = QStringLiteral("joinActionNotification");
const QString ViewAction = QStringLiteral("viewActionNotification");
const QString OpenAction = QStringLiteral("openActionNotification");

constexpr std::chrono::seconds NotificationLifetime{5};

} // namespace

// The notification centre's delegate: the application delegate's answers.
class TSSAppDelegate::NotificationAnswers : public platform::UserNotificationCenterDelegate {
public:
    NotificationAnswers(TSSAppDelegate& delegate, platform::WeakPtr<TSSAppDelegate> alive) : delegate_(delegate), alive_(std::move(alive)) {}
    void didReceiveNotificationResponse(const QString& actionIdentifier, const platform::NotificationRequest& request) override {
        if (alive_.get())
            delegate_.didReceiveNotificationResponse(actionIdentifier, request);
    }
    // In front, the advisor sees the banner: no sound, nothing kept in the list.
    int willPresentNotification(const platform::NotificationRequest&) override { return platform::PresentationBanner; }

private:
    TSSAppDelegate& delegate_;
    const platform::WeakPtr<TSSAppDelegate> alive_;
};

std::shared_ptr<platform::UserNotificationCenterDelegate> TSSAppDelegate::userNotificationDelegate() {
    platform::MutexLock lock(d_->mutex);
    if (!d_->notificationAnswers)
        d_->notificationAnswers = std::make_shared<NotificationAnswers>(*this, weakPtr());
    return d_->notificationAnswers;
}

std::optional<platform::NotificationSound> TSSAppDelegate::notificationSound() const {
    const auto preferences = preferencesManager();
    if (platform::boolValue(preferences->getTSPreferenceValueWithKey(TSPreferencesManager::systemNotificationMuted).value_or(QString())))
        return NotificationManager::mutedNotification();
    const std::optional<QString> named = preferences->getTSPreferenceValueWithKey(TSPreferencesManager::systemNotificationSound);
    if (named && !named->isEmpty())
        return platform::NotificationSound{platform::NotificationSound::Named, *named};
    return std::nullopt;
}

void TSSAppDelegate::showOSNotificationWithTitle(const QString& title, const QString& message) {
    const char* const function = "-[TSSAppDelegate showOSNotificationWithTitle:Message:]";
    TS_LOG_DEBUG_IN(function, "START");
    const std::optional<platform::NotificationSound> sound = notificationSound();
    TS_LOG_INFO_IN(function, "systemNotificationSound = %@", sound ? sound->name : QStringLiteral("default"));
    NotificationManager::showNotificationWithTitle(title, message, DismissCategory, DefaultRequest, std::nullopt, sound);
    // Every general-purpose notification shares one identifier: only the
    // removal of the latest post runs, so a later notification stays its
    // full time.
    static std::atomic<quint64> latestPost{0};
    const quint64 post = ++latestPost;
    timerQueue()->after(NotificationLifetime, [post] {
        if (post == latestPost.load())
            NotificationManager::removeNotificationsWith({DefaultRequest});
    });
    TS_LOG_DEBUG_IN(function, "END");
}

void TSSAppDelegate::didReceiveNotificationResponse(const QString& actionIdentifier, const platform::NotificationRequest& request) {
    const char* const function = "-[TSSAppDelegate userNotificationCenter:didReceiveNotificationResponse:withCompletionHandler:]";
    TS_LOG_DEBUG_IN(function, "%s", function);
    const QString identifier = request.identifier;
    if ((identifier == JoinRequest || identifier == ViewRequest) && (actionIdentifier == JoinAction || actionIdentifier == ViewAction)
        && !request.content.userInfo.isEmpty()) {
        const QVariantMap info = request.content.userInfo;
        const auto sharedSettings = SharedSettingsUserSession::shared();
        const bool access = sharedSettings->getSharedSettingsAccess();
        TS_LOG_INFO_IN(function, "SSTAccessFlag=%hhd", int(access));
        TS_LOG_INFO_IN(function, "SSTStandaloneAccessFlag=%hhd", int(sharedSettings->getStandaloneAccessForSharedSettings()));
        TS_LOG_INFO_IN(function, "SSTRestrictedAccessFlag=%hhd", int(sharedSettings->getSharedSettingsRestrictedAccessFlag()));
        if (platform::stringValue(info.value(QStringLiteral("SS_TYPE"))) == QLatin1String("SST") && !access) {
            showAccessAlert(localizedText(QStringLiteral("LOC_SSTFeedbackTitle")), localizedText(QStringLiteral("LOC_SSTFeedbackMessage")));
        } else if (platform::stringValue(info.value(QStringLiteral("EVENT_TYPE"))) == QLatin1String("INTERACTION_NOTIFY")) {
            const QString interactionId = platform::stringValue(info.value(QStringLiteral("INTERACTION_ID")));
            const auto joins = coordinator()->joins();
            if (joins && joins->isJoinScreenSharingAvailableForInteractionId(interactionId))
                joins->joinScreenSharingWithDictionary(info);
            updateTWSJoinScreenSharingUserEvent(
                QStringLiteral("Advisor clicked on Join / View notification for Interaction Id:%1").arg(interactionId));
        }
    } else if (identifier == OpenRequest
               && (actionIdentifier == OpenAction || actionIdentifier == platform::UserNotificationCenter::DefaultActionIdentifier)) {
        openSystemInfoReportWithNotification(request);
    }
    NotificationManager::removeNotificationsWith({identifier});
}

void TSSAppDelegate::openSystemInfoReportWithNotification(const platform::NotificationRequest& request) {
    const QVariantMap info = request.content.userInfo;
    const QVariant folder = info.value(QStringLiteral("filePath"));
    const QVariant name = info.value(QStringLiteral("fileNameString"));
    if (!platform::isString(folder) || !platform::isString(name))
        return;
    // The report is a local file: the desktop opens it with its viewer.
    const QUrl report = QUrl::fromLocalFile(folder.toString() + name.toString() + QStringLiteral(".spx"));
    platform::Queue::main()->async([report] { platform::ui::UrlOpener::open(report); });
}

void TSSAppDelegate::updateTWSJoinScreenSharingUserEvent(const QString& text) {
    TSEventManager::logEventWithEventId(3061, text);
}

void TSSAppDelegate::showAccessAlert(const QString& message, const QString& informativeText) {
    TS_LOG_DEBUG_IN("-[TSSAppDelegate showAccessAlert:withInformativeText:]", "-[TSSAppDelegate showAccessAlert:withInformativeText:]");
    platform::Queue::main()->async([message, informativeText] {
        platform::Alert alert;
        alert.alertStyle = platform::AlertStyle::Critical;
        alert.messageText = message;
        alert.informativeText = informativeText;
        alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_SSTFeedbackButton")));
        alert.addButtonWithTitle(localizedText(QStringLiteral("LOC_TSClose")));
        platform::AlertPresenter::shared()->runModal(alert, [](int response) {
            const char* const function = "-[TSSAppDelegate showAccessAlert:withInformativeText:]_block_invoke";
            if (response != platform::AlertFirstButtonReturn) {
                TS_LOG_DEBUG_IN(function, "SST AccessAlert Cancel Button");
                return;
            }
            TS_LOG_DEBUG_IN(function, "SST AccessAlert Submit Feedback Button");
            platform::Queue::global()->async([] { openFeedbackPages(); });
        });
    });
}

void TSSAppDelegate::openFeedbackPages() {
    const char* const function = "-[TSSAppDelegate showAccessAlert:withInformativeText:]_block_invoke_2";
    const QString companion = companionLaunchLink();
    TS_LOG_DEBUG_IN(function, "SST Submit Feedback Clicked %@", companion);
    openOnMainQueue(QUrl(companion));
    TSConfigurationManager::configurationForName(QStringLiteral("TICKET_SUBMIT_URL"), [](const QVariant& value, const platform::OptionalError&) {
        TS_LOG_DEBUG_IN("-[TSSAppDelegate showAccessAlert:withInformativeText:]_block_invoke_3", "SST Submit Feedback Clicked %@", value);
        const QString page = platform::isString(value) ? value.toString() : QString();
        openOnMainQueue(QUrl(page.isEmpty() ? CommunityPage : page));
    });
}

} // namespace tessera
