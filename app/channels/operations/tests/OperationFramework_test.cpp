// The operation factory: message ids and event types become the classes the
// shipped tables name, host answers find the operation that waits for them by
// TXN_GUID, and the live list keeps only what is working or waiting.
#include "OperationTestSupport.h"

#include "app/channels/operations/PGStartOpeartion.h"
#include "app/channels/operations/TSHostRequests.h"
#include "app/channels/operations/TSScreenSharingEvents.h"
#include "app/channels/operations/TSStartOperation.h"
#include "app/channels/operations/TSStopOperation.h"

#include <thread>

namespace operations_testing {
namespace {

using tessera::TSOperation;

class OperationFrameworkTest : public OperationTest {
protected:
    static bool isListed(const std::shared_ptr<TSOperation>& operation) {
        const auto live = TSOperation::liveOperations();
        return std::find(live.begin(), live.end(), operation) != live.end();
    }
};

TEST_F(OperationFrameworkTest, MessageIdsBecomeTheClassesTheShippedTableNames) {
    const struct {
        const char* id;
        std::function<bool(TSOperation*)> isExpected;
    } rows[] = {
        {"1000", [](TSOperation* o) { return dynamic_cast<tessera::TSStartOperation*>(o) != nullptr; }},
        {"2000", [](TSOperation* o) { return dynamic_cast<tessera::PGStartOpeartion*>(o) != nullptr; }},
        {"1001", [](TSOperation* o) { return dynamic_cast<tessera::TSStopOperation*>(o) != nullptr; }},
        {"1002", [](TSOperation* o) { return dynamic_cast<tessera::TSScreenSharingEvents*>(o) != nullptr; }},
        {"2002", [](TSOperation* o) { return dynamic_cast<tessera::TSScreenSharingEvents*>(o) != nullptr; }},
        {"1100", [](TSOperation* o) { return dynamic_cast<tessera::TSTerminateOperation*>(o) != nullptr; }},
        {"2003", [](TSOperation* o) { return dynamic_cast<tessera::HYStopPrimaryInteractionOperation*>(o) != nullptr; }},
    };
    for (const auto& row : rows) {
        const QVariantMap message{{QStringLiteral("MESSAGE_ID"), number(QString::fromLatin1(row.id).toLongLong())}};
        const auto operation = TSOperation::operationWithID(QString::fromLatin1(row.id), message);
        ASSERT_TRUE(operation) << row.id;
        EXPECT_TRUE(row.isExpected(operation.get())) << row.id;
        EXPECT_EQ(operation->userData().toMap(), message);
        EXPECT_TRUE(isListed(operation)) << row.id;
    }

    // Unknown or missing ids give nothing and list nothing.
    const auto before = TSOperation::liveOperations().size();
    EXPECT_FALSE(TSOperation::operationWithID(QStringLiteral("9999"), QVariantMap()));
    EXPECT_FALSE(TSOperation::operationWithID(QString(), QVariantMap()));
    EXPECT_FALSE(TSOperation::eventOperationWithID(QStringLiteral("NO_SUCH_EVENT"), QVariantMap()));
    EXPECT_EQ(TSOperation::liveOperations().size(), before);
}

TEST_F(OperationFrameworkTest, EveryClassTheTablesNameIsRegistered) {
    for (const char* table : {"OperationMapping", "EventMapping"}) {
        const auto mapping = platform::Bundle::main().dictionaryForResource(QLatin1String(table));
        ASSERT_TRUE(mapping) << table;
        ASSERT_FALSE(mapping->isEmpty()) << table;
        for (auto it = mapping->cbegin(); it != mapping->cend(); ++it)
            EXPECT_TRUE(TSOperation::instanceOfClassNamed(it.value().toString()))
                << table << ": " << it.key().toStdString() << " names " << it.value().toString().toStdString();
    }
    EXPECT_FALSE(TSOperation::instanceOfClassNamed(QStringLiteral("NSObject")));
}

TEST_F(OperationFrameworkTest, TheHostsAnswerReachesTheWaitingEventOnceWhateverItsMessageId) {
    const auto event = TSOperation::eventOperationWithID(QStringLiteral("SESSION_STATUS"), QVariantMap());
    ASSERT_TRUE(event);
    event->excecuteWithCompletionHandler(collect());
    const QString guid = event->txtID();
    ASSERT_FALSE(guid.isEmpty());
    ASSERT_EQ(agent->hostMessages().size(), 1u);
    EXPECT_EQ(agent->hostMessages()[0].value(QStringLiteral("TXN_GUID")), guid);
    EXPECT_TRUE(isListed(event));
    EXPECT_EQ(TSOperation::getOperationWithUserData(QVariantMap{{QStringLiteral("TXN_GUID"), guid}}), event);

    // The answer carries an id the table maps elsewhere; the GUID decides.
    const QVariantMap answer{{QStringLiteral("MESSAGE_ID"), number(1001)},
                             {QStringLiteral("TXN_GUID"), guid},
                             {QStringLiteral("RESPONSE_CODE"), QStringLiteral("0")}};
    const auto found = run(QStringLiteral("1001"), answer);
    EXPECT_EQ(found, event);
    EXPECT_EQ(event->userData().toMap(), answer);
    EXPECT_FALSE(isListed(event));
    const auto handled = takeOutcomes();
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0].result.toMap(), answer);

    // A second answer with the same GUID finds nothing waiting.
    const auto again = TSOperation::operationWithID(QStringLiteral("2002"), answer);
    ASSERT_TRUE(again);
    EXPECT_NE(again, event);
    EXPECT_TRUE(dynamic_cast<tessera::TSScreenSharingEvents*>(again.get()));
}

TEST_F(OperationFrameworkTest, OnlyATransactionIdMatchesAndTheFirstListedWins) {
    // Operations without a transaction id never match, nor do messages without TXN_GUID.
    auto untagged = TSOperation::operationWithID(QStringLiteral("1000"), QVariantMap{{QStringLiteral("MESSAGE_ID"), number(1000)}});
    auto other = TSOperation::operationWithID(QStringLiteral("1000"), QVariantMap{{QStringLiteral("MESSAGE_ID"), number(1000)}});
    ASSERT_TRUE(untagged && other);
    EXPECT_NE(untagged, other);
    EXPECT_TRUE(isListed(untagged) && isListed(other));
    EXPECT_FALSE(TSOperation::getOperationWithUserData(QVariantMap{{QStringLiteral("TXN_GUID"), QString("")}}));
    EXPECT_FALSE(TSOperation::getOperationWithUserData(QVariantMap{{QStringLiteral("MESSAGE_ID"), number(1000)}}));

    untagged->setTxtID(QStringLiteral("same"));
    other->setTxtID(QStringLiteral("same"));
    const QVariantMap answer{{QStringLiteral("TXN_GUID"), QStringLiteral("same")}};
    EXPECT_EQ(TSOperation::operationWithID(QStringLiteral("9999"), answer), untagged);
    EXPECT_EQ(TSOperation::operationWithID(QStringLiteral("9999"), answer), other);
    EXPECT_FALSE(TSOperation::operationWithID(QStringLiteral("9999"), answer));
}

TEST_F(OperationFrameworkTest, AFinishedOperationLeavesTheListAndOneThatWaitsStays) {
    hostOfNewerProtocol();
    // An event the table lacks: no reply, no error, and the dispatcher is done.
    const auto unknownEvent = run(QStringLiteral("2002"), {{QStringLiteral("MESSAGE_ID"), number(2002)},
                                                          {QStringLiteral("EVENT_TYPE"), QStringLiteral("NO_SUCH_EVENT")}});
    ASSERT_TRUE(unknownEvent);
    EXPECT_FALSE(isListed(unknownEvent));
    EXPECT_TRUE(takeOutcomes().empty());
    EXPECT_TRUE(agent->hostMessages().empty());

    // A plain operation does nothing and calls no handler.
    const auto plain = std::make_shared<TSOperation>();
    plain->excecuteWithCompletionHandler(collect());
    EXPECT_TRUE(takeOutcomes().empty());

    // An event that asked the host something stays until its answer comes.
    const auto waiting = TSOperation::eventOperationWithID(QStringLiteral("SHARE_SESSION_KEY"), QVariantMap());
    waiting->excecuteWithCompletionHandler(collect());
    EXPECT_TRUE(isListed(waiting));
    EXPECT_EQ(TSOperation::liveOperations().size(), 1u);
}

TEST_F(OperationFrameworkTest, TheListStaysConsistentUnderConcurrentCreatorsAndAnswers) {
    constexpr int PerThread = 200;
    std::vector<std::thread> threads;
    std::atomic<int> matched{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &matched] {
            for (int i = 0; i < PerThread; ++i) {
                const QString guid = QStringLiteral("%1-%2").arg(t).arg(i);
                auto operation = TSOperation::eventOperationWithID(QStringLiteral("SESSION_STATUS"), QVariantMap());
                operation->setTxtID(guid);
                if (TSOperation::operationWithID(QStringLiteral("2002"), QVariantMap{{QStringLiteral("TXN_GUID"), guid}}) == operation)
                    ++matched;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(matched.load(), 4 * PerThread);
    EXPECT_TRUE(TSOperation::liveOperations().empty());
}

// A host's message reaches the log with its tokens hidden and the customer's
// identifier masked, at any depth; what the operation works with stays whole.
TEST_F(OperationFrameworkTest, TheLoggedOperationDataHideTokensAndMaskTheCustomer) {
    const QVariantMap data{{QStringLiteral("MESSAGE_ID"), QStringLiteral("1000")},
                           {QStringLiteral("CUSTOMER_CORVANA_ID"), QStringLiteral("pat.doe@corvana.example")},
                           {QStringLiteral("SELFSURE_TOKEN"), QStringLiteral("selfsure-secret")},
                           {QStringLiteral("EVENT_PARAM"),
                            QVariantList{QVariantMap{{QStringLiteral("customerCorvanaId"), QStringLiteral("4155550123")}}}}};
    log->takeTexts();
    const auto operation = TSOperation::operationWithID(QStringLiteral("1000"), data);
    ASSERT_TRUE(operation);
    const QString logged = loggedMessages().filter(QStringLiteral("Operation ID=1000")).join(u'\n');
    ASSERT_FALSE(logged.isEmpty());
    for (const char* secret : {"pat.doe@", "selfsure-secret", "4155550123"})
        EXPECT_FALSE(logged.contains(QLatin1String(secret))) << secret << " in " << logged.toStdString();
    EXPECT_TRUE(logged.contains(QLatin1String("pxxxxxx@corvana.example"))) << logged.toStdString();
    EXPECT_TRUE(logged.contains(QLatin1String("xxxxxxxx23"))) << logged.toStdString();
    EXPECT_EQ(platform::stringValue(operation->userData().toMap().value(QStringLiteral("CUSTOMER_CORVANA_ID"))), QStringLiteral("pat.doe@corvana.example"));
}

} // namespace
} // namespace operations_testing
