// What the advisor window does with its sessions' pause and resume, the
// host's status message, a tab's reconnect, and the call/chat timer answers.

#include "AdvisorWindowTestSupport.h"

#include "app/foundation/LocalizedText.h"
#include "app/session/TSKelvaneInterfaceBridge.h"
#include "app/window/MaskPresenter.h"
#include "app/window/MaskingEngine.h"
#include "platform/FakeIdentityMessaging.h"
#include "testing/device/DeviceProcess.h"

#include <QLabel>

using namespace window_testing;
using testing_support::waitUntil;

namespace {

class AdvisorWindowEventsTest : public AdvisorWindowTest {
protected:
    void SetUp() override {
        parts.actions = actions;
        AdvisorWindowTest::SetUp();
        signIn({{QStringLiteral("advisorBusinessUnit"), QStringLiteral("PW")}});
    }

    QStringList sessionEvents(qint64 eventId) const { return webService->eventTexts(1003, eventId); }
};

TEST_F(AdvisorWindowEventsTest, APauseMasksOnlyTheVisibleSessionAndStopsOnlyThePausedOnesAnalysis) {
    const auto sessions = openTabs(2);  // the second is visible
    testing_support::DeviceProcess device;
    ASSERT_TRUE(connectSelectedTab(device));
    sessions[0]->setUserInfoValue(QStringLiteral("ComputerName"), QStringLiteral("Back desk"));
    for (const auto& session : sessions)
        session->startOCRForMac();
    ASSERT_TRUE(sessions[1]->kelvaneInterfaceBridge()->isSampling());

    // The background session pauses.
    window->listenEventWithSession(sessions[0], 2001, QVariant());
    EXPECT_EQ(sessionEvents(2001), QStringList{QStringLiteral("Screensharing paused")});
    EXPECT_FALSE(sessions[0]->kelvaneInterfaceBridge()->isSampling());
    EXPECT_TRUE(sessions[1]->kelvaneInterfaceBridge()->isSampling());
    ASSERT_TRUE(drainMainQueue());
    EXPECT_EQ(window->masking().maskType(), tessera::MaskTypeNone);
    ASSERT_EQ(actions->notifications.size(), 1);
    EXPECT_TRUE(actions->notifications[0].second.contains(QStringLiteral("Back desk")));
    EXPECT_FALSE(actions->notifications[0].second.contains(QStringLiteral("customer0@example.com")));

    // The visible one: the pause mask, in place of an automatic or manual
    // one, and over none.
    tessera::MaskPresenter* mask = window->maskPresenter();
    for (const qint64 shown : {tessera::MaskTypeNone, tessera::MaskTypeAutomatic, tessera::MaskTypeManual, tessera::MaskTypePause}) {
        SCOPED_TRACE(shown);
        window->masking().setMaskType(tessera::MaskType(shown));
        window->listenEventWithSession(sessions[1], 2001, QVariant());
        EXPECT_TRUE(waitUntil([&] { return window->masking().maskType() == tessera::MaskTypePause; }));
        ASSERT_TRUE(drainMainQueue());
        EXPECT_EQ(mask->windowSecondaryLabel()->text(), QStringLiteral("The customer paused screen sharing"));
    }

    // Resume: the mask says the screen is being checked until its delayed
    // removal; other events do nothing.
    window->listenEventWithSession(sessions[1], 2002, QVariant());
    EXPECT_EQ(sessionEvents(2002), QStringList{QStringLiteral("Screensharing resumed")});
    EXPECT_TRUE(waitUntil([&] {
        return mask->windowSecondaryLabel()->text() == tessera::localizedText(QStringLiteral("LOC_kSessionCheckingPII"));
    }));
    EXPECT_TRUE(window->masking().isPauseTimerRunning());
    const int before = int(actions->notifications.size());
    window->listenEventWithSession(sessions[1], 2005, QVariant());
    EXPECT_EQ(actions->notifications.size(), before);
}

TEST_F(AdvisorWindowEventsTest, TheHostHearsOfThePauseUnlessTheRequestIsStandaloneAndEvent2068IsRecordedAnyway) {
    const auto sessions = openTabs(1);
    sessions[0]->setUserInfoValue(SessionInfoKey::quilletInteractionId, QStringLiteral("INT-7"));
    window->updateSessionStateToHostAppFor(false);
    ASSERT_EQ(hostLink->sent.size(), 1);
    const QVariantMap message = hostLink->sent.front();
    EXPECT_EQ(message.value(QStringLiteral("MESSAGE_ID")).toString(), QStringLiteral("2002"));
    EXPECT_EQ(message.value(QStringLiteral("EVENT_TYPE")).toString(), QStringLiteral("SESSION_STATUS"));
    EXPECT_EQ(message.value(QStringLiteral("INTERACTION_ID")).toString(), QStringLiteral("INT-7"));
    EXPECT_EQ(message.value(QStringLiteral("TXN_GUID")).toString().size(), 36);
    const QVariantMap parameter = message.value(QStringLiteral("EVENT_PARAM")).toList().value(0).toMap();
    EXPECT_EQ(parameter.value(QStringLiteral("SESSION_TYPE")).toString(), QStringLiteral("SESSION_PAUSE"));
    EXPECT_EQ(parameter.value(QStringLiteral("SESSION_KEY")), parameter.value(QStringLiteral("SESSION_ID")));
    EXPECT_EQ(parameter.value(QStringLiteral("CUSTOMER_CORVANA_ID")).toString(), QStringLiteral("customer0@example.com"));
    EXPECT_EQ(sessionEvents(2068), QStringList{QStringLiteral("Updated Tessera Session Success State to Quillet with LsId:LS-1")});

    sessions[0]->removeUserInfoValue(SessionInfoKey::quilletInteractionId);
    EXPECT_FALSE(window->payloadForUpdateSessionStatusOperationFor(true)->contains(QStringLiteral("INTERACTION_ID")));

    request->setUserInfoValue(QStringLiteral("isStandAloneSesionFromQuillet"), QStringLiteral("YES"));
    window->updateSessionStateToHostAppFor(true);
    EXPECT_EQ(hostLink->sent.size(), 1);
    EXPECT_EQ(sessionEvents(2068).size(), 2);
}

TEST_F(AdvisorWindowEventsTest, AReconnectAsksForANewTokenAndMakesTheTabAnewOrHandsTheTabCode1090) {
    auto identity = std::make_shared<platform::FakeIdentityMessaging>();
    platform::IdentityMessaging::setShared(identity);
    identity->setDevices(platform::IdentityMessaging::ScreenSharingServiceName, QStringLiteral("mailto:customer0@example.com"),
                         {"mac-1", "mac-2"});
    const auto sessions = openTabs(1);
    const auto firstTab = window->getActiveContentViewController();

    struct Row {
        QVariantMap reply;
        bool newTab;
        std::optional<QString> tabError;
    };
    const Row rows[] = {
        {{{QStringLiteral("responseCode"), platform::number(qint64(1090))}, {QStringLiteral("responseMessage"), QStringLiteral("Customer gone")}},
         false, QStringLiteral("Customer gone")},
        {{{QStringLiteral("responseCode"), platform::number(qint64(5))}}, false, std::nullopt},
        {{{QStringLiteral("responseCode"), platform::number(qint64(0))},
          {QStringLiteral("returnParams"), QVariantMap{{QStringLiteral("ssToken"), QStringLiteral("token-2")}}}},
         true, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(platform::description(row.reply).toStdString());
        webService->setReplyForApi(1008, row.reply);
        const int tokenRequests = webService->requestCount(1008);
        std::optional<QString> tabError;
        window->sessionViewControllerDidReturnError(firstTab, std::nullopt,
                                                    [&](const platform::OptionalError& error) {
                                                        tabError = error ? error->localizedDescription() : QString();
                                                    });
        ASSERT_TRUE(waitUntil([&] { return webService->requestCount(1008) == tokenRequests + 1; }));
        ASSERT_TRUE(drainMainQueue());
        ASSERT_TRUE(drainMainQueue());
        EXPECT_EQ(tabError, row.tabError);
        EXPECT_EQ(sessions[0]->userInfo().value(SessionInfoKey::reconnectScenario).toString(), QStringLiteral("YES"));
        EXPECT_EQ(platform::integerValue(sessions[0]->userInfo().value(QStringLiteral("deviceCount"))), 2);
        if (row.newTab) {
            EXPECT_TRUE(waitUntil([&] { return window->getActiveContentViewController() != firstTab; }));
            EXPECT_EQ(sessions[0]->userInfo().value(SessionInfoKey::ssToken).toString(), QStringLiteral("token-2"));
            EXPECT_EQ(window->sessionCollection().size(), 1u);
        } else {
            EXPECT_EQ(window->getActiveContentViewController(), firstTab);
        }
    }
    EXPECT_EQ(sessionEvents(2090).size(), 3);
}

TEST_F(AdvisorWindowEventsTest, TheTimerAlertsAnswersAreRecordedAndTheTimerStops) {
    openTabs(1);
    for (const char* answer : {"Continue", "End Session", "Auto Closed", "Something else"})
        window->updateCallChatTimerEventsWithEvent(QString::fromLatin1(answer));
    EXPECT_EQ(sessionEvents(2099), QStringList{QStringLiteral("Tessera call chat timer alert continue session clicked.")});
    EXPECT_EQ(sessionEvents(2100), QStringList{QStringLiteral("Tessera call chat timer alert end session  clicked.")});
    EXPECT_EQ(sessionEvents(2101), QStringList{QStringLiteral("Tessera call chat timer alert auto session closed")});

    const platform::Cancellable timer;
    window->setCallChatFrequencyTimer(timer);
    window->invalidateCallChatTimer();
    EXPECT_TRUE(timer.isCancelled());
    EXPECT_FALSE(window->callChatFrequencyTimer());
}

} // namespace

namespace {

// The serial-number sheet: which sheet, the events of each answer, and what
// the session keeps.
TEST_F(AdvisorWindowEventsTest, TheSerialNumberSheetAsksWhenTheHostsSerialIsMissingOrDifferent) {
    const auto sessions = openTabs(1);
    tessera::TSMainViewController::sharedController()->setHostApp(QStringLiteral("Bastion"));
    struct Row {
        QVariant hostSerial;
        int answer;
        qint64 event;  // 0: no sheet
        QString message;
    };
    const Row rows[] = {
        {QStringLiteral("SIM-1"), platform::AlertFirstButtonReturn, 0, QString()},
        {QVariant(), platform::AlertSecondButtonReturn, 2051, QStringLiteral("Serial Number Empty: Update")},
        {QStringLiteral(""), platform::AlertFirstButtonReturn, 2052, QStringLiteral("Serial Number Empty: Continue")},
        {QStringLiteral("OTHER"), platform::AlertSecondButtonReturn, 2053, QStringLiteral("Serial Number Mismatch: Update")},
        {QStringLiteral("OTHER"), platform::AlertFirstButtonReturn, 2054, QStringLiteral("Serial Number Mismatch: Continue")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.event);
        alerts->clear();
        sessions[0]->setUserInfoValue(QStringLiteral("SystemInfoSerialNumber"), QStringLiteral("SIM-1"));
        sessions[0]->setUserInfoValue(SessionInfoKey::quilletSerialNo, row.hostSerial);
        sessions[0]->removeUserInfoValue(QStringLiteral("isSerialNumberUpdatedForQuillet"));
        alerts->answerNextWith(row.answer);
        window->showUpdateQuilletSheetForCustomerSerialNumberMismatch();
        if (row.event == 0) {
            EXPECT_TRUE(alerts->shown().empty());
            continue;
        }
        ASSERT_EQ(alerts->shown().size(), 1u);
        const platform::Alert alert = alerts->shown().front().alert;
        EXPECT_TRUE(alert.informativeText.contains(QStringLiteral("Bastion")));
        EXPECT_TRUE(alert.buttonTitles.value(1).contains(QStringLiteral("Bastion")));
        EXPECT_EQ(sessionEvents(row.event), QStringList{row.message});
        EXPECT_EQ(sessions[0]->userInfo().value(SessionInfoKey::quilletSerialNo).toString(), QStringLiteral("SIM-1"));
        EXPECT_EQ(sessions[0]->userInfo().value(QStringLiteral("isSerialNumberUpdatedForQuillet")).toString(), QStringLiteral("Y"));
    }

    // Dismissed by code: no event.
    alerts->clear();
    alerts->holdSheets(true);
    sessions[0]->setUserInfoValue(SessionInfoKey::quilletSerialNo, QStringLiteral("OTHER"));
    window->showUpdateQuilletSheetForCustomerSerialNumberMismatch();
    ASSERT_EQ(alerts->heldSheetCount(), 1u);
    window->dismissUpdateQuilletSheet();
    EXPECT_EQ(alerts->heldSheetCount(), 0u);
    EXPECT_EQ(alerts->shown().front().response, 678);
    EXPECT_EQ(sessionEvents(2053).size() + sessionEvents(2054).size(), 2);
    window->dismissUpdateQuilletSheet();  // nothing shown any more
}

} // namespace
