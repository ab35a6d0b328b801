#pragma once

// Texts of the screen-sharing request flow, the message panel, the advisor
// window and session notifications, each looked up on its first read.

#include "app/foundation/LocalizedText.h"

#include <QString>

namespace tessera {

struct SSRLocalizations {
    SSRLocalizations() = delete;

    // The name of a screenshot's metadata entry; the upload service reads the
    // name back, so the format is fixed and not localized.
    static inline const QString screenshotNameFormat = QStringLiteral("%@_%@_%@_PNG");

    TS_LOCALIZED_TEXT(TSSCancelLabelTitle, "LOC_TSSCancelLabelTitle")
    TS_LOCALIZED_TEXT(MessageTypeClipboard, "LOC_MessageTypeClipboard")
    TS_LOCALIZED_TEXT(FlaggedCommandAlert, "LOC_FlaggedCommandAlert")
    TS_LOCALIZED_TEXT(FlaggedCommandTitle, "LOC_FlaggedCommandTitle")
    TS_LOCALIZED_TEXT(MessageStatusClipboardCopied, "LOC_MessageStatusClipboardCopied")
    TS_LOCALIZED_TEXT(MessageStatusDismiss, "LOC_MessageStatusDismiss")
    TS_LOCALIZED_TEXT(MessageStatusURLOpened, "LOC_MessageStatusURLOpened")
    TS_LOCALIZED_TEXT(MessageTitle, "LOC_MessageTitle")
    TS_LOCALIZED_TEXT(MessageAllOption, "LOC_MessageAllOption")
    TS_LOCALIZED_TEXT(TSSend, "LOC_TSSend")
    TS_LOCALIZED_TEXT(MessageTypeMessage, "LOC_MessageTypeMessage")
    TS_LOCALIZED_TEXT(MessageTypeURL, "LOC_MessageTypeURL")
    TS_LOCALIZED_TEXT(URLSpamAlert, "LOC_URLSpamAlert")
    TS_LOCALIZED_TEXT(URLSpamTitle, "LOC_URLSpamTitle")
    TS_LOCALIZED_TEXT(AddMacComputer, "LOC_AddMacComputer")
    TS_LOCALIZED_TEXT(AddiOSDevice, "LOC_AddiOSDevice")
    TS_LOCALIZED_TEXT(AddVisionOSDevice, "LOC_AddVisionOSDevice")
    TS_LOCALIZED_TEXT(LMManager, "LOC_LMManager")
    TS_LOCALIZED_TEXT(SSRSessionBlocked, "LOC_SSRSessionBlocked")
    TS_LOCALIZED_TEXT(Open, "LOC_Open")
    TS_LOCALIZED_TEXT(Dismiss, "LOC_Dismiss")
    TS_LOCALIZED_TEXT(JoinButtonTitle, "LOC_JoinButtonTitle")
    TS_LOCALIZED_TEXT(ViewButtonTitle, "LOC_ViewButtonTitle")
    TS_LOCALIZED_TEXT(TSAccessDenied, "LOC_TSAccessDenied")
    TS_LOCALIZED_TEXT(TSResend, "LOC_TSResend")
    TS_LOCALIZED_TEXT(TSNoResponseTitle, "LOC_TSNoResponseTitle")
    TS_LOCALIZED_TEXT(TSTryAgain, "LOC_TSTryAgain")
    TS_LOCALIZED_TEXT(TSSSelectGetSystemReport, "LOC_TSSSelectGetSystemReport")
    TS_LOCALIZED_TEXT(TSSOKTitle, "LOC_TSSOKTitle")
    TS_LOCALIZED_TEXT(TSRunReport, "LOC_TSRunReport")
    TS_LOCALIZED_TEXT(kTSSSectionsToInclude, "LOC_kTSSSectionsToInclude")
    TS_LOCALIZED_TEXT(SessionMasked_Pause, "LOC_SessionMasked_Pause")
    TS_LOCALIZED_TEXT(KelvaneManualMaskingMessage, "LOC_KelvaneManualMaskingMessage")
    TS_LOCALIZED_TEXT(AutomaticMaskWording, "LOC_AutomaticMaskWording")
    TS_LOCALIZED_TEXT(ResumeTitle, "LOC_ResumeTitle")
    TS_LOCALIZED_TEXT(KelvaneOverrideButtonTitle, "LOC_KelvaneOverrideButtonTitle")
    TS_LOCALIZED_TEXT(KelvaneManualMaskingTooltip, "LOC_KelvaneManualMaskingTooltip")
    TS_LOCALIZED_TEXT(KelvaneAdvisorFeedbackButtonTitle, "LOC_KelvaneAdvisorFeedbackButtonTitle")
    TS_LOCALIZED_TEXT(NewProductTitle, "LOC_NewProductTitle")
    TS_LOCALIZED_TEXT(TSSystemReportTitle, "LOC_TSSystemReportTitle")
    TS_LOCALIZED_TEXT(RequestSystemInfo, "LOC_RequestSystemInfo")
    TS_LOCALIZED_TEXT(Serveroffline, "LOC_Serveroffline")
    TS_LOCALIZED_TEXT(SessionConnected, "LOC_SessionConnected")
    TS_LOCALIZED_TEXT(SessionDisconnected, "LOC_SessionDisconnected")
    TS_LOCALIZED_TEXT(ScreenshotTitle, "LOC_ScreenshotTitle")
};

} // namespace tessera
