// The console request controller's decisions: the console check, the launch
// screen's case-id fields, the session key request and its retries.

#include "app/console/ConsoleRequestRules.h"

#include <gtest/gtest.h>

namespace {

using namespace tessera::console;
using namespace std::chrono_literals;

// Checks the controller's decisions as plain calculations, with no widgets, queue or web service.
// Each test feeds strings, maps or a filled structure to a rule and compares what comes back. Only
// the retry throttle remembers anything between calls, so the order of its calls matters.
TEST(ConsoleRequestRules, TheConsoleCheck) {
    // The expected version must match whole leading components: 1.2.5 fits 1.2. Finding the same
    // characters is not enough, as 11.2.0 contains "1.2" and 1.20 begins with it, yet both are
    // refused.
    const struct {
        const char* installed;
        const char* expected;
        bool matches;
    } versions[] = {{"1.2", "1.2", true}, {"1.2.5", "1.2", true}, {"11.2.0", "1.2", false}, {"21.2", "1.2", false}, {"1.20", "1.2", false}};
    for (const auto& row : versions)
        EXPECT_EQ(consoleVersionMatches(row.installed, row.expected), row.matches) << row.installed << " / " << row.expected;

    EXPECT_EQ(consoleCheckError(std::nullopt)->code(), 301);
    // A version without a path still counts as not installed, giving 301; 302 needs a path and a
    // version that does not fit.
    EXPECT_EQ(consoleCheckError(QVariantMap{{"outpostVersion", "1.2"}})->code(), 301) << "no path";
    const QVariantMap installed{{"outpostAppPath", "/Applications/Rep.app"}, {"outpostVersion", "11.2.0"}, {"outpostAppLatestVersion", "1.2"}};
    EXPECT_EQ(consoleCheckError(installed)->code(), 302);
    QVariantMap unknown = installed;
    unknown.insert("outpostVersion", "");
    EXPECT_FALSE(consoleCheckError(unknown)) << "an empty version skips the check";
}

TEST(ConsoleRequestRules, TheLaunchScreenByModeAndCaseId) {
    // Standalone ignores the host's case id and leaves the optional fields unset.
    EXPECT_EQ(launchScreenFor(true, "4711"), (LaunchScreenFields{true, false, std::nullopt, std::nullopt, std::nullopt, false}));
    EXPECT_EQ(launchScreenFor(false, "4711"), (LaunchScreenFields{false, true, true, QString("4711"), QString("4711"), false}));
    // An empty host id is still shown as empty, but "nocase" stands in for it as the second value.
    EXPECT_EQ(launchScreenFor(false, ""), (LaunchScreenFields{false, true, true, QString(""), QString("nocase"), true}));
}

TEST(ConsoleRequestRules, TheSessionKeyRequest) {
    SessionKeyRequestInputs inputs;
    inputs.advisorInfo = {{"tesseraId", "4242"}, {"advisorBusinessUnit", "PW"}};
    inputs.caseId = QStringLiteral("123");
    inputs.standalone = true;
    QVariantMap input = sessionKeyRequest(inputs).value("inputParams").toMap();
    // Compares the whole map, so an extra key would fail too. Without host details, the
    // interaction id and communication mode get fixed values.
    EXPECT_EQ(input, (QVariantMap{{"businessUnit", "PW"}, {"tesseraId", "4242"}, {"caseId", "123"}, {"outpostAWSEnabled", false},
                                  {"appName", "STANDALONE"}, {"interactionId", "DEAD"}, {"communicationMode", "VOICE"}, {"sessionType", "PW"}}));

    inputs.standalone = false;
    // An absent case id drops the key from the request, whereas a station id the host did not give
    // is sent as an empty string.
    inputs.caseId.reset();
    inputs.hostDetails = {{"INTERACTION_ID", "I-1"}, {"COMMUNICATION_TYPE", "CHAT"}, {"AGENT_ID", "A-1"}};
    inputs.externalKey = QStringLiteral("EXT-9");
    input = sessionKeyRequest(inputs).value("inputParams").toMap();
    EXPECT_FALSE(input.contains("caseId"));
    EXPECT_EQ(input.value("appName"), "QUILLET");
    EXPECT_EQ(input.value("interactionId"), "I-1");
    EXPECT_EQ(input.value("agentId"), "A-1");
    EXPECT_EQ(input.value("placeStationId"), "");
    EXPECT_EQ(input.value("externalKey"), "EXT-9");

    inputs.training = true;
    EXPECT_EQ(sessionKeyRequest(inputs).value("inputParams").toMap().value("sessionType"), "TR");
    EXPECT_EQ(sessionKeyRequest(inputs).value("api").toLongLong(), 2001);
}

TEST(ConsoleRequestRules, RefusedKeyRequestsAreRetriedWithinTheBudget) {
    const QVariantMap refused{{"responseCode", qint64(1500)}};
    // With default settings retrying is off, so even a refusal gets no delay.
    SessionKeyThrottle off;
    EXPECT_FALSE(off.retryAfter(refused, {}));

    SessionKeyThrottle throttle;
    // Allows two retries, each after seven seconds.
    const SessionKeyThrottle::Settings settings{true, 2, 7};
    // Neither a success nor a missing answer uses up the budget: both retries are still granted
    // afterwards.
    EXPECT_FALSE(throttle.retryAfter(QVariantMap{{"responseCode", qint64(0)}}, settings));
    EXPECT_FALSE(throttle.retryAfter(QVariant(), settings)) << "a transport error is not retried";
    EXPECT_EQ(throttle.retryAfter(refused, settings), 7s);
    EXPECT_EQ(throttle.retryAfter(refused, settings), 7s);
    EXPECT_FALSE(throttle.retryAfter(refused, settings)) << "two retries, then the refusal is reported";
    EXPECT_FALSE(throttle.retryAfter(refused, settings)) << "and later refusals are not retried";
    // Counts the retries granted, not the refusals seen: four refusals leave it at two.
    EXPECT_EQ(throttle.tries(), 2);
}

} // namespace
