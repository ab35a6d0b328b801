#include "app/foundation/TracewellReporterHelper.h"
#include "FoundationFakes.h"

#include "app/shell/TSSAppDelegate.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"
#include "testing/TemporaryHome.h"
#include "TracewellReporter.h"
#include "TracewellReporterConfig.h"

#include <gtest/gtest.h>

using namespace tessera;
using foundation_testing::FoundationTest;
using foundation_testing::joined;

namespace {

// Records what the helper asks of the reporter; records events only once
// enabled, as the reporter does.
class FakeReporter : public tracewell::TracewellReporter {
public:
    struct Enabling {
        QString tracewellID;
        quint64 appID = 0;
        quint64 moduleID = 0;
        std::shared_ptr<tracewell::TracewellReporterConfig> config;
        std::shared_ptr<tracewell::TracewellReporterDelegate> delegate;
    };

    void enableTracewellReporterWithTracewellID(const QString& id, std::shared_ptr<tracewell::TracewellReporterConfig> config,
                                                std::weak_ptr<tracewell::TracewellReporterDelegate> delegate) override {
        enablings.push_back({id, 0, 0, config, delegate.lock()});
    }
    void enableTracewellReporterWithAppID(quint64 appID, quint64 moduleID,
                                          std::shared_ptr<tracewell::TracewellReporterConfig> config,
                                          std::weak_ptr<tracewell::TracewellReporterDelegate> delegate) override {
        enablings.push_back({QString(), appID, moduleID, config, delegate.lock()});
    }
    void recordEventWithTelemetricsID(const QString& id, const QString& origin, const QString& value) override {
        if (!enablings.empty())
            events.append(id + QLatin1Char('|') + origin + QLatin1Char('|') + value);
    }
    void recordTimedEventWithTelemetricsID(const QString& id, const QString& origin, const QString& value,
                                           double time) override {
        if (!enablings.empty())
            events.append(id + QLatin1Char('|') + origin + QLatin1Char('|') + value + QLatin1Char('|') + QString::number(time));
    }
    void flushMetricsData() override { ++flushes; }

    std::vector<Enabling> enablings;
    QStringList events;
    int flushes = 0;
};

class TelemetryTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        platform::UserDefaults::resetStandardUserDefaults();
        tracewell::TracewellReporter::setSharedInstanceForTesting(reporter);
    }
    void TearDown() override {
        tracewell::TracewellReporter::setSharedInstanceForTesting(nullptr);
        platform::UserDefaults::resetStandardUserDefaults();
        FoundationTest::TearDown();
    }
    static void setEnvironment(int environment) {
        TSMainViewController::sharedController()->appDelegate()->setAppEnvironment(environment);
    }

    testing_support::TemporaryHome home;  // the user defaults of the test
    std::shared_ptr<FakeReporter> reporter = std::make_shared<FakeReporter>();
};

} // namespace

// Each environment's reporter id and service environment; 0 and 2 leave the
// reporter off, so events are dropped.
TEST_F(TelemetryTest, EnablingByEnvironment) {
    struct Row {
        int environment;
        QString tracewellID;
        quint64 serviceEnvironment;
    } rows[] = {
        {0, QString(), 0},
        {1, TracewellReporterHelper::AcceptanceTracewellID, tracewell::TracewellReporterConfig::Test},
        {2, QString(), 0},
        {3, TracewellReporterHelper::ProductionTracewellID, tracewell::TracewellReporterConfig::Production},
        {4, TracewellReporterHelper::ProductionTracewellID, tracewell::TracewellReporterConfig::Production},
        {5, TracewellReporterHelper::ProductionTracewellID, tracewell::TracewellReporterConfig::Production},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.environment);
        reporter = std::make_shared<FakeReporter>();
        tracewell::TracewellReporter::setSharedInstanceForTesting(reporter);
        setEnvironment(row.environment);

        TracewellReporterHelper::enableTracewellReporter();
        EXPECT_TRUE(reporter->enablings.empty());  // queued on the main queue
        runMainQueue();
        TracewellReporterHelper::reportEventWithUniqueID(QStringLiteral("Window.open"), QStringLiteral("TSSAdvisorWindow"),
                                                         QStringLiteral("opened"));
        if (row.tracewellID.isEmpty()) {
            EXPECT_TRUE(reporter->enablings.empty());
            EXPECT_TRUE(reporter->events.isEmpty());
            continue;
        }
        ASSERT_EQ(reporter->enablings.size(), 1u);
        const auto& enabling = reporter->enablings.front();
        EXPECT_EQ(enabling.tracewellID, row.tracewellID);
        EXPECT_EQ(enabling.config->tracewellEnvironment(), row.serviceEnvironment);
        EXPECT_EQ(enabling.config->numberOfEntriesThresholdForUpload(), 5u);
        EXPECT_EQ(enabling.config->secondsThresholdForUploadingEntries(), 10.0);
        EXPECT_TRUE(enabling.config->useBackgroundNetworkService());
        EXPECT_EQ(enabling.delegate, TracewellReporterHelper::sharedInstance());
        EXPECT_EQ(joined(reporter->events), "Window.open|TSSAdvisorWindow|opened");
    }
}

// The ids are settings whose defaults are the configured values.
TEST_F(TelemetryTest, SettingsReplaceTheConfiguredIds) {
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    ASSERT_TRUE(defaults->setObject(QStringLiteral("feedface"), TracewellReporterHelper::ProductionTracewellIDKey).ok());
    ASSERT_TRUE(defaults->setObject(platform::number(qint64(812)), TracewellReporterHelper::ApplicationIDKey).ok());
    EXPECT_EQ(TracewellReporterHelper::tracewellIDForEnvironment(4), QStringLiteral("feedface"));
    EXPECT_EQ(TracewellReporterHelper::tracewellIDForEnvironment(1), TracewellReporterHelper::AcceptanceTracewellID);
    TracewellReporterHelper::enableTracewellReporterUsingModuleID(3);
    ASSERT_EQ(reporter->enablings.size(), 1u);
    EXPECT_EQ(reporter->enablings[0].appID, 812u);
}

// A development environment reports only with an id of its own; any
// environment's service moves to the address of the settings when it is one.
TEST_F(TelemetryTest, TheDevelopmentIdAndTheServiceAddressAreSettings) {
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    EXPECT_EQ(TracewellReporterHelper::tracewellIDForEnvironment(2), QString());
    ASSERT_TRUE(defaults->setObject(QStringLiteral("0ddba11"), TracewellReporterHelper::DevelopmentTracewellIDKey).ok());
    EXPECT_EQ(TracewellReporterHelper::tracewellIDForEnvironment(2), QStringLiteral("0ddba11"));
    EXPECT_EQ(TracewellReporterHelper::tracewellIDForEnvironment(4), TracewellReporterHelper::ProductionTracewellID);

    const struct {
        QVariant address;
        QString customVIP;
    } cases[] = {
        {QVariant(), QString()},
        {QStringLiteral("ftp://events.example"), QString()},
        {QStringLiteral("events.example"), QString()},
        {QStringLiteral("http://127.0.0.1:4100/"), QStringLiteral("http://127.0.0.1:4100")},
        {QStringLiteral("https://events.example"), QStringLiteral("https://events.example")},
    };
    setEnvironment(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.toString().toStdString());
        reporter->enablings.clear();
        ASSERT_TRUE(defaults->setObject(c.address, TracewellReporterHelper::ServiceAddressKey).ok());
        TracewellReporterHelper::enableTracewellReporter();
        runMainQueue();
        ASSERT_EQ(reporter->enablings.size(), 1u);
        EXPECT_EQ(reporter->enablings[0].tracewellID, QStringLiteral("0ddba11"));
        EXPECT_EQ(reporter->enablings[0].config->customVIP(), c.customVIP);
    }
}

TEST_F(TelemetryTest, ModuleVariantTimedEventsAndFlushAreForwarded) {
    setEnvironment(2);
    TracewellReporterHelper::enableTracewellReporterUsingModuleID(17);
    ASSERT_EQ(reporter->enablings.size(), 1u);
    EXPECT_EQ(reporter->enablings[0].appID, TracewellReporterHelper::ApplicationID);
    EXPECT_EQ(reporter->enablings[0].moduleID, 17u);
    // Environment 2 leaves the service environment as the reporter has it.
    EXPECT_EQ(reporter->enablings[0].config->tracewellEnvironment(), tracewell::TracewellReporterConfig().tracewellEnvironment());

    TracewellReporterHelper::reportEventWithUniqueID(QStringLiteral("Join_click"), QStringLiteral("TSJoin"), QStringLiteral("join"), 1.5);
    TracewellReporterHelper::flushData();
    EXPECT_EQ(joined(reporter->events), "Join_click|TSJoin|join|1.5");
    EXPECT_EQ(reporter->flushes, 1);
}

// The reporter's info and error messages become info lines; debug messages
// and messages without a reporter are dropped.
TEST_F(TelemetryTest, ReporterMessagesGoToTheApplicationLog) {
    auto helper = TracewellReporterHelper::sharedInstance();
    helper->tracewellReporterLogMessage(reporter.get(), QStringLiteral("debug detail"), tracewell::TracewellReporter::Debug);
    helper->tracewellReporterLogMessage(nullptr, QStringLiteral("orphan"), tracewell::TracewellReporter::Error);
    helper->tracewellReporterLogMessage(reporter.get(), QStringLiteral("upload failed: 100%\nretrying"), tracewell::TracewellReporter::Error);
    helper->tracewellReporterLogMessage(reporter.get(), QStringLiteral("enabled"), tracewell::TracewellReporter::Info);
    const QStringList lines = log->takeTexts();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Type=Info"))) << lines[0].toStdString();
    EXPECT_EQ(joined(foundation_testing::messages(lines)), "tracewell  upload failed: 100%% retrying\ntracewell  enabled");
}

TEST(TracewellReporterConfigTest, ThresholdsBelowFiveAreRaised) {
    tracewell::TracewellReporterConfig config;
    EXPECT_EQ(config.numberOfEntriesThresholdForUpload(), 100u);
    EXPECT_EQ(config.secondsThresholdForUploadingEntries(), 60.0);
    config.setNumberOfEntriesThresholdForUpload(2);
    config.setSecondsThresholdForUploadingEntries(0.5);
    EXPECT_EQ(config.numberOfEntriesThresholdForUpload(), 5u);
    EXPECT_EQ(config.secondsThresholdForUploadingEntries(), 5.0);
}
