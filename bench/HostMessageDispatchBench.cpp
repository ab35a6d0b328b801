// A host message from its keyed archive to the operation that answers it, per
// message: the bare keyed-archive decode of the same bytes next to decode plus
// dispatch (the object the agent calls, the operation table read from the
// bundle, the operation run and its reply built and handed to the link).
#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/TSTWSChannel.h"
#include "app/channels/operations/TSInterfaceImp.h"
#include "app/channels/operations/TSOperation.h"
#include "app/channels/operations/TSScreenSharingRequest.h"
#include "app/shell/TSMainViewController.h"
#include "app/signin/TSUserSession.h"
#include "app/views/TSBaseAdvisorWindowController.h"
#include "libs/launchagent/HostMessage.h"
#include "platform/Bundle.h"
#include "platform/KeyedArchive.h"
#include "platform/PropertyList.h"
#include "platform/Value.h"
#include "testing/ApplicationComposition.h"
#include "testing/BuildPaths.h"
#include "testing/WebServiceStandIn.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using platform::number;

// The link and the web service take what they are given and answer nothing.
class SinkChannel : public tessera::TSTWSChannel {
public:
    SinkChannel() : TSTWSChannel(testing_support::standInChannelNeighbours()) {}
    void sendData(const QVariant& payload, ReplyHandler) override { benchmark::DoNotOptimize(payload); }
};

bool prepareApplication(const QTemporaryDir& folder) {
    const QString contents = folder.filePath(QStringLiteral("Tessera.app/Contents"));
    if (!QDir().mkpath(contents + QStringLiteral("/Resources")))
        return false;
    if (!platform::writePropertyListFile(contents + QStringLiteral("/Info.plist"),
                                         QVariantMap{{QStringLiteral("ApiVersion"), QStringLiteral("3.1")}},
                                         platform::PlistFormat::Xml))
        return false;
    for (const char* table : {"OperationMapping.plist", "EventMapping.plist"})
        if (!QFile::copy(testing_support::besideProgram(QStringLiteral(TESSERA_APP_RESOURCES "/") + QLatin1String(table)),
                         contents + QStringLiteral("/Resources/") + QLatin1String(table)))
            return false;
    platform::Bundle::setMainForTesting(folder.filePath(QStringLiteral("Tessera.app")));
    // The operations, the views, the foundation and the sign-in composed as
    // main composes them, over the coordinator's own windows.
    testing_support::composeApplication();

    tessera::TSUserSession::currentSession()->setInfo({{QStringLiteral("tesseraId"), QStringLiteral("4242")}});
    const auto controller = tessera::TSMainViewController::sharedController();
    controller->setIsNewQuillet(true);
    const auto request = tessera::TSScreenSharingRequest::requestWithInfo({{QStringLiteral("lsid"), QStringLiteral("LS-1")}});
    if (platform::writePropertyListFile(contents + QStringLiteral("/Resources/SystemSetting.plist"),
                                        QVariantMap{{QStringLiteral("TSSMaxSessionCount"), number(qint64(3))}},
                                        platform::PlistFormat::Xml)) {
        request->addSessionWithInfo({{QStringLiteral("lsid"), QStringLiteral("LS-1")}, {QStringLiteral("caseId"), QStringLiteral("1")}});
        request->addSessionWithInfo({{QStringLiteral("lsid"), QStringLiteral("LS-1")}, {QStringLiteral("caseId"), QStringLiteral("2")}});
    }
    auto window = std::make_shared<tessera::TSBaseAdvisorWindowController>();
    window->setRequestSession(request);
    controller->addAdvisorWindowController(window);
    for (int identifier : {0, 1})
        tessera::TSCommunicationChannel::setChannelForTesting(identifier, std::make_shared<SinkChannel>());
    return true;
}

struct Message {
    const char* name;
    QVariantMap value;
};

std::vector<Message> messages() {
    const QString guid = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    return {
        {"active_sessions", {{"MESSAGE_ID", number(qint64(2002))}, {"EVENT_TYPE", "GET_ACTIVE_SESSIONS"}, {"TXN_GUID", guid}}},
        {"start_newer", {{"MESSAGE_ID", number(qint64(2000))}, {"TXN_GUID", guid}, {"INTERACTION_ID", "INT-1234567890"},
                         {"COMMUNICATION_TYPE", "CHAT"}, {"SHARE_TYPE", "SSR"}, {"CASEID", "4711"}}},
        {"case_update_refused", {{"MESSAGE_ID", number(qint64(1002))}, {"EVENT_TYPE", "UPDATE_CASEID"}, {"TXN_ID", "T-1"},
                                 {"INTERACTIONID", "INT-1"},
                                 {"EVENT_PARAM", QVariantList{QVariantMap{{"LSID", "LS-1"}, {"CASEID", "12a"}}}}}},
    };
}

void bareDecode(benchmark::State& state, const QByteArray& bytes) {
    for (auto _ : state) {
        auto decoded = platform::keyedUnarchive(bytes, platform::ArchiveRootKind::Dictionary);
        if (!decoded)
            state.SkipWithError("the message did not decode");
        benchmark::DoNotOptimize(decoded);
    }
    state.SetLabel(std::to_string(bytes.size()) + " bytes");
}

void decodeAndDispatch(benchmark::State& state, const QByteArray& bytes,
                       const std::shared_ptr<tessera::TSInterfaceImp>& application) {
    for (auto _ : state) {
        auto message = tessera::hostmessage::decodeHostMessage(bytes);
        if (!message) {
            state.SkipWithError("the message did not decode");
            break;
        }
        application->sendData(*message, std::nullopt);
    }
    if (!tessera::TSOperation::liveOperations().empty())
        state.SkipWithError("an operation stayed listed");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid() || !prepareApplication(folder)) {
        std::fprintf(stderr, "the application's bundle and its operation tables could not be set up in %s\n",
                     qPrintable(folder.path()));
        return 1;
    }
    const auto application = std::make_shared<tessera::TSInterfaceImp>(tessera::TSOperation::factoryNeighbours());
    for (const Message& message : messages()) {
        const QByteArray bytes = platform::keyedArchive(message.value);
        benchmark::RegisterBenchmark((std::string("bare_keyed_archive_decode/") + message.name).c_str(),
                                     [bytes](benchmark::State& state) { bareDecode(state, bytes); });
        benchmark::RegisterBenchmark((std::string("decode_and_dispatch/") + message.name).c_str(),
                                     [bytes, application](benchmark::State& state) { decodeAndDispatch(state, bytes, application); });
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
