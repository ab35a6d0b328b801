// The stand-in services as the programs meet them: a child process on free
// loopback ports, asked over HTTP. What they compute from the request or
// from what came before, and what the commands of standard input change.

#include "platform/Json.h"
#include "platform/Value.h"
#include "platform/http/Request.h"
#include "platform/http/Response.h"
#include "platform/http/Session.h"
#include "platform/http/SessionTask.h"
#include "platform/http/UrlError.h"
#include "testing/BuildPaths.h"
#include "testing/Waiting.h"

#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using testing_support::Patience;
using testing_support::waitUntil;

QVariant integer(qint64 value) {
    return platform::number(value);
}

struct Answer {
    int status = 0;
    QByteArray body;
    QMap<QString, QString> headers;
    qint64 error = 0;  // the transport's code, 0 without an error
};

class StandIns : public ::testing::Test {
protected:
    void SetUp() override {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
            buffer_ += process_.readAllStandardOutput();
            for (qsizetype end; (end = buffer_.indexOf('\n')) >= 0; buffer_.remove(0, end + 1))
                lines_.append(QString::fromUtf8(buffer_.left(end)));
        });
        process_.start(testing_support::besideProgram(QStringLiteral(TESSERA_STANDINS)),
                       {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--storage-port"), QStringLiteral("0"),
                        QStringLiteral("--events-port"), QStringLiteral("0")});
        const auto web = waitFor(QStringLiteral("web service "));
        const auto events = waitFor(QStringLiteral("events "));
        ASSERT_TRUE(web && events) << "the stand-ins do not listen: " << lines_.join(u'\n').toStdString();
        facade_ = web->section(u' ', 2);
        events_ = events->section(u' ', 1);
    }

    void TearDown() override {
        process_.terminate();
        if (!process_.waitForFinished(int(Patience.count())))
            process_.kill();
    }

    // The first line from now on that starts with the prefix.
    std::optional<QString> waitFor(const QString& prefix) {
        std::optional<QString> found;
        waitUntil([&] {
            for (; next_ < lines_.size() && !found; ++next_)
                if (lines_[next_].startsWith(prefix))
                    found = lines_[next_];
            return found || process_.state() == QProcess::NotRunning;
        });
        return found;
    }

    // The stand-ins' answer to the command: "command taken: ..." or "not a command: ...".
    QString command(const QString& line) {
        process_.write((line + u'\n').toUtf8());
        process_.waitForBytesWritten(int(Patience.count()));
        std::optional<QString> answer;
        waitUntil([&] {
            for (; next_ < lines_.size() && !answer; ++next_)
                if (lines_[next_].startsWith(QStringLiteral("command taken: ")) || lines_[next_].startsWith(QStringLiteral("not a command: ")))
                    answer = lines_[next_];
            return answer.has_value();
        });
        return answer.value_or(QStringLiteral("(no answer)"));
    }

    Answer request(const QString& url, const QByteArray& method, const QByteArray& body = {},
                   const QMap<QString, QString>& headers = {}, std::optional<double> replyTime = {}) {
        platform::http::Request request(url);
        if (replyTime)
            request.setReplyTimeoutInterval(*replyTime);
        request.setHttpMethod(QString::fromLatin1(method));
        request.setHttpBody(body);
        for (auto it = headers.cbegin(); it != headers.cend(); ++it)
            request.setValueForHTTPHeaderField(it.value(), it.key());
        testing_support::Slot<Answer> slot;
        session_->dataTask(request, [&slot](const QByteArray& data, const std::optional<platform::http::Response>& response,
                                            const platform::OptionalError& error) {
            Answer answer{response ? response->statusCode() : 0, data, {}, error ? error->code() : 0};
            if (response)
                for (const char* name : {"Authorization", "X-Corvana-MXR-Token"})
                    answer.headers.insert(QLatin1String(name), response->valueForHTTPHeaderField(QLatin1String(name)));
            slot.put(answer);
        })->resume();
        return slot.wait().value_or(Answer{});
    }

    // The web service's whole reply to the operation.
    QVariantMap call(const QString& api, const QVariantMap& input = {}) {
        const QVariantMap envelope{{"api", platform::number(api.toLongLong())}, {"inputParams", input}};
        const Answer answer = request(facade_ + QStringLiteral("operation"), "POST", platform::writeJson(envelope).value());
        EXPECT_EQ(answer.status, 200) << "api " << api.toStdString();
        return platform::parseJson(answer.body).valueOr(QVariant()).toMap();
    }

    // Its return parameters, from a success.
    QVariantMap params(const QString& api, const QVariantMap& input = {}) {
        const QVariantMap reply = call(api, input);
        EXPECT_EQ(reply.value("responseCode"), integer(0)) << "api " << api.toStdString() << ": "
                                                                    << platform::description(reply).toStdString();
        return reply.value("returnParams").toMap();
    }

    QVariantMap configuration() {
        QVariantMap values;
        for (const QVariant& entry : params(QStringLiteral("1052")).value("clientConfigs").toList())
            values.insert(entry.toMap().value("name").toString(), entry.toMap().value("value"));
        return values;
    }

    QProcess process_;
    QByteArray buffer_;
    QStringList lines_;
    qsizetype next_ = 0;
    QString facade_;  // the facade's base URL
    QString events_;  // the event collection service's address
    platform::http::SessionPtr session_ = platform::http::Session::create();
};

QVariantMap training(const QVariantMap& params) {
    return params.value("training").toMap();
}

TEST_F(StandIns, TheTrainingQueueMovesOnAndThenGivesTheAccountOfTheSimulatedDevice) {
    const QVariantMap advisor{{"tesseraId", "4242"}};
    const QVariantMap first = training(params(QStringLiteral("1065"), advisor));
    EXPECT_EQ(first.value("code"), integer(0));
    EXPECT_EQ(first.value("queuePosition"), integer(2));
    EXPECT_EQ(first.value("queueSize"), integer(3));
    const QVariantMap second = training(params(QStringLiteral("1065"), advisor));
    EXPECT_EQ(second.value("code"), integer(0));
    EXPECT_EQ(second.value("queuePosition"), integer(1)) << "the queue moves on";
    const QVariantMap account = training(params(QStringLiteral("1065"), advisor));
    EXPECT_EQ(account.value("code"), integer(1));
    EXPECT_EQ(account.value("NimbraId"), QStringLiteral("customer@corvana.example"));
    // The advisor's next training request waits in the queue again.
    EXPECT_EQ(training(params(QStringLiteral("1065"), advisor)).value("queuePosition"), integer(2));
}

TEST_F(StandIns, EachConsoleKeyIsNewAndASessionKeepsItsExternalKey) {
    const QRegularExpression nineDigits(QStringLiteral("^[0-9]{9}$"));
    const QVariantMap first = params(QStringLiteral("2001"), {{"tesseraId", "4242"}});
    EXPECT_TRUE(nineDigits.match(first.value("outpostSessionKey").toString()).hasMatch()) << first.value("outpostSessionKey").toString().toStdString();
    EXPECT_EQ(first.value("ssType"), QStringLiteral("RA"));
    const QString external = first.value("externalKey").toString();
    ASSERT_FALSE(external.isEmpty());

    // "New Key": the same session asks again.
    const QVariantMap renewed = params(QStringLiteral("2001"), {{"tesseraId", "4242"}, {"externalKey", external}});
    EXPECT_TRUE(nineDigits.match(renewed.value("outpostSessionKey").toString()).hasMatch());
    EXPECT_NE(renewed.value("outpostSessionKey"), first.value("outpostSessionKey"));
    EXPECT_EQ(renewed.value("externalKey"), external);

    // Another console session is another external key; one the service never gave is refused.
    EXPECT_NE(params(QStringLiteral("2001"), {{"tesseraId", "4242"}}).value("externalKey"), external);
    EXPECT_NE(call(QStringLiteral("2001"), {{"externalKey", "RA-1"}}).value("responseCode"), integer(0));
}

TEST_F(StandIns, ConfigAndProfileChangeWhatTheNextSignInIsGiven) {
    EXPECT_EQ(command(QStringLiteral("config MAX_SESSION_COUNT 7")), QStringLiteral("command taken: config MAX_SESSION_COUNT"));
    EXPECT_EQ(command(QStringLiteral("config HELP_PAGE @STANDINS@/help")), QStringLiteral("command taken: config HELP_PAGE"));
    EXPECT_EQ(command(QStringLiteral(R"(config LINKS {"a": 1})")), QStringLiteral("command taken: config LINKS"));
    const QVariantMap values = configuration();
    EXPECT_EQ(values.value("MAX_SESSION_COUNT"), QStringLiteral("7")) << "replaced";
    EXPECT_EQ(values.value("HELP_PAGE"), facade_.section(u'/', 0, 2) + QStringLiteral("/help")) << "added, with the address filled in";
    EXPECT_EQ(values.value("LINKS"), (QVariantMap{{"a", integer(1)}}));
    EXPECT_EQ(values.value("BRC_VERSION"), QStringLiteral("4.1")) << "the others stay";

    const QVariantMap advisorBefore = params(QStringLiteral("500"));
    EXPECT_EQ(command(QStringLiteral(R"(profile outpostProfile {"responseCode":0,"isSAMLEnabled":1})")),
              QStringLiteral("command taken: profile outpostProfile"));
    EXPECT_EQ(command(QStringLiteral(R"(profile advisorFirstName "Robin")")), QStringLiteral("command taken: profile advisorFirstName"));
    EXPECT_EQ(command(QStringLiteral(R"(profile sharedSettingsProfile {"sharedSettingsAccess":false})")),
              QStringLiteral("command taken: profile sharedSettingsProfile"));
    const QVariantMap advisor = params(QStringLiteral("500"));
    QVariantMap console = advisorBefore.value("outpostProfile").toMap();
    console.insert("isSAMLEnabled", integer(1));
    EXPECT_EQ(advisor.value("outpostProfile"), console) << "the profile's other keys stay";
    EXPECT_EQ(advisor.value("advisorFirstName"), QStringLiteral("Robin"));
    EXPECT_EQ(advisor.value("tesseraId"), QStringLiteral("4242")) << "the others stay";
    // The revalidation and the shared-settings sign-in speak of the same advisor.
    QVariantMap shared = advisorBefore.value("sharedSettingsProfile").toMap();
    shared.insert("sharedSettingsAccess", false);
    EXPECT_EQ(params(QStringLiteral("502")).value("sharedSettingsProfile"), shared);
    EXPECT_EQ(params(QStringLiteral("5001")).value("sharedSettingsProfile"), shared);
}

// Made hostile, an operation's answer overflows every limit or comes a byte a
// second; "off" gives it back as it was.
TEST_F(StandIns, HostileAnswersOverflowOrStallUntilTheyAreOff) {
    const QByteArray envelope = platform::writeJson(QVariantMap{{"api", integer(1052)}, {"inputParams", QVariantMap()}}).value();
    const QString operation = facade_ + QStringLiteral("operation");
    EXPECT_EQ(command(QStringLiteral("hostile 1052 overflow")), QStringLiteral("command taken: hostile 1052"));
    const Answer overflowing = request(operation, "POST", envelope);
    EXPECT_EQ(overflowing.status, 200);
    EXPECT_GE(overflowing.body.size(), 40 << 20);
    EXPECT_FALSE(platform::parseJson(overflowing.body)) << "it never ends as JSON";

    EXPECT_EQ(command(QStringLiteral("hostile 1052 stall")), QStringLiteral("command taken: hostile 1052"));
    const Answer stalled = request(operation, "POST", envelope, {}, 2.0);
    EXPECT_EQ(stalled.error, platform::http::UrlError::TimedOut) << "a byte a second is never done in 2 s";

    EXPECT_EQ(command(QStringLiteral("hostile 1052 off")), QStringLiteral("command taken: hostile 1052"));
    EXPECT_FALSE(configuration().isEmpty());
    for (const char* line : {"hostile", "hostile 1052", "hostile abc overflow", "hostile 1052 slowly", "hostile poll overflow now"})
        EXPECT_TRUE(command(QString::fromLatin1(line)).startsWith(QStringLiteral("not a command: "))) << line;
    for (const char* line : {"hostile poll stall", "hostile storage overflow", "hostile storage off", "hostile poll off"})
        EXPECT_TRUE(command(QString::fromLatin1(line)).startsWith(QStringLiteral("command taken: "))) << line;
}

TEST_F(StandIns, AMalformedCommandIsRefusedAndChangesNothing) {
    const QVariantMap configurationBefore = configuration();
    const QVariantMap advisorBefore = params(QStringLiteral("500"));
    const QVariantMap trainingBefore = call(QStringLiteral("1065"), {{"tesseraId", "7"}});
    for (const char* line : {"config", "config MAX_SESSION_COUNT", "config max_session_count 7", "config LINKS {broken",
                             "profile", "profile outpostProfile", "profile outpostProfile {\"responseCode\":", "profile 9key 1",
                             "profile tesseraId 1, 2", "answer", "answer 1065", "answer 1065 [1]", "answer abc {}",
                             "answer 1065 {\"training\": }", "reply 500 \"refused\"", "event [1]", "recording", "recording maybe",
                             "recording on now", "sign-in 500"}) {
        EXPECT_TRUE(command(QString::fromLatin1(line)).startsWith(QStringLiteral("not a command: "))) << line;
    }
    EXPECT_EQ(configuration(), configurationBefore);
    EXPECT_EQ(params(QStringLiteral("500")), advisorBefore);
    // A refused answer left the computed one in place: the queue moved on.
    EXPECT_EQ(training(call(QStringLiteral("1065"), {{"tesseraId", "7"}}).value("returnParams").toMap()).value("queuePosition"),
              integer(1))
        << platform::description(trainingBefore).toStdString();
}

TEST_F(StandIns, RecordingOnRecordsTheNextSessionsAndOffEndsIt) {
    // Off: the advisor is refused the recording token and the sessions carry none.
    EXPECT_NE(call(QStringLiteral("999")).value("responseCode"), integer(0));
    EXPECT_FALSE(params(QStringLiteral("1001")).contains("metaDataToken"));
    EXPECT_EQ(configuration().value("SCREEN_RECORD"), QStringLiteral("false"));

    EXPECT_EQ(command(QStringLiteral("recording on")), QStringLiteral("command taken: recording on"));
    EXPECT_FALSE(params(QStringLiteral("999")).value("qsrToken").toString().isEmpty());
    const QString first = params(QStringLiteral("1001")).value("metaDataToken").toString();
    const QString second = params(QStringLiteral("1001")).value("metaDataToken").toString();
    EXPECT_FALSE(first.isEmpty());
    EXPECT_NE(first, second) << "each session its own";
    EXPECT_EQ(configuration().value("SCREEN_RECORD"), QStringLiteral("true"));

    EXPECT_EQ(command(QStringLiteral("recording off")), QStringLiteral("command taken: recording off"));
    EXPECT_NE(call(QStringLiteral("999")).value("responseCode"), integer(0));
    EXPECT_FALSE(params(QStringLiteral("1001")).contains("metaDataToken"));
    EXPECT_EQ(configuration().value("SCREEN_RECORD"), QStringLiteral("false"));
}

TEST_F(StandIns, TheMessagesOfASessionComeBackForTheAdvisorWhoTakesItOver) {
    const QString first = params(QStringLiteral("1017"), {{"sessionId", "7001"}, {"message", "Hello"}, {"type", "MESSAGE"}}).value("messageId").toString();
    const QString link = params(QStringLiteral("1017"), {{"sessionId", "7001"}, {"message", "https://corvana.example"}, {"type", "URL"}})
                             .value("messageId")
                             .toString();
    EXPECT_FALSE(first.isEmpty());
    EXPECT_NE(first, link);
    // The customer opened the link.
    params(QStringLiteral("1017"), {{"sessionId", integer(7001)}, {"messageId", link}, {"status", "YES"}});

    const QVariantList messages = params(QStringLiteral("1059"), {{"sessionId", "7001"}}).value("messages").toList();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toMap().value("message"), QStringLiteral("Hello"));
    EXPECT_EQ(messages[1].toMap().value("messageId"), link);
    EXPECT_EQ(messages[1].toMap().value("status"), QStringLiteral("YES"));
    EXPECT_TRUE(platform::isNumber(messages[1].toMap().value("sentTime")));
    EXPECT_TRUE(params(QStringLiteral("1059"), {{"sessionId", "7002"}}).value("messages").toList().isEmpty()) << "another session's";
}

TEST_F(StandIns, TheCustomersConsentIsThereAtTheFirstLookAfterItWasAskedFor) {
    EXPECT_TRUE(params(QStringLiteral("1028")).value("consentDetails").toList().isEmpty()) << "nothing was asked for";
    const qint64 asked = QDateTime::currentMSecsSinceEpoch();
    EXPECT_EQ(params(QStringLiteral("1026"), {{"consentType", "FORCE_CHECK"}}).value("consentStatus"), QStringLiteral("PENDING"));
    const QVariantList details = params(QStringLiteral("1028")).value("consentDetails").toList();
    ASSERT_EQ(details.size(), 1);
    EXPECT_EQ(details[0].toMap().value("consentStatus"), QStringLiteral("YES"));
    // A forced check takes only an answer given after it was asked.
    EXPECT_GT(platform::integerValue(details[0].toMap().value("actionTime")), asked);
}

TEST_F(StandIns, AnAcknowledgementSendsNoneOfTheFixturesNotes) {
    const QVariantMap acknowledged = call(QStringLiteral("5010"));
    EXPECT_EQ(acknowledged.value("responseCode"), integer(0));
    EXPECT_EQ(acknowledged.value("api"), integer(5010));
    EXPECT_TRUE(acknowledged.value("returnParams").toMap().isEmpty());
    EXPECT_FALSE(platform::writeJson(call(QStringLiteral("999"))).value().contains("$"));
    EXPECT_FALSE(platform::writeJson(call(QStringLiteral("1065"), {{"tesseraId", "1"}})).value().contains("$"));
}

TEST_F(StandIns, TheEventServiceTellsEachRequestAndABatchSentTwice) {
    const Answer throttle = request(events_ + QStringLiteral("/api/v2/cid/service/throttleCheck"), "GET", {},
                                    {{"X-Corvana-Tracewell-ID", QStringLiteral("5e1f0c2a9d7b4e3f8a6c1d0b2e4f6a8c")}});
    ASSERT_EQ(throttle.status, 200);
    EXPECT_TRUE(waitFor(QStringLiteral("events: throttle check")));
    const QString token = throttle.headers.value("Authorization").section(u' ', 1);
    ASSERT_FALSE(token.isEmpty());
    const QMap<QString, QString> authorized{{"Authorization", token}};

    EXPECT_EQ(request(events_ + QStringLiteral("/api/v2/cid/service/Session/S-1"), "POST", R"({"appVersion":"1.0"})", authorized).status, 200);
    EXPECT_TRUE(waitFor(QStringLiteral("events: session metadata of S-1")));

    const QByteArray batch = R"({"sessionId":"S-1","osxEvents":[{"telemetricsId":"Window.open","dateTimeText":"2026-05-01 10:00:00","extra":"x"},)"
                             R"({"telemetricsId":"Window.close","dateTimeText":"2026-05-01 10:00:02"}]})";
    const QString listed = QStringLiteral(R"(: [{"dateTimeText":"2026-05-01 10:00:00","telemetricsId":"Window.open"},)"
                                          R"({"dateTimeText":"2026-05-01 10:00:02","telemetricsId":"Window.close"}])");
    std::optional<QString> lines[3];
    for (auto& line : lines) {
        ASSERT_EQ(request(events_ + QStringLiteral("/api/v2/cid/service/events"), "POST", &line == &lines[2] ? batch + " " : batch,
                          authorized)
                      .status,
                  200);
        line = waitFor(QStringLiteral("events: batch of session S-1, 2 events, digest "));
        ASSERT_TRUE(line);
        EXPECT_TRUE(line->endsWith(listed)) << line->toStdString();
    }
    const auto digest = [](const QString& line) { return line.section(u' ', 8, 8); };
    EXPECT_EQ(digest(*lines[0]), digest(*lines[1])) << "a batch sent twice";
    EXPECT_NE(digest(*lines[0]), digest(*lines[2])) << "another body";

    EXPECT_EQ(request(events_ + QStringLiteral("/api/v2/cid/service/events"), "POST", batch).status, 401);
    EXPECT_TRUE(waitFor(QStringLiteral("events: batch refused 401"))) << "without its token";
}

} // namespace
