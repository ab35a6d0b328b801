// Host messages as the host writes them: keyed archives written by an
// independent peer (host_message_peer.py over testing/keyed_archive.py) are
// decoded, handed to the object the agent calls, answered, and the answers
// read back by the peer with every key's kind intact. Input that is no host
// message is refused clearly and changes nothing.
#include "OperationTestSupport.h"

#include "app/channels/operations/TSInterfaceImp.h"
#include "app/channels/operations/TSStartOperation.h"
#include "app/foundation/TSSGlobalData.h"
#include "app/shell/TSSAppDelegate.h"
#include "libs/launchagent/HostMessage.h"
#include "platform/KeyedArchive.h"
#include "platform/Task.h"
#include "testing/BuildPaths.h"

#include <QProcessEnvironment>

namespace operations_testing {
namespace {

using tessera::TSOperation;

// Drives host messages through the whole path: the peer writes archives into a temporary folder,
// deliver() decodes one and passes it to the interface, and keepReplies() stores what the agent
// was sent for the peer to read. SetUp signs in, opens one request with two sessions and runs the
// peer's write step last, so the archives exist before a test body starts. The identity checks and
// the application delegate are process-wide, so TearDown puts the former back and clears the
// latter.
class HostMessageArchiveTest : public OperationTest {
public:
    void SetUp() override {
        OperationTest::SetUp();
        interface = std::make_shared<tessera::TSInterfaceImp>(neighbours());
        ASSERT_TRUE(folder.isValid());
        signIn();
        hostOfNewerProtocol();
        application->delimiterFlag = true;
        tessera::TSSGlobalData::sharedInstance().setAppDelegate(std::make_shared<tessera::TSSAppDelegate>());
        // The call returns the checks that were in place, kept for TearDown. The replacements
        // answer at once on the calling thread, so a start need not wait for a real identity
        // lookup.
        identityChecks = tessera::TSStartOperation::setIdentityChecksForTesting(
            {[](platform::OptionalError*) { return std::optional<QString>(QStringLiteral("advisor@corvana.example")); },
             [](const QString&, const std::function<void(qint64, qint64, bool)>& handler) { handler(0, 0, false); }});

        // The open request of interaction "ixn-open", with two sessions.
        open = requestWithSessions({{QStringLiteral("lsid"), QStringLiteral("LS-open")},
                                    {QStringLiteral("interactionId"), QStringLiteral("ixn-open")},
                                    {QStringLiteral("QUILLETInteractionId"), QStringLiteral("ixn-open")}},
                                   {sessionInfo(QStringLiteral("1")), sessionInfo(QStringLiteral("2"))});
        openWindow(open);
        ASSERT_EQ(runPeer({QStringLiteral("write"), folder.path()}), 0);
    }
    void TearDown() override {
        tessera::TSStartOperation::setIdentityChecksForTesting(identityChecks);
        tessera::TSSGlobalData::sharedInstance().setAppDelegate(nullptr);
        OperationTest::TearDown();
    }

    // Both sessions share one lsid and interaction and differ by number: "1" gives session 1 with
    // caseId "1001", "2" gives session 2 with "1002".
    static QVariantMap sessionInfo(const QString& number) {
        return {{QStringLiteral("QUILLETInteractionId"), QStringLiteral("ixn-open")},
                {QStringLiteral("lsid"), QStringLiteral("LS-open")},
                {QStringLiteral("caseId"), QStringLiteral("100") + number},
                {QStringLiteral("customerCorvanaId"), QStringLiteral("customer%1@example.com").arg(number)},
                {QStringLiteral("ssType"), QStringLiteral("TS")},
                {QStringLiteral("sessionId"), number}};
    }

    // Runs the peer script and returns its exit status, or -1 with a recorded failure when the run
    // itself gave an error. Output and error text replace peerOutput on a completed run, so a
    // caller can show them when the status is not 0.
    int runPeer(const QStringList& arguments) {
        platform::Task::RunOptions options;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Lets the script import its helper modules from the testing folder; the rest of the
        // environment is passed on unchanged.
        environment.insert(QStringLiteral("PYTHONPATH"), testing_support::besideProgram(QStringLiteral(TESSERA_TESTING_DIR)));
        options.environment = environment;
        const auto result = platform::Task::run(QStringLiteral(PYTHON3_EXECUTABLE),
                                                QStringList{testing_support::besideProgram(QStringLiteral(HOST_MESSAGE_PEER))} + arguments,
                                                std::chrono::seconds(60), options);
        if (!result) {
            ADD_FAILURE() << result.error().localizedDescription().toStdString();
            return -1;
        }
        peerOutput = QString::fromUtf8(result->standardOutput + result->standardError);
        return result->termination.status;
    }

    // A file that cannot be opened records a failure but does not stop the test; the caller then
    // gets empty bytes.
    QByteArray archive(const QString& name) const {
        QFile file(folder.filePath(name + QStringLiteral(".archive")));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        return file.readAll();
    }

    // What the agent does with a host message: decodes it and calls the
    // application's sendData:withError:.
    platform::Expected<QVariantMap> deliver(const QString& name) {
        // A decoding error goes back to the caller and the interface is never called, so a refused
        // archive cannot reach dispatch.
        auto message = tessera::hostmessage::decodeHostMessage(archive(name));
        if (message)
            interface->sendData(*message, std::nullopt);
        return message;
    }

    // Writes the host messages sent since `from` as the peer's replies of `name`.
    void keepReplies(const QString& name, std::size_t from) {
        const auto messages = agent->hostMessages();
        for (std::size_t index = from; index < messages.size(); ++index) {
            // Numbering restarts for each name: with from at 4 and six messages sent, the files
            // end in .reply.0 and .reply.1. When nothing was sent, no file is written.
            QFile file(folder.filePath(QStringLiteral("%1.reply.%2").arg(name).arg(index - from)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // The file closes at the end of this pass, so its bytes are written out before the
            // peer is asked to check them.
            file.write(platform::keyedArchive(messages[index]));
        }
    }

    QTemporaryDir folder;
    std::shared_ptr<tessera::TSInterfaceImp> interface;
    std::shared_ptr<tessera::TSScreenSharingRequest> open;
    // The checks that SetUp replaced, held until TearDown.
    tessera::TSStartOperation::IdentityChecks identityChecks;
    QString peerOutput;
};

// Runs the messages one after another on a single fixture, so state left by one is seen by the
// next and the order of rows matters. A row pairs an archive name with the step that supplies
// outside answers after delivery; nullptr means no such step is needed.
TEST_F(HostMessageArchiveTest, EveryHostMessageIsDecodedDispatchedAndAnsweredWithItsKindsKept) {
    // What the web service and the windows answer for each message.
    const std::vector<std::pair<QString, std::function<void(HostMessageArchiveTest&)>>> messages = {
        {QStringLiteral("start_older"), [](HostMessageArchiveTest& t) {
             // This start needs two web service answers in this order; the second brings the new
             // lsid.
             t.webService->answerCode(0, {}, 1064);
             t.webService->answerCode(0, {{QStringLiteral("lsid"), QStringLiteral("LS-new")}}, 1001);
         }},
        {QStringLiteral("start_newer"), nullptr},
        {QStringLiteral("stop"), [](HostMessageArchiveTest& t) {
             // The web service is answered before the window's stop is run; the next row has only
             // the window's part.
             t.webService->answerCode(0, {}, 1111);
             t.windows->runStops();
         }},
        {QStringLiteral("stop_primary_interaction"), [](HostMessageArchiveTest& t) { t.windows->runStops(); }},
        {QStringLiteral("interaction_notify"), nullptr},
        {QStringLiteral("consult_transfer_newer"), [](HostMessageArchiveTest& t) { t.webService->answerCode(0, {}, 1013); }},
        {QStringLiteral("consult_transfer_older"), [](HostMessageArchiveTest& t) { t.webService->answerCode(0, {}, 1004); }},
        {QStringLiteral("update_caseid_newer"), [](HostMessageArchiveTest& t) { t.webService->answerCode(0, {}, 1007); }},
        {QStringLiteral("update_caseid_older"), nullptr},
        {QStringLiteral("get_active_sessions_newer"), nullptr},
        {QStringLiteral("get_active_sessions_older"), nullptr},
        {QStringLiteral("diagnostics"), nullptr},
        {QStringLiteral("diagnostics_row_closed"), nullptr},
    };
    for (const auto& [name, drive] : messages) {
        SCOPED_TRACE(name.toStdString());
        // The protocol is set anew for each row, so none inherits it. Only start_older uses the
        // older one; other names ending in _older are still delivered under the newer protocol.
        if (name == QStringLiteral("start_older"))
            hostOfOlderProtocol();
        else
            hostOfNewerProtocol();
        // Counted before delivery, because a reply may be sent during deliver() itself as well as
        // during the step that follows.
        const std::size_t from = agent->hostMessages().size();
        const auto message = deliver(name);
        ASSERT_TRUE(message) << message.error().localizedDescription().toStdString();
        // Calling an empty std::function would throw, so rows with nullptr are skipped here.
        if (drive)
            drive(*this);
        keepReplies(name, from);
        // A request still held would be left for the next row's answers to meet.
        EXPECT_EQ(webService->heldCount(), 0u);
    }

    // The remote-support console's session key, sent by the application.
    const auto event = TSOperation::eventOperationWithID(
        QStringLiteral("SHARE_SESSION_KEY"), QVariantMap{{QStringLiteral("QUILLETInteractionId"), QStringLiteral("ixn-console")},
                                                         {QStringLiteral("communicationMode"), QStringLiteral("CHAT")},
                                                         {QStringLiteral("SESSION_KEY_MSG"), QStringLiteral("Your key")},
                                                         {QStringLiteral("outpostSessionKey"), QStringLiteral("123-456")}});
    const std::size_t from = agent->hostMessages().size();
    event->excecuteWithCompletionHandler(nullptr);
    keepReplies(QStringLiteral("share_session_key"), from);

    // One check covers the replies of all rows, so it has to come after the last keepReplies().
    EXPECT_EQ(runPeer({QStringLiteral("check"), folder.path()}), 0) << peerOutput.toStdString();

    // The diagnostics request reached the bridge with the host's values.
    ASSERT_EQ(application->diagnostics.size(), 1u);
    const tessera::NBRequest& diagnostics = *application->diagnostics[0];
    EXPECT_EQ(diagnostics.tabId(), QStringLiteral("12"));
    EXPECT_EQ(diagnostics.caseId(), QStringLiteral("77"));
    EXPECT_EQ(diagnostics.maskedSerialNumber(), QStringLiteral("C02SERIAL"));
    EXPECT_EQ(diagnostics.minTestDuration(), 1);
    EXPECT_EQ(diagnostics.maxTestDuration(), 5);
    EXPECT_EQ(application->closedRows, (std::vector<std::pair<QString, QString>>{{QStringLiteral("12"), QStringLiteral("3")}}));
    // Searches the log of the whole run, since any of the messages above could have leaked the
    // value.
    for (const QString& line : loggedMessages())
        EXPECT_FALSE(line.contains(QStringLiteral("verification-secret"))) << line.toStdString();
}

TEST_F(HostMessageArchiveTest, InputThatIsNoHostMessageIsRefusedClearlyAndChangesNothing) {
    // Taken after SetUp, so operations already alive are not mistaken for ones started by bad
    // input.
    const auto liveBefore = TSOperation::liveOperations();
    for (const char* name : {"not_a_dictionary", "message_id_boolean", "message_id_word", "truncated", "not_an_archive"}) {
        SCOPED_TRACE(name);
        const auto message = deliver(QLatin1String(name));
        ASSERT_FALSE(message);
        EXPECT_EQ(message.error().domain(), tessera::hostmessage::HostMessageErrorDomain);
        EXPECT_EQ(message.error().code(), tessera::hostmessage::HostMessageFormatError);
        // Domain and code are the same for all five inputs, so the debug description must say
        // something about the cause.
        EXPECT_FALSE(message.error().userInfo().value(platform::Error::DebugDescriptionKey).toString().isEmpty());
    }

    // What the link hands over as it stands: refused with a log line (the
    // empty text of the agent's handshake is not worth one).
    interface->sendData(QString(""), std::nullopt);
    // A valid message wrapped in a list is still refused; it is not unpacked.
    interface->sendData(QVariantList{QVariantMap{{QStringLiteral("MESSAGE_ID"), number(1001)}}}, std::nullopt);
    // QVariant would convert true to the number 1, so the kind of MESSAGE_ID has to be judged, not
    // just whether it converts.
    interface->sendData(QVariantMap{{QStringLiteral("MESSAGE_ID"), true}, {QStringLiteral("TXN_GUID"), QStringLiteral("g")}},
                        std::nullopt);
    // Carries the lsid of the open request, so a mistaken dispatch would have a real session to
    // act on.
    interface->sendData(QVariantMap{{QStringLiteral("MESSAGE_ID"), QVariantMap()}, {QStringLiteral("LSID"), QStringLiteral("LS-open")}},
                        std::nullopt);
    const QStringList lines = loggedMessages();
    // Four calls give three lines: the list, the boolean and the map are logged, the empty text is
    // not.
    EXPECT_EQ(lines.filter(QStringLiteral("Refused host message")).size(), 3) << lines.join(QLatin1Char('\n')).toStdString();

    EXPECT_EQ(TSOperation::liveOperations(), liveBefore);
    EXPECT_TRUE(agent->sent().empty());
    EXPECT_TRUE(webService->requestsOf(1111).empty());
    EXPECT_TRUE(windows->stops.empty());
    // Both sessions from SetUp must survive, even though one refused message named their lsid.
    EXPECT_EQ(open->sessions()->size(), 2u);
}

// Follows one operation from sending to completion. The host's answer is matched to the waiting
// operation by TXN_GUID, and the completion handler may run only once even when the answer arrives
// twice.
TEST_F(HostMessageArchiveTest, TheHostsAnswerToTheSessionKeyReachesTheConsoleFlowOnce) {
    const auto event = TSOperation::eventOperationWithID(
        QStringLiteral("SHARE_SESSION_KEY"), QVariantMap{{QStringLiteral("outpostSessionKey"), QStringLiteral("123-456")}});
    int calls = 0;
    QVariantMap answerSeen;
    // The handler refers to the two locals above, so they must outlive the operation's wait; the
    // count shows when and how often it ran.
    event->excecuteWithCompletionHandler([&](const QVariant& reply, const platform::OptionalError& error) {
        ++calls;
        EXPECT_FALSE(error);
        answerSeen = reply.toMap();
    });
    ASSERT_EQ(agent->hostMessages().size(), 1u);
    const QVariantMap sent = agent->hostMessages()[0];
    // The event was given no interaction, and the message then says "NA" instead of leaving the
    // key out.
    EXPECT_EQ(sent.value(QStringLiteral("INTERACTION_ID")), QStringLiteral("NA"));
    const QString guid = sent.value(QStringLiteral("TXN_GUID")).toString();
    EXPECT_EQ(guid, event->txtID());
    // Sending alone does not complete the operation; it waits for the host.
    EXPECT_EQ(calls, 0);

    // The answer can be written only now, because it must carry the identifier made for this
    // operation.
    ASSERT_EQ(runPeer({QStringLiteral("answer"), folder.path(), guid}), 0) << peerOutput.toStdString();
    ASSERT_TRUE(deliver(QStringLiteral("share_session_key_answer")));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(answerSeen.value(QStringLiteral("TXN_GUID")), guid);
    EXPECT_EQ(answerSeen.value(QStringLiteral("RESPONSE_CODE")), QStringLiteral("0"));

    // The same answer again finds nothing waiting: a fresh event absorbs it.
    ASSERT_TRUE(deliver(QStringLiteral("share_session_key_answer")));
    EXPECT_EQ(calls, 1);
    // Neither the answered operation nor the one made for the repeated answer may stay registered.
    EXPECT_TRUE(TSOperation::liveOperations().empty());
}

} // namespace
} // namespace operations_testing
