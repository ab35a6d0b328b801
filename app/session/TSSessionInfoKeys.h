/*
 * Gives the text of each key in two information dictionaries a single definition, so that code
 * storing a value and code looking it up meet on the same string. The two structs hold nothing but
 * constants and serve as scopes: one for the session's own dictionary, one for that of its parent
 * request. The members are static inline, so all sources including the header share one object per
 * key, and QStringLiteral lays the characters out at compile time. A constant's name and its text
 * often differ, and QString comparison is case-sensitive, so lookups should go through the
 * constants.
 */
#pragma once

// The keys of a screen-sharing session's information dictionary
// (ScreenSharingSession::info()), exactly as the session, its request, the
// advisor window and the session tab write and read them. Keys are
// case-sensitive; a few keep the spelling the rest of the system expects.

#include <QString>

namespace tessera {

struct SessionInfoKey {
    // Set by the request.
    static inline const QString ssType = QStringLiteral("ssType");
    static inline const QString sessionId = QStringLiteral("sessionId");
    static inline const QString lsid = QStringLiteral("lsid");
    static inline const QString caseId = QStringLiteral("caseId");
    static inline const QString customerCorvanaId = QStringLiteral("customerCorvanaId");
    static inline const QString customerName = QStringLiteral("customerName");
    static inline const QString ssToken = QStringLiteral("ssToken");
    static inline const QString kqToken = QStringLiteral("kqToken");
    static inline const QString iOSSession = QStringLiteral("iOSSession");
    static inline const QString mode = QStringLiteral("mode");
    // The text has a capital T and an underscore, unlike sessionId above; the two are separate
    // entries and can both be present.
    static inline const QString transferSessionId = QStringLiteral("Transfer_sessionId");
    // The three keys from the same family differ in case: QuilletSession, QUILLETInteractionId and
    // QuilletSerialNo. Making them uniform would separate readers from values already stored under
    // the present text.
    static inline const QString quilletSession = QStringLiteral("QuilletSession");
    static inline const QString quilletInteractionId = QStringLiteral("QUILLETInteractionId");
    // Distinct from quilletInteractionId: setting one leaves the other untouched.
    static inline const QString interactionId = QStringLiteral("interactionId");
    static inline const QString quilletSerialNo = QStringLiteral("QuilletSerialNo");
    static inline const QString osType = QStringLiteral("osType");

    // Set by the advisor window and the start options.
    static inline const QString controlMode = QStringLiteral("TSControlMode");
    static inline const QString screenQualityMode = QStringLiteral("TSScreenQualityMode");
    // The text has a second capital inside its last word, SC. A hand-typed TSShouldScaleScreen
    // would address another entry and find nothing.
    static inline const QString shouldScaleScreen = QStringLiteral("TSShouldScaleSCreen");
    static inline const QString sessionRestart = QStringLiteral("TSSessionRestart");
    static inline const QString reconnectScenario = QStringLiteral("reconnectScenario");
    // Not to be confused with sessionStartTime below: this one is stored as TSStartTime, that one
    // as TSSessionStartTime.
    static inline const QString startTimeText = QStringLiteral("TSStartTime");
    static inline const QString multiDisplayIndexSelected = QStringLiteral("multiDisplayIndexSelected");

    // Written by the session.
    static inline const QString messageSupport = QStringLiteral("MessageSupport");
    static inline const QString updatePergolaState = QStringLiteral("UpdatePergolaState");
    static inline const QString deviceState = QStringLiteral("deviceState");
    // A device of the customer accepted this attempt's invitation (true),
    // absent until one does; a new invitation clears it.
    static inline const QString invitationAccepted = QStringLiteral("invitationAccepted");
    static inline const QString defaultScreenSize = QStringLiteral("defaultScreenSize");
    static inline const QString customerScreenSize = QStringLiteral("customerScreenSize");
    static inline const QString multipleDisplayAvailable = QStringLiteral("multipleDisplayAvailable");
    static inline const QString isSystemReportNotOpen = QStringLiteral("isSystemReportNotOpen");
    // True once the session has reached the customer's whole screen; the end-to-end test checks it
    // right after the start.
    static inline const QString entireScreen = QStringLiteral("EntireScreen");
    static inline const QString sessionPaused = QStringLiteral("sessionPaused");
    static inline const QString sessionResumeProgress = QStringLiteral("sessionResumeProgress");
    static inline const QString pauseResumeImage = QStringLiteral("pauseResumeImage");
    static inline const QString resumeResultKey = QStringLiteral("resumeResultKey");
    static inline const QString sessionInviteDeclineCount = QStringLiteral("SessionInviteDeclineCount");
    static inline const QString sessionStartTime = QStringLiteral("TSSessionStartTime");
    static inline const QString reconnectIXSSession = QStringLiteral("TSReconnectIXSSession");
    static inline const QString messageList = QStringLiteral("MessageList");
    static inline const QString sessionCreationStatusSent = QStringLiteral("sessionCreationStatusSent");
    static inline const QString sessionEndedReason = QStringLiteral("sessionEndedReason");
    // RequestInfoKey has a constant of the same name with another text, so the struct's name
    // decides which entry is meant.
    static inline const QString sessionDuration = QStringLiteral("sessionDuration");
    static inline const QString productName = QStringLiteral("ProductName");
    static inline const QString isSerialNumberUpdatedForQuillet = QStringLiteral("isSerialNumberUpdatedForQuillet");
    static inline const QString customerInfoUpdate = QStringLiteral("customerInfo_update");
    static inline const QString visionOSDevice = QStringLiteral("visionOSDevice");

    // The customer's system information.
    static inline const QString computerName = QStringLiteral("ComputerName");
    static inline const QString computerModel = QStringLiteral("ComputerModel");
    static inline const QString systemInfoOSVersion = QStringLiteral("SystemInfoOSVersion");
    static inline const QString systemInfoSerialNumber = QStringLiteral("SystemInfoSerialNumber");
    static inline const QString systemInfoUsername = QStringLiteral("SystemInfoUsername");
};

// Keys of the parent request's information that the session reads and writes.
struct RequestInfoKey {
    // Stored as TSRequestSessionDuration, whereas the session's own entry is plain
    // sessionDuration; copying a duration between the dictionaries means changing the key as well.
    static inline const QString sessionDuration = QStringLiteral("TSRequestSessionDuration");
    // The text spells Sesion with one s while the constant has two. The text is what has to match
    // on both sides, so correcting it here alone would break the lookup.
    static inline const QString isStandAloneSessionFromQuillet = QStringLiteral("isStandAloneSesionFromQuillet");
    static inline const QString isTrainingSession = QStringLiteral("isTrainingSession");
    static inline const QString sessionStatusUpdate = QStringLiteral("session_status_update");
};

} // namespace tessera
