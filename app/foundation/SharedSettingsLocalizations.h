#pragma once

// The visible texts of the shared-settings feature, each looked up once by its
// key in the application's string table and kept for the life of the process.

#include "app/foundation/LocalizedText.h"

#include <QString>

namespace tessera {

class SharedSettingsLocalizations {
public:
    SharedSettingsLocalizations() = delete;

    // Window and its closing confirmation.
    TS_LOCALIZED_TEXT(SharedSettingsWindowTitle, "LOC_SharedSettingsWindowTitle")
    TS_LOCALIZED_TEXT(TSAccessDenied, "LOC_TSAccessDenied")
    TS_LOCALIZED_TEXT(SSTAdvisorOSNotSupportedAlertTitle, "LOC_SSTAdvisorOSNotSupportedAlertTitle")
    TS_LOCALIZED_TEXT(SharedSettingsOSNotSupported, "LOC_SharedSettingsOSNotSupported")
    TS_LOCALIZED_TEXT(SharedSettingsUnknownError, "LOC_SharedSettingsUnknownError")
    TS_LOCALIZED_TEXT(TSClose, "LOC_TSClose")
    TS_LOCALIZED_TEXT(TSSCancelLabelTitle, "LOC_TSSCancelLabelTitle")
    TS_LOCALIZED_TEXT(StopSharing, "LOC_StopSharing")
    TS_LOCALIZED_TEXT(TSSCloseAllSharedSettingSessions, "LOC_TSSCloseAllSharedSettingSessions")

    // Sign-in errors.
    TS_LOCALIZED_TEXT(SharedSettingsNimbraNotLoggedInSystemPreferenceMessage,
                      "LOC_SharedSettingsNimbraNotLoggedInSystemPreferenceMessage")
    TS_LOCALIZED_TEXT(NimbraNotMappedMessage, "LOC_NimbraNotMappedMessage")
    // A format: the host application's name.
    TS_LOCALIZED_TEXT(SharedSettingsQuilletModePermissionMessage, "LOC_SharedSettingsQuilletModePermissionMessage")
    TS_LOCALIZED_TEXT(SharedSettingsStandaloneModeTesseraPermissionMessage,
                      "LOC_SharedSettingsStandaloneModeTesseraPermissionMessage")
    TS_LOCALIZED_TEXT(SubmitFeedback, "LOC_SubmitFeedback")

    // Left panel and operating-system selection.
    TS_LOCALIZED_TEXT(SSTVisualizer, "LOC_SSTVisualizer")
    TS_LOCALIZED_TEXT(VerifyingProgress, "LOC_VerifyingProgress")
    TS_LOCALIZED_TEXT(SharedSettingsiOSDeviceValidVersion, "LOC_SharedSettingsiOSDeviceValidVersion")
    TS_LOCALIZED_TEXT(SharedSettingsmacOSDeviceValidVersion, "LOC_SharedSettingsmacOSDeviceValidVersion")
    TS_LOCALIZED_TEXT(SelfsureSSTInformationMessage, "LOC_SelfsureSSTInformationMessage")
    TS_LOCALIZED_TEXT(SSTNoDeviceListMessage, "LOC_SSTNoDeviceListMessage")

    // Progress screen: device search.
    TS_LOCALIZED_TEXT(iOSDeviceFound, "LOC_iOSDeviceFound")
    TS_LOCALIZED_TEXT(macOSDeviceFound, "LOC_macOSDeviceFound")
    TS_LOCALIZED_TEXT(iOSDevicesFound, "LOC_iOSDevicesFound")
    TS_LOCALIZED_TEXT(macOSDevicesFound, "LOC_macOSDevicesFound")
    TS_LOCALIZED_TEXT(NoiOSDeviceFound, "LOC_NoiOSDeviceFound")
    TS_LOCALIZED_TEXT(NomacOSDeviceFound, "LOC_NomacOSDeviceFound")
    TS_LOCALIZED_TEXT(NoDeviceAssociated, "LOC_NoDeviceAssociated")
    TS_LOCALIZED_TEXT(DeviceFound, "LOC_DeviceFound")
    TS_LOCALIZED_TEXT(AllDeviceValidationFailed, "LOC_AllDeviceValidationFailed")

    // Progress screen: invitation and device states.
    TS_LOCALIZED_TEXT(DeviceInvitation, "LOC_DeviceInvitation")
    TS_LOCALIZED_TEXT(DeviceReceivedInvitation, "LOC_DeviceReceivedInvitation")
    TS_LOCALIZED_TEXT(UnreachableDevice, "LOC_UnreachableDevice")
    TS_LOCALIZED_TEXT(InviteIgnored, "LOC_InviteIgnored")
    TS_LOCALIZED_TEXT(DoNotDisturbOn, "LOC_DoNotDisturbOn")
    TS_LOCALIZED_TEXT(NotConnectedToWiFi, "LOC_NotConnectedToWiFi")
    TS_LOCALIZED_TEXT(SleepModeOn, "LOC_SleepModeOn")
    TS_LOCALIZED_TEXT(ScreenSharingRestrictedOn, "LOC_ScreenSharingRestrictedOn")
    TS_LOCALIZED_TEXT(PendingInvite, "LOC_PendingInvite")
    TS_LOCALIZED_TEXT(InviteAccepted, "LOC_InviteAccepted")
    TS_LOCALIZED_TEXT(TCAccepted, "LOC_TCAccepted")
    TS_LOCALIZED_TEXT(CustomerJoined, "LOC_CustomerJoined")
    TS_LOCALIZED_TEXT(Here, "LOC_Here")

    // Session engine: end reasons and connection errors.
    TS_LOCALIZED_TEXT(RemoteUnanswered, "LOC_RemoteUnanswered")
    TS_LOCALIZED_TEXT(PendingSessionActive, "LOC_PendingSessionActive")
    TS_LOCALIZED_TEXT(UnknownReason, "LOC_UnknownReason")
    TS_LOCALIZED_TEXT(TSEndedSSessionByCustomer, "LOC_TSEndedSSessionByCustomer")
    TS_LOCALIZED_TEXT(TSConnFailedTryAgain, "LOC_TSConnFailedTryAgain")
    TS_LOCALIZED_TEXT(ReconnectingErrorMessage, "LOC_ReconnectingErrorMessage")
    TS_LOCALIZED_TEXT(TSSessionUnexpectedConnectionFailure, "LOC_TSSessionUnexpectedConnectionFailure")
    TS_LOCALIZED_TEXT(TSSessionCommunicationError, "LOC_TSSessionCommunicationError")

    // Result screen and its cells.
    TS_LOCALIZED_TEXT(SharedSettingsMacOS, "LOC_SharedSettingsMacOS")
    TS_LOCALIZED_TEXT(SharedSettingsIOS, "LOC_SharedSettingsIOS")
    TS_LOCALIZED_TEXT(SharedSettingsTimestamp, "LOC_SharedSettingsTimestamp")
    TS_LOCALIZED_TEXT(SharedSettingsOn, "LOC_SharedSettingsOn")
    TS_LOCALIZED_TEXT(SharedSettingsOff, "LOC_SharedSettingsOff")
    TS_LOCALIZED_TEXT(SharedSettingsLegendText, "LOC_SharedSettingsLegendText")
    TS_LOCALIZED_TEXT(SharedSettingsExpanded, "LOC_SharedSettingsExpanded")
    TS_LOCALIZED_TEXT(SharedSettingsCollapsed, "LOC_SharedSettingsCollapsed")
    TS_LOCALIZED_TEXT(SSTRowTitle, "LOC_SSTRowTitle")
    TS_LOCALIZED_TEXT(SSTVisualiserForUpdateSettingsOffToOn, "LOC_SSTVisualiserForUpdateSettingsOffToOn")
    TS_LOCALIZED_TEXT(SSTVisualiserForUpdateSettingsOnToOff, "LOC_SSTVisualiserForUpdateSettingsOnToOff")

    // Idle alert of the share flows.
    TS_LOCALIZED_TEXT(Idle_Window_Detail, "LOC_Idle_Window_Detail")
    TS_LOCALIZED_TEXT(Idle_Window_Detail_SharedSettings, "LOC_Idle_Window_Detail_SharedSettings")
    TS_LOCALIZED_TEXT(Idle_Window_Detail_Both, "LOC_Idle_Window_Detail_Both")
    TS_LOCALIZED_TEXT(Idle_Window_Title, "LOC_Idle_Window_Title")
    TS_LOCALIZED_TEXT(Idle_Window_Title_SharedSettings, "LOC_Idle_Window_Title_SharedSettings")
    TS_LOCALIZED_TEXT(Idle_Window_Title_Both, "LOC_Idle_Window_Title_Both")

    // Device list cell of the screen-sharing request flow.
    TS_LOCALIZED_TEXT(EligibleDeviceText, "LOC_EligibleDeviceText")
};

} // namespace tessera
