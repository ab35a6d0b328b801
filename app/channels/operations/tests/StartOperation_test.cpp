// The start operations: each outcome of the start's checks and of the web
// service's initiation, with the request sent and the reply to the host (once
// for each START of the host's own, whatever its protocol); for the newer
// protocol the access, validation and training branches with their echo replies.
#include "OperationTestSupport.h"

#include "app/channels/operations/PGStartOpeartion.h"
#include "app/channels/operations/TSStartOperation.h"
#include "app/foundation/LocalizedText.h"
#include "app/views/TSRestrictedAccess.h"
#include "testing/Waiting.h"

#include <condition_variable>
#include <thread>

namespace operations_testing {
namespace {

using tessera::TSStartOperation;

// Domain of transport errors. The tests expect such an error back unchanged when the web service
// fails with it, and also expect the start itself to use it, with code -1011, for a reply that
// lacks what the start needs.
const QString UrlDomain = QStringLiteral("NSURLErrorDomain");

// The identity service's answers for one test.
class ScriptedIdentity {
public:
    // Installs this object's answers as the operation's identity checks and keeps those that were
    // there before. The lambdas capture this, so the object has to stay where it is for as long as
    // they are installed.
    ScriptedIdentity() {
        previous_ = TSStartOperation::setIdentityChecksForTesting(
            {[this](platform::OptionalError* error) { return accounts(error); },
             [this](const QString& identifier, const std::function<void(qint64, qint64, bool)>& handler) {
                 validated.append(identifier);
                 // The handler is called before this function returns. A test that answers the
                 // restriction check therefore has the validation behind it when answerCode
                 // returns, and can answer the initiation in its next line.
                 handler(macOutcome, mobileOutcome, reloaded);
             }});
    }
    // Puts the earlier checks back, since the installed lambdas would otherwise point to a
    // destroyed object in the next test.
    ~ScriptedIdentity() { TSStartOperation::setIdentityChecksForTesting(previous_); }

    // Runs on whichever thread drives the start. The error must point to an object, as it is
    // written to without a check when nobody is signed in.
    std::optional<QString> accounts(platform::OptionalError* error) {
        std::unique_lock lock(mutex_);
        // The query is counted and announced before the wait below, so waitForQuery can see it
        // while it is still held.
        ++queries_;
        changed_.notify_all();
        // The wait gives up the mutex while it blocks, which lets releaseAccounts take it. If
        // nothing is held, the predicate is true at once and the query does not block.
        changed_.wait(lock, [this] { return !holdAccounts_; });
        if (!signedIn) {
            *error = platform::Error(QStringLiteral("com.corvana.Halyard"), 100, QStringLiteral("none"));
            return std::nullopt;
        }
        return QStringLiteral("advisor@corvana.example");
    }
    // The account query hangs until released.
    void holdAccounts() {
        // Has to be called before the query it should stop. No notification is needed, because
        // setting the flag can't satisfy a waiting predicate.
        std::lock_guard lock(mutex_);
        holdAccounts_ = true;
    }
    void releaseAccounts() {
        {
            std::lock_guard lock(mutex_);
            holdAccounts_ = false;
        }
        // Notifies after the inner block has given up the lock, so the woken query doesn't run
        // straight into a mutex that is still taken.
        changed_.notify_all();
    }
    bool waitForQuery() {
        std::unique_lock lock(mutex_);
        // Gives false if no query came within Patience. The count is not reset, so an earlier
        // query in the same test also satisfies it.
        return changed_.wait_for(lock, testing_support::Patience, [this] { return queries_ > 0; });
    }

    // With these defaults a start passes the identity service: an account is signed in and both
    // outcomes are 0.
    bool signedIn = true;
    // Outcome handed to the validation handler for a Mac. 0 lets the start go on; the outcome rows
    // expect 1, 2 and 5 to reach the host as the same response code.
    qint64 macOutcome = 0;
    // Outcome for an iOS device, passed beside the Mac's in the same call; the operation picks the
    // one that fits the START.
    qint64 mobileOutcome = 0;
    // Third argument of the handler. When true, the start is expected to send two extra events to
    // the web service.
    bool reloaded = false;
    // Identifiers the operation asked to have validated, in order. Empty means the validation was
    // skipped, not that it failed.
    QStringList validated;

private:
    TSStartOperation::IdentityChecks previous_;
    // Guards holdAccounts_ and queries_, which the test's thread and the thread in the account
    // query both use.
    std::mutex mutex_;
    std::condition_variable changed_;
    bool holdAccounts_ = false;
    int queries_ = 0;
};

// Fixture for a signed-in advisor and a host of the older protocol. A test that needs another host
// calls hostOfNewerProtocol or standalone itself, before its first start.
class StartOperationTest : public OperationTest {
public:
    void SetUp() override {
        OperationTest::SetUp();
        // These three values come back in the expected initiation as advisorCorvanaId, advisorZuid
        // and fromId, so a change here has to be made there too.
        signIn({{QStringLiteral("advisorEmailId"), QStringLiteral("advisor@corvana.example")},
                {QStringLiteral("advisorZuid"), QStringLiteral("zuid-7")},
                {QStringLiteral("fromId"), QStringLiteral("from@corvana.example")}});
        hostOfOlderProtocol();
    }

    static QVariantMap hostStart(const QVariantMap& changes = {}) {
        QVariantMap payload{{QStringLiteral("MESSAGE_ID"), number(1000)},
                            {QStringLiteral("SS_ORIGIN"), QStringLiteral("QUILLET")},
                            {QStringLiteral("CUSTOMER_CORVANA_ID"), QStringLiteral("  Customer@Example.COM \t")},
                            {QStringLiteral("CASEID"), QStringLiteral("12345")},
                            {QStringLiteral("INTERACTION_ID"), QStringLiteral("ixn-1")},
                            {QStringLiteral("COMMUNICATION_TYPE"), QStringLiteral("VOICE")},
                            {QStringLiteral("PLACE_STATION_ID"), QStringLiteral("ps-9")},
                            {QStringLiteral("type"), QStringLiteral("SSR")}};
        // A valid value is added or replaces the default, an invalid QVariant removes the key.
        // QString("") is a valid value, so it gives a key with empty text, which the operation may
        // treat differently from a missing key.
        for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
            if (it.value().isValid())
                payload.insert(it.key(), it.value());
            else
                payload.remove(it.key());
        }
        return payload;
    }

    // Starts and lets the restriction check pass.
    std::shared_ptr<tessera::TSOperation> startPastRestrictionCheck(const QVariantMap& payload) {
        // The start sends its restriction check (1064) and waits. Once that is answered, a good
        // start has sent its initiation (1001), which the test must answer, while a refused one
        // has already finished.
        auto operation = run(QStringLiteral("1000"), payload);
        webService->answerCode(0, {{QStringLiteral("restrictedCustomer"), false}}, 1064);
        return operation;
    }

    // The web service's success reply. Code 0 alone does not do; the start also needs the lsid.
    // Tests look for LS-1 and 77 further on to prove that a value came from this reply.
    static QVariantMap initiated(const QString& lsid = QStringLiteral("LS-1")) {
        return {{QStringLiteral("responseCode"), number(0)},
                {QStringLiteral("returnParams"), QVariantMap{{QStringLiteral("lsid"), lsid}, {QStringLiteral("sessionId"), number(77)}}}};
    }

    // Messages to the host since the last agent->clear(), not just those of the latest start.
    // Tests that run several starts count on this sum.
    std::vector<QVariantMap> startReplies() const { return agent->hostMessages(); }

    // Public so that the rows' lambdas can set outcomes. As a member it is built before SetUp and
    // destroyed after TearDown, so the scripted checks are in place for the whole test.
    ScriptedIdentity identity;
};

// Runs one start per row in a single fixture, lets the row's drive answer the web service, then
// compares four things: whether an initiation went out, the host's reply, the handler's outcome
// and that nothing is left pending.
TEST_F(StartOperationTest, EachOutcomeSendsItsRequestAndItsReplyToTheHost) {
    struct Row {
        const char* name;
        QVariantMap changes;
        std::function<void(StartOperationTest&)> drive;  // after run("1000")
        // Whether the start got as far as request 1001. False proves that a refused start opened
        // no session at the web service.
        bool initiationSent;
        std::optional<qint64> hostCode;
        // LSID expected in the reply: the START's own if it is refused, empty if it had none, and
        // the web service's new one on success.
        QString hostLsid;
        std::optional<std::pair<QString, qint64>> handlerError;  // none: handler not called with an error
    };
    // Answers the check with an explicit false. Other rows answer with no parameters at all, which
    // has to count as unrestricted too.
    const auto passCheck = [](StartOperationTest& t) {
        t.webService->answerCode(0, {{QStringLiteral("restrictedCustomer"), false}}, 1064);
    };
    // Rows with false after their drive end at one of the start's own checks. Rows with true pass
    // these and differ in how the initiation is answered.
    const std::vector<Row> rows = {
        {"restricted customer", {}, [](StartOperationTest& t) {
             // The check itself succeeds with code 0; it is the flag that refuses the customer.
             // The host gets 3, while the handler gets -1 in the TWSResponse domain.
             t.webService->answerCode(0, {{QStringLiteral("restrictedCustomer"), true}}, 1064);
         }, false, 3, QStringLiteral(""), std::pair{QStringLiteral("TWSResponse"), qint64(-1)}},
        {"restriction check cannot be made", {}, [](StartOperationTest& t) {
             // If the check can't be made, the start must not go on as though the customer were
             // unrestricted. The handler gets the error as it came, the host gets 7.
             t.webService->fail(platform::Error(UrlDomain, 10000, QStringLiteral("Application is in Offline Mode.")), 1064);
         }, false, 7, QStringLiteral(""), std::pair{UrlDomain, qint64(10000)}},
        {"identifier fails the syntax check", {{QStringLiteral("CUSTOMER_CORVANA_ID"), QStringLiteral("not-an-address")}},
         passCheck, false, 1, QStringLiteral(""), std::pair{QStringLiteral("TWSResponse"), qint64(-1)}},
        {"syntax check fails for a second device", {{QStringLiteral("CUSTOMER_CORVANA_ID"), QStringLiteral("nope")},
                                                    {QStringLiteral("LSID"), QStringLiteral("LS-0")}},
         passCheck, false, 1, QStringLiteral("LS-0"), std::pair{QStringLiteral("TWSResponse"), qint64(-1)}},
        {"case id with a letter", {{QStringLiteral("CASEID"), QStringLiteral("12a4")}, {QStringLiteral("LSID"), QStringLiteral("LS-0")}},
         passCheck, false, 3, QStringLiteral("LS-0"), std::nullopt},
        {"case id of 21 digits", {{QStringLiteral("CASEID"), QStringLiteral("123456789012345678901")}},
         passCheck, false, 3, QStringLiteral(""), std::nullopt},
        {"no identity-service account", {}, [](StartOperationTest& t) {
             // Set before the answer, because answering 1064 runs the account query within the
             // call. The error that query fills in is not expected to reach the handler; the host
             // alone learns of it, as 9.
             t.identity.signedIn = false;
             t.webService->answerCode(0, {}, 1064);
         }, false, 9, QStringLiteral(""), std::nullopt},
        {"account not valid", {}, [](StartOperationTest& t) {
             // Only the Mac outcome is set, as the default START names no iOS device. Host code 1
             // is the same as for an address that fails the syntax check.
             t.identity.macOutcome = 1;
             t.webService->answerCode(0, {}, 1064);
         }, false, 1, QStringLiteral(""), std::pair{QStringLiteral("TWSResponse"), qint64(-1)}},
        {"account undetermined", {}, [](StartOperationTest& t) {
             t.identity.macOutcome = 2;
             t.webService->answerCode(0, {}, 1064);
         }, false, 2, QStringLiteral(""), std::pair{QStringLiteral("TWSResponse"), qint64(-1)}},
        {"account validation's other code", {}, [](StartOperationTest& t) {
             t.identity.macOutcome = 5;
             t.webService->answerCode(0, {}, 1064);
         }, false, 5, QStringLiteral(""), std::pair{QStringLiteral("TWSResponse"), qint64(-1)}},
        {"web service unreachable", {{QStringLiteral("LSID"), QStringLiteral("LS-0")}}, [](StartOperationTest& t) {
             t.webService->answerCode(0, {}, 1064);
             // The first answer makes the start send 1001, the second line fails that request. The
             // order matters: before the first answer there is no initiation to fail.
             t.webService->fail(platform::Error(UrlDomain, -1009, QStringLiteral("offline")), 1001);
         }, true, 7, QStringLiteral("LS-0"), std::pair{UrlDomain, qint64(-1009)}},
        {"other channel error", {}, [](StartOperationTest& t) {
             t.webService->answerCode(0, {}, 1064);
             // A domain other than the URL one also gives the host 7, and the handler still sees
             // the original domain and code.
             t.webService->fail(platform::Error(QStringLiteral("VQService"), 12), 1001);
         }, true, 7, QStringLiteral(""), std::pair{QStringLiteral("VQService"), qint64(12)}},
        {"a reply without its code", {}, [](StartOperationTest& t) {
             t.webService->answerCode(0, {}, 1064);
             // The reply names a session but has no responseCode. It must not pass as a success:
             // the start makes its own error, -1011, since the web service reported none.
             t.webService->answer(QVariantMap{{QStringLiteral("returnParams"), QVariantMap{{QStringLiteral("lsid"), QStringLiteral("LS-1")}}}},
                                  std::nullopt, 1001);
         }, true, 7, QStringLiteral(""), std::pair{UrlDomain, qint64(-1011)}},
        {"a success that names no session", {}, [](StartOperationTest& t) {
             t.webService->answerCode(0, {}, 1064);
             // Here returnParams is a list, not a map, so there is no lsid to read. Code 0 is not
             // enough, and the outcome is the same as for a missing code.
             t.webService->answer(QVariantMap{{QStringLiteral("responseCode"), number(0)}, {QStringLiteral("returnParams"), QVariantList{}}},
                                  std::nullopt, 1001);
         }, true, 7, QStringLiteral(""), std::pair{UrlDomain, qint64(-1011)}},
        {"refused with a message", {}, [](StartOperationTest& t) {
             t.webService->answerCode(0, {}, 1064);
             // A refusal keeps its own code for the handler, 45 here, while the host gets 3
             // whatever the code was. The next row shows that a missing responseMessage changes
             // neither.
             t.webService->answer(QVariantMap{{QStringLiteral("responseCode"), number(45)},
                                              {QStringLiteral("responseMessage"), QStringLiteral("No agent")}}, std::nullopt, 1001);
         }, true, 3, QStringLiteral(""), std::pair{QStringLiteral("TWSResponse"), qint64(45)}},
        {"refused without a message", {}, [](StartOperationTest& t) {
             t.webService->answerCode(0, {}, 1064);
             t.webService->answer(QVariantMap{{QStringLiteral("responseCode"), number(46)}}, std::nullopt, 1001);
         }, true, 3, QStringLiteral(""), std::pair{QStringLiteral("TWSResponse"), qint64(46)}},
        {"initiated", {}, [](StartOperationTest& t) {
             t.webService->answerCode(0, {}, 1064);
             t.webService->answer(initiated(), std::nullopt, 1001);
         }, true, 0, QStringLiteral("LS-1"), std::nullopt},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Rows change these two, and the fixture is shared, so they go back to passing values.
        // Without this, the row after "no identity-service account" would fail for the wrong
        // reason.
        identity.signedIn = true;
        identity.macOutcome = 0;
        agent->clear();
        // Called to empty the list; the result is dropped on purpose.
        takeOutcomes();
        // The web service's record is not cleared between rows, so the row's own initiations are
        // the difference from this count.
        const auto before = webService->requestsOf(1001).size();

        const auto operation = run(QStringLiteral("1000"), hostStart(row.changes));
        // The pointer is kept to the end of the row. The check of liveOperations below thus shows
        // that finishing takes the start off the list, not the loss of its last reference.
        ASSERT_TRUE(operation);
        row.drive(*this);

        EXPECT_EQ(webService->requestsOf(1001).size() - before, row.initiationSent ? 1u : 0u);
        const auto replies = startReplies();
        if (row.hostCode) {
            // An ASSERT because replies[0] is read next. It leaves the whole test, so the later
            // rows do not run after such a failure.
            ASSERT_EQ(replies.size(), 1u);
            const QVariantMap reply = replies[0];
            EXPECT_EQ(reply.value(QStringLiteral("MESSAGE_ID")), number(1000));
            EXPECT_EQ(reply.value(QStringLiteral("RESPONSE_CODE")), number(*row.hostCode));
            EXPECT_EQ(reply.value(QStringLiteral("LSID")), row.hostLsid);
            EXPECT_EQ(reply.value(QStringLiteral("INTERACTION_ID")), QStringLiteral("ixn-1"));
            EXPECT_EQ(reply.value(QStringLiteral("API_VERSION")), ApiVersion);
        } else {
            EXPECT_TRUE(replies.empty());
        }
        const auto handled = takeOutcomes();
        if (row.handlerError) {
            // Exactly one call: a start that reported its error twice would fail here.
            ASSERT_EQ(handled.size(), 1u);
            ASSERT_TRUE(handled[0].error);
            EXPECT_EQ(handled[0].error->domain(), row.handlerError->first);
            EXPECT_EQ(handled[0].error->code(), row.handlerError->second);
        } else {
            // Doesn't ask for an empty list, since a successful start calls the handler with a
            // result. Only an error is ruled out.
            EXPECT_TRUE(std::none_of(handled.begin(), handled.end(), [](const Outcome& o) { return o.error.has_value(); }));
        }
        // Catches a start that finished but had sent a further request which the row did not
        // foresee and nobody answered.
        EXPECT_EQ(webService->heldCount(), 0u) << "a request still waits";
        EXPECT_TRUE(tessera::TSOperation::liveOperations().empty()) << "the finished start stays listed";
    }
}

TEST_F(StartOperationTest, TheInitiationCarriesTheNormalisedCustomerAndTheSessionGoesToTheWindows) {
    // Sets the optional fields to see where they go: SWITCH_MODE becomes mode and SERIAL_NO
    // becomes QuilletSerialNo. The empty CUSTOMER_NAME and primarySession must not appear among
    // the parameters.
    startPastRestrictionCheck(hostStart({{QStringLiteral("primarySession"), QStringLiteral("YES")},
                                         {QStringLiteral("SWITCH_MODE"), QStringLiteral("NORMAL")},
                                         {QStringLiteral("SERIAL_NO"), QStringLiteral("C02X")},
                                         {QStringLiteral("CUSTOMER_NAME"), QString("")}}));
    EXPECT_TRUE(identity.validated.isEmpty()) << "a primary session is not validated with the identity service";
    ASSERT_EQ(webService->requestsOf(1064).size(), 1u);
    // In the restriction check fromId is the customer, already trimmed and in lower case. In the
    // initiation below the same key holds the advisor's sender address.
    EXPECT_EQ(webService->requestsOf(1064)[0].value(QStringLiteral("inputParams")).toMap().value(QStringLiteral("fromId")),
              QStringLiteral("customer@example.com"));

    ASSERT_EQ(webService->requestsOf(1001).size(), 1u);
    const QVariantMap request = webService->requestsOf(1001)[0];
    EXPECT_EQ(request.value(QStringLiteral("api")), number(1001));
    const QVariantMap parameters = request.value(QStringLiteral("inputParams")).toMap();
    // Compared as a whole map, so an extra parameter fails the test just as a missing one does.
    // The interaction goes out under two keys, lsid is empty for a first device, and iOSSession is
    // NO although the START didn't mention it.
    const QVariantMap expected{{QStringLiteral("interactionId"), QStringLiteral("ixn-1")},
                               {QStringLiteral("QUILLETInteractionId"), QStringLiteral("ixn-1")},
                               {QStringLiteral("communicationMode"), QStringLiteral("VOICE")},
                               {QStringLiteral("placeStationId"), QStringLiteral("ps-9")},
                               {QStringLiteral("origin"), QStringLiteral("QUILLET")},
                               {QStringLiteral("caseId"), QStringLiteral("12345")},
                               {QStringLiteral("type"), QStringLiteral("SSR")},
                               {QStringLiteral("osType"), QStringLiteral("macOS")},
                               {QStringLiteral("QuilletSerialNo"), QStringLiteral("C02X")},
                               {QStringLiteral("lsid"), QString("")},
                               {QStringLiteral("customerCorvanaId"), QStringLiteral("customer@example.com")},
                               {QStringLiteral("advisorCorvanaId"), QStringLiteral("advisor@corvana.example")},
                               {QStringLiteral("advisorZuid"), QStringLiteral("zuid-7")},
                               {QStringLiteral("tesseraId"), QStringLiteral("4242")},
                               {QStringLiteral("mode"), QStringLiteral("NORMAL")},
                               {QStringLiteral("fromId"), QStringLiteral("from@corvana.example")},
                               {QStringLiteral("iOSSession"), QStringLiteral("NO")}};
    EXPECT_EQ(parameters, expected);

    webService->answer(initiated(), std::nullopt, 1001);
    ASSERT_EQ(windows->shownRequests.size(), 1u);
    const auto shown = windows->shownRequests[0];
    // The request had no LSID when it was sent, so this value can only come from the reply.
    EXPECT_EQ(shown->LSID(), QStringLiteral("LS-1"));
    const auto sessions = shown->sessions();
    ASSERT_TRUE(sessions && sessions->size() == 1u);
    const QVariantMap sessionInfo = sessions->front()->userInfo();
    // Y marks the session of the host's first device; one that the application adds to an open
    // request gets N, as a later test shows.
    EXPECT_EQ(sessionInfo.value(QStringLiteral("QuilletSession")), QStringLiteral("Y"));
    EXPECT_EQ(sessionInfo.value(QStringLiteral("sessionId")), number(77));
    EXPECT_EQ(sessionInfo.value(QStringLiteral("customerCorvanaId")), QStringLiteral("customer@example.com"));
    const auto handled = takeOutcomes();
    ASSERT_EQ(handled.size(), 1u);
    // For a host's start the handler gets the web service's reply unchanged, without the merged
    // parameters of a standalone start.
    EXPECT_EQ(handled[0].result.toMap(), initiated());
}

TEST_F(StartOperationTest, AnIOSDeviceIsJudgedByItsOwnOutcomeAndAReloadedCacheIsReported) {
    // The Mac outcome would refuse this start with 1. That an initiation goes out at all proves
    // that the mobile outcome was used.
    identity.macOutcome = 1;
    identity.mobileOutcome = 0;
    identity.reloaded = true;
    startPastRestrictionCheck(hostStart({{QStringLiteral("iOSSession"), QStringLiteral("YES")}}));
    ASSERT_EQ(webService->requestsOf(1001).size(), 1u);
    EXPECT_EQ(webService->requestsOf(1001)[0].value(QStringLiteral("inputParams")).toMap().value(QStringLiteral("osType")),
              QStringLiteral("iOS"));
    webService->answer(initiated(), std::nullopt, 1001);

    // The reloaded flag leads to two events: 3038 in request 1011 and 2031 in request 1003.
    const auto userEvents = webService->requestsOf(1011);
    ASSERT_EQ(userEvents.size(), 1u);
    EXPECT_EQ(userEvents[0].value(QStringLiteral("inputParams")).toMap().value(QStringLiteral("eventId")), number(3038));
    const auto sessionEvents = webService->requestsOf(1003);
    ASSERT_EQ(sessionEvents.size(), 1u);
    const QVariantMap event = sessionEvents[0].value(QStringLiteral("inputParams")).toMap();
    EXPECT_EQ(event.value(QStringLiteral("eventId")), number(2031));
    // The session's number is known only from the initiation's reply, so this event can't be sent
    // before that reply has been read.
    EXPECT_EQ(event.value(QStringLiteral("sessionId")), number(77));
}

TEST_F(StartOperationTest, AFurtherDeviceJoinsTheOpenRequestAndOnlyTheHostsOwnStartIsAnswered) {
    // An open request with one session. The START's LSID has to match its lsid for the new device
    // to join it rather than get a request of its own.
    const auto open = requestWithSessions({{QStringLiteral("lsid"), QStringLiteral("LS-1")}},
                                          {{{QStringLiteral("lsid"), QStringLiteral("LS-1")}}});
    openWindow(open);
    // The application's own start of a further device: the host heard of the first.
    QVariantMap advisorsStart = hostStart({{QStringLiteral("LSID"), QStringLiteral("LS-1")}});
    // A START without MESSAGE_ID is the application's own. This one key decides whether the host
    // gets a reply.
    advisorsStart.remove(QStringLiteral("MESSAGE_ID"));
    startPastRestrictionCheck(advisorsStart);
    webService->answer(initiated(), std::nullopt, 1001);
    ASSERT_EQ(open->sessions()->size(), 2u);
    EXPECT_EQ(open->sessions()->back()->userInfo().value(QStringLiteral("QuilletSession")), QStringLiteral("N"));
    // The same request is shown again with its second session; no second request is made for the
    // device.
    EXPECT_EQ(windows->shownRequests, std::vector{open});
    EXPECT_TRUE(startReplies().empty());
    EXPECT_TRUE(takeOutcomes().empty());

    // The host's START of the last device it may add is answered.
    startPastRestrictionCheck(hostStart({{QStringLiteral("LSID"), QStringLiteral("LS-1")}}));
    webService->answer(initiated(), std::nullopt, 1001);
    // One session from the setup and two joined make three, which the test takes to be
    // MaxSessions. With another limit the steps here and below would have to change.
    ASSERT_EQ(open->sessions()->size(), static_cast<std::size_t>(MaxSessions));
    // The list was not cleared after the application's start, so a count of one also shows that
    // only the host's START was answered.
    ASSERT_EQ(startReplies().size(), 1u);
    EXPECT_EQ(startReplies()[0].value(QStringLiteral("RESPONSE_CODE")), number(0));

    // A full request filled while its start was on its way to the web
    // service brings its window forward instead, and the START is refused.
    agent->clear();
    // Takes the count from three to two, so the start finds room when it is checked and sends its
    // initiation.
    open->removeSession(open->sessions()->back(), nullptr);
    startPastRestrictionCheck(hostStart({{QStringLiteral("LSID"), QStringLiteral("LS-1")}}));
    // Fills the free place by hand while the initiation is still unanswered. The limit therefore
    // has to be tested again when the reply arrives, not just before sending.
    open->addSessionWithInfo({});
    webService->answer(initiated(), std::nullopt, 1001);
    EXPECT_EQ(windows->maxSessionAlerts, std::vector{open});
    EXPECT_EQ(open->sessions()->size(), static_cast<std::size_t>(MaxSessions));
    ASSERT_EQ(startReplies().size(), 1u);
    // Refused although the web service answered 0: what counts for the host is that the session
    // could not be added.
    EXPECT_EQ(startReplies()[0].value(QStringLiteral("RESPONSE_CODE")), number(3));
}

// A START for what a window holds opens nothing at the web service: the live
// interaction asked again is answered with its session; the customer of a
// session in another interaction, the interaction with another customer and a
// further device for a full window are refused with why. The application's
// own start for that customer goes on.
TEST_F(StartOperationTest, AStartForWhatIsOpenOpensNoSessionAtTheWebService) {
    hostOfNewerProtocol();
    const QVariantMap device{{QStringLiteral("lsid"), QStringLiteral("LS-1")}};
    // The request carries the three values a START is compared with. The customer is in normalised
    // form, as the START's address is compared after trimming and lowering its case.
    const auto open = requestWithSessions({{QStringLiteral("lsid"), QStringLiteral("LS-1")},
                                           {QStringLiteral("interactionId"), QStringLiteral("ixn-1")},
                                           {QStringLiteral("customerCorvanaId"), QStringLiteral("customer@example.com")}},
                                          std::vector<QVariantMap>(MaxSessions, device));
    openWindow(open);
    struct Row {
        const char* name;
        QVariantMap changes;
        qint64 code;
        // Empty where a START without LSID is refused; the last row gets back the LS-1 it sent.
        QString lsid;
        QString reason;
    };
    // Each row changes at most one field. With none changed, interaction and customer both match
    // and the answer is 0 with LS-1. Changing one of the two gives a conflict, code 3. Adding the
    // LSID asks for one more device, which the full window can't take.
    const Row rows[] = {
        {"the live interaction again", {}, 0, QStringLiteral("LS-1"), QString()},
        {"the customer in another interaction", {{QStringLiteral("INTERACTION_ID"), QStringLiteral("ixn-2")}}, 3, QString(""),
         TSStartOperation::CustomerInSessionReason},
        {"the interaction with another customer", {{QStringLiteral("CUSTOMER_CORVANA_ID"), QStringLiteral("other@example.com")}}, 3,
         QString(""), TSStartOperation::InteractionInSessionReason},
        {"a further device for a full window", {{QStringLiteral("LSID"), QStringLiteral("LS-1")}}, 3, QStringLiteral("LS-1"),
         TSStartOperation::TabLimitReason},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        agent->clear();
        startPastRestrictionCheck(hostStart(row.changes));
        // Requests are not cleared between rows, so this holds for all the rows run so far.
        EXPECT_TRUE(webService->requestsOf(1001).empty());
        const auto replies = startReplies();
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].value(QStringLiteral("RESPONSE_CODE")), number(row.code));
        EXPECT_EQ(replies[0].value(QStringLiteral("LSID")), row.lsid);
        // A missing MESSAGE turns into empty text here, which is what the first row expects.
        EXPECT_EQ(replies[0].value(QStringLiteral("MESSAGE")).toString(), row.reason);
    }
    // One alert after four rows: the two conflicts and the repeated interaction raise none.
    EXPECT_EQ(windows->maxSessionAlerts, std::vector{open}) << "the advisor is told of the full window";
    EXPECT_TRUE(windows->shownRequests.empty());

    // A third interaction for the same customer, the conflict refused above. Without MESSAGE_ID it
    // isn't the host's, so it goes through to the web service.
    QVariantMap advisorsStart = hostStart({{QStringLiteral("INTERACTION_ID"), QStringLiteral("ixn-3")}});
    advisorsStart.remove(QStringLiteral("MESSAGE_ID"));
    startPastRestrictionCheck(advisorsStart);
    EXPECT_EQ(webService->requestsOf(1001).size(), 1u);
}

TEST_F(StartOperationTest, StandaloneRequestsCompleteWithTheMergedParametersAndTheHostHearsNothing) {
    standalone();
    // The origin is STANDALONE to match the mode set above. The token is there so that the log
    // check at the end has something to look for.
    const QVariantMap advisorStart = hostStart({{QStringLiteral("SS_ORIGIN"), QStringLiteral("STANDALONE")},
                                                {QStringLiteral("lmToken"), QStringLiteral("secret-token")}});
    startPastRestrictionCheck(advisorStart);
    webService->answer(initiated(), std::nullopt, 1001);
    auto handled = takeOutcomes();
    ASSERT_EQ(handled.size(), 1u);
    // A standalone start doesn't open its window itself. It gives the caller the request's
    // parameters together with the reply's, so lsid is LS-1 here although the START had none.
    const QVariantMap merged = handled[0].result.toMap().value(QStringLiteral("mergeParams")).toMap();
    EXPECT_EQ(merged.value(QStringLiteral("lsid")), QStringLiteral("LS-1"));
    EXPECT_EQ(merged.value(QStringLiteral("origin")), QStringLiteral("STANDALONE"));
    // This key belongs to a start from the host and must not show up for a standalone one.
    EXPECT_FALSE(merged.contains(QStringLiteral("QUILLETInteractionId")));
    EXPECT_TRUE(windows->shownRequests.empty());

    // An LSID that names no open request: neither result nor error.
    startPastRestrictionCheck(hostStart({{QStringLiteral("SS_ORIGIN"), QStringLiteral("STANDALONE")},
                                         {QStringLiteral("LSID"), QStringLiteral("LS-404")}}));
    webService->answer(initiated(), std::nullopt, 1001);
    handled = takeOutcomes();
    // The handler is still called, exactly once, with neither value set. A caller has to allow for
    // that and not take a missing error as success.
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_FALSE(handled[0].result.isValid());
    EXPECT_FALSE(handled[0].error);
    EXPECT_TRUE(agent->hostMessages().empty());

    // Tokens never reach a log line.
    for (const QString& line : loggedMessages())
        EXPECT_FALSE(line.contains(QStringLiteral("secret-token"))) << line.toStdString();
}

// A host of the newer protocol hears of its own STARTs, by their transaction,
// and of none that the application makes for the requests it handed over.
TEST_F(StartOperationTest, AHostOfTheNewerProtocolHearsOfItsOwnStartsOnly) {
    hostOfNewerProtocol();
    // The case id "x" refuses this start before its initiation, so its reply comes first and only
    // the second start has a 1001 to answer.
    startPastRestrictionCheck(hostStart({{QStringLiteral("CASEID"), QStringLiteral("x")}, {QStringLiteral("TXN_GUID"), QStringLiteral("T-1")}}));
    startPastRestrictionCheck(hostStart({{QStringLiteral("TXN_GUID"), QStringLiteral("T-2")}}));
    webService->answer(initiated(), std::nullopt, 1001);
    auto replies = startReplies();
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].value(QStringLiteral("TXN_GUID")), QStringLiteral("T-1"));
    EXPECT_EQ(replies[0].value(QStringLiteral("RESPONSE_CODE")), number(3));
    EXPECT_EQ(replies[1].value(QStringLiteral("TXN_GUID")), QStringLiteral("T-2"));
    EXPECT_EQ(replies[1].value(QStringLiteral("RESPONSE_CODE")), number(0));
    EXPECT_EQ(replies[1].value(QStringLiteral("LSID")), QStringLiteral("LS-1"));
    // One request shown for two starts: the refused one opened nothing.
    EXPECT_EQ(windows->shownRequests.size(), 1u);

    agent->clear();
    QVariantMap windowsStart = hostStart({{QStringLiteral("CASEID"), QStringLiteral("x")}});
    // The same bad case id as T-1, but without MESSAGE_ID, so the refusal that was sent to the
    // host above now stays inside the application.
    windowsStart.remove(QStringLiteral("MESSAGE_ID"));
    startPastRestrictionCheck(windowsStart);
    EXPECT_TRUE(startReplies().empty());
}

TEST_F(StartOperationTest, TheAccountQueryWatchdogAndTheFlowCompleteOnceBetweenThem) {
    // Must come before the answer to 1064, which is what triggers the account query.
    identity.holdAccounts();
    run(QStringLiteral("1000"), hostStart());
    // The web service's callback thread blocks in the account query.
    std::thread callback([this] { webService->answerCode(0, {}, 1064); });
    // The clock may only be moved once the query is known to be hanging; otherwise the watchdog
    // might not be running yet and the seconds would be lost.
    ASSERT_TRUE(identity.waitForQuery());

    // The limit is tested from both sides: nothing at 9 seconds, the error at 9 + 1 = 10. The
    // queue's time is moved by hand, so the test doesn't really wait.
    mainQueue->advance(std::chrono::seconds(9));
    EXPECT_TRUE(takeOutcomes().empty());
    mainQueue->advance(std::chrono::seconds(1));
    auto handled = takeOutcomes();
    ASSERT_EQ(handled.size(), 1u);
    ASSERT_TRUE(handled[0].error);
    EXPECT_EQ(handled[0].error->domain(), QStringLiteral("com.corvana.Halyard"));
    // 101 is the watchdog's own error, distinct from the 100 that the scripted service gives for a
    // missing account. The host gets 9 in both cases.
    EXPECT_EQ(handled[0].error->code(), 101);
    ASSERT_EQ(startReplies().size(), 1u);
    EXPECT_EQ(startReplies()[0].value(QStringLiteral("RESPONSE_CODE")), number(9));

    // The query answers late: the flow goes on, but the handler was already
    // called and the host already heard of it.
    identity.releaseAccounts();
    // Joining first makes sure the released flow has run on and sent its initiation, so that there
    // is a request for the next line to answer.
    callback.join();
    webService->answer(initiated(), std::nullopt, 1001);
    // Still the watchdog's reply alone, as the agent was not cleared. The handler's list was
    // emptied above, so there any late call would show.
    EXPECT_EQ(startReplies().size(), 1u);
    EXPECT_TRUE(takeOutcomes().empty());
}

TEST_F(StartOperationTest, AnErrorTheLinkReportsForTheHostReplyReachesTheHandlerOnce) {
    // Stays in force for both starts below. What differs is whether the handler has been called by
    // the time the link reports its error.
    agent->reportErrorOnSend(platform::Error(QStringLiteral("com.corvana.Halyard.distributedObject"), 500));
    startPastRestrictionCheck(hostStart());
    webService->answer(initiated(), std::nullopt, 1001);
    const auto handled = takeOutcomes();
    ASSERT_EQ(handled.size(), 1u) << "the handler got the reply already; the link's error is not a second completion";
    EXPECT_FALSE(handled[0].error);

    // A bad case id is answered to the host without calling the handler, as the outcome rows show.
    // Here the link's error is the first completion, so it must get through.
    startPastRestrictionCheck(hostStart({{QStringLiteral("CASEID"), QStringLiteral("x")}}));
    const auto refused = takeOutcomes();
    ASSERT_EQ(refused.size(), 1u);
    ASSERT_TRUE(refused[0].error);
    EXPECT_EQ(refused[0].error->code(), 500);
}

// --- the newer protocol ------------------------------------------------------------

class NewerStartTest : public OperationTest {
public:
    // Signs in with no extra profile values. The rows that need a restricted advisor sign in again
    // over this.
    void SetUp() override {
        OperationTest::SetUp();
        signIn();
        hostOfNewerProtocol();
    }
    // A request that is accepted as it stands. The token is part of it, so each row that uses it
    // also feeds the log check at the end of the test.
    static QVariantMap start(const QVariantMap& changes = {}) {
        QVariantMap request{{QStringLiteral("MESSAGE_ID"), number(2000)},
                            {QStringLiteral("TXN_GUID"), QStringLiteral("host-guid")},
                            {QStringLiteral("INTERACTION_ID"), QStringLiteral("ixn-2")},
                            {QStringLiteral("COMMUNICATION_TYPE"), QStringLiteral("CHAT")},
                            {QStringLiteral("SHARE_TYPE"), QStringLiteral("SSR")},
                            {QStringLiteral("SELFSURE_TOKEN"), QStringLiteral("verify-me")}};
        // An invalid QVariant removes the key, empty text stays. The rows need both: a request
        // without TXN_GUID is accepted, one with an empty TXN_GUID is refused.
        for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
            if (it.value().isValid())
                request.insert(it.key(), it.value());
            else
                request.remove(it.key());
        }
        return request;
    }
    // The echo reply and the registration stop, in the order sent.
    std::vector<QVariant> sent() const { return agent->sent(); }
};

TEST_F(NewerStartTest, EachRequestIsAnsweredAsTheRulesSayAndTheAgentStopsItsRetries) {
    const QString regular = QStringLiteral("Tessera regular session is active, training session can not be initiated.");
    struct Row {
        const char* name;
        QVariantMap changes;
        // Sets up the state the row needs before the request is run; nullptr where the defaults
        // will do.
        std::function<void(NewerStartTest&)> prepare;
        std::optional<qint64> code;  // none: no reply
        QString message;
        bool handedOver;
    };
    // The rows pair close cases: absent against empty, and an interaction of 100 characters,
    // accepted, against 101, refused. DEAF as interaction leads to the training branch, which has
    // its own conditions.
    const std::vector<Row> rows = {
        {"valid", {}, nullptr, 0, {}, true},
        {"nothing optional", {{QStringLiteral("SHARE_TYPE"), QVariant()}, {QStringLiteral("COMMUNICATION_TYPE"), QVariant()},
                              {QStringLiteral("TXN_GUID"), QVariant()}}, nullptr, 0, {}, true},
        {"empty communication type", {{QStringLiteral("COMMUNICATION_TYPE"), QString("")}}, nullptr, 1,
         tessera::localizedText(QStringLiteral("LOC_TSSCaseIdLen")), false},
        {"empty interaction", {{QStringLiteral("INTERACTION_ID"), QString("")}}, nullptr, 1,
         tessera::localizedText(QStringLiteral("LOC_TSSInteractionIdEmpty")), false},
        {"100 characters", {{QStringLiteral("INTERACTION_ID"), QString(100, QLatin1Char('i'))}}, nullptr, 0, {}, true},
        {"101 characters", {{QStringLiteral("INTERACTION_ID"), QString(101, QLatin1Char('i'))}}, nullptr, 1,
         tessera::localizedText(QStringLiteral("LOC_TSSInteractionIdLen")), false},
        {"empty transaction", {{QStringLiteral("TXN_GUID"), QString("")}}, nullptr, 1, QStringLiteral("TXN_GUID cannot be empty"), false},
        {"share type not text", {{QStringLiteral("SHARE_TYPE"), number(1)}}, nullptr, 1,
         QStringLiteral("SHARE_TYPE must be of type NSString."), false},
        {"share type SCR", {{QStringLiteral("SHARE_TYPE"), QStringLiteral("SCR")}}, nullptr, 1,
         QStringLiteral("SHARE_TYPE cannot be empty it should be SCR or SST."), false},
        {"restricted advisor", {}, [](NewerStartTest&) {
             // A restricted advisor gets no reply, no handler call and no window, yet the
             // registration's retries are still stopped.
             signIn({{QStringLiteral("screenSharingProfile"), QVariantMap{{QStringLiteral("restrictedAccess"), true}}}});
         }, std::nullopt, {}, false},
        {"training", {{QStringLiteral("INTERACTION_ID"), QStringLiteral("DEAF")}}, [](NewerStartTest& t) { t.training->access = true; },
         0, {}, true},
        {"training while a session runs", {{QStringLiteral("INTERACTION_ID"), QStringLiteral("DEAF")}}, [](NewerStartTest& t) {
             // Access is granted as well, so the refusal can only come from the running session
             // and not from the missing permission.
             t.training->access = true;
             t.windows->activeSession = true;
         }, 1, regular, false},
        {"training not allowed", {{QStringLiteral("INTERACTION_ID"), QStringLiteral("DEAF")}}, nullptr, 1,
         QStringLiteral("Training flow is not enabled"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Signs in afresh for each row, since the restricted profile would otherwise last into the
        // training rows and silence them.
        signIn();
        training->access = false;
        windows->activeSession = false;
        windows->shownDictionaries.clear();
        agent->clear();
        takeOutcomes();
        if (row.prepare)
            row.prepare(*this);
        const QVariantMap request = start(row.changes);
        run(QStringLiteral("2000"), request);

        const auto messages = sent();
        ASSERT_FALSE(messages.empty());
        // The retry stop has to be the last message, after any echo reply. It is expected for
        // refused and unanswered requests too.
        EXPECT_EQ(messages.back().toMap(),
                  (QVariantMap{{QStringLiteral("autoRegistration"), QVariantMap{{QStringLiteral("key"), QStringLiteral("setMaxRetryCount")}}}}));
        const auto replies = agent->hostMessages();
        const auto handled = takeOutcomes();
        if (!row.code) {
            EXPECT_TRUE(replies.empty());
            EXPECT_TRUE(handled.empty());
        } else {
            ASSERT_EQ(replies.size(), 1u);
            QVariantMap expected{{QStringLiteral("API_VERSION"), ApiVersion},
                                 {QStringLiteral("MESSAGE_ID"), number(2000)},
                                 {QStringLiteral("RESPONSE_CODE"), number(*row.code)},
                                 {QStringLiteral("INTERACTION_ID"), request.value(QStringLiteral("INTERACTION_ID"))}};
            // Tests for the key, not its text: an empty TXN_GUID is echoed as empty, an absent one
            // is left out of the reply.
            if (request.contains(QStringLiteral("TXN_GUID")))
                expected.insert(QStringLiteral("TXN_GUID"), request.value(QStringLiteral("TXN_GUID")));
            // An accepted request has no MESSAGE key at all, which the comparison of whole maps
            // below would notice.
            if (!row.message.isEmpty())
                expected.insert(QStringLiteral("MESSAGE"), row.message);
            EXPECT_EQ(replies[0], expected);
            ASSERT_EQ(handled.size(), 1u);
            // The handler gets the same map as the host, for refusals as well; these are results
            // here, not errors.
            EXPECT_EQ(handled[0].result.toMap(), expected);
        }
        // The request is handed to the windows only when it was accepted with code 0.
        EXPECT_EQ(windows->shownDictionaries.size(), row.handedOver ? 1u : 0u);
    }
    for (const QString& line : loggedMessages())
        EXPECT_FALSE(line.contains(QStringLiteral("verify-me"))) << line.toStdString();
}

TEST_F(NewerStartTest, TheTrainingRequestGetsItsDefaultsAndAnAbsentInteractionIsAnsweredEmpty) {
    training->access = true;
    // The request still says CHAT from start(), so the VOICE expected below shows that training
    // replaces a given value and doesn't just fill gaps.
    run(QStringLiteral("2000"), start({{QStringLiteral("INTERACTION_ID"), QStringLiteral("DEAF")}}));
    ASSERT_EQ(windows->shownDictionaries.size(), 1u);
    const QVariantMap handed = windows->shownDictionaries[0];
    EXPECT_EQ(handed.value(QStringLiteral("isTrainingSession")), true);
    EXPECT_EQ(handed.value(QStringLiteral("COMMUNICATION_TYPE")), QStringLiteral("VOICE"));
    EXPECT_EQ(handed.value(QStringLiteral("SWITCH_MODE")), QStringLiteral("NORMAL"));
    // The request had no place station; the key is handed over as empty text.
    EXPECT_EQ(handed.value(QStringLiteral("PLACE_STATION_ID")), QString(""));

    agent->clear();
    // Removes the interaction altogether. The reply must still carry INTERACTION_ID, as empty
    // text; the response code isn't looked at here.
    run(QStringLiteral("2000"), start({{QStringLiteral("INTERACTION_ID"), QVariant()}}));
    ASSERT_EQ(agent->hostMessages().size(), 1u);
    EXPECT_EQ(agent->hostMessages()[0].value(QStringLiteral("INTERACTION_ID")), QString(""));
}

} // namespace
} // namespace operations_testing
