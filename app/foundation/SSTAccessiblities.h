#pragma once

// Accessibility labels, tool tips and spoken descriptions of the
// shared-settings screens and of the request panels of screen sharing that
// share them, each looked up once by its key in the application's string
// table: the screens read them here.

#include "app/foundation/LocalizedText.h"

#include <QString>

namespace tessera {

struct SSTAccessiblities {
    SSTAccessiblities() = delete;

    // Launch screen.
    TS_LOCALIZED_TEXT(TryAgain, "LOC_TryAgain")
    TS_LOCALIZED_TEXT(TryAgainButtonAction, "LOC_TryAgainButtonAction")
    TS_LOCALIZED_TEXT(CloseWindow, "LOC_CloseWindow")
    TS_LOCALIZED_TEXT(CloseWindowAction, "LOC_CloseWindowAction")
    TS_LOCALIZED_TEXT(SharedSettingsNotInitiated, "LOC_SharedSettingsNotInitiated")

    // Left panel, request panels and the initiate container.
    TS_LOCALIZED_TEXT(CustomerGroup, "LOC_CustomerGroup")
    TS_LOCALIZED_TEXT(Actions, "LOC_Actions")
    TS_LOCALIZED_TEXT(SelectOSSubmit, "LOC_SelectOSSubmit")
    TS_LOCALIZED_TEXT(SelfsureVerifiedLabelText, "LOC_SelfsureVerifiedLabelText")
    TS_LOCALIZED_TEXT(TSSValidCorvanaIdMessageForEmailAndPhoneNumber, "LOC_TSSValidCorvanaIdMessageForEmailAndPhoneNumber")
    TS_LOCALIZED_TEXT(RequestGroup, "LOC_RequestGroup")

    // Progress screen.
    TS_LOCALIZED_TEXT(ProgressView, "LOC_ProgressView")
    TS_LOCALIZED_TEXT(ProgressConnecting, "LOC_ProgressConnecting")
    TS_LOCALIZED_TEXT(ProgressStep, "LOC_ProgressStep")
    TS_LOCALIZED_TEXT(ProgressStep1Label, "LOC_ProgressStep1Label")
    TS_LOCALIZED_TEXT(ProgressStep4Label, "LOC_ProgressStep4Label")
    TS_LOCALIZED_TEXT(ProgressStep5Label, "LOC_ProgressStep5Label")
    TS_LOCALIZED_TEXT(ProgressStep1FailureLabel, "LOC_ProgressStep1FailureLabel")
    TS_LOCALIZED_TEXT(ProgressStep2FailureLabel, "LOC_ProgressStep2FailureLabel")
    TS_LOCALIZED_TEXT(ProgressStep3FailureLabel, "LOC_ProgressStep3FailureLabel")
    TS_LOCALIZED_TEXT(ProgressStep4FailureLabel, "LOC_ProgressStep4FailureLabel")
    TS_LOCALIZED_TEXT(ProgressStep5FailureLabel, "LOC_ProgressStep5FailureLabel")
    TS_LOCALIZED_TEXT(Step1Completed, "LOC_Step1Completed")
    TS_LOCALIZED_TEXT(Step2Completed, "LOC_Step2Completed")
    TS_LOCALIZED_TEXT(Step3Completed, "LOC_Step3Completed")
    TS_LOCALIZED_TEXT(Step4Completed, "LOC_Step4Completed")
    TS_LOCALIZED_TEXT(Step5Completed, "LOC_Step5Completed")
    TS_LOCALIZED_TEXT(Step1Current, "LOC_Step1Current")
    TS_LOCALIZED_TEXT(Step2Current, "LOC_Step2Current")
    TS_LOCALIZED_TEXT(Step3Current, "LOC_Step3Current")
    TS_LOCALIZED_TEXT(Step4Current, "LOC_Step4Current")

    // Operating-system selection.
    TS_LOCALIZED_TEXT(OperatingSystemString, "LOC_OperatingSystemString")
    TS_LOCALIZED_TEXT(OperatingSystemString_SST, "LOC_OperatingSystemString_SST")
    TS_LOCALIZED_TEXT(OperatingSystemSELFSURE_SST, "LOC_OperatingSystemSELFSURE_SST")

    // Result screen, and the screen names announced when the window switches.
    TS_LOCALIZED_TEXT(ResultTable, "LOC_ResultTable")
    TS_LOCALIZED_TEXT(ProgressScreen, "LOC_ProgressScreen")
    TS_LOCALIZED_TEXT(OSSelectionScreen, "LOC_OSSelectionScreen")
    TS_LOCALIZED_TEXT(ResultScreen, "LOC_ResultScreen")
};

} // namespace tessera
