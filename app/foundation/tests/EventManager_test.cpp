#include "app/foundation/TSEventManager.h"
#include "FoundationFakes.h"

#include "platform/Value.h"

#include <gtest/gtest.h>

using namespace tessera;
using foundation_testing::FoundationTest;
using foundation_testing::joined;
using platform::ValueKind;

namespace {

class EventManagerTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        TSEventManager::setUptimeSourceForTesting([] { return quint64(987654321012ull); });
    }
    void TearDown() override {
        TSEventManager::setUptimeSourceForTesting(nullptr);
        FoundationTest::TearDown();
    }

    QVariantMap inputParams() const { return channel->lastRequest().value(QStringLiteral("inputParams")).toMap(); }
};

QVariant sessionNumber() {
    return platform::number(qint64(77));
}

} // namespace

// Each kind's request: "api" a number, "tesseraId" an integer for 1003 and
// decimal text for the others, and only the keys of its kind.
TEST_F(EventManagerTest, RequestOfEachKind) {
    signIn({{QStringLiteral("tesseraId"), QStringLiteral("12345")}});
    struct Row {
        const char* name;
        std::function<void()> send;
        qint64 api;
        QVariantMap params;
    } rows[] = {
        {"session event", [] { TSEventManager::logEventWithIdentifier(2001, sessionNumber(), QStringLiteral("paused")); },
         1003,
         {{"tesseraId", platform::number(qint64(12345))}, {"sessionId", sessionNumber()},
          {"eventId", platform::number(qint64(2001))}, {"reasonText", QStringLiteral("paused")}}},
        {"user event", [] { TSEventManager::logEventWithEventId(3119, QStringLiteral("bye")); },
         1011,
         {{"tesseraId", QStringLiteral("12345")}, {"eventId", platform::number(qint64(3119))},
          {"reasonText", QStringLiteral("bye")}}},
        {"user event without message", [] { TSEventManager::logEventWithEventId(3119, std::nullopt); },
         1011,
         {{"tesseraId", QStringLiteral("12345")}, {"eventId", platform::number(qint64(3119))},
          {"reasonText", QStringLiteral("No message")}}},
        {"masking event, bare",
         [] { TSEventManager::logOCREventWithEventId(6001, sessionNumber(), std::nullopt, QStringLiteral("masked")); },
         1029,
         {{"tesseraId", QStringLiteral("12345")}, {"sessionId", sessionNumber()},
          {"eventId", platform::number(qint64(6001))}, {"reasonText", QStringLiteral("masked")},
          {"clientRequestTimestamp", QVariant::fromValue<quint64>(987654321012ull)}}},
        {"masking event, full",
         [] {
             TSEventManager::logOCREventWithEventId(6000, sessionNumber(), QStringLiteral("CREDIT_CARD"),
                                                    QStringLiteral("seen"), platform::number(qint64(1)),
                                                    QStringLiteral("0.75"));
         },
         1029,
         {{"tesseraId", QStringLiteral("12345")}, {"sessionId", sessionNumber()},
          {"eventId", platform::number(qint64(6000))}, {"reasonText", QStringLiteral("seen")},
          {"type", QStringLiteral("CREDIT_CARD")}, {"threshold", platform::number(1.0)},
          {"confidenceScore", platform::number(0.75)},
          {"clientRequestTimestamp", QVariant::fromValue<quint64>(987654321012ull)}}},
        {"request event", [] { TSEventManager::logEventWithIdentifierLsId(2099, QStringLiteral("LS-1"), QStringLiteral("go")); },
         2005,
         {{"tesseraId", QStringLiteral("12345")}, {"lsid", QStringLiteral("LS-1")},
          {"eventId", platform::number(qint64(2099))}, {"reasonText", QStringLiteral("go")}}},
        {"request event without id or message",
         [] { TSEventManager::logEventWithIdentifierLsId(5012, std::nullopt, std::nullopt); },
         2005,
         {{"tesseraId", QStringLiteral("12345")}, {"lsid", QStringLiteral("")},
          {"eventId", platform::number(qint64(5012))}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::size_t before = channel->requests().size();
        row.send();
        ASSERT_EQ(channel->requests().size(), before + 1);
        const QVariantMap request = channel->lastRequest();
        EXPECT_EQ(request.keys(), QStringList({"api", "inputParams"}));
        EXPECT_EQ(platform::kindOf(request.value("api")), ValueKind::Integer);
        EXPECT_EQ(platform::integerValue(request.value("api")), row.api);
        const QVariantMap params = inputParams();
        ASSERT_EQ(params.keys(), row.params.keys());
        for (auto it = row.params.cbegin(); it != row.params.cend(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            EXPECT_EQ(platform::kindOf(params.value(it.key())), platform::kindOf(it.value()));
            EXPECT_EQ(platform::description(params.value(it.key())), platform::description(it.value()));
        }
    }
}

// A number, numeric text or no id: 1003 carries the integer, the others its
// digits; a missing id gives 0 and "0".
TEST_F(EventManagerTest, AdvisorIdForms) {
    struct Row {
        QVariant stored;
        qint64 number;
        QString text;
    } rows[] = {
        {QStringLiteral("4711"), 4711, QStringLiteral("4711")},
        {platform::number(qint64(4711)), 4711, QStringLiteral("4711")},
        {QVariant(), 0, QStringLiteral("0")},
    };
    for (const Row& row : rows) {
        QVariantMap info;
        if (row.stored.isValid())
            info.insert(QStringLiteral("tesseraId"), row.stored);
        signIn(info);
        TSEventManager::logEventWithIdentifier(2002, sessionNumber(), QStringLiteral("resumed"));
        EXPECT_EQ(platform::kindOf(inputParams().value("tesseraId")), ValueKind::Integer);
        EXPECT_EQ(platform::integerValue(inputParams().value("tesseraId")), row.number);
        TSEventManager::logEventWithEventId(3071, QStringLiteral("ok"));
        EXPECT_EQ(inputParams().value("tesseraId"), QVariant(row.text));
    }
}

// Without a valid advisor session only masking events go out; a session event
// says why it was dropped, the others drop silently.
TEST_F(EventManagerTest, InvalidSessionDropsAllButMaskingEvents) {
    signIn({{QStringLiteral("tesseraId"), QStringLiteral("1")}}, false);
    log->takeTexts();

    TSEventManager::logEventWithIdentifier(2016, sessionNumber(), QStringLiteral("ended"));
    EXPECT_TRUE(channel->requests().empty());
    EXPECT_EQ(joined(loggedMessages()), joined(QStringList({"logEvent(withIdentifier:session:withMessage:)",
                                             "Sending Event:[Event_ID=2016, sessionID=77, message=ended]",
                                             "Event_Sent_Status=Fail", "Event_Error=Current_Session_Invalid"})));

    TSEventManager::logEventWithEventId(3119, QStringLiteral("bye"));
    TSEventManager::logEventWithIdentifierLsId(5013, QStringLiteral("LS"), QStringLiteral("end"));
    EXPECT_TRUE(channel->requests().empty());
    EXPECT_EQ(joined(loggedMessages()), "");

    TSEventManager::logOCREventWithEventId(6002, sessionNumber(), QStringLiteral("EMAIL"), QStringLiteral("gone"));
    ASSERT_EQ(channel->requests().size(), 1u);
    EXPECT_EQ(platform::integerValue(channel->lastRequest().value("api")), 1029);
    EXPECT_EQ(joined(loggedMessages()),
              joined(QStringList({"logOCREvent(withEventId:session:piitype:withMessage:threshold:confidenceScore:)",
                           "Sending OCR Event:[Event_ID=6002, sessionID=77, piiType=Optional(\"EMAIL\"), message=gone]"})));
}

TEST_F(EventManagerTest, ChannelZeroOfAnotherClassDropsTheEvent) {
    signIn({{QStringLiteral("tesseraId"), QStringLiteral("1")}});
    auto other = std::make_shared<TSCommunicationChannel>();
    TSCommunicationChannel::setChannelForTesting(0, other);
    log->takeTexts();
    TSEventManager::logEventWithEventId(3088, QStringLiteral("restart"));
    EXPECT_TRUE(channel->requests().empty());
    EXPECT_EQ(joined(loggedMessages()), joined(QStringList({"Sending userEvent:[Event_ID=3088, message=restart]"})));
}

// The account checks' events carry the customer's identifier: the web service
// gets it whole, the log line only masked.
TEST_F(EventManagerTest, AnAccountCheckEventSendsTheCustomerAndLogsItMasked) {
    signIn({{QStringLiteral("tesseraId"), QStringLiteral("1")}});
    for (const qint64 event : {3038, 3039, 3040}) {
        log->takeTexts();
        TSEventManager::logEventWithEventId(event, QStringLiteral("pat.doe@corvana.example"));
        EXPECT_EQ(inputParams().value(QStringLiteral("reasonText")).toString(), QStringLiteral("pat.doe@corvana.example"));
        EXPECT_EQ(joined(loggedMessages()),
                  joined(QStringList({QStringLiteral("Sending userEvent:[Event_ID=%1, message=pxxxxxx@corvana.example]").arg(event)})));
    }
}

// The console key's e-mail event names the customer's address and the key:
// the web service gets them whole, the log line the address masked and the
// key hidden, as for the key read out by voice.
TEST_F(EventManagerTest, TheKeyEventsSendTheKeyAndTheAddressAndLogThemHidden) {
    signIn({{QStringLiteral("tesseraId"), QStringLiteral("1")}});
    const QString message = QStringLiteral("Send Email With Session Key:482913775 Locale:en CustomerEmailId:casey@customers.example");
    TSEventManager::logEventWithEventId(3083, message);
    EXPECT_EQ(inputParams().value(QStringLiteral("reasonText")).toString(), message);
    EXPECT_EQ(joined(loggedMessages()),
              joined(QStringList({QStringLiteral("Sending userEvent:[Event_ID=3083, message=Send Email With Session Key:<<Redacted>> Locale:en "
                                                 "CustomerEmailId:cxxxx@customers.example]")})));
    TSEventManager::logEventWithEventId(3084, QStringLiteral("Verbal With Session Key:482913775"));
    EXPECT_EQ(inputParams().value(QStringLiteral("reasonText")).toString(), QStringLiteral("Verbal With Session Key:482913775"));
    EXPECT_EQ(joined(loggedMessages()),
              joined(QStringList({QStringLiteral("Sending userEvent:[Event_ID=3084, message=Verbal With Session Key:<<Redacted>>]")})));
}

// Session events log the outcome in detail; the others in one debug line.
TEST_F(EventManagerTest, CompletionsLogTheOutcome) {
    signIn({{QStringLiteral("tesseraId"), QStringLiteral("1")}});
    const platform::Error offline(QStringLiteral("NSURLErrorDomain"), 10000,
                                  QStringLiteral("Application is in Offline Mode."));

    TSEventManager::logEventWithIdentifier(2008, sessionNumber(), QStringLiteral("fetched"));
    TSEventManager::logEventWithIdentifier(2009, sessionNumber(), QStringLiteral("sent"));
    TSEventManager::logEventWithIdentifier(2018, sessionNumber(), QStringLiteral("asked"));
    TSEventManager::logEventWithEventId(3097, QStringLiteral("installed"));
    TSEventManager::logEventWithEventId(3098, QStringLiteral("failed"));
    log->takeTexts();

    channel->reply(QStringLiteral("{ \"ok\" :\n true }"));
    channel->reply(QVariantMap{{"responseCode", 0}});
    channel->reply(QVariant(), offline);
    channel->reply(QStringLiteral("done \t now"));
    channel->reply(QVariant(), offline);
    EXPECT_EQ(joined(loggedMessages()),
              joined(QStringList({"Event_Sent_Status=Success", "removeWhitespaceAndNewlineCharacterSet()",
                           "Event_Sent_Response={\"ok\":true}",
                           "Event_Sent_Status=Success", "Event_Sent_Response=",
                           "Event_Sent_Status=Fail", "Event_Error=Application is in Offline Mode.",
                           "removeWhitespaceAndNewlineCharacterSet()", "success is donenow)",
                           "error Error Domain=NSURLErrorDomain Code=10000 \"Application is in Offline Mode.\" "
                           "UserInfo={NSLocalizedDescription=Application is in Offline Mode.}"})));
}
