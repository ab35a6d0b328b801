// The host's STARTs (message 1000) through the real agent: each is answered
// once, with its code, whatever the request held and whatever the web service
// replied to the session's start, in the time a host waits.

#include "testing/Waiting.h"
#include "testing/acceptance/AcceptanceTest.h"

#include <QElapsedTimer>

namespace {

using namespace acceptance;
using Clock = std::chrono::steady_clock;

// A START of the host for an interaction, with the fields a host sends;
// `changes` replaces fields, and an invalid value leaves one out.
QVariantMap startMessage(const QString& transaction, const QVariantMap& changes) {
    QVariantMap message{{QStringLiteral("MESSAGE_ID"), 1000},
                        {QStringLiteral("TXN_GUID"), transaction},
                        {QStringLiteral("INTERACTION_ID"), QStringLiteral("INT-") + transaction},
                        {QStringLiteral("SS_ORIGIN"), QStringLiteral("QUILLET")},
                        {QStringLiteral("CUSTOMER_CORVANA_ID"), Customer},
                        {QStringLiteral("CASEID"), QStringLiteral("1234567")},
                        {QStringLiteral("COMMUNICATION_TYPE"), QStringLiteral("PHONE")},
                        {QStringLiteral("PLACE_STATION_ID"), QStringLiteral("STATION-1")}};
    for (auto change = changes.cbegin(); change != changes.cend(); ++change) {
        if (change.value().isValid())
            message.insert(change.key(), change.value());
        else
            message.remove(change.key());
    }
    return message;
}

struct StartCase {
    const char* name;
    QVariantMap changes;
    // A command to the stand-ins before the START, or none.
    const char* standIns;
    int code;
    std::chrono::seconds within;
};

class HostStarts : public AcceptanceTest {
protected:
    // Sends the case's START: the reply to it (MESSAGE_ID 1000 with its
    // TXN_GUID), or none, and how long it took.
    std::optional<Heard> answerTo(const StartCase& row, const QString& transaction, double* seconds) {
        HostProcess& host = suite.host();
        const qsizetype from = host.messageCount();
        host.send(startMessage(transaction, row.changes));
        const auto sent = Clock::now();
        const auto reply = host.waitToHear([&](const QVariantMap& message) {
            return message.value(QStringLiteral("MESSAGE_ID")).toString() == u"1000"
                   && message.value(QStringLiteral("TXN_GUID")).toString() == transaction;
        }, from, row.within + 5s);
        if (reply)
            *seconds = std::chrono::duration<double>(reply->at - sent).count();
        return reply;
    }
};

// Every kind of START that Tessera refuses, and the session starts whose
// reply is hostile, in one run: each is answered with its code in time, and
// the advisor sees no window for any of them.
TEST_F(HostStarts, EveryStartIsAnsweredOnceWithItsCode) {
    ASSERT_TRUE(suite.start()) << suite.problem().toStdString();
    application = suite.applicationProcess();
    ASSERT_TRUE(application);
    const QVariant absent;
    const StartCase cases[] = {
        {"an unknown customer", {{QStringLiteral("CUSTOMER_CORVANA_ID"), QStringLiteral("nobody@corvana.example")}}, nullptr, 1, 10s},
        {"an identifier without a domain", {{QStringLiteral("CUSTOMER_CORVANA_ID"), QStringLiteral("nobody@x")}}, nullptr, 1, 10s},
        {"an identifier of plain text", {{QStringLiteral("CUSTOMER_CORVANA_ID"), QStringLiteral("justtext")}}, nullptr, 1, 10s},
        {"an empty identifier", {{QStringLiteral("CUSTOMER_CORVANA_ID"), QString()}}, nullptr, 1, 10s},
        {"a number for the identifier", {{QStringLiteral("CUSTOMER_CORVANA_ID"), 42}}, nullptr, 1, 10s},
        {"no customer", {{QStringLiteral("CUSTOMER_CORVANA_ID"), absent}}, nullptr, 1, 10s},
        {"no interaction", {{QStringLiteral("INTERACTION_ID"), absent}}, nullptr, 3, 10s},
        {"a bad interaction", {{QStringLiteral("INTERACTION_ID"), QStringLiteral("INT bad.id!")}}, nullptr, 3, 10s},
        {"an interaction of 120 characters", {{QStringLiteral("INTERACTION_ID"), QString(120, u'a')}}, nullptr, 3, 10s},
        // The session's start (1001) answered with what no reader can use.
        {"a reply cut off halfway", {}, "hostile 1001 malformed", 7, 10s},
        {"an empty reply", {}, "hostile 1001 empty", 7, 10s},
        {"a reply a byte a second", {}, "hostile 1001 stall", 7, 25s},
        {"a reply without its code", {}, R"(reply 1001 {"returnParams":{"lsid":"LS-1"}})", 7, 10s},
        {"a reply whose code is text", {}, R"(reply 1001 {"responseCode":"zero","returnParams":{"lsid":"LS-1"}})", 7, 10s},
        {"a success without its session", {}, R"(reply 1001 {"responseCode":0,"returnParams":{}})", 7, 10s},
        {"a success whose session is a list", {}, R"(reply 1001 {"responseCode":0,"returnParams":[]})", 7, 10s},
        {"a refusal without its message", {}, R"(reply 1001 {"responseCode":1005})", 3, 10s},
    };
    int index = 0;
    QString previousHostility;
    for (const StartCase& row : cases) {
        SCOPED_TRACE(row.name);
        const QString transaction = QStringLiteral("TXN-START-%1").arg(++index);
        if (!previousHostility.isEmpty()) {
            const qsizetype before = suite.standIns().lineCount();
            suite.standIns().write(previousHostility + QStringLiteral(" off"));
            ASSERT_TRUE(suite.standIns().waitFor(QStringLiteral("command taken"), before));
            previousHostility.clear();
        }
        if (row.standIns) {
            const QString command = QString::fromUtf8(row.standIns);
            const qsizetype before = suite.standIns().lineCount();
            suite.standIns().write(command);
            ASSERT_TRUE(suite.standIns().waitFor(QStringLiteral("command taken"), before)) << row.standIns;
            if (command.startsWith(QStringLiteral("hostile ")))
                previousHostility = command.section(u' ', 0, 1);
        }
        double seconds = 0;
        const auto reply = answerTo(row, transaction, &seconds);
        std::fprintf(stderr, "START with %s: %s\n", row.name,
                     reply ? qPrintable(QStringLiteral("code %1 after %2 s")
                                            .arg(reply->message.value(QStringLiteral("RESPONSE_CODE")).toString())
                                            .arg(seconds, 0, 'f', 2))
                           : "no answer");
        if (!reply) {
            ADD_FAILURE() << "no answer to the START with " << row.name;
            continue;
        }
        EXPECT_EQ(reply->message.value(QStringLiteral("RESPONSE_CODE")).toInt(), row.code);
        EXPECT_LT(seconds, double(row.within.count()));
        EXPECT_EQ(reply->message.value(QStringLiteral("INTERACTION_ID")), startMessage(transaction, row.changes).value(QStringLiteral("INTERACTION_ID")).toString());
    }
    // Each START was answered once.
    QStringList answered;
    for (const QVariantMap& message : suite.host().messages())
        if (message.value(QStringLiteral("MESSAGE_ID")).toString() == u"1000")
            answered.append(message.value(QStringLiteral("TXN_GUID")).toString());
    EXPECT_EQ(answered.size(), index) << answered.join(u' ').toStdString();
    EXPECT_EQ(answered.removeDuplicates(), 0);

    // No window opened for any of them.
    for (const XWindow& window : screen.windows(*application))
        screen.keep(screen.grab(window), QStringLiteral("after-the-refused-starts"));
    EXPECT_FALSE(screen.waitForWindow(*application, MaskedCustomer, 1s)) << "a window opened for a refused START";
}

// How many requests of the operation the stand-ins took from that line on.
qsizetype requestsOf(const Suite& suite, const QString& api, qsizetype from = 0) {
    return suite.webServiceRequests(from).filter(QStringLiteral("(%1)").arg(api)).size();
}

// STARTs that would open what is open already: one repeating a live
// interaction, one for a customer already in a session, one for a window at
// its tab limit; and one STOP. None opens a second session at the web
// service, each is answered, and the STOP ends its session there once.
TEST_F(HostStarts, AStartForWhatIsOpenOpensNothingAndOneStopTerminatesOnce) {
    const auto window = startSession({}, {{QStringLiteral("INTERACTION_ID"), QStringLiteral("INT-LIVE")},
                                          {QStringLiteral("TXN_GUID"), QStringLiteral("TXN-LIVE")}});
    ASSERT_TRUE(window);
    HostProcess& host = suite.host();
    const auto live = host.waitForMessage([](const QVariantMap& message) {
        return message.value(QStringLiteral("MESSAGE_ID")).toString() == u"1000"
               && message.value(QStringLiteral("TXN_GUID")).toString() == u"TXN-LIVE";
    });
    ASSERT_TRUE(live) << "the first START is answered";
    const QString lsid = live->value(QStringLiteral("LSID")).toString();
    ASSERT_FALSE(lsid.isEmpty());

    struct Row {
        const char* name;
        QVariantMap changes;
        int code;
        bool sameSession;  // answered with the live session's LSID
    };
    const Row rows[] = {
        {"the live interaction again", {{QStringLiteral("INTERACTION_ID"), QStringLiteral("INT-LIVE")}}, 0, true},
        {"the customer in another interaction", {{QStringLiteral("INTERACTION_ID"), QStringLiteral("INT-OTHER")}}, 3, false},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString transaction = QStringLiteral("TXN-AGAIN-%1").arg(++index);
        const qsizetype requests = suite.standIns().lineCount();
        double seconds = 0;
        const auto reply = answerTo({row.name, row.changes, nullptr, row.code, 10s}, transaction, &seconds);
        ASSERT_TRUE(reply) << "no answer";
        std::fprintf(stderr, "START with %s: code %s after %.2f s, LSID %s\n", row.name,
                     qPrintable(reply->message.value(QStringLiteral("RESPONSE_CODE")).toString()), seconds,
                     qPrintable(reply->message.value(QStringLiteral("LSID")).toString()));
        EXPECT_EQ(reply->message.value(QStringLiteral("RESPONSE_CODE")).toInt(), row.code);
        if (row.sameSession)
            EXPECT_EQ(reply->message.value(QStringLiteral("LSID")).toString(), lsid);
        else
            EXPECT_FALSE(reply->message.value(QStringLiteral("MESSAGE")).toString().isEmpty()) << "the host hears why";
        EXPECT_EQ(requestsOf(suite, QStringLiteral("1001"), requests), 0) << "no second session at the web service";
    }
    int windows = 0;
    for (const XWindow& each : screen.windows(*application))
        windows += each.title.contains(MaskedCustomer);
    EXPECT_EQ(windows, 1) << "one window for the customer";
    screen.keep(screen.grab(*window), QStringLiteral("after-the-repeated-starts"));

    // One STOP, ended by the advisor: one terminate request.
    const qsizetype beforeStop = suite.standIns().lineCount();
    const qsizetype fromMessage = host.messageCount();
    host.stop(lsid);
    const QString endSession = suite.text(QStringLiteral("LOC_TSEndSessionTitle"));
    const auto question = screen.waitForOtherWindow(*application, {window->id}, endSession);
    ASSERT_TRUE(question) << "no question after the host's STOP";
    ASSERT_TRUE(screen.clickText(*question, endSession));
    ASSERT_TRUE(host.waitForMessage([](const QVariantMap& message) {
        return message.value(QStringLiteral("MESSAGE_ID")).toString() == u"1001" && message.contains(QStringLiteral("RESPONSE_CODE"));
    }, fromMessage)) << "the STOP is answered";
    ASSERT_TRUE(suite.device().waitFor(QStringLiteral("invitation-ended"), Long));
    ASSERT_TRUE(testing_support::waitUntil([&] { return !screen.refreshed(*window); }, Long)) << "the advisor window closes";
    std::fprintf(stderr, "one STOP: %lld terminate requests\n", qlonglong(requestsOf(suite, QStringLiteral("1111"), beforeStop)));
    EXPECT_EQ(requestsOf(suite, QStringLiteral("1111"), beforeStop), 1);

    // A new session, filled to its window's tab limit by the host's STARTs
    // for further devices; the next is refused before any session is opened.
    suite.host().start(Customer, {{QStringLiteral("INTERACTION_ID"), QStringLiteral("INT-TABS")},
                                  {QStringLiteral("TXN_GUID"), QStringLiteral("TXN-TABS")}});
    const auto tabs = host.waitForMessage([](const QVariantMap& message) {
        return message.value(QStringLiteral("MESSAGE_ID")).toString() == u"1000"
               && message.value(QStringLiteral("TXN_GUID")).toString() == u"TXN-TABS";
    });
    ASSERT_TRUE(tabs && tabs->value(QStringLiteral("RESPONSE_CODE")).toInt() == 0) << "the new session starts";
    const QString request = tabs->value(QStringLiteral("LSID")).toString();
    const auto tabsWindow = screen.waitForWindow(*application, MaskedCustomer);
    ASSERT_TRUE(tabsWindow);
    const QVariantMap furtherDevice{{QStringLiteral("INTERACTION_ID"), QStringLiteral("INT-TABS")}, {QStringLiteral("LSID"), request}};
    for (int device = 2; device <= 3; ++device) {
        double seconds = 0;
        const auto reply = answerTo({"a further device", furtherDevice, nullptr, 0, 10s}, QStringLiteral("TXN-DEVICE-%1").arg(device),
                                    &seconds);
        ASSERT_TRUE(reply) << "the START for device " << device << " is not answered";
        EXPECT_EQ(reply->message.value(QStringLiteral("RESPONSE_CODE")).toInt(), 0) << "device " << device;
    }
    const qsizetype beforeFull = suite.standIns().lineCount();
    double seconds = 0;
    const auto full = answerTo({"a full window", furtherDevice, nullptr, 3, 10s}, QStringLiteral("TXN-DEVICE-4"), &seconds);
    ASSERT_TRUE(full) << "the START at the tab limit is not answered";
    std::fprintf(stderr, "START at the tab limit: code %s after %.2f s, %lld session starts\n",
                 qPrintable(full->message.value(QStringLiteral("RESPONSE_CODE")).toString()), seconds,
                 qlonglong(requestsOf(suite, QStringLiteral("1001"), beforeFull)));
    EXPECT_EQ(full->message.value(QStringLiteral("RESPONSE_CODE")).toInt(), 3);
    EXPECT_FALSE(full->message.value(QStringLiteral("MESSAGE")).toString().isEmpty()) << "the host hears why";
    EXPECT_EQ(requestsOf(suite, QStringLiteral("1001"), beforeFull), 0) << "no session opened that nothing uses";
    const QString limit = suite.text(QStringLiteral("LOC_MaximumNumberOfSessions"));
    const auto told = screen.waitForOtherWindow(*application, {tabsWindow->id}, limit.section(u' ', 0, 3));
    EXPECT_TRUE(told) << "the advisor is not told";
    if (told)
        screen.keep(screen.grab(*told), QStringLiteral("tab-limit"));

    // Nothing ended the session of the tabs: every termination since the STOP
    // is the STOP's, also one that came after its window had closed.
    std::fprintf(stderr, "since the STOP: %lld terminate requests\n", qlonglong(requestsOf(suite, QStringLiteral("1111"), beforeStop)));
    EXPECT_EQ(requestsOf(suite, QStringLiteral("1111"), beforeStop), 1);
}

} // namespace
