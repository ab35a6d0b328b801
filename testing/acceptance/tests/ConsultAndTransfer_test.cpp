// A live session consulted on and then transferred: two advisors, the second
// beside the first suite on its stand-ins and its customer's device.
// The first advisor's host reports the consult, the second advisor's host
// announces it, the second advisor joins from the desktop's notification and
// sees the customer's screen; after the transfer the first advisor's host
// stops its part and the second advisor keeps the session.

#include "testing/Waiting.h"
#include "testing/acceptance/AcceptanceTest.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using namespace acceptance;
using testing_support::waitUntil;

const QColor SecondColour(0x8a, 0x3b, 0x12);
const QColor ThirdColour(0x3d, 0x7a, 0x2e);

QString textOf(const QVariantMap& message, const char* key) {
    return message.value(QString::fromLatin1(key)).toString();
}

QVariantMap firstParameterOf(const QVariantMap& message) {
    return message.value(QStringLiteral("EVENT_PARAM")).toList().value(0).toMap();
}

// The host's answer to an event of that type, from message `from` on.
std::optional<QVariantMap> answerTo(HostProcess& host, const QString& type, qsizetype from) {
    return host.waitForMessage([&](const QVariantMap& message) {
        return textOf(message, "EVENT_TYPE") == type && message.contains(QStringLiteral("RESPONSE_CODE"));
    }, from);
}

class ConsultAndTransfer : public ::testing::Test {
protected:
    void TearDown() override {
        for (Suite* suite : {&first, &second}) {
            EXPECT_EQ(suite->logProblems().toStdString(), std::string()) << "in the logs of " << suite->home().toStdString();
            if (HasFailure())
                std::fprintf(stderr, "%s\n", qPrintable(suite->transcript()));
        }
    }

    bool showsColour(const XWindow& window, const QColor& colour, const QString& name) {
        screen.raise(window);
        QImage shown;
        const bool shows = screen.waitForPicture(window, [&](const QImage& picture) { return shareOfColour(picture, colour) > 0.2; }, &shown);
        screen.keep(shown, shows ? name : name + QStringLiteral("-not-shown"));
        return shows;
    }

    Suite first;
    Suite second;
    AdvisorScreen screen{screensFolder()};
};

TEST_F(ConsultAndTransfer, TheSecondAdvisorJoinsOnTheConsultAndKeepsTheSessionAfterTheTransfer) {
    ASSERT_TRUE(first.start()) << first.problem().toStdString();
    first.device().command(DesktopFill);
    // The second advisor beside the first suite, as scripts/run --second-advisor starts it.
    ASSERT_TRUE(second.start({QStringLiteral("--second-advisor"), QStringLiteral("--beside"), first.home()}))
        << second.problem().toStdString();
    const auto firstApplication = first.applicationProcess();
    const auto secondApplication = second.applicationProcess();
    ASSERT_TRUE(firstApplication && secondApplication);

    // The first advisor's session, started by its host for interaction INT-1.
    HostProcess& firstHost = first.host();
    firstHost.start(Customer);
    const auto status = firstHost.waitForEvent(QStringLiteral("SESSION_STATUS"));
    ASSERT_TRUE(status) << first.transcript().toStdString();
    const QString lsid = textOf(firstParameterOf(*status), "LSID");
    ASSERT_FALSE(lsid.isEmpty());
    const auto firstWindow = screen.waitForWindow(*firstApplication, MaskedCustomer);
    ASSERT_TRUE(firstWindow);
    ASSERT_TRUE(showsColour(*firstWindow, DesktopColour, QStringLiteral("first-advisor")));
    ASSERT_TRUE(first.device().waitFor(QStringLiteral("connected"), Long));

    // The consult (to interaction INT-CONSULT, key KEY-CONSULT): the first
    // host reports it, and the web service hears of it.
    const qsizetype requestsBefore = first.standIns().lineCount();
    qsizetype from = firstHost.messageCount();
    firstHost.command(QStringLiteral("consult ") + lsid);
    auto answered = answerTo(firstHost, QStringLiteral("CONSULT_TRANSFER"), from);
    ASSERT_TRUE(answered) << firstHost.program().transcript().toStdString();
    EXPECT_EQ(textOf(*answered, "RESPONSE_CODE"), u"0");
    EXPECT_TRUE(first.waitForRequest(QStringLiteral("1013"), requestsBefore));

    // The second advisor's host announces the consult interaction: the
    // session is looked up and the desktop shows the join notification.
    HostProcess& secondHost = second.host();
    from = secondHost.messageCount();
    secondHost.command(QStringLiteral("notify consult"));
    answered = answerTo(secondHost, QStringLiteral("INTERACTION_NOTIFY"), from);
    ASSERT_TRUE(answered) << secondHost.program().transcript().toStdString();
    EXPECT_EQ(textOf(*answered, "RESPONSE_CODE"), u"0");
    const auto notified = second.notifications().waitFor(QStringLiteral("notified "));
    ASSERT_TRUE(notified) << second.transcript().toStdString();
    const QString line = second.notifications().lines()[*notified];
    const QString id = line.section(u' ', 1, 1);
    const QVariantMap shown = QJsonDocument::fromJson(line.section(u' ', 2).toUtf8()).toVariant().toMap();
    EXPECT_EQ(shown.value(QStringLiteral("summary")).toString(), second.text(QStringLiteral("LOC_JoinScreenSharingTitle")));
    EXPECT_EQ(shown.value(QStringLiteral("body")).toString(), second.text(QStringLiteral("LOC_JoinScreenSharingMessage")));
    ASSERT_TRUE(shown.value(QStringLiteral("actions")).toStringList().contains(QStringLiteral("joinActionNotification"))) << line.toStdString();

    // The second advisor presses Join: a window of its own shows the customer's screen.
    second.notifications().write(QStringLiteral("invoke %1 joinActionNotification").arg(id));
    const auto secondWindow = screen.waitForWindow(*secondApplication, MaskedCustomer);
    ASSERT_TRUE(secondWindow) << second.transcript().toStdString();
    // It opens beside the first advisor's as far as the screen allows, not
    // over it (this desktop has no window manager to move either): a good
    // part of the first stays in sight.
    const QRect both = secondWindow->frame.intersected(firstWindow->frame);
    EXPECT_LT(qint64(both.width()) * both.height() * 10, qint64(firstWindow->frame.width()) * firstWindow->frame.height() * 7)
        << "the second advisor's window lies over the first's";
    ASSERT_TRUE(first.device().waitFor(QStringLiteral("connected"), Long)) << "the device took a second viewer";
    EXPECT_TRUE(showsColour(*secondWindow, DesktopColour, QStringLiteral("second-advisor-joined")));

    // Both see what the customer does.
    first.device().command(QStringLiteral("fill ") + SecondColour.name());
    EXPECT_TRUE(showsColour(*firstWindow, SecondColour, QStringLiteral("first-advisor-consulting")));
    EXPECT_TRUE(showsColour(*secondWindow, SecondColour, QStringLiteral("second-advisor-consulting")));

    // The transfer: reported by the first host, whose stop then ends the
    // first advisor's part at once, without a question.
    from = firstHost.messageCount();
    firstHost.command(QStringLiteral("transfer ") + lsid);
    answered = answerTo(firstHost, QStringLiteral("CONSULT_TRANSFER"), from);
    ASSERT_TRUE(answered);
    EXPECT_EQ(textOf(*answered, "RESPONSE_CODE"), u"0");
    firstHost.stop(lsid);
    EXPECT_TRUE(firstHost.waitForEvent(QStringLiteral("SS_ENDED"), from));
    EXPECT_TRUE(waitUntil([&] { return !screen.refreshed(*firstWindow); }, Long)) << "the first advisor's window closes";
    // The second host's announcement of the transfer finds the session open here: no second notification.
    from = secondHost.messageCount();
    secondHost.command(QStringLiteral("notify transfer"));
    answered = answerTo(secondHost, QStringLiteral("INTERACTION_NOTIFY"), from);
    ASSERT_TRUE(answered);
    EXPECT_EQ(textOf(*answered, "RESPONSE_CODE"), u"0");

    // The second advisor still sees the customer's screen as it changes.
    first.device().command(QStringLiteral("fill ") + ThirdColour.name());
    EXPECT_TRUE(showsColour(*secondWindow, ThirdColour, QStringLiteral("second-advisor-after-transfer")));
    const QString joinTitle = second.text(QStringLiteral("LOC_JoinScreenSharingTitle"));
    EXPECT_EQ(second.notifications().lines().filter(QStringLiteral("\"summary\":\"%1\"").arg(joinTitle)).size(), 1)
        << "one join notification";

    // Its host ends the session.
    from = secondHost.messageCount();
    secondHost.stop(lsid);
    EXPECT_TRUE(secondHost.waitForEvent(QStringLiteral("SS_ENDED"), from));
    EXPECT_TRUE(waitUntil([&] { return !screen.refreshed(*secondWindow); }, Long)) << "the second advisor's window closes";
}

} // namespace
