// What the advisor did reaches the event collection service: a stand-in of
// it on loopback is the deployment's service of the run, and the events of a
// host's session arrive in batches, in the order they happened, none twice.

#include "testing/Waiting.h"
#include "testing/acceptance/AcceptanceTest.h"
#include "testing/eventservice/EventCollectionService.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

using namespace acceptance;
using testing_support::EventCollectionService;

using Telemetry = AcceptanceTest;

// Every event of the batches received so far, in the order they came.
QList<QVariantMap> eventsOf(const EventCollectionService& service) {
    QList<QVariantMap> events;
    for (const auto& batch : service.batches())
        for (const QVariant& event : batch.events)
            events.append(event.toMap());
    return events;
}

TEST_F(Telemetry, TheEventsOfAHostsSessionReachTheEventCollectionServiceInOrderAndOnce) {
    EventCollectionService service;
    Suite::Options options;
    options.device << QStringLiteral("--run") << QStringLiteral("fill #2a6f97");
    options.applicationDefaults = {{QStringLiteral("TracewellDevelopmentID"), EventCollectionService::DefaultTracewellID},
                                   {QStringLiteral("TracewellServiceAddress"), service.host()}};
    ASSERT_TRUE(suite.start(options)) << suite.problem().toStdString();
    application = suite.applicationProcess();
    ASSERT_TRUE(application);

    // The host's session, a screenshot from the toolbar, and the host's stop.
    HostProcess& host = suite.host();
    host.start(Customer);
    ASSERT_TRUE(suite.device().waitFor(QStringLiteral("connected"), Long)) << suite.transcript().toStdString();
    const auto window = screen.waitForWindow(*application, Customer);
    ASSERT_TRUE(window);
    ASSERT_TRUE(screen.waitForPicture(*window, [](const QImage& picture) { return shareOfColour(picture, DesktopColour) > 0.2; }));
    ASSERT_TRUE(screen.clickText(*window, QStringLiteral("Screen shot")));
    host.stop();
    ASSERT_TRUE(host.waitForEvent(QStringLiteral("SS_ENDED")));

    const auto holds = [&](const QString& id) {
        const QList<QVariantMap> events = eventsOf(service);
        return std::any_of(events.cbegin(), events.cend(), [&](const QVariantMap& e) {
            return e.value(QStringLiteral("telemetricsId")).toString() == id;
        });
    };
    ASSERT_TRUE(testing_support::waitUntil([&] { return holds(QStringLiteral("TSSAdvisorWindowController.captureScreenShot")); }, Long))
        << "the screenshot's event reaches the service; " << eventsOf(service).size() << " events so far";
    EXPECT_FALSE(service.sessions().empty()) << "the reporter's session came first";

    // Each batch is sent once (a resent batch is the same body again), and the
    // events follow each other in the order of their times (to the second).
    QSet<QByteArray> bodies;
    for (const auto& batch : service.batches()) {
        EXPECT_FALSE(bodies.contains(batch.body)) << "a batch was sent twice: " << batch.body.left(400).toStdString();
        bodies.insert(batch.body);
    }
    QString last;
    for (const QVariantMap& event : eventsOf(service)) {
        const QString time = event.value(QStringLiteral("dateTimeText")).toString();
        EXPECT_GE(time, last) << "out of order: " << event.value(QStringLiteral("telemetricsId")).toString().toStdString();
        last = time;
    }
    for (const auto& batch : service.batches())
        EXPECT_LE(batch.events.size(), 5) << "a batch is sent at five events";
}

} // namespace
