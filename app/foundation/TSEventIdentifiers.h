#pragma once

// The catalogue of event identifiers that audit events carry to the web
// service (TSEventManager). Every value is part of the interface with the web
// service and is sent exactly as it stands here.
//
// Each enumeration keeps its cases in EventCatalogue<E>::cases, so that a case
// can be made from a number: eventFromRawValue<TSMessage>(2088) gives
// TSMessage::noAction, and 2086 gives nothing. Equality and hashing go by the
// raw value (std::hash of the enumeration).

#include <QtGlobal>

#include <optional>

namespace tessera {

template <typename E>
struct EventCatalogue;

template <typename E>
constexpr qint64 rawValue(E event) {
    return static_cast<qint64>(event);
}

// The case of E with this raw value, or nothing.
template <typename E>
constexpr std::optional<E> eventFromRawValue(qint64 value) {
    for (E event : EventCatalogue<E>::cases)
        if (rawValue(event) == value)
            return event;
    return std::nullopt;
}

enum class TSScreenSharing : qint64 { paused = 2001, resumed = 2002 };
template <>
struct EventCatalogue<TSScreenSharing> {
    static constexpr TSScreenSharing cases[] = {TSScreenSharing::paused, TSScreenSharing::resumed};
};

enum class TSAssistPointer : qint64 { started = 2003, ended = 2004 };
template <>
struct EventCatalogue<TSAssistPointer> {
    static constexpr TSAssistPointer cases[] = {TSAssistPointer::started, TSAssistPointer::ended};
};

enum class TSRemoteScreenShot : qint64 { taken = 2005, failed = 2044 };
template <>
struct EventCatalogue<TSRemoteScreenShot> {
    static constexpr TSRemoteScreenShot cases[] = {TSRemoteScreenShot::taken, TSRemoteScreenShot::failed};
};

enum class TSFileTransfer : qint64 { event2006 = 2006, event2007 = 2007 };
template <>
struct EventCatalogue<TSFileTransfer> {
    static constexpr TSFileTransfer cases[] = {TSFileTransfer::event2006, TSFileTransfer::event2007};
};

enum class TSRemoteClipboard : qint64 { fetched = 2008 };
template <>
struct EventCatalogue<TSRemoteClipboard> {
    static constexpr TSRemoteClipboard cases[] = {TSRemoteClipboard::fetched};
};

enum class TSLocalClipboard : qint64 { sent = 2009 };
template <>
struct EventCatalogue<TSLocalClipboard> {
    static constexpr TSLocalClipboard cases[] = {TSLocalClipboard::sent};
};

enum class TSSession : qint64 { ended = 2016, reconnected = 2017, identityCacheReload = 3037, accountValid = 3038, accountInvalid = 3039, accountCheckFailed = 3040 };
template <>
struct EventCatalogue<TSSession> {
    static constexpr TSSession cases[] = {TSSession::ended, TSSession::reconnected, TSSession::identityCacheReload, TSSession::accountValid, TSSession::accountInvalid, TSSession::accountCheckFailed};
};

enum class TSSystemInfo : qint64 { requested = 2018, failed = 2019, obtained = 2020 };
template <>
struct EventCatalogue<TSSystemInfo> {
    static constexpr TSSystemInfo cases[] = {TSSystemInfo::requested, TSSystemInfo::failed, TSSystemInfo::obtained};
};

enum class TSDefaultPreferences : qint64 { requested = 2021, failed = 2022, obtained = 2023 };
template <>
struct EventCatalogue<TSDefaultPreferences> {
    static constexpr TSDefaultPreferences cases[] = {TSDefaultPreferences::requested, TSDefaultPreferences::failed, TSDefaultPreferences::obtained};
};

enum class TSScreenQuality : qint64 { high = 2024, adaptive = 2025, grayScale = 2026, blackAndWhite = 2027 };
template <>
struct EventCatalogue<TSScreenQuality> {
    static constexpr TSScreenQuality cases[] = {TSScreenQuality::high, TSScreenQuality::adaptive, TSScreenQuality::grayScale, TSScreenQuality::blackAndWhite};
};

enum class TSScaleDisplay : qint64 { on = 2028, off = 2029 };
template <>
struct EventCatalogue<TSScaleDisplay> {
    static constexpr TSScaleDisplay cases[] = {TSScaleDisplay::on, TSScaleDisplay::off};
};

enum class TSReloadIXSCacheSession : qint64 { reloaded = 2031 };
template <>
struct EventCatalogue<TSReloadIXSCacheSession> {
    static constexpr TSReloadIXSCacheSession cases[] = {TSReloadIXSCacheSession::reloaded};
};

enum class TSCustomer : qint64 { inviteDeclined = 2032 };
template <>
struct EventCatalogue<TSCustomer> {
    static constexpr TSCustomer cases[] = {TSCustomer::inviteDeclined};
};

enum class TSAssistFlashLight : qint64 { event2036 = 2036, event2037 = 2037 };
template <>
struct EventCatalogue<TSAssistFlashLight> {
    static constexpr TSAssistFlashLight cases[] = {TSAssistFlashLight::event2036, TSAssistFlashLight::event2037};
};

enum class TSScreenRecording : qint64 { started = 2039, ended = 2040, failed = 2068 };
template <>
struct EventCatalogue<TSScreenRecording> {
    static constexpr TSScreenRecording cases[] = {TSScreenRecording::started, TSScreenRecording::ended, TSScreenRecording::failed};
};

enum class TSView : qint64 { allDisplays = 2058, firstDisplay = 2059, secondDisplay = 2060, thirdDisplay = 2061 };
template <>
struct EventCatalogue<TSView> {
    static constexpr TSView cases[] = {TSView::allDisplays, TSView::firstDisplay, TSView::secondDisplay, TSView::thirdDisplay};
};

enum class TSDisplay : qint64 { added = 2062, removed = 2063 };
template <>
struct EventCatalogue<TSDisplay> {
    static constexpr TSDisplay cases[] = {TSDisplay::added, TSDisplay::removed};
};

enum class TSCustomerInfo : qint64 { updatedToHost = 2055 };
template <>
struct EventCatalogue<TSCustomerInfo> {
    static constexpr TSCustomerInfo cases[] = {TSCustomerInfo::updatedToHost};
};

enum class TSSerialEmpty : qint64 { updateChosen = 2051, continueChosen = 2052 };
template <>
struct EventCatalogue<TSSerialEmpty> {
    static constexpr TSSerialEmpty cases[] = {TSSerialEmpty::updateChosen, TSSerialEmpty::continueChosen};
};

enum class TSSerialMismath : qint64 { updateChosen = 2053, continueChosen = 2054 };
template <>
struct EventCatalogue<TSSerialMismath> {
    static constexpr TSSerialMismath cases[] = {TSSerialMismath::updateChosen, TSSerialMismath::continueChosen};
};

enum class TSOutpostRepresentativeConsole : qint64 { notInstalled = 3021, versionMismatch = 3050 };
template <>
struct EventCatalogue<TSOutpostRepresentativeConsole> {
    static constexpr TSOutpostRepresentativeConsole cases[] = {TSOutpostRepresentativeConsole::notInstalled, TSOutpostRepresentativeConsole::versionMismatch};
};

enum class TSTessera : qint64 { event2089 = 2089, shuttingDown = 3119 };
template <>
struct EventCatalogue<TSTessera> {
    static constexpr TSTessera cases[] = {TSTessera::event2089, TSTessera::shuttingDown};
};

enum class TSIXSAutoRegistration : qint64 { automatic = 3070, succeeded = 3071, failed = 3072, loggedOut = 3073, timedOut = 3074, manualRetry = 3118 };
template <>
struct EventCatalogue<TSIXSAutoRegistration> {
    static constexpr TSIXSAutoRegistration cases[] = {TSIXSAutoRegistration::automatic, TSIXSAutoRegistration::succeeded, TSIXSAutoRegistration::failed, TSIXSAutoRegistration::loggedOut, TSIXSAutoRegistration::timedOut, TSIXSAutoRegistration::manualRetry};
};

enum class TSLaunchAgent : qint64 { event3063 = 3063, event3064 = 3064, event3065 = 3065, event3066 = 3066, event3067 = 3067 };
template <>
struct EventCatalogue<TSLaunchAgent> {
    static constexpr TSLaunchAgent cases[] = {TSLaunchAgent::event3063, TSLaunchAgent::event3064, TSLaunchAgent::event3065, TSLaunchAgent::event3066, TSLaunchAgent::event3067};
};

enum class TSTesseraSessionState : qint64 { successSentToHost = 2068, endedSentToHost = 2069 };
template <>
struct EventCatalogue<TSTesseraSessionState> {
    static constexpr TSTesseraSessionState cases[] = {TSTesseraSessionState::successSentToHost, TSTesseraSessionState::endedSentToHost};
};

enum class TSFarsupport : qint64 { consoleLaunched = 3085 };
template <>
struct EventCatalogue<TSFarsupport> {
    static constexpr TSFarsupport cases[] = {TSFarsupport::consoleLaunched};
};

enum class TSRASessionState : qint64 { successSentToHost = 5012, endedSentToHost = 5013 };
template <>
struct EventCatalogue<TSRASessionState> {
    static constexpr TSRASessionState cases[] = {TSRASessionState::successSentToHost, TSRASessionState::endedSentToHost};
};

enum class TSShareSessionKey : qint64 { addedToChat = 3078, sentByEmail = 3083, givenVerbally = 3084, event3079 = 3079, event3080 = 3080, event3081 = 3081, event3082 = 3082 };
template <>
struct EventCatalogue<TSShareSessionKey> {
    static constexpr TSShareSessionKey cases[] = {TSShareSessionKey::addedToChat, TSShareSessionKey::sentByEmail, TSShareSessionKey::givenVerbally, TSShareSessionKey::event3079, TSShareSessionKey::event3080, TSShareSessionKey::event3081, TSShareSessionKey::event3082};
};

enum class TSLaunch : qint64 { restartedAtLaunch = 3088 };
template <>
struct EventCatalogue<TSLaunch> {
    static constexpr TSLaunch cases[] = {TSLaunch::restartedAtLaunch};
};

enum class TSLaunchWindlass : qint64 { launched = 3120, launchFailed = 3121 };
template <>
struct EventCatalogue<TSLaunchWindlass> {
    static constexpr TSLaunchWindlass cases[] = {TSLaunchWindlass::launched, TSLaunchWindlass::launchFailed};
};

enum class TSSAML : qint64 { loginStarted = 3089, requestFetchFailed = 3090, responseFetchFailed = 3091, responsePostFailed = 3092, consoleLaunched = 3093, loginNotPossible = 3094 };
template <>
struct EventCatalogue<TSSAML> {
    static constexpr TSSAML cases[] = {TSSAML::loginStarted, TSSAML::requestFetchFailed, TSSAML::responseFetchFailed, TSSAML::responsePostFailed, TSSAML::consoleLaunched, TSSAML::loginNotPossible};
};

enum class TSSend : qint64 { url = 2076, message = 2077, clipboard = 2078 };
template <>
struct EventCatalogue<TSSend> {
    static constexpr TSSend cases[] = {TSSend::url, TSSend::message, TSSend::clipboard};
};

enum class TSURL : qint64 { opened = 2079, declined = 2080, noAction = 2081, sendFailed = 2082 };
template <>
struct EventCatalogue<TSURL> {
    static constexpr TSURL cases[] = {TSURL::opened, TSURL::declined, TSURL::noAction, TSURL::sendFailed};
};

enum class TSMessage : qint64 { sendFailed = 2083, copied = 2084, declined = 2085, noAction = 2088 };
template <>
struct EventCatalogue<TSMessage> {
    static constexpr TSMessage cases[] = {TSMessage::sendFailed, TSMessage::copied, TSMessage::declined, TSMessage::noAction};
};

enum class TSRequestToResumeScreenSharing : qint64 { pauseToggled = 2071, accepted = 2072, declined = 2073, timedOut = 2074, unknownError = 2075 };
template <>
struct EventCatalogue<TSRequestToResumeScreenSharing> {
    static constexpr TSRequestToResumeScreenSharing cases[] = {TSRequestToResumeScreenSharing::pauseToggled, TSRequestToResumeScreenSharing::accepted, TSRequestToResumeScreenSharing::declined, TSRequestToResumeScreenSharing::timedOut, TSRequestToResumeScreenSharing::unknownError};
};

enum class TSArrowPointer : qint64 { colorSelected = 2091, directionSelected = 2092 };
template <>
struct EventCatalogue<TSArrowPointer> {
    static constexpr TSArrowPointer cases[] = {TSArrowPointer::colorSelected, TSArrowPointer::directionSelected};
};

enum class TSInitiateSession : qint64 { reconnect = 2090 };
template <>
struct EventCatalogue<TSInitiateSession> {
    static constexpr TSInitiateSession cases[] = {TSInitiateSession::reconnect};
};

enum class TSInviteAccepted : qint64 { onQRService = 2093, event2094 = 2094 };
template <>
struct EventCatalogue<TSInviteAccepted> {
    static constexpr TSInviteAccepted cases[] = {TSInviteAccepted::onQRService, TSInviteAccepted::event2094};
};

enum class TSHumanAnatomy : qint64 { detected = 6006, removed = 6008, possiblyDetected = 6018, possiblyRemoved = 6019 };
template <>
struct EventCatalogue<TSHumanAnatomy> {
    static constexpr TSHumanAnatomy cases[] = {TSHumanAnatomy::detected, TSHumanAnatomy::removed, TSHumanAnatomy::possiblyDetected, TSHumanAnatomy::possiblyRemoved};
};

enum class TSStandalone : qint64 { macOSSessionFromHost = 3101, iOSSessionFromHost = 3102, consoleSessionFromHost = 3103 };
template <>
struct EventCatalogue<TSStandalone> {
    static constexpr TSStandalone cases[] = {TSStandalone::macOSSessionFromHost, TSStandalone::iOSSessionFromHost, TSStandalone::consoleSessionFromHost};
};

enum class TSLogscollection : qint64 { event3099 = 3099, event3100 = 3100 };
template <>
struct EventCatalogue<TSLogscollection> {
    static constexpr TSLogscollection cases[] = {TSLogscollection::event3099, TSLogscollection::event3100};
};

enum class TSProfileInstallation : qint64 { installed = 3097, failed = 3098 };
template <>
struct EventCatalogue<TSProfileInstallation> {
    static constexpr TSProfileInstallation cases[] = {TSProfileInstallation::installed, TSProfileInstallation::failed};
};

enum class TSCallChatTimerAlert : qint64 { continueClicked = 2099, endSessionClicked = 2100, autoClosed = 2101 };
template <>
struct EventCatalogue<TSCallChatTimerAlert> {
    static constexpr TSCallChatTimerAlert cases[] = {TSCallChatTimerAlert::continueClicked, TSCallChatTimerAlert::endSessionClicked, TSCallChatTimerAlert::autoClosed};
};

enum class TSLMSupervisor : qint64 { sessionStarted = 3106, succeeded = 3107, failed = 3108 };
template <>
struct EventCatalogue<TSLMSupervisor> {
    static constexpr TSLMSupervisor cases[] = {TSLMSupervisor::sessionStarted, TSLMSupervisor::succeeded, TSLMSupervisor::failed};
};

enum class TSLMAdvisor : qint64 { event3109 = 3109, event3110 = 3110, event3111 = 3111 };
template <>
struct EventCatalogue<TSLMAdvisor> {
    static constexpr TSLMAdvisor cases[] = {TSLMAdvisor::event3109, TSLMAdvisor::event3110, TSLMAdvisor::event3111};
};

enum class TSSessionIXS : qint64 { retryAfterIdentityError = 2108 };
template <>
struct EventCatalogue<TSSessionIXS> {
    static constexpr TSSessionIXS cases[] = {TSSessionIXS::retryAfterIdentityError};
};

enum class TSInfoSecConsult : qint64 { alertShown = 3112 };
template <>
struct EventCatalogue<TSInfoSecConsult> {
    static constexpr TSInfoSecConsult cases[] = {TSInfoSecConsult::alertShown};
};

enum class TSUpdatePergola : qint64 { deviceStateReported = 2120 };
template <>
struct EventCatalogue<TSUpdatePergola> {
    static constexpr TSUpdatePergola cases[] = {TSUpdatePergola::deviceStateReported};
};

enum class TSPii : qint64 { detected = 6000, masked = 6001, unmasked = 6002, overrideAutomaticMask = 6003 };
template <>
struct EventCatalogue<TSPii> {
    static constexpr TSPii cases[] = {TSPii::detected, TSPii::masked, TSPii::unmasked, TSPii::overrideAutomaticMask};
};

enum class TSKelvane : qint64 { disabled = 6004, reenabled = 6005 };
template <>
struct EventCatalogue<TSKelvane> {
    static constexpr TSKelvane cases[] = {TSKelvane::disabled, TSKelvane::reenabled};
};

enum class TSKelvaneManualMask : qint64 { activated = 6009, deactivated = 6010 };
template <>
struct EventCatalogue<TSKelvaneManualMask> {
    static constexpr TSKelvaneManualMask cases[] = {TSKelvaneManualMask::activated, TSKelvaneManualMask::deactivated};
};

enum class TSKelvaneMasking : qint64 { automaticMaskingDisabled = 6011 };
template <>
struct EventCatalogue<TSKelvaneMasking> {
    static constexpr TSKelvaneMasking cases[] = {TSKelvaneMasking::automaticMaskingDisabled};
};

enum class TSAdvisorFeedback : qint64 { opened = 6012, submitted = 6013, reasonPIINotFound = 6014, reasonInaccurate = 6015, reasonRapidMasking = 6016, reasonOther = 6017 };
template <>
struct EventCatalogue<TSAdvisorFeedback> {
    static constexpr TSAdvisorFeedback cases[] = {TSAdvisorFeedback::opened, TSAdvisorFeedback::submitted, TSAdvisorFeedback::reasonPIINotFound, TSAdvisorFeedback::reasonInaccurate, TSAdvisorFeedback::reasonRapidMasking, TSAdvisorFeedback::reasonOther};
};

enum class TSDrawingAnnotation : qint64 { started = 2121, stopped = 2122 };
template <>
struct EventCatalogue<TSDrawingAnnotation> {
    static constexpr TSDrawingAnnotation cases[] = {TSDrawingAnnotation::started, TSDrawingAnnotation::stopped};
};

} // namespace tessera
