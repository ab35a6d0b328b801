// Host messages from outside: keyed archives as the host writes them. The
// decoder never crashes and accepts only dictionaries whose MESSAGE_ID can name
// an operation; what it accepts archives and decodes back to the same value;
// and dispatching it to the application's operations, with a web service that
// fails every request and windows that stop at once, neither crashes nor
// leaves an operation listed once the queues are drained.
#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/TSTWSChannel.h"
#include "app/channels/operations/OperationNeighbours.h"
#include "app/channels/operations/OperationSupport.h"
#include "app/channels/operations/TSInterfaceImp.h"
#include "app/channels/operations/TSOperation.h"
#include "app/channels/operations/TSStartOperation.h"
#include "app/shell/TSMainViewController.h"
#include "app/shell/TSSAppDelegate.h"
#include "libs/launchagent/HostMessage.h"
#include "platform/Bundle.h"
#include "platform/KeyedArchive.h"
#include "platform/ManualQueue.h"
#include "platform/PropertyList.h"
#include "platform/Value.h"
#include "testing/BuildPaths.h"
#include "testing/WebServiceStandIn.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <cstdlib>

namespace {

class FailingWebService : public tessera::TSTWSChannel {
public:
    FailingWebService() : TSTWSChannel(testing_support::standInChannelNeighbours()) {}
    void sendData(const QVariant&, ReplyHandler handler) override {
        if (handler)
            handler(QVariant(), platform::Error(QStringLiteral("NSURLErrorDomain"), -1009, QStringLiteral("offline")));
    }
};

class SinkLink : public tessera::TSCommunicationChannel {
public:
    void sendData(const QVariant&, ReplyHandler) override {}
};

class ImmediateWindows : public tessera::SessionWindows {
public:
    void stopSessionFromQuillet(const QString&, StopHandler handler) override {
        if (handler)
            handler(QVariantMap{{QStringLiteral("responseCode"), platform::number(qint64(0))}});
    }
    bool closeAllAdvisorWindowsAndQuitApp(bool) override { return true; }
};

class QuietApplication : public tessera::ApplicationActions {
public:
    void terminate() override {}
};

std::shared_ptr<platform::ManualQueue> queue;
std::shared_ptr<tessera::TSInterfaceImp> application;

bool prepare() {
    static QTemporaryDir folder;
    const QString resources = folder.filePath(QStringLiteral("Tessera.app/Contents/Resources"));
    if (!folder.isValid() || !QDir().mkpath(resources))
        return false;
    for (const char* table : {"OperationMapping.plist", "EventMapping.plist"}) {
        if (!QFile::copy(testing_support::besideProgram(QStringLiteral(TESSERA_APP_RESOURCES "/") + QLatin1String(table)),
                         resources + QLatin1Char('/') + QLatin1String(table)))
            return false;
    }
    platform::writePropertyListFile(resources + QStringLiteral("/SystemSetting.plist"),
                                    QVariantMap{{QStringLiteral("TSSMaxSessionCount"), platform::number(qint64(3))}},
                                    platform::PlistFormat::Xml);
    platform::Bundle::setMainForTesting(folder.filePath(QStringLiteral("Tessera.app")));
    tessera::TSCommunicationChannel::setChannelForTesting(0, std::make_shared<FailingWebService>());
    tessera::TSCommunicationChannel::setChannelForTesting(1, std::make_shared<SinkLink>());
    tessera::TSStartOperation::setIdentityChecksForTesting(
        {[](platform::OptionalError*) { return std::optional<QString>(QStringLiteral("advisor@corvana.example")); },
         [](const QString&, const std::function<void(qint64, qint64, bool)>& handler) { handler(0, 0, false); }});
    queue = platform::ManualQueue::create();
    tessera::operations::setMainQueue(queue);
    tessera::operations::setBackgroundQueue(queue);
    // The operations get the coordinator, windows that stop at once and an
    // application that does not end, as the application's composition hands them.
    const auto controller = tessera::TSMainViewController::sharedController();
    const tessera::OperationNeighbours neighbours(
        controller, controller->appDelegate(), std::make_shared<ImmediateWindows>(), std::make_shared<QuietApplication>(),
        std::make_shared<tessera::JoinBookkeeping>(), std::make_shared<tessera::TrainingCoordinator>(),
        std::make_shared<tessera::SharedSettingsWindows>());
    tessera::TSOperation::composeWith(neighbours);
    application = std::make_shared<tessera::TSInterfaceImp>(neighbours);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool prepared = prepare();
    if (!prepared)
        std::abort();
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto message = tessera::hostmessage::decodeHostMessage(bytes);
    if (!message) {
        if (message.error().domain() != tessera::hostmessage::HostMessageErrorDomain)
            std::abort();
        return 0;
    }
    if (tessera::hostmessage::messageIdentifierKindError(*message))
        std::abort();
    // Compared as archives: a real that is not a number is unequal to itself.
    const QByteArray written = platform::keyedArchive(*message);
    const auto again = platform::keyedUnarchive(written, platform::ArchiveRootKind::Dictionary);
    if (!again || platform::keyedArchive(*again) != written)
        std::abort();

    for (const bool newer : {false, true}) {
        tessera::TSMainViewController::sharedController()->setIsNewQuillet(newer);
        application->sendData(*message, std::nullopt);
        queue->advance(std::chrono::seconds(30));
    }
    if (!tessera::TSOperation::liveOperations().empty())
        std::abort();
    return 0;
}
