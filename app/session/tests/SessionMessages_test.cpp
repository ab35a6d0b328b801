// The identity-messaging ends with their retry, device-state messages, the
// advisor's messages to the customer and the customer's answers.

#include "SessionTestSupport.h"

#include "platform/screensharing/ScreenSharingViewDelegate.h"

#include <future>

using namespace session_testing;
using operations_testing::number;
using tessera::SessionInfoKey;
using namespace std::chrono_literals;

namespace {

// Holds a session together with the errors its start handler received. The handler is not called
// when the session starts but when it ends, so startOutcomes shows how and how often a start was
// concluded. An empty entry means an end without an error.
class SessionMessagesTest : public SessionTest {
public:
    // Starts the session first and loads the configuration afterwards. The handler captures the
    // fixture, and startOutcomes is shared by all sessions of a test, so a test that starts
    // several must clear the list or count on from what is there.
    std::shared_ptr<TSScreenSharingSession> startedSession(QVariantMap configuration = standardConfiguration()) {
        auto session = makeSession({{SessionInfoKey::iOSSession, QStringLiteral("NO")}});
        session->startWithOptions({}, [this](const QVariant&, const platform::OptionalError& error) {
            startOutcomes.push_back(error);
        });
        loadConfiguration(configuration);
        return session;
    }
    // Both the declines and the ends take their information in this form: a numeric code and a
    // reason text.
    static QVariantMap endInfo(qint64 code, const QString& reason) {
        return {{SessionInfoKey::sessionEndedReason, number(code)}, {QStringLiteral("REASON"), reason}};
    }
    // The switch is the text "true" and not a boolean, like the other configuration values set in
    // these tests.
    static QVariantMap retrying() {
        QVariantMap configuration = standardConfiguration();
        configuration.insert(QStringLiteral("IXS_AUTOMATED_RETRY"), QStringLiteral("true"));
        return configuration;
    }
    std::vector<platform::OptionalError> startOutcomes;
};

TEST_F(SessionMessagesTest, AnEndWithoutTheRetrySwitchIsHandledAtOnce) {
    signIn();
    auto session = startedSession();
    // The reason holds a space and a line break on purpose. Both must be gone from the audit text,
    // which reads RemoteUserDisconnected.
    session->IXSSessionDidEndWithInfo(endInfo(7, QStringLiteral("Remote User\nDisconnected")));
    EXPECT_TRUE(startOutcomes.empty()) << "the end is handled on the main queue";
    mainQueue->runUntilIdle();

    const auto events = auditEvents();
    ASSERT_GE(events.size(), 2u);
    // No decline came before this end, so the ScreenSharing pair repeats the code and reason of
    // the IXS pair. The decline test below shows the two pairs differing.
    EXPECT_EQ(events[0], std::make_pair(qint64(2016), QStringLiteral("IXSCode=7, IXSReason=RemoteUserDisconnected, "
                                                                      "ScreenSharingCode=7, ScreenSharingReason=RemoteUserDisconnected, "
                                                                      "SessionID=7001, OSType=macOS")));
    EXPECT_EQ(events.back(), std::make_pair(qint64(2016), QStringLiteral("Session closed; unknown reason")));
    // Without the switch no token validation may be asked for, since an end that is handled at
    // once does not depend on its verdict.
    EXPECT_TRUE(webService->requestsOf(1055).empty());
    EXPECT_EQ(session->terminationStatusCodeForTWS(), 1);
    ASSERT_EQ(startOutcomes.size(), 1u);
    ASSERT_TRUE(startOutcomes[0]);
    EXPECT_EQ(startOutcomes[0]->domain(), QStringLiteral("IXSSessionEndedReasonNoReason"));
    EXPECT_EQ(startOutcomes[0]->code(), 1);
    // The start handler has been used up by this end. A handler left in place could be called a
    // second time by a later end.
    EXPECT_FALSE(session->hasStartupBlock());
    EXPECT_TRUE(session->endTime());
    EXPECT_EQ(session->userInfo().value(SessionInfoKey::sessionEndedReason), number(7));
    EXPECT_EQ(session->userInfo().value(SessionInfoKey::sessionInviteDeclineCount), number(0));
    EXPECT_FALSE(session->isReconnectTimerArmed());
}

// With the switch on, the first end validates the token: validated or no
// verdict, the end is handled; not validated, the session retries.
TEST_F(SessionMessagesTest, TheRetrySwitchGivesOneRetryThatRestsOnTheTokenValidation) {
    signIn();
    // An empty validated is a validation that fails, which is not the same as a verdict of false:
    // only the verdict of false leads to a retry.
    const struct {
        const char* name;
        std::optional<bool> validated;  // none: the validation fails
        bool handled;
    } rows[] = {{"validated", true, true}, {"not validated", false, false}, {"no verdict", std::nullopt, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        startOutcomes.clear();
        view = std::make_shared<RecordingSessionView>();
        auto session = startedSession(retrying());
        // The rows share one web service, so audit events pile up from row to row. The retries are
        // therefore counted as a difference from this point.
        const auto idsBefore = auditEventIds();
        const auto retriesBefore = std::count(idsBefore.begin(), idsBefore.end(), 2108);
        session->IXSSessionDidEndWithInfo(endInfo(1, QStringLiteral("UnexpectedDisconnect")));
        // Set while the validation is pending. It is what makes the session ignore the second end
        // below, which would otherwise start a second decision for the same disconnection.
        EXPECT_TRUE(session->ignoreRetryIXS());
        EXPECT_FALSE(session->isReconnectTimerArmed());
        // A second end while the decision waits is ignored.
        session->IXSSessionDidEndWithInfo(endInfo(1, QStringLiteral("UnexpectedDisconnect")));
        if (row.validated)
            webService->answerCode(0, {{QStringLiteral("isSSTokenValidated"), *row.validated}}, 1055);
        else
            webService->answerCode(9, {}, 1055);
        // Comparing the optional with false is true only when it holds false. An empty one is not
        // equal to it, so the row without a verdict expects no held request, just like the
        // validated row.
        EXPECT_EQ(webService->heldCount(), row.validated == false ? 1u : 0u) << "a fresh token is asked for";
        if (row.validated == false)
            webService->answerCode(0, {{QStringLiteral("ssToken"), QStringLiteral("fresh")}}, 1008);
        mainQueue->runUntilIdle();
        EXPECT_FALSE(session->ignoreRetryIXS());
        // True in every row, also where the end was handled: the one retry counts as spent as soon
        // as the decision has been made.
        EXPECT_TRUE(session->retryIXS());
        const auto ids = auditEventIds();
        EXPECT_EQ(std::count(ids.begin(), ids.end(), 2108) - retriesBefore, row.handled ? 0 : 1);
        ASSERT_EQ(startOutcomes.size(), 1u);
        // A handled end gives the error that belongs to its code, and not the reason text
        // UnexpectedDisconnect that was passed in. A retry tells the start handler
        // TSReconnectFailure instead and arms the reconnect timer.
        EXPECT_EQ(startOutcomes[0]->domain(),
                  row.handled ? QStringLiteral("RemoteUserDisconnected") : QStringLiteral("TSReconnectFailure"));
        EXPECT_EQ(session->isReconnectTimerArmed(), !row.handled);

        // After the retry, the next end is handled at once.
        if (!row.handled) {
            session->IXSSessionDidEndWithInfo(endInfo(1, QStringLiteral("UnexpectedDisconnect")));
            mainQueue->runUntilIdle();
            // Two requests in all: one from the validated row and one from this row's first end. A
            // third would mean that the end after the retry had been validated again, which could
            // let the session retry without limit.
            EXPECT_EQ(webService->requestsOf(1055).size(), 2u);
            ASSERT_EQ(startOutcomes.size(), 2u);
            EXPECT_EQ(startOutcomes[1]->domain(), QStringLiteral("RemoteUserDisconnected"));
        }
        // Stops the session and then answers whatever is still held, so that the next row's check
        // of the held requests starts from zero.
        session->stopWithError(std::nullopt, nullptr);
        while (webService->heldCount() > 0)
            webService->answerCode(0);
    }
}

// The validation's verdict comes on the web service's reply queue, as in the
// application: the decision waits for the main queue, which owns the retry.
TEST_F(SessionMessagesTest, AVerdictFromTheReplyQueueIsDecidedOnTheMainQueue) {
    signIn();
    auto session = startedSession(retrying());
    session->IXSSessionDidEndWithInfo(endInfo(1, QStringLiteral("UnexpectedDisconnect")));
    ASSERT_EQ(webService->requestsOf(1055).size(), 1u);

    // A real queue with its own thread, unlike the main queue, which runs only when the test tells
    // it to.
    const auto replies = platform::SerialQueue::create(QStringLiteral("replies"));
    std::promise<void> answered;
    replies->async([&] {
        webService->answerCode(0, {{QStringLiteral("isSSTokenValidated"), true}}, 1055);
        answered.set_value();
    });
    // Waits until the verdict has been delivered, which also keeps the captured locals alive while
    // the other thread uses them. The main queue has not run yet, so the decision must still be
    // open on the next line.
    answered.get_future().wait();
    EXPECT_TRUE(session->ignoreRetryIXS()) << "decided off the main queue";
    EXPECT_TRUE(startOutcomes.empty());

    mainQueue->runUntilIdle();
    EXPECT_FALSE(session->ignoreRetryIXS());
    ASSERT_EQ(startOutcomes.size(), 1u);
    EXPECT_EQ(startOutcomes[0]->domain(), QStringLiteral("RemoteUserDisconnected"));
    session->stopWithError(std::nullopt, nullptr);
}

TEST_F(SessionMessagesTest, ADeclineNamesTheEndAndCountsTheDeclines) {
    signIn();
    auto session = startedSession();
    // The decline comes before the end, and its code and reason are kept until then. In the audit
    // text they form the ScreenSharing pair, 2 and UserDeclined, while the end supplies the IXS
    // pair, 5 and InitiatorEnded.
    session->IXSSessionWasDeclinedWithInfo(endInfo(2, QStringLiteral("UserDeclined")));
    session->IXSSessionDidEndWithInfo(endInfo(5, QStringLiteral("InitiatorEnded")));
    mainQueue->runUntilIdle();
    EXPECT_TRUE(auditEvents().front().second.startsWith(
        QStringLiteral("IXSCode=5, IXSReason=InitiatorEnded, ScreenSharingCode=2, ScreenSharingReason=UserDeclined")));
    ASSERT_EQ(startOutcomes.size(), 1u);
    // The decline, and not the InitiatorEnded that followed it, names the error that the start
    // handler hears.
    EXPECT_EQ(startOutcomes[0]->domain(), QStringLiteral("UserDeclined"));
    EXPECT_EQ(session->userInfo().value(SessionInfoKey::sessionInviteDeclineCount), number(1));
    const auto ids = auditEventIds();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 2032), 1);

    // The next invitation is declined too: the count goes on. A session whose
    // status was a normal stop hears no error and resets the count.
    session->startWithOptions({}, [this](const QVariant&, const platform::OptionalError& error) {
        startOutcomes.push_back(error);
    });
    // Lets the work queued by the new start finish before the next decline arrives.
    mainQueue->runUntilIdle();
    session->IXSSessionWasDeclinedWithInfo(endInfo(2, QStringLiteral("RemoteDeclined")));
    session->IXSSessionDidEndWithInfo(endInfo(2, QStringLiteral("RemoteDeclined")));
    mainQueue->runUntilIdle();
    EXPECT_EQ(session->userInfo().value(SessionInfoKey::sessionInviteDeclineCount), number(2));

    session->startWithOptions({}, [this](const QVariant&, const platform::OptionalError& error) {
        startOutcomes.push_back(error);
    });
    mainQueue->runUntilIdle();
    // Must be set before the end arrives. The end then finds a normal status, passes no error to
    // the start handler and sets the decline count from 2 back to 0.
    session->setTerminationStatus(0, QStringLiteral("Normal Termination"));
    session->IXSSessionDidEndWithInfo(endInfo(7, QStringLiteral("RemoteCanceled")));
    mainQueue->runUntilIdle();
    ASSERT_EQ(startOutcomes.size(), 3u);
    EXPECT_FALSE(startOutcomes[2]);
    EXPECT_EQ(session->userInfo().value(SessionInfoKey::sessionInviteDeclineCount), number(0));
    // The status set above survives the end. The same code 7 gave a status of 1 in the first test,
    // where no status had been set beforehand.
    EXPECT_EQ(session->terminationStatusCodeForTWS(), 0);
}

TEST_F(SessionMessagesTest, AnEndByCodeClosesTheViewAndAnswersPendingRequests) {
    signIn();
    auto session = startedSession();
    view->connected = true;
    std::vector<std::pair<QVariant, platform::OptionalError>> answers;
    // A request that the customer's side has not answered. It is left open so that the end of the
    // session has something to conclude.
    session->remoteSystemInfoWithOptions({{QStringLiteral("key"), number(2)}}, [&](const QVariant& r, const platform::OptionalError& e) {
        answers.emplace_back(r, e);
    });
    session->IXSSessionDidEnd(9);
    // The call only queues the work: the view must not be closed before the main queue runs.
    EXPECT_FALSE(view->calls.contains(QStringLiteral("closeSession")));
    mainQueue->runUntilIdle();
    EXPECT_TRUE(view->calls.contains(QStringLiteral("closeSession")));
    ASSERT_EQ(answers.size(), 1u);
    // The pending request is concluded once, with neither a result nor an error. Its caller is not
    // left waiting, but has to cope with an invalid value.
    EXPECT_FALSE(answers[0].first.isValid());
    EXPECT_FALSE(answers[0].second);
    EXPECT_FALSE(session->isSystemDefaultRequestPending());
    EXPECT_EQ(session->terminationStatusCodeForTWS(), -1);
    // Code 9 writes no status line, while code 7, sent to the same session below, writes one with
    // the name of its reason.
    for (const QString& line : loggedMessages())
        EXPECT_FALSE(line.startsWith(QStringLiteral("IXSSessionEndStatus")));

    session->IXSSessionDidEnd(7);
    EXPECT_TRUE(loggedMessages().contains(QStringLiteral("IXSSessionEndStatus = IXSSessionEndedReasonRemoteEnded")));
}

TEST_F(SessionMessagesTest, AnEndWithCode21ReappliesTheUploadHostsReachability) {
    signIn();
    auto session = startedSession();
    session->IXSSessionDidEndWithInfo(endInfo(21, QStringLiteral("XPCInvalidated")));
    mainQueue->runUntilIdle();
    // Exactly one update: the code adds this step to the handling of the end, and the start
    // handler is still called once as for other codes.
    EXPECT_EQ(application->reachabilityUpdates, 1);
    EXPECT_EQ(startOutcomes.size(), 1u);
}

TEST_F(SessionMessagesTest, DeviceStateMessagesAreCountedByStatusAndReason) {
    // The id stands between the colon and the slash, so "x:y/z" gives "y". Without a slash it runs
    // to the end of the text, as in "mailto:device-1".
    EXPECT_EQ(TSScreenSharingSession::deviceIdFromSender(QStringLiteral("x:y/z")), QStringLiteral("y"));
    EXPECT_EQ(TSScreenSharingSession::deviceIdFromSender(QStringLiteral("mailto:device-1")), QStringLiteral("device-1"));
    // A sender gives no id when nothing stands before the colon, when nothing stands between colon
    // and slash, or when there is no colon.
    for (const char* bad : {":y/z", "x:/z", "xyz", ""})
        EXPECT_FALSE(TSScreenSharingSession::deviceIdFromSender(QLatin1String(bad))) << bad;

    signIn();
    auto session = startedSession();
    int posted = 0;
    platform::NotificationCenter::defaultCenter().addObserver(QStringLiteral("DeviceInformation"), session.get(),
                                                              [&posted](const platform::Notification&) { ++posted; });
    // Sends one device-state message. The reason is added only when there is one, because
    // InviteIgnored is counted under its reason and not under its status.
    const auto message = [&](const char* status, const char* reason, const char* from) {
        QVariantMap state{{QStringLiteral("status"), QLatin1String(status)}};
        if (reason)
            state.insert(QStringLiteral("REASON"), QLatin1String(reason));
        session->IXSServiceMessageReceived(state, {QLatin1String(from)});
    };
    message("Unknown", nullptr, "x:d1/a");
    // A status that is not counted still creates the entry, as an empty map. The key is thus
    // present after the first message, whatever that message said.
    EXPECT_EQ(session->userInfo().value(SessionInfoKey::deviceState), QVariant(QVariantMap()));
    message("InviteDisplayed", nullptr, "x:d1/a");
    message("InviteDisplayed", nullptr, "bad");
    message("InviteIgnored", "Ignore_NoWiFi", "x:d1/a");
    message("InviteIgnored", "Ignore_Other", "x:d1/a");
    // InviteDisplayed came twice, once from a sender without a usable id, and both count. Of the
    // two ignored invitations, Ignore_NoWiFi is counted and Ignore_Other is not.
    EXPECT_EQ(session->userInfo().value(SessionInfoKey::deviceState),
              QVariant(QVariantMap{{QStringLiteral("InviteDisplayed"), number(2)}, {QStringLiteral("Ignore_NoWiFi"), number(1)}}));
    // Every one of the five messages is announced, including the two that left the counts
    // unchanged.
    EXPECT_EQ(posted, 5);
    // The third message came from "bad", which gives no id. The event is still recorded, with N/A
    // in its place.
    EXPECT_EQ(session->messgaeEvents()[2].toMap().value(QStringLiteral("DeviceID")), QVariant(QStringLiteral("N/A")));

    // A new connection attempt starts the count afresh.
    session->establishScreenSharingSession();
    EXPECT_TRUE(session->messgaeEvents().isEmpty());
    EXPECT_FALSE(session->userInfo().contains(SessionInfoKey::deviceState));
}

TEST_F(SessionMessagesTest, NoticesReachTheViewTheListAndTheWebService) {
    signIn();
    auto session = startedSession();
    const struct {
        qint64 type;
        const char* text;
        QString sent;
        QString viewCall;
        QString kind;
        qint64 event;
    } rows[] = {
        {0, "hello", QStringLiteral("hello"), QStringLiteral("showMessageToUser:hello"), QStringLiteral("MESSAGE"), 2077},
        {1, "example.com/a", QStringLiteral("https://example.com/a"), QStringLiteral("requestToOpenURL:https://example.com/a"),
         QStringLiteral("URL"), 2076},
        {1, "http://example.com", QStringLiteral("http://example.com"), QStringLiteral("requestToOpenURL:http://example.com"),
         QStringLiteral("URL"), 2076},
        {2, "copy me", QStringLiteral("copy me"), QStringLiteral("requestToCopyTextToPasteboard:copy me"),
         QStringLiteral("CLIPBOARD"), 2078},
        {5, "odd", QStringLiteral("odd"), QString(), QString(), 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        view->calls.clear();
        const auto eventsBefore = auditEvents().size();
        session->sendOneWayNotification(
            QVariantMap{{QStringLiteral("msgContent"), QLatin1String(row.text)}, {QStringLiteral("msgType"), number(row.type)}});
        EXPECT_EQ(view->calls, row.viewCall.isEmpty() ? QStringList() : QStringList{row.viewCall});
        // The newest entry stands at the front of the list, so index 0 is the notice just sent.
        // Its id is empty until the web service has answered the report.
        const QVariantMap entry = session->userInfo().value(SessionInfoKey::messageList).toList().value(0).toMap();
        EXPECT_EQ(entry.value(QStringLiteral("messageText")), QVariant(row.sent));
        EXPECT_EQ(entry.value(QStringLiteral("messageStatus")), QVariant(QStringLiteral("Sent")));
        EXPECT_EQ(entry.value(QStringLiteral("messageId")), QVariant(QString()));
        EXPECT_EQ(entry.contains(QStringLiteral("messageType")), !row.kind.isEmpty());
        EXPECT_EQ(entry.contains(QStringLiteral("status")), !row.kind.isEmpty());
        if (row.event != 0)
            EXPECT_EQ(auditEvents().back(), std::make_pair(row.event, row.sent));
        else
            EXPECT_EQ(auditEvents().size(), eventsBefore);
        const QVariantMap report = webService->requestsOf(1017).back().value(QStringLiteral("inputParams")).toMap();
        EXPECT_EQ(report, (QVariantMap{{QStringLiteral("sessionId"), QStringLiteral("7001")},
                                       {QStringLiteral("tesseraId"), QStringLiteral("4242")},
                                       {QStringLiteral("message"), row.sent},
                                       {QStringLiteral("type"), row.kind}}));
    }
    EXPECT_EQ(session->userInfo().value(SessionInfoKey::messageList).toList().size(), 5);

    // The answers give the entries their ids; a failed report leaves the id empty.
    webService->answerCode(0, {{QStringLiteral("messageId"), QStringLiteral("M-1")}}, 1017);
    // The answer before this one went to the oldest report, the notice "hello", which is now last
    // in the list of five. This failure goes to the second oldest, "example.com/a", at index 3.
    webService->fail(platform::Error(QStringLiteral("net"), 1, QStringLiteral("down")), 1017);
    // The ids are put into the list on the main queue, so it has to run before the list is read.
    mainQueue->runUntilIdle();
    const QVariantList list = session->userInfo().value(SessionInfoKey::messageList).toList();
    EXPECT_EQ(list.last().toMap().value(QStringLiteral("messageId")), QVariant(QStringLiteral("M-1")));
    EXPECT_EQ(list[3].toMap().value(QStringLiteral("messageId")), QVariant(QString()));
}

TEST_F(SessionMessagesTest, TheChannelIsBlockedForTheConfiguredTimeFromTheFirstNotice) {
    signIn();
    QVariantMap configuration = standardConfiguration();
    configuration.insert(QStringLiteral("TIME_BETWEEN_MESSAGES"), QStringLiteral("30"));
    auto session = startedSession(configuration);
    std::vector<bool> told;
    session->addOneWayChannelBlockedObserver([&told](bool blocked) { told.push_back(blocked); });
    const QVariantMap notice{{QStringLiteral("msgContent"), QStringLiteral("hi")}, {QStringLiteral("msgType"), number(0)}};
    // The window runs from 0 to 30 s. The second notice goes out at 20 s, and 10 s later the
    // channel is open again. If that notice had started a new window, it would stay blocked until
    // 50 s.
    session->sendOneWayNotification(notice);
    EXPECT_TRUE(session->oneWayChannelBlocked());
    mainQueue->advance(20s);
    session->sendOneWayNotification(notice);
    mainQueue->advance(10s);
    EXPECT_FALSE(session->oneWayChannelBlocked()) << "a notice within the window does not lengthen it";
    // Observers are told on every notice, also when the channel was already blocked, so they can
    // hear true twice in a row.
    EXPECT_EQ(told, (std::vector<bool>{true, true, false}));

    // The configuration is shared and already loaded. Both it and the fixture's flag are reset so
    // that the second session gets the new value.
    tessera::TSConfigurationManager::resetForTesting();
    configurationLoaded = false;
    configuration.insert(QStringLiteral("TIME_BETWEEN_MESSAGES"), QStringLiteral("0"));
    view = std::make_shared<RecordingSessionView>();
    auto open = startedSession(configuration);
    open->sendOneWayNotification(notice);
    // A time of 0 switches the blocking off: the channel stays open right after a notice.
    EXPECT_FALSE(open->oneWayChannelBlocked());
}

TEST_F(SessionMessagesTest, TheFlaggedContentVerdictReachesTheHandlerOnce) {
    signIn();
    auto session = startedSession();
    std::vector<std::optional<QVariantMap>> verdicts;
    // Each call asks once and adds at most one verdict per time its handler runs, so three calls
    // with three verdicts show that the handler runs once for each.
    const auto ask = [&] {
        session->checkForFlaggedMessage(QStringLiteral("rm -rf"), QStringLiteral("MESSAGE"),
                                        [&verdicts](const std::optional<QVariantMap>& v) { verdicts.push_back(v); });
    };
    ask();
    const QVariantMap parameters = webService->requestsOf(1018).back().value(QStringLiteral("inputParams")).toMap();
    EXPECT_EQ(parameters.value(QStringLiteral("type")), QVariant(QStringLiteral("MESSAGE")));
    EXPECT_EQ(parameters.value(QStringLiteral("sessionId")), QVariant(QStringLiteral("7001")));
    // Only the presence of the locale is checked, not its value.
    EXPECT_TRUE(parameters.contains(QStringLiteral("locale")));
    // The response code of 3 does not matter here: the verdict is still passed on with its reason.
    webService->answerCode(3, {{QStringLiteral("flagged"), true}, {QStringLiteral("flaggedReason"), number(6001)}}, 1018);
    ask();
    webService->answer(QStringLiteral("garbage"), std::nullopt, 1018);
    ask();
    webService->fail(platform::Error(QStringLiteral("net"), 1, QStringLiteral("down")), 1018);
    ASSERT_EQ(verdicts.size(), 3u);
    ASSERT_TRUE(verdicts[0]);
    EXPECT_EQ(verdicts[0]->value(QStringLiteral("flaggedReason")), number(6001));
    // A reply that cannot be read and a failed request both reach the handler as an empty verdict.
    // A caller must treat that as unknown and not as a message that was found harmless.
    EXPECT_FALSE(verdicts[1]);
    EXPECT_FALSE(verdicts[2]);
}

TEST_F(SessionMessagesTest, TheCustomersAnswerUpdatesTheNewestEntryOfItsKind) {
    signIn();
    auto session = startedSession();
    // The text also serves as the message id, so a later report shows which entry it concerns. The
    // main queue runs before the helper returns, so the id is already in the list when the
    // customer's answer arrives.
    const auto send = [&](qint64 type, const QString& text) {
        session->sendOneWayNotification(
            QVariantMap{{QStringLiteral("msgContent"), text}, {QStringLiteral("msgType"), number(type)}});
        webService->answerCode(0, {{QStringLiteral("messageId"), text}}, 1017);
        mainQueue->runUntilIdle();
    };
    send(1, QStringLiteral("https://one"));
    send(1, QStringLiteral("https://two"));
    send(2, QStringLiteral("clip"));
    const auto entry = [&](int index) {
        return session->userInfo().value(SessionInfoKey::messageList).toList().value(index).toMap();
    };
    // Both addresses are still unanswered. The answer goes to the newer one at index 1, and the
    // older one stays at Sent. The clip at index 0 is newer still, but is of another kind.
    session->sessionRequestToOpenURL(1);
    EXPECT_EQ(entry(1).value(QStringLiteral("messageStatus")), QVariant(QStringLiteral("YES")));
    EXPECT_EQ(entry(1).value(QStringLiteral("status")).toString().count(QStringLiteral(" - ")), 2);
    EXPECT_EQ(entry(2).value(QStringLiteral("messageStatus")), QVariant(QStringLiteral("Sent")));
    EXPECT_EQ(auditEvents().back(), std::make_pair(qint64(2079), QStringLiteral("User Open the URL")));
    // A report about an answer uses the same api as the notice itself, but names the entry by its
    // id and carries a status in place of the message and its type.
    EXPECT_EQ(webService->requestsOf(1017).back().value(QStringLiteral("inputParams")).toMap(),
              (QVariantMap{{QStringLiteral("sessionId"), QStringLiteral("7001")},
                           {QStringLiteral("tesseraId"), QStringLiteral("4242")},
                           {QStringLiteral("messageId"), QStringLiteral("https://two")},
                           {QStringLiteral("status"), QStringLiteral("YES")}}));

    session->sessionRequestToAddTextToPasteboard(2);
    // After a timeout the entry keeps the status Sent, although the web service is told TIMEOUT
    // and an audit event is written.
    EXPECT_EQ(entry(0).value(QStringLiteral("messageStatus")), QVariant(QStringLiteral("Sent")));
    EXPECT_EQ(auditEvents().back().first, 2088);
    EXPECT_EQ(webService->requestsOf(1017).back().value(QStringLiteral("inputParams")).toMap().value(QStringLiteral("status")),
              QVariant(QStringLiteral("TIMEOUT")));

    const auto eventsBefore = auditEvents().size();
    // An answer code outside the known ones writes no audit event, but the web service still hears
    // ERROR for the entry.
    session->sessionRequestToAddTextToPasteboard(17);
    EXPECT_EQ(auditEvents().size(), eventsBefore);
    EXPECT_EQ(webService->requestsOf(1017).back().value(QStringLiteral("inputParams")).toMap().value(QStringLiteral("status")),
              QVariant(QStringLiteral("ERROR")));

    // Without an entry of the kind the event still goes, the web service hears nothing.
    view = std::make_shared<RecordingSessionView>();
    auto fresh = startedSession();
    const auto reportsBefore = webService->requestsOf(1017).size();
    // The new session has sent no notice, so its list holds no address to update and there is no
    // id to report.
    fresh->sessionRequestToOpenURL(0);
    EXPECT_EQ(auditEvents().back(), std::make_pair(qint64(2080), QStringLiteral("User decline to open the URL")));
    EXPECT_EQ(webService->requestsOf(1017).size(), reportsBefore);
}

} // namespace
