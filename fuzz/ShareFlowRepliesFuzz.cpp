// Web-service replies from outside as the share flows' base view model
// handles them: the device list, the two initiate forms and the revalidation
// of the cloud account. Nothing crashes, every completion runs exactly once,
// and a device list never holds more devices than its reply listed.
#include "app/channels/TSTWSChannel.h"
#include "app/sharedsettings/data/AdvisorInfo.h"
#include "app/sharedsettings/data/SharedSettingsModels.h"
#include "app/sharedsettings/data/TSBaseViewModel.h"
#include "app/shareflows/TSBaseShareModel.h"
#include "app/shareflows/TSBaseShareSessionModel.h"
#include "app/signin/TSUserSession.h"
#include "frameworks/networking/LintelLog.h"
#include "platform/FakeIdentityMessaging.h"
#include "platform/Json.h"
#include "platform/ManualQueue.h"
#include "platform/Value.h"
#include "testing/FoundationComposition.h"
#include "testing/WebServiceStandIn.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <deque>

namespace {

// Keeps each request's handler until the input answers it.
class CapturingChannel : public tessera::TSTWSChannel {
public:
    CapturingChannel() : TSTWSChannel(testing_support::standInChannelNeighbours()) {}
    void sendData(const QVariant&, ReplyHandler handler) override { handlers.push_back(std::move(handler)); }
    std::deque<ReplyHandler> handlers;
};

struct Fixture {
    Fixture() {
        tessera::TSUserSession::setQueuesForTesting({main, main});
        tessera::TSBaseViewModel::setMainQueueForTesting(main);
        platform::IdentityMessaging::setShared(std::make_shared<platform::FakeIdentityMessaging>());
        tessera::TSCommunicationChannel::setChannelForTesting(0, channel);
        // The foundation asks the advisor's session, as main composes it.
        testing_support::composeFoundation(nullptr, tessera::TSUserSession::currentSession());
    }
    std::shared_ptr<platform::ManualQueue> main = platform::ManualQueue::create(QStringLiteral("main"));
    std::shared_ptr<CapturingChannel> channel = std::make_shared<CapturingChannel>();
};

// Answers every waiting request with the reply.
void answerAll(Fixture& fixture, const QVariant& reply) {
    while (!fixture.channel->handlers.empty()) {
        auto handler = std::move(fixture.channel->handlers.front());
        fixture.channel->handlers.pop_front();
        handler(reply, std::nullopt);
    }
    fixture.main->runUntilIdle();
}

qsizetype listedDevices(const QVariant& reply) {
    const QVariant list = reply.toMap().value(QStringLiteral("returnParams")).toMap().value(QStringLiteral("deviceDetails"));
    return platform::isArray(list) ? list.toList().size() : 0;
}

} // namespace

// The networking framework's lines go nowhere: its file logger would take
// over the standard error, where a crash report must show, and write a log
// file for every input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    lintel::setLogWriter([](const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture fixture;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto parsed = platform::parseJson(bytes);
    if (!parsed)
        return 0;

    tessera::TSUserSession::currentSession()->setInfo(
        {{QStringLiteral("fromId"), QStringLiteral("ann@corvana.example")}, {QStringLiteral("advisorBusinessUnit"), QStringLiteral("AC")}});
    const auto viewModel = std::make_shared<tessera::TSBaseViewModel>();
    const auto request = tessera::SharedSettingsModel::createShareModel();
    request->setAdvisorInfo(std::make_shared<tessera::AdvisorInfo>());
    request->addSession({});
    viewModel->setSessionRequest(request);

    int completions = 0;
    viewModel->getDeviceList([&completions](const std::optional<QString>&, const platform::OptionalError&) { ++completions; });
    viewModel->executeInitiateSessionAPI([&completions](const std::optional<QVariantMap>&, const platform::OptionalError&) { ++completions; });
    viewModel->executeInitiateSessionNewAPI([&completions](const std::optional<QVariantMap>&, const platform::OptionalError&) { ++completions; });
    viewModel->executeRevalidateApi({}, QStringLiteral("ann@corvana.example"), nullptr);
    answerAll(fixture, *parsed);
    answerAll(fixture, *parsed);  // what the replies sent in turn (the event log)
    if (completions != 3)
        std::abort();
    if (viewModel->getActiveSession()->devices().size() > listedDevices(*parsed))
        std::abort();
    return 0;
}
