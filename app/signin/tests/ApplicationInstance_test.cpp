// One application per user: a second start hands its launch URL to the
// first, which handles it as its own URL-open event (or, without one, as a
// reopen), and exits.

#include "app/signin/TSApplicationInstance.h"
#include "testing/BuildPaths.h"
#include "testing/TemporaryHome.h"
#include "testing/Waiting.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace tessera {
namespace {

using testing_support::waitUntil;

// A start of the application (the test's child program) and what it printed.
class Start {
public:
    explicit Start(const QStringList& arguments) {
        process_.setProgram(testing_support::besideProgram(QStringLiteral(SIGNIN_INSTANCE_CHILD)));
        process_.setArguments(arguments);
        process_.start();
    }
    ~Start() {
        if (process_.state() != QProcess::NotRunning) {
            process_.write("quit\n");
            if (!process_.waitForFinished(10000))
                process_.kill();
        }
    }
    QStringList lines() {
        output_ += process_.readAllStandardOutput();
        return QString::fromUtf8(output_).split(u'\n', Qt::SkipEmptyParts);
    }
    bool waitForLine(const QString& line) {
        return waitUntil([&] { return lines().contains(line); });
    }
    bool finished() const { return process_.state() == QProcess::NotRunning; }
    int exitCode() const { return process_.exitCode(); }

private:
    QProcess process_;
    QByteArray output_;
};

TEST(ApplicationInstanceTest, ALaterStartHandsItsLaunchURLToTheFirstAndExits) {
    testing_support::TemporaryHome home;  // the children's runtime folder
    Start first({QStringLiteral("-HOST_APPLICATION"), QStringLiteral("Bastion")});
    ASSERT_TRUE(first.waitForLine(QStringLiteral("ready"))) << first.lines().join('\n').toStdString();

    Start second({QStringLiteral("-launchToken"), QStringLiteral("x://not-the-url"), QStringLiteral("tessera://SECOND/a?b=c")});
    ASSERT_TRUE(second.waitForLine(QStringLiteral("forwarded"))) << second.lines().join('\n').toStdString();
    ASSERT_TRUE(waitUntil([&] { return second.finished(); }));
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(first.waitForLine(QStringLiteral("token SECOND/a?b=c"))) << first.lines().join('\n').toStdString();

    // A later start without a URL is a reopen of the first.
    Start third({});
    ASSERT_TRUE(third.waitForLine(QStringLiteral("forwarded")));
    ASSERT_TRUE(first.waitForLine(QStringLiteral("reopened"))) << first.lines().join('\n').toStdString();
    EXPECT_EQ(first.lines().filter(QStringLiteral("token")).size(), 1);
    EXPECT_EQ(first.lines().filter(QStringLiteral("reopened")).size(), 1) << "the start with a URL was no reopen";
}

TEST(ApplicationInstanceTest, TheLaunchURLOfACommandLine) {
    struct Case {
        QStringList arguments;
        std::optional<QString> url;
        QStringList noLaunchLinks;  // what the start refuses
    };
    const Case cases[] = {
        {{"tessera://T"}, QStringLiteral("tessera://T"), {}},
        {{"-launchToken", "a://b", "-reuseLaunchToken", "YES", "tessera://T"}, QStringLiteral("tessera://T"), {}},
        {{"-launchToken", "a://b"}, std::nullopt, {}},
        {{"plain", "tessera://T"}, QStringLiteral("tessera://T"), {"plain"}},
        {{"notalink"}, std::nullopt, {"notalink"}},
        {{"tesseralm://"}, QStringLiteral("tesseralm://"), {"tesseralm://"}},
        {{"://token"}, QStringLiteral("://token"), {"://token"}},
        {{}, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_EQ(TSApplicationInstance::launchURLFromArguments(c.arguments), c.url);
        EXPECT_EQ(TSApplicationInstance::argumentsThatAreNoLaunchLink(c.arguments), c.noLaunchLinks);
    }
}

} // namespace
} // namespace tessera
