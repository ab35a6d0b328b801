// The masking configuration (api 1032).

#include "SessionTestSupport.h"

#include "app/session/TSKelvaneConfigurationManager.h"
#include "testing/QtMessages.h"
#include "testing/RecordingLogger.h"

using namespace session_testing;
using operations_testing::number;
using tessera::TSKelvaneConfigurationManager;

namespace {

// Builds a configuration map that the manager accepts as it stands. Entries of extra are inserted
// last, so a key that is already in the map gets the new value and a new key is added. Passing
// macOSMemoryThreshold with the text "big", for example, turns the accepted map into one that must
// be refused.
QVariantMap kelvaneConfiguration(QVariantMap extra = {}) {
    QVariantMap configuration{{QStringLiteral("confidanceFrameCount"), number(1)},
                              {QStringLiteral("enableVisionLogs"), false},
                              {QStringLiteral("countryList"), QStringList{QStringLiteral("US")}},
                              {QStringLiteral("languageList"), QStringList{QStringLiteral("en-US")}},
                              {QStringLiteral("piiSupported"), QVariantList()},
                              {QStringLiteral("kelvaneMaskDisablingIsSupported"), false},
                              {QStringLiteral("vireoPrivacyMaskingEnabled"), true}};
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        configuration.insert(it.key(), it.value());
    return configuration;
}

// Wraps a configuration in the envelope of a 1032 reply. The response code is a QVariant and not a
// number so that a test can also send it as text: number(5) is accepted, while the text "0" makes
// the reply fail to decode.
QVariantMap configurationReply(const QVariant& responseCode, const QVariantMap& configuration) {
    return {{QStringLiteral("api"), number(1032)},
            {QStringLiteral("responseCode"), responseCode},
            {QStringLiteral("returnParams"), QVariantMap{{QStringLiteral("kelvaneConfiguration"), configuration}}}};
}

// The manager is one shared object that keeps an accepted configuration. It is reset before and
// after each test here, so that a configuration kept by one test cannot answer a fetch in the
// next.
class MaskingConfigurationTest : public SessionTest {
public:
    void SetUp() override {
        SessionTest::SetUp();
        TSKelvaneConfigurationManager::resetForTesting();
    }
    void TearDown() override {
        TSKelvaneConfigurationManager::resetForTesting();
        SessionTest::TearDown();
    }
    struct Outcome {
        std::optional<tessera::KelvaneConfigurationResponse> response;
        platform::OptionalError error;
    };
    // Records an outcome when the handler runs, which may be before this returns (kept
    // configuration, missing advisor id) or after webService->answer. Tests compare
    // outcomes.size() around a call to tell these cases apart. The handler captures the fixture,
    // so it must not run after the fixture is gone.
    void fetch() {
        TSKelvaneConfigurationManager::sharedManager()->fetchKelvaneConfigurationWithCompletionHandler(
            [this](const auto& response, const platform::OptionalError& error) { outcomes.push_back({response, error}); });
    }
    std::vector<Outcome> outcomes;
};

TEST_F(MaskingConfigurationTest, AnAcceptedReplyIsKeptAndPublishesItsValuesWithTheirFallbacks) {
    signIn({{QStringLiteral("tesseraId"), number(4242)}, {QStringLiteral("businessUnit"), QStringLiteral("BU-1")}});
    const auto manager = TSKelvaneConfigurationManager::sharedManager();
    // Zero means that no configuration is held yet. It differs from the fallback of 2000, which is
    // published only once a reply has been accepted, as the same getter shows below.
    EXPECT_EQ(manager->macOSMemoryThreshold(), 0);
    fetch();
    const auto requests = webService->requestsOf(1032);
    ASSERT_EQ(requests.size(), 1u);
    // Requests carry the api number and the advisor's id as text, although the id was signed in as
    // the number 4242 and replies carry api as a number.
    EXPECT_EQ(requests[0].value(QStringLiteral("api")), QVariant(QStringLiteral("1032")));
    EXPECT_EQ(requests[0].value(QStringLiteral("inputParams")).toMap(),
              (QVariantMap{{QStringLiteral("tesseraId"), QStringLiteral("4242")}, {QStringLiteral("businessUnit"), QStringLiteral("BU-1")}}));
    // The response code of 5 shows that a code other than 0 does not cause a refusal. This reply
    // names two thresholds, 700 and 3, and leaves out the others, so the checks below can tell a
    // received value from a fallback.
    webService->answer(configurationReply(number(5), kelvaneConfiguration({{QStringLiteral("iOSMemoryThreshold"), number(700)},
                                                                          {QStringLiteral("maskingIntervalThreshold"), number(3)}})),
                       std::nullopt, 1032);
    ASSERT_EQ(outcomes.size(), 1u);
    ASSERT_TRUE(outcomes[0].response);
    EXPECT_EQ(outcomes[0].response->responseCode, 5);
    EXPECT_TRUE(outcomes[0].response->kelvaneConfiguration.vireoPrivacyMaskingEnabled);
    EXPECT_EQ(manager->iOSMemoryThreshold(), 700);
    // The reply has no macOSMemoryThreshold, so the getter gives 2000. The values 1000, 20 and 0.9
    // below are fallbacks in the same way, while 700 and 3 come from the reply.
    EXPECT_EQ(manager->macOSMemoryThreshold(), 2000);
    EXPECT_EQ(manager->memoryThreshold(), 1000);
    EXPECT_FALSE(manager->kelvaneMaskDisablingIsSupported());
    EXPECT_EQ(manager->maskingIntervalThreshold(), 3);
    EXPECT_EQ(manager->consecutiveEventsIntervalThreshold(), 20);
    EXPECT_DOUBLE_EQ(manager->vireoConfidenceThreshold(), 0.9);

    // Kept: the next fetch answers before it returns and asks nothing.
    fetch();
    EXPECT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(webService->requestsOf(1032).size(), 1u);

    // Another advisor's fetch asks for that advisor's configuration.
    signIn({{QStringLiteral("tesseraId"), QStringLiteral("5151")}});
    fetch();
    // The count stays at two because the new request has not been answered. The first advisor's
    // kept configuration must not be handed to the second.
    EXPECT_EQ(outcomes.size(), 2u);
    ASSERT_EQ(webService->requestsOf(1032).size(), 2u);
    // The second sign-in has no business unit, so the parameter reads as null. A value of BU-1
    // here would mean that the first advisor's data had leaked into the request.
    EXPECT_TRUE(platform::isNull(
        webService->requestsOf(1032)[1].value(QStringLiteral("inputParams")).toMap().value(QStringLiteral("businessUnit"))));
}

TEST_F(MaskingConfigurationTest, RepliesThatDoNotDecodeAreRefusedAndAskedForAgain) {
    signIn();
    // The rows separate two errors. A reply that is not a map at all gives decodingError. A map
    // with a missing or wrongly typed part gives jsonParsingError: no returnParams, a response
    // code sent as text, or a threshold that is not a number.
    const struct {
        QVariant reply;
        qint64 error;
    } rows[] = {
        {QVariant(), TSKelvaneConfigurationManager::decodingError},
        {QStringLiteral("text"), TSKelvaneConfigurationManager::decodingError},
        {QVariantMap{{QStringLiteral("api"), number(1032)}, {QStringLiteral("responseCode"), number(0)}},
         TSKelvaneConfigurationManager::jsonParsingError},
        {configurationReply(QStringLiteral("0"), kelvaneConfiguration()), TSKelvaneConfigurationManager::jsonParsingError},
        {configurationReply(number(0), kelvaneConfiguration({{QStringLiteral("macOSMemoryThreshold"), QStringLiteral("big")}})),
         TSKelvaneConfigurationManager::jsonParsingError},
    };
    // All rows share one manager. This works because a refused reply is not kept, so the next
    // fetch sends a request that the next row can answer.
    for (const auto& row : rows) {
        SCOPED_TRACE(platform::description(row.reply).toStdString());
        outcomes.clear();
        fetch();
        webService->answer(row.reply, std::nullopt, 1032);
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_FALSE(outcomes[0].response);
        ASSERT_TRUE(outcomes[0].error);
        EXPECT_EQ(outcomes[0].error->code(), row.error);
    }
    // Five rows must have led to five requests. Fewer would mean that a refused reply had been
    // kept and had answered a later fetch.
    EXPECT_EQ(webService->requestsOf(1032).size(), std::size(rows));
    // Still 0 and not 2000: a refused reply does not even publish the fallbacks.
    EXPECT_EQ(TSKelvaneConfigurationManager::sharedManager()->macOSMemoryThreshold(), 0);

    // Without an advisor id there is nothing to ask.
    tessera::TSUserSession::currentSession()->setInfo({});
    outcomes.clear();
    // No answer follows this fetch. The error arrives before the call returns, so the single
    // outcome is already there on the next line.
    fetch();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].error->code(), TSKelvaneConfigurationManager::missingPayLoadError);
}

} // namespace

// --- The wrapper: results become statuses and events -------------------------------------

#include "app/session/TSKelvaneInterface.h"
#include "app/session/TSKelvaneInterfaceBridge.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFileInfo>

namespace {

using kelvane::ImageProcessorResult;
using kelvane::PIIQuadrant;
using kelvane::PiiTypes;
using tessera::TSKelvaneInterface;
using namespace std::chrono_literals;

// Collects the user info of the detection-status notifications for as long as it lives. The
// observer captures this, and the mutex member makes the class impossible to copy, so the captured
// pointer stays valid until the destructor removes the observer.
class StatusRecorder {
public:
    StatusRecorder() {
        // Registering in the constructor's body means that the mutex and the list are already
        // built when the first notification arrives.
        token_ = platform::NotificationCenter::defaultCenter().addObserver(
            TSKelvaneInterface::PiiDetectionStatusNotification, nullptr, [this](const platform::Notification& n) {
                std::lock_guard lock(mutex_);
                statuses_.push_back(n.userInfo);
            });
    }
    ~StatusRecorder() { platform::NotificationCenter::defaultCenter().removeObserver(token_); }
    // Returns what has been posted since the last call and leaves the list empty, in one step
    // under the lock, so that a status posted from another thread is neither lost nor returned
    // twice.
    std::vector<QVariantMap> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(statuses_, {});
    }

private:
    std::mutex mutex_;
    std::vector<QVariantMap> statuses_;
    platform::ObserverToken token_ = 0;
};

// Builds the user info that a test expects. The piiQuadrant key is added only when a quadrant is
// given, so comparing whole maps also proves that an unmasking status carries no such key.
QVariantMap status(bool exists, const QString& type, qint64 sessionId, const std::optional<QString>& quadrant = std::nullopt) {
    QVariantMap map{{QStringLiteral("piiExists"), exists},
                    {QStringLiteral("piiType"), type},
                    {QStringLiteral("sessionID"), number(sessionId)}};
    if (quadrant)
        map.insert(QStringLiteral("piiQuadrant"), *quadrant);
    return map;
}

class MaskingWrapperTest : public SessionTest {
public:
    // Reads the events back from the recorded 1029 requests as pairs of id and reason. Nothing is
    // consumed, so the count grows through a test, unlike the statuses, which take() empties.
    std::vector<std::pair<qint64, QString>> ocrEvents() const {
        std::vector<std::pair<qint64, QString>> events;
        for (const QVariantMap& request : webService->requestsOf(1029)) {
            const QVariantMap parameters = request.value(QStringLiteral("inputParams")).toMap();
            events.emplace_back(platform::integerValue(parameters.value(QStringLiteral("eventId"))),
                                parameters.value(QStringLiteral("reasonText")).toString());
        }
        return events;
    }
    // The wrapper starts without a configuration. A test that needs the switches of one must call
    // configureKelvane and answer the 1032 request.
    std::shared_ptr<TSKelvaneInterface> wrapper = std::make_shared<TSKelvaneInterface>();
    StatusRecorder statuses;
};

TEST_F(MaskingWrapperTest, TextRecognitionResultsBecomeStatusesAndEvents) {
    signIn();
    const struct {
        ImageProcessorResult result;
        std::optional<PiiTypes> type;
        std::optional<PIIQuadrant> quadrant;
        // An empty value means that no status may be posted at all, as for InvalidFrame. That
        // differs from a posted status with piiExists false, which tells the view to unmask.
        std::optional<QVariantMap> posted;
    } rows[] = {
        {ImageProcessorResult::None, std::nullopt, std::nullopt, status(false, QStringLiteral("nil"), 7)},
        {ImageProcessorResult::InvalidFrame, std::nullopt, std::nullopt, std::nullopt},
        {ImageProcessorResult::Pii, PiiTypes::CreditCard, PIIQuadrant::TopLeft,
         status(true, QStringLiteral("CreditCard"), 7, TSKelvaneInterface::maskText(PIIQuadrant::TopLeft))},
        {ImageProcessorResult::Pii, std::nullopt, PIIQuadrant::FullScreen,
         status(true, QStringLiteral("nil"), 7, TSKelvaneInterface::maskText(std::nullopt))},
        {ImageProcessorResult::Pii, PiiTypes::NationalInsuranceNumber, PIIQuadrant::TopLeft, status(false, QStringLiteral("nil"), 7)},
        {ImageProcessorResult::ExplicitContent, std::nullopt, std::nullopt, status(false, QStringLiteral("nil"), 7)},
    };
    // The rows run in order on one wrapper, so state carries over from row to row. The
    // NationalInsuranceNumber row, for instance, follows two masking rows and must still post an
    // unmasking status. Taking the statuses in each round keeps the rows' posts apart.
    for (const auto& row : rows) {
        wrapper->handlePiiResult(7, std::nullopt, row.result, row.type, row.quadrant, std::nullopt);
        const auto posted = statuses.take();
        if (row.posted) {
            ASSERT_EQ(posted.size(), 1u);
            EXPECT_EQ(posted[0], *row.posted);
        } else {
            EXPECT_TRUE(posted.empty());
        }
    }
    // Two rows masked the view, but the last ones posted piiExists false, so the wrapper's own
    // state must agree that nothing is masked now.
    EXPECT_FALSE(wrapper->isPIIContentMasked());
}

TEST_F(MaskingWrapperTest, AFrameWithoutPersonalDataIsADebugLineOfTheLogAndNothingOnTheConsole) {
    signIn();
    const auto lines = std::make_shared<testing_support::RecordingLogger>();
    tav::LogRegistry::shared().addLogger(lines);
    tav::TAVLogger::setLogLevel(6);
    // Drops the lines that signing in and the set-up have logged, so that the count below concerns
    // the one call under test.
    lines->take();
    testing_support::QtMessageRecorder console;
    wrapper->handlePiiResult(7, std::nullopt, ImageProcessorResult::None, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_TRUE(console.taken().isEmpty());
    const auto logged = lines->take();
    // The text is compared by its end because a prefix may stand before it. Exactly one line must
    // match: none would mean that the message or its debug flag had changed, two that it was
    // logged twice.
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                            [](const tav::LogMessage& message) {
                                return message.flag == tav::TAVLogFlagDebug
                                    && QString::fromStdString(message.text).endsWith(QStringLiteral("No PII detected."));
                            }),
              1);
}

TEST_F(MaskingWrapperTest, ANonMaskingKindIsReportedOnceUntilAnotherKindComesBetween) {
    signIn();
    const auto detect = [&](PiiTypes type) {
        wrapper->handlePiiResult(7, std::nullopt, ImageProcessorResult::Pii, type, PIIQuadrant::TopLeft, std::nullopt);
    };
    // The first call reports an event and the repeat adds none. CreditCard then comes between, so
    // the last call reports again. The final count of two, together with JapanMyNumber as the last
    // event, also shows that CreditCard itself sent no 1029 event.
    detect(PiiTypes::JapanMyNumber);
    detect(PiiTypes::JapanMyNumber);
    EXPECT_EQ(ocrEvents().size(), 1u);
    detect(PiiTypes::CreditCard);
    detect(PiiTypes::JapanMyNumber);
    ASSERT_EQ(ocrEvents().size(), 2u);
    EXPECT_EQ(ocrEvents().back(), std::make_pair(qint64(6000), QStringLiteral("JapanMyNumber Detected")));
    // The non-masking kind after a masking one unmasks.
    EXPECT_EQ(statuses.take().back().value(QStringLiteral("piiExists")), QVariant(false));
}

TEST_F(MaskingWrapperTest, ExplicitContentMasksWithTheGeneralTextUntilItGoesAndEventsFollowChanges) {
    signIn();
    // The configuration's switch lets explicit content mask.
    TSKelvaneInterface::setProcessorFactoryForTesting([](const auto&, bool) {
        // A successful result that holds a null processor. It lets the configuration complete
        // without a real image processor, which this test does not need because it hands results
        // to the wrapper directly.
        return platform::Expected<std::shared_ptr<kelvane::KelvaneImageProcessor>>(
            std::shared_ptr<kelvane::KelvaneImageProcessor>());
    });
    // The order matters: the factory must be in place before the configuration is asked for and
    // answered. It is set through a static function, so it is cleared straight afterwards and does
    // not reach other tests.
    wrapper->configureKelvane();
    webService->answer(configurationReply(number(0), kelvaneConfiguration()), std::nullopt, 1032);
    TSKelvaneInterface::setProcessorFactoryForTesting(nullptr);
    ASSERT_TRUE(wrapper->vireoPrivacyMaskingEnabled());

    // Across the four calls of this test the third argument stays at 0.8, while the last one goes
    // through 0.8, 0.9, 0.5 and 0.1. The first call already masks, with the two values equal.
    wrapper->handleExplicitContentResult(7, ImageProcessorResult::ExplicitContent, 0.8, 0.8);
    wrapper->handleExplicitContentResult(7, ImageProcessorResult::ExplicitContent, 0.8, 0.9);
    auto posted = statuses.take();
    ASSERT_EQ(posted.size(), 1u) << "explicit-content statuses go only on a change";
    EXPECT_EQ(posted[0], status(true, QStringLiteral("ExplicitContent"), 7, TSKelvaneInterface::automaticMaskWording()));

    // Text recognition finding nothing keeps the mask while explicit content stays.
    wrapper->handlePiiResult(7, std::nullopt, ImageProcessorResult::None, std::nullopt, std::nullopt, std::nullopt);
    posted = statuses.take();
    ASSERT_EQ(posted.size(), 1u);
    // The type is "nil" although piiExists is true. Text recognition has found nothing to name,
    // and the mask that remains belongs to the explicit content, hence the general wording.
    EXPECT_EQ(posted[0], status(true, QStringLiteral("nil"), 7, TSKelvaneInterface::automaticMaskWording()));

    // Of these two calls just one may post a status, and it unmasks.
    wrapper->handleExplicitContentResult(7, ImageProcessorResult::ExplicitContent, 0.8, 0.5);
    wrapper->handleExplicitContentResult(7, ImageProcessorResult::None, 0.8, 0.1);
    posted = statuses.take();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].value(QStringLiteral("piiExists")), QVariant(false));
    // The list is compared after all four calls, so it fixes the order of the events but not which
    // call sent which. The repeated detection at 0.9 must not add a second 6006.
    EXPECT_EQ(ocrEvents(), (std::vector<std::pair<qint64, QString>>{{6006, QStringLiteral("HUMAN_ANATOMY_DETECTED")},
                                                                   {6018, QStringLiteral("POSSIBLE_HUMAN_ANATOMY_DETECTED")},
                                                                   {6008, QStringLiteral("HUMAN_ANATOMY_REMOVED")},
                                                                   {6019, QStringLiteral("POSSIBLE_HUMAN_ANATOMY_REMOVED")}}));

    // Session id 0 reports nothing.
    wrapper->handleExplicitContentResult(0, ImageProcessorResult::ExplicitContent, 0.8, 0.9);
    EXPECT_EQ(ocrEvents().size(), 4u);
}

TEST_F(MaskingWrapperTest, FramesBeforeTheConfigurationAreAnsweredAtOnceWithoutAStatus) {
    // No queue is run in this test, so a count of two proves that both handlers ran inside the
    // calls themselves. A caller that waits for the handler before sending its next frame is
    // therefore not held up while the configuration is missing.
    int callbacks = 0;
    wrapper->processImage(QImage(4, 4, QImage::Format_RGB32), 3, 7, [&](const platform::OptionalError& error) {
        EXPECT_FALSE(error);
        ++callbacks;
    });
    wrapper->processImageForExplicitContent(QImage(4, 4, QImage::Format_RGB32), 7, [&](const platform::OptionalError&) { ++callbacks; });
    EXPECT_EQ(callbacks, 2);
    EXPECT_TRUE(statuses.take().empty());
    // Logged once, however many samples find it missing.
    for (int i = 0; i < 5; ++i)
        wrapper->processImage(QImage(4, 4, QImage::Format_RGB32), 3, 7, {});
    // Seven calls have found the configuration missing by now: the two above and the five of the
    // loop, which pass an empty handler. One line must stand for all of them.
    EXPECT_EQ(loggedMessages().count(QStringLiteral("Kelvane_Error=Not_Yet_Initialized")), 1);
}

// --- The bridge: sampling, the memory guard and the debug store ---------------------------------

class MaskingBridgeTest : public SessionTest {
public:
    // Gives the view a connection and a frame, since the bridge stops sampling when it finds the
    // view disconnected.
    void SetUp() override {
        SessionTest::SetUp();
        TSKelvaneConfigurationManager::resetForTesting();
        view->connected = true;
        view->setFrame(QImage(64, 48, QImage::Format_RGB32));
    }
    void TearDown() override {
        // The bridge goes first, before the configuration it reads and the session support it was
        // built on are torn down.
        bridge.reset();
        TSKelvaneConfigurationManager::resetForTesting();
        SessionTest::TearDown();
    }
    // Builds a bridge on the fixture's four queues and with a memory reading taken from resident,
    // so a test decides both when work runs and how much memory seems to be in use. The reader
    // captures the fixture, which the bridge must not outlive.
    std::shared_ptr<tessera::TSKelvaneInterfaceBridge> makeBridge() {
        auto made = std::make_shared<tessera::TSKelvaneInterfaceBridge>(
            view, tessera::TSKelvaneInterfaceBridge::Queues{capture, buffering, explicitQueue, mainQueue},
            [this]() -> platform::Expected<quint64> { return resident.load(); });
        return made;
    }
    // The configuration with memory limits, as the bridge reads them at start.
    void configureLimits(qint64 macOS, qint64 iOS) {
        signIn();
        // The sign-in has to come before this. Without an advisor id the fetch ends in an error
        // and sends no request, so there would be nothing for the next line to answer.
        TSKelvaneConfigurationManager::sharedManager()->fetchKelvaneConfigurationWithCompletionHandler(nullptr);
        webService->answer(configurationReply(number(0), kelvaneConfiguration({{QStringLiteral("macOSMemoryThreshold"), number(macOS)},
                                                                              {QStringLiteral("iOSMemoryThreshold"), number(iOS)}})),
                           std::nullopt, 1032);
    }
    // Runs the queues until a whole round finds no work. One round is not enough, because a block
    // on one queue can post to a queue that has already been emptied. The limit of ten rounds
    // keeps blocks that go on posting to each other from hanging the test.
    void runAll() {
        for (int round = 0; round < 10; ++round) {
            // C++ does not fix the order in which the operands of a sum are evaluated, so no test
            // may rely on one queue running before another here. A test that needs an order runs
            // the queues by name.
            std::size_t ran = capture->runUntilIdle() + buffering->runUntilIdle() + explicitQueue->runUntilIdle() +
                              mainQueue->runUntilIdle();
            if (ran == 0)
                return;
        }
    }
    // Moves the time through the capture queue. The queues share one clock, so work that has
    // fallen due on the others is picked up by runAll.
    void advance(std::chrono::milliseconds by) {
        capture->advance(by);
        runAll();
    }

    // Takes its clock from mainQueue, as the two queues below do, so that one advance moves the
    // time for all of them. The base class is built before these members, which is why mainQueue
    // can be used here.
    std::shared_ptr<platform::ManualQueue> capture = platform::ManualQueue::create(QStringLiteral("capture"), mainQueue->manualClock());
    std::shared_ptr<platform::ManualQueue> buffering = platform::ManualQueue::create(QStringLiteral("buffering"), mainQueue->manualClock());
    std::shared_ptr<platform::ManualQueue> explicitQueue =
        platform::ManualQueue::create(QStringLiteral("explicit"), mainQueue->manualClock());
    // The bytes that the bridge's memory reader reports. A test changes it to imitate growth.
    std::atomic<quint64> resident{500'000'000};
    std::shared_ptr<tessera::TSKelvaneInterfaceBridge> bridge;
    StatusRecorder statuses;
};

TEST_F(MaskingBridgeTest, SamplesFiveTimesASecondWithOneFrameInRecognitionAtATime) {
    bridge = makeBridge();
    bridge->startImageProcessingForMacOS(7001, 2);
    EXPECT_EQ(bridge->screenQualityMode(), 2) << "a start takes the mode it gets";
    runAll();
    // The start takes a frame at once, without waiting for the first 200 ms tick. That is why five
    // ticks later the count is 6 and not 5.
    EXPECT_EQ(view->framesCopied, 1);
    for (int tick = 0; tick < 5; ++tick)
        advance(200ms);
    EXPECT_EQ(view->framesCopied, 6);
    EXPECT_EQ(bridge->frameCount(), 6);

    // While a frame waits in recognition, ticks copy nothing.
    capture->advance(200ms);
    // Advancing the capture queue alone leaves the buffering queue untouched. The tick before this
    // one copied the seventh frame, which now waits there, so this tick and the next must copy
    // nothing. Once the buffering queue has run, the next tick copies the eighth.
    capture->advance(200ms);
    capture->advance(200ms);
    EXPECT_EQ(view->framesCopied, 7);
    buffering->runUntilIdle();
    advance(200ms);
    EXPECT_EQ(view->framesCopied, 8);

    // A second start replaces the first timer: still five a second.
    bridge->startImageProcessingForMacOS(7001, 2);
    runAll();
    // Read after the restart has taken its own first frame, so that only ticks count from here. If
    // the first timer were still running, the difference would be ten and not five.
    const int before = view->framesCopied;
    for (int tick = 0; tick < 5; ++tick)
        advance(200ms);
    EXPECT_EQ(view->framesCopied - before, 5);
}

// A frame that changes after a still spell is sampled as soon as it has
// settled, in place of the next tick, so that it does not wait for that tick;
// sampling stays at the timer's five frames a second.
TEST_F(MaskingBridgeTest, AChangedFrameIsSampledOnceSettledInPlaceOfTheNextTick) {
    bridge = makeBridge();
    bridge->startImageProcessingForMacOS(7001, 0);
    runAll();
    ASSERT_EQ(view->framesCopied, 1);
    const QImage card(64, 48, QImage::Format_ARGB32);
    // Times from the start: the frame changes at 100 ms and again at 110 ms. At 120 ms it has been
    // still for 10 ms, which is too short. At 130 ms it has been still for 20 ms and is sampled.
    // The tick at 200 ms is then skipped, and the one at 400 ms samples as usual.
    advance(100ms);
    view->changeFrame(card);
    runAll();
    advance(10ms);
    view->changeFrame(card);  // still coming in
    runAll();
    advance(10ms);
    EXPECT_EQ(view->framesCopied, 1) << "sampled before it settled";
    advance(10ms);
    EXPECT_EQ(view->framesCopied, 2) << "sampled once settled, 70 ms before the next tick";
    advance(70ms);
    EXPECT_EQ(view->framesCopied, 2) << "the next tick was the early one";
    advance(200ms);
    EXPECT_EQ(view->framesCopied, 3);

    // A change while a frame is in recognition is left to the ticks.
    advance(100ms);
    capture->advance(100ms);  // the tick's frame waits in recognition
    view->changeFrame(QImage(64, 48, QImage::Format_RGB32));
    capture->runUntilIdle();
    // This is well within the time in which the earlier change had not yet settled or just had: 15
    // ms pass with a frame still in recognition, and no extra copy may appear. The 185 ms that
    // follow complete the 200 ms to the next tick.
    capture->advance(15ms);
    EXPECT_EQ(view->framesCopied, 4);
    buffering->runUntilIdle();
    advance(185ms);
    EXPECT_EQ(view->framesCopied, 5) << "the tick after it";

    // Over a second of changes, no more frames than ticks.
    const int before = view->framesCopied;
    // Fifty steps of 20 ms make one second, which holds five ticks. The alternating formats make
    // each frame differ from the one before. Early samples must take the place of ticks and not
    // add to them, so five is the upper bound.
    for (int step = 0; step < 50; ++step) {
        view->changeFrame(QImage(64, 48, step % 2 ? QImage::Format_RGB32 : QImage::Format_ARGB32));
        advance(20ms);
    }
    EXPECT_LE(view->framesCopied - before, 5);
}

TEST_F(MaskingBridgeTest, ADisconnectedViewOrAStopEndsSampling) {
    bridge = makeBridge();
    bridge->startImageProcessingForMacOS(7001, 0);
    runAll();
    view->connected = false;
    // The disconnection is noticed at the next tick, which ends the sampling. The count is read
    // after that, and a further second must leave it unchanged.
    advance(200ms);
    EXPECT_FALSE(bridge->isSampling());
    const int copied = view->framesCopied;
    advance(1000ms);
    EXPECT_EQ(view->framesCopied, copied);

    view->connected = true;
    bridge->startImageProcessingForMacOS(7001, 0);
    runAll();
    bridge->stopImageProcessing();
    advance(1000ms);
    // The one extra frame is the one that the restart takes at once. The stop came before any
    // tick, so the second that follows adds none.
    EXPECT_EQ(view->framesCopied, copied + 1);
}

TEST_F(MaskingBridgeTest, TheMemoryGuardTripsPastTheThresholdInDecimalMegabytes) {
    bridge = makeBridge();
    EXPECT_FALSE(bridge->isMemoryUsageBeyondThreshold(0));
    EXPECT_TRUE(loggedMessages().contains(QStringLiteral("Kelvane memory threshold value out of bounds: threshold=0")));
    const quint64 baseline = resident;
    EXPECT_FALSE(bridge->isMemoryUsageBeyondThreshold(100)) << "the first reading is the baseline";
    // Growth is counted in whole megabytes of 1,000,000 bytes and must exceed the limit. Both
    // 100,000,001 and 100,999,999 count as 100, which is not more than 100, while 101,000,000
    // counts as 101 and trips. With units of 1,048,576 bytes that row would give 96 and not trip.
    for (const auto& [growth, trips] : {std::pair<qint64, bool>{100'000'001, false}, {100'999'999, false},
                                        {101'000'000, true}, {-5'000'000, false}}) {
        // Added as signed numbers so that the last row can go below the baseline: 500,000,000 less
        // 5,000,000 is 495,000,000. A shrinking process must not look like an enormous growth.
        resident = quint64(qint64(baseline) + growth);
        EXPECT_EQ(bridge->isMemoryUsageBeyondThreshold(100), trips) << growth;
    }
    resident = baseline + 500'000'000;
    // The cast turns -1 into the largest quint64, so this checks that a negative limit passed as
    // an unsigned number does not stop the sampling even at 500 MB of growth.
    EXPECT_FALSE(bridge->isMemoryUsageBeyondThreshold(quint64(qint64(-1)))) << "a negative limit never trips";
}

TEST_F(MaskingBridgeTest, PastTheLimitSamplingStopsAndTheViewIsUnmaskedOnce) {
    configureLimits(100, 50);
    bridge = makeBridge();
    bridge->startImageProcessingForMacOS(7001, 0);
    runAll();
    // The start has taken the baseline, so this counts as a growth of 200 against the Mac limit of
    // 100. The next tick must trip the guard, and the further second would bring repeated statuses
    // or events if sampling went on.
    resident = resident + 200'000'000;
    advance(200ms);
    advance(1000ms);
    EXPECT_FALSE(bridge->isSampling());
    EXPECT_EQ(statuses.take(), std::vector<QVariantMap>{status(false, QStringLiteral("nil"), 7001)});
    const auto ids = auditEventIds();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 6004), 1);

    // A Mac start keeps the baseline: the guard trips again at once. A
    // handheld start measures a new one.
    bridge->startImageProcessingForMacOS(7001, 0);
    runAll();
    EXPECT_FALSE(bridge->isSampling());
    // Memory in use is still 700,000,000 bytes. Measured from a new baseline that is a growth of
    // 0, so sampling goes on, whereas the Mac start above still saw a growth of 200.
    bridge->startImageProcessingForIOS(7001, 0);
    runAll();
    advance(200ms);
    EXPECT_TRUE(bridge->isSampling());
}

TEST_F(MaskingBridgeTest, AHandheldFrameIsGrabbedFromTheWindowOnTheMainQueue) {
    view->windowImage = QImage(30, 60, QImage::Format_ARGB32);
    bridge = makeBridge();
    bridge->startImageProcessingForIOS(7001, 3);
    // Only the capture queue runs, so the grab it has posted stays on the main queue and no frame
    // is counted yet.
    capture->runUntilIdle();
    EXPECT_EQ(bridge->frameCount(), 0) << "the grab waits for the main queue";
    runAll();
    EXPECT_EQ(bridge->frameCount(), 1);
    // The handheld path uses the window's image and leaves the view's own frame copy alone, which
    // the computer path relies on.
    EXPECT_EQ(view->framesCopied, 0);
}

TEST_F(MaskingBridgeTest, EachSubmissionNamesItselfAndEachKindOfCustomerTellsItsFramesTime) {
    view->windowImage = QImage(30, 60, QImage::Format_ARGB32);
    for (const bool handheld : {false, true}) {
        SCOPED_TRACE(handheld ? "handheld" : "computer");
        bridge = makeBridge();
        bridge->setIsHumanMappingEnabled(true);
        (void)loggedMessages();
        if (handheld)
            bridge->startImageProcessingForIOS(7001, 0);
        else
            bridge->startImageProcessingForMacOS(7001, 0);
        runAll();
        advance(200ms);  // a handheld frame reaches the explicit-content check a tick later
        // Log lines may still be on their way to the loggers, so they are flushed before the
        // messages are read.
        ASSERT_TRUE(tav::TAVLogger::flush());
        const QStringList logged = loggedMessages();
        EXPECT_TRUE(logged.contains(
            QStringLiteral("Kelvane::-[TSKelvaneInterfaceBridge processImage:sessionId:screenQualityMode:completionHandler:]")));
        EXPECT_TRUE(logged.contains(
            QStringLiteral("Kelvane::-[TSKelvaneInterfaceBridge processImageForExplicitContent:sessionId:completionHandler:]")));
        // The two kinds of customer differ by the space after the colon. The line goes on with a
        // measured time, so only its beginning can be compared.
        const QString timed = handheld ? QStringLiteral("Tessera: Current frame processing time=")
                                       : QStringLiteral("Tessera:Current frame processing time=");
        EXPECT_TRUE(std::any_of(logged.cbegin(), logged.cend(), [&](const QString& line) { return line.startsWith(timed); }))
            << logged.join(u'\n').toStdString();
        // Ends this round's sampling and lets its queued work finish, so that its lines do not
        // show up in the next round.
        bridge->stopImageProcessing();
        runAll();
    }
}

TEST_F(MaskingBridgeTest, TheDebugListCountsOnlyWhenNoOneElseMayChangeItAndItsFramesAreTheAdvisors) {
    const QString folder = tessera::TSKelvaneInterfaceBridge::applicationDataDirectory();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString frames = home.path() + QStringLiteral("/frames");
    const QString list = folder + QLatin1Char('/') + tessera::TSKelvaneInterfaceBridge::DebugListName;
    ASSERT_TRUE(platform::writePropertyListFile(list,
                                                QVariantMap{{QStringLiteral("EnableImageStorageAfterCopy"), true},
                                                            {QStringLiteral("AfterCopyImageLocation"), frames}},
                                                platform::PlistFormat::Xml)
                    .ok());
    // The file is otherwise valid, so the permission for others to write is the only thing that
    // can make the bridge ignore it. The same file is accepted below once that permission is gone.
    QFile::setPermissions(list, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther | QFileDevice::WriteOther);
    EXPECT_FALSE(makeBridge()->debugData()) << "a list others may write is ignored";

    QFile::setPermissions(list, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    bridge = makeBridge();
    ASSERT_TRUE(bridge->debugData());
    bridge->startImageProcessingForMacOS(7001, 0);
    runAll();
    // No time has been advanced, so the single stored image is the frame that the start takes at
    // once.
    const QFileInfoList stored = QDir(frames).entryInfoList({QStringLiteral("Image_*.png")}, QDir::Files);
    ASSERT_EQ(stored.size(), 1);
    // Stored frames can show the customer's screen, so neither the group nor others may read them.
    EXPECT_FALSE(stored[0].permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther));
    EXPECT_EQ(bridge->frameCount(), 1) << "the frame still went to analysis";
}

} // namespace
