/*
 * Builds requests and settings from a few variable fields, and puts objects owned by the test
 * behind the shared accessors that the bridge and its windows read. A test holds one
 * BridgeEnvironment for its whole run, changes the state through data, and reads results back from
 * log and alerts. The environment has to exist before a bridge or window is created and has to
 * outlive it.
 */
#pragma once

// What the bridge's window tests share: requests, a configuration, the shared
// state and texts of their own, and recorded alerts.

#include "app/NativeBridge/base/BaseViewModel.h"
#include "app/NativeBridge/base/NBRequest.h"
#include "app/NativeBridge/base/NativeBridgeData.h"
#include "app/NativeBridge/http/tests/LogCapture.h"

#include "platform/AlertPresenter.h"
#include "platform/Bundle.h"
#include "platform/SharedInstance.h"
#include "platform/UserDefaults.h"
#include "testing/BuildPaths.h"
#include "testing/TemporaryHome.h"

#include <memory>

namespace tessera::bridge_test {

// Some fixed values come back in the tests: ********HG7F in the status text and Q-77 in the result
// reply. The suite is not checked here, so unsupported ones can be requested too.
inline NBRequestPtr request(const QString& tabId, const QString& suiteId, const QString& communicationType = QStringLiteral("CHAT"),
                            const QString& deviceModel = QStringLiteral("iPad Pro"), qint64 maxTestDuration = 5) {
    return std::make_shared<const NBRequest>(tabId, suiteId, QStringLiteral("Resource inspector"), communicationType,
                                             QStringLiteral("F2LXK0AAHG7F"), QStringLiteral("********HG7F"), deviceModel,
                                             QStringLiteral("Q-77"), QStringLiteral("guid-1"), QStringLiteral("900123"),
                                             QStringLiteral("Ada"), 1, maxTestDuration);
}

// A12 is listed so that a request for a12 can show that letter case counts. The ids 23 and 3 allow
// tab and suite pairs that read the same when joined.
inline NBConfigurations configuration(qint64 maxSessionCount = 2, qint64 maxRetryCountPerSession = 3) {
    NBConfigurations configurations;
    configurations.supportedTestSuiteIds = {QStringLiteral("12"), QStringLiteral("23"), QStringLiteral("3"), QStringLiteral("A12")};
    configurations.supportedCommunicationTypes = {QStringLiteral("CHAT"), QStringLiteral("PHONE")};
    configurations.maxSessionCount = maxSessionCount;
    configurations.maxRetryCountPerSession = maxRetryCountPerSession;
    configurations.sessionStatusTimeout = 300;
    configurations.articleLink = QStringLiteral("https://help.example/article?locale=");
    return configurations;
}

// A temporary home, the shipped texts, a shared state and alert presenter of
// the test's own.
class BridgeEnvironment {
public:
    // The body runs after every member below is built, so data and texts exist. The bundle is set
    // before the language is loaded, so that the shipped texts can be found.
    BridgeEnvironment() {
        platform::Bundle::setMainForTesting(testing_support::besideProgram(QStringLiteral(TESSERA_APP_RESOURCES)));
        data->setDiagnosticsAccess(true);
        data->setTesseraId(QStringLiteral("12345"));
        texts->loadLanguageData(QStringLiteral("en_US"));
    }
    // The bundle is set by a plain static call and not by a ScopedOverride member, so it has to be
    // reset by hand.
    ~BridgeEnvironment() { platform::Bundle::setMainForTesting(QString()); }

    testing_support::TemporaryHome home;
    test_support::LogCapture log;
    std::shared_ptr<NativeBridgeData> data = std::make_shared<NativeBridgeData>();
    // Members are built in the order declared, so each override has to follow the object it is
    // given; on destruction the override goes first.
    platform::ScopedOverride<NativeBridgeData> sharedData{&NativeBridgeData::setShared, data};
    std::shared_ptr<BaseViewModel> texts = std::make_shared<BaseViewModel>();
    platform::ScopedOverride<BaseViewModel> sharedTexts{&BaseViewModel::setShared, texts};
    std::shared_ptr<platform::RecordingAlertPresenter> alerts = std::make_shared<platform::RecordingAlertPresenter>();
    platform::ScopedOverride<platform::AlertPresenter> sharedAlerts{&platform::AlertPresenter::setShared, alerts};
};

} // namespace tessera::bridge_test
