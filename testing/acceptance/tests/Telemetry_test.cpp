// What the advisor did reaches the event collection service: the run's own,
// in the stand-ins, is the deployment's service of the run, and the events of
// a host's session arrive in batches, in the order they happened, none twice.

#include "platform/Json.h"
#include "testing/Waiting.h"
#include "testing/acceptance/AcceptanceTest.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

using namespace acceptance;

using Telemetry = AcceptanceTest;

// A batch as the stand-ins tell of it: "events: batch of session <id>, <n>
// events, digest <hex>: <JSON list of telemetricsId and dateTimeText>".
struct Batch {
    QString digest;
    QVariantList events;
};

QList<Batch> batchesOf(const Output& standIns) {
    static const QRegularExpression batch(QStringLiteral("^events: batch of session \\S+, \\d+ events, digest ([0-9a-f]+): (.*)$"));
    QList<Batch> batches;
    for (const QString& line : standIns.lines())
        if (const auto match = batch.match(line); match.hasMatch())
            batches.append({match.captured(1), platform::parseJson(match.captured(2).toUtf8()).valueOr(QVariant()).toList()});
    return batches;
}

// Every event of the batches received so far, in the order they came.
QList<QVariantMap> eventsOf(const Output& standIns) {
    QList<QVariantMap> events;
    for (const Batch& batch : batchesOf(standIns))
        for (const QVariant& event : batch.events)
            events.append(event.toMap());
    return events;
}

TEST_F(Telemetry, TheEventsOfAHostsSessionReachTheEventCollectionServiceInOrderAndOnce) {
    ASSERT_TRUE(suite.start()) << suite.problem().toStdString();
    suite.device().command(DesktopFill);
    application = suite.applicationProcess();
    ASSERT_TRUE(application);

    // The host's session, a screenshot from the toolbar, and the host's stop.
    HostProcess& host = suite.host();
    host.start(Customer);
    ASSERT_TRUE(suite.device().waitFor(QStringLiteral("connected"), Long)) << suite.transcript().toStdString();
    const auto window = screen.waitForWindow(*application, MaskedCustomer);
    ASSERT_TRUE(window);
    ASSERT_TRUE(screen.waitForPicture(*window, [](const QImage& picture) { return shareOfColour(picture, DesktopColour) > 0.2; }));
    ASSERT_TRUE(screen.clickText(*window, suite.text(QStringLiteral("LOC_TSSScreenShotLabelTitle"))));
    host.stop();
    ASSERT_TRUE(host.waitForEvent(QStringLiteral("SS_ENDED")));

    Output& standIns = suite.standIns();
    const auto holds = [&](const QString& id) {
        const QList<QVariantMap> events = eventsOf(standIns);
        return std::any_of(events.cbegin(), events.cend(), [&](const QVariantMap& e) {
            return e.value(QStringLiteral("telemetricsId")).toString() == id;
        });
    };
    ASSERT_TRUE(testing_support::waitUntil([&] { return holds(QStringLiteral("TSSAdvisorWindowController.captureScreenShot")); }, Long))
        << "the screenshot's event reaches the service; " << eventsOf(standIns).size() << " events so far";
    const auto metadata = standIns.waitFor(QStringLiteral("events: session metadata of"), 0, 0ms);
    const auto firstBatch = standIns.waitFor(QStringLiteral("events: batch of"), 0, 0ms);
    ASSERT_TRUE(metadata && firstBatch);
    EXPECT_LT(*metadata, *firstBatch) << "the reporter's session came first";

    // Each batch is sent once (a resent batch is the same body again), and the
    // events follow each other in the order of their times (to the second).
    QSet<QString> digests;
    for (const Batch& batch : batchesOf(standIns)) {
        EXPECT_FALSE(digests.contains(batch.digest)) << "a batch was sent twice: " << batch.digest.toStdString();
        digests.insert(batch.digest);
        EXPECT_LE(batch.events.size(), 5) << "a batch is sent at five events";
    }
    QString last;
    for (const QVariantMap& event : eventsOf(standIns)) {
        const QString time = event.value(QStringLiteral("dateTimeText")).toString();
        EXPECT_GE(time, last) << "out of order: " << event.value(QStringLiteral("telemetricsId")).toString().toStdString();
        last = time;
    }
}

} // namespace
