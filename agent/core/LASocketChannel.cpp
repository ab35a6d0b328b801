#include "agent/core/LASocketChannel.h"

#include "agent/core/AgentQueue.h"
#include "agent/core/LAAppState.h"
#include "agent/core/LAAutoRegistrationHandler.h"
#include "agent/core/LADistributedServerChannel.h"
#include "agent/core/TSLAUtility.h"
#include "libs/agentlogger/AgentLogLine.h"
#include "libs/launchagent/HostMessage.h"
#include "libs/launchagent/TSLaunchAgentInterface.h"
#include "platform/Bundle.h"
#include "platform/Clock.h"
#include "platform/KeyedArchive.h"
#include "platform/LoopbackPeer.h"
#include "platform/Mutex.h"
#include "platform/ResidentMemory.h"
#include "platform/Value.h"

#include <unistd.h>

namespace agent {

namespace hm = tessera::hostmessage;

namespace {

const QString SocketPortTable = QStringLiteral("SocketPort");
const QString PortAddressKey = QStringLiteral("PORT_ADDRESS");
const QString DefaultHostApplication = QStringLiteral("Bastion");
const QString AgentApiVersion = QStringLiteral("1.0");
const QString AgentDomain = QStringLiteral("com.corvana.Halyard.TesseraAgent");
constexpr qint64 NoSerialNumberCode = 10;
constexpr qint64 StandaloneErrorCode = 1000;
constexpr qint64 CloseTesseraErrorCode = 1003;

std::optional<QString> optionalString(const QVariant& value) {
    if (!value.isValid() || platform::isNull(value))
        return std::nullopt;
    return platform::stringValue(value);
}

bool isAuthenticationReply(const QVariant& data) {
    if (!platform::isDictionary(data))
        return false;
    const auto id = hm::messageIdentifier(data.toMap());
    return id && (*id == hm::AuthenticationReply || *id == hm::OlderAuthenticationReply);
}

} // namespace

LASocketChannel::LASocketChannel() {
    setCommunicationState(Waiting);
}

LASocketChannel::~LASocketChannel() = default;

std::shared_ptr<LASocketChannel> LASocketChannel::create() {
    return std::shared_ptr<LASocketChannel>(new LASocketChannel());
}

void LASocketChannel::onMainQueue(std::function<void(LASocketChannel&)> work) {
    const auto queue = mainQueue();
    if (queue->isCurrent()) {
        work(*this);
        return;
    }
    queue->async([weak = weak_from_this(), work = std::move(work)] {
        if (const auto self = weak.lock())
            work(*self);
    });
}

void LASocketChannel::startWithBlock(ErrorBlock block) {
    TAV_LOG_FUNCTION("-[LASocketChannel startWithBlock:]");
    asyncSocket_ = platform::Socket::create(weak_from_this(), mainQueue(), mainQueue());
    const auto table = platform::Bundle::main().dictionaryForResource(SocketPortTable);
    const quint16 configured = table ? quint16(platform::intValue(table->value(PortAddressKey))) : 0;

    [&] {
        if (const auto listening = asyncSocket_->acceptOnPort(configured); !listening) {
            if (block)
                block(listening.error());
            TA_LOG_INFO("AcceptOnPort Error Status = %@", listening.error());
            return;
        }
        const quint16 port = asyncSocket_->localPort();
        TA_LOG_INFO("Socket Port: %hu", port);
        const auto serialNumber = TSLAUtility::machineSerialNumber();
        if (!serialNumber) {
            if (block)
                block(platform::Error(AgentDomain, NoSerialNumberCode, QStringLiteral("Problem fetching Serial Number.")));
            return;
        }
        publish(port, *serialNumber);
    }();

    std::weak_ptr<LASocketChannel> weak = weak_from_this();
    quilletModeObservation_ = LAAppState::getInstance()->addQuilletModeObserver([weak](bool, bool mode) {
        if (const auto self = weak.lock())
            self->onQuilletModeChanged(mode);
    });
}

void LASocketChannel::publish(quint16 port, const QString& serialNumber) {
    TAV_LOG_FUNCTION("-[LASocketChannel startWithBlock:]");
    const QString type = QStringLiteral("_TS%1._tcp.").arg(serialNumber);
    netService_ = platform::DiscoverableService::create(QStringLiteral("local."), type, QString(), port, mainQueue());
    TA_LOG_INFO("Bonjour service Created %@", type);
    netService_->setDelegate(weak_from_this());
    netService_->publish();
    TA_LOG_INFO("Bonjour service Publish");

    const QString uidType =
        QStringLiteral("_%1TS%2._tcp.").arg(::getuid()).arg(TSLAUtility::machineSerialNumber().value_or(serialNumber));
    uidNetService_ = platform::DiscoverableService::create(QStringLiteral("local."), uidType, QString(), port, mainQueue());
    TA_LOG_INFO("Bonjour service Created %@", uidType);
    uidNetService_->setDelegate(weak_from_this());
    uidNetService_->publish();
    TA_LOG_INFO("UID Bonjour service Publish");
}

void LASocketChannel::serviceDidPublish(platform::DiscoverableService& service) {
    TAV_LOG_FUNCTION("-[LASocketChannel netServiceDidPublish:]");
    TA_LOG_INFO("Bonjour Service Published: domain(%@) type(%@) name(%@) port(%ld)", service.domain(), service.type(),
                service.name(), qint64(service.port()));
}

void LASocketChannel::serviceDidNotPublish(platform::DiscoverableService& service, const QVariantMap& errorDictionary) {
    TAV_LOG_FUNCTION("-[LASocketChannel netService:didNotPublish:]");
    TA_LOG_INFO("Failed to Publish Service: domain(%@) type(%@) name(%@) - %@", service.domain(), service.type(),
                service.name(), errorDictionary);
}

void LASocketChannel::listenWithBlock(ListenBlock block) {
    platform::MutexLock lock(mutex_);
    listenBlock_ = std::move(block);
}

void LASocketChannel::stopWithBlock(ErrorBlock block) {
    TAV_LOG_FUNCTION("-[LASocketChannel stopWithBlock:]");
    TA_LOG_INFO("START");
    platform::SocketPtr connected;
    {
        platform::MutexLock lock(mutex_);
        stopBlock_ = std::move(block);
        connected = std::exchange(connectedAsyncSocket_, nullptr);
    }
    if (connected) {
        TA_LOG_INFO("Disconnecting Socket");
        connected->disconnect();
    }
}

bool LASocketChannel::sendStandaloneError() {
    TAV_LOG_FUNCTION("-[LASocketChannel sendStandaloneError]");
    TA_LOG_INFO("[sendStandaloneError] Checking for Standalone Mode..");
    return platform::boolValue(LAAppState::getInstance()->value(LAAppState::StandaloneKey));
}

void LASocketChannel::showAlert() {
    TAV_LOG_FUNCTION("-[LASocketChannel showAlert]");
    TA_LOG_INFO("show Alert the application is running in standalone");
    if (const auto link = channelWithIdentifier(DistributedLink))
        link->sendData(errorObject(platform::Error(tessera::launchagent::AgentDistributedObjectErrorDomain,
                                                   StandaloneErrorCode)),
                       [](const QVariant&, const platform::OptionalError&) {});
    platform::SocketPtr connected;
    {
        platform::MutexLock lock(mutex_);
        connected = std::exchange(connectedAsyncSocket_, nullptr);
    }
    if (connected)
        connected->disconnect();
}

void LASocketChannel::closeTessera(const std::optional<platform::RunningApplication>& launchedForHost) {
    TAV_LOG_FUNCTION("-[LASocketChannel closeTessera]");
    TA_LOG_INFO("msg=Closing Tessera application.");
    bool asked = false;
    if (LADistributedServerChannel::isTesseraRunning())
        if (const auto link = channelWithIdentifier(DistributedLink))
            // The link answers within the call.
            link->sendData(errorObject(platform::Error(tessera::launchagent::AgentDistributedObjectErrorDomain,
                                                       CloseTesseraErrorCode)),
                           [&asked](const QVariant&, const platform::OptionalError& error) { asked = !error; });
    // Started for the host a moment ago and not on the link yet: it would
    // sign in for nobody and take the next host's messages. It quits now.
    if (!asked && launchedForHost && platform::ApplicationLauncher::shared()->terminate(*launchedForHost))
        TA_LOG_INFO("msg=Tessera, started for the host that has gone, is not on the link yet: asked it to quit.");
}

void LASocketChannel::socketDidAcceptNewSocket(platform::Socket&, std::shared_ptr<platform::Socket> newSocket) {
    sequence_.check("the host socket channel");
    TAV_LOG_FUNCTION("-[LASocketChannel socket:didAcceptNewSocket:]");
    const QString host = newSocket->connectedHost();
    const quint16 port = newSocket->connectedPort();
    const auto peer = platform::checkLoopbackPeerIsOwnUser(
        {newSocket->localHost(), newSocket->localPort(), host, port});
    if (!peer) {
        TA_LOG_INFO("[didAcceptNewSocket]=Error=%@", platform::format("Refusing host %@:%hu: %@", host, port, peer.error()));
        newSocket->disconnect();
        return;
    }
    // A host that has gone (closed, reset, or past its time) while its end
    // waits to be reported keeps no new host out: its end is handled now.
    platform::SocketPtr held;
    {
        platform::MutexLock lock(mutex_);
        held = connectedAsyncSocket_;
    }
    if (held && hostHasGone(*held)) {
        TA_LOG_INFO("[didAcceptNewSocket] %@",
                    platform::format("The connected host %@:%hu has gone.", held->connectedHost(), held->connectedPort()));
        held->disconnect();
        connectedHostGone(*held, std::nullopt);
    }
    bool hostConnected = false;
    {
        platform::MutexLock lock(mutex_);
        hostConnected = connectedAsyncSocket_ != nullptr;
    }
    if (hostConnected) {
        addNewcomer(newSocket);
        return;
    }
    acceptHost(newSocket);
}

void LASocketChannel::acceptHost(const platform::SocketPtr& newSocket) {
    sequence_.check("the host socket channel");
    TAV_LOG_FUNCTION("-[LASocketChannel socket:didAcceptNewSocket:]");
    {
        platform::MutexLock lock(mutex_);
        connectedAsyncSocket_ = newSocket;
        writingWaitsSince_.reset();        awaitingAuthentication_ = true;
        launchedForHost_.reset();
    }
    TA_LOG_INFO("[didAcceptNewSocket] %@",
                platform::format("Accepted new socket from %@:%hu", newSocket->connectedHost(), newSocket->connectedPort()));
    connectedSockets_.push_back(newSocket);
    newSocket->setReadBufferLimit(ReadBufferLimit);
    reader_.reset();
    readArmed_ = false;
    armReadIfRoom();

    TA_LOG_INFO("[didAcceptNewSocket] Start socket handshake timer.");
    if (timerSocket_)
        timerSocket_->invalidate();
    timerSocket_ = platform::Timer::singleShot(mainQueue(), HandshakeTimeout, [weak = weak_from_this()] {
        if (const auto self = weak.lock())
            self->onHandshakeTimeout();
    });

    ListenBlock listen;
    {
        platform::MutexLock lock(mutex_);
        listen = listenBlock_;
    }
    if (listen)
        listen(QVariant(), std::nullopt);
    setCommunicationState(Connected);
    LAAutoRegistrationHandler::currentSession()->resetAutoRegistrationRetryCounter();

    if (sendStandaloneError()) {
        TA_LOG_INFO("[didAcceptNewSocket] Tessera is running in standlone mode, disconnect host app socket");
        newSocket->disconnect();
        setCommunicationState(Closed);
        invalidateHandshakeTimer();
        showAlert();
    }
    TA_LOG_INFO("[didAcceptNewSocket] END");
}

void LASocketChannel::addNewcomer(const platform::SocketPtr& socket) {
    sequence_.check("the host socket channel");
    TAV_LOG_FUNCTION("-[LASocketChannel socket:didAcceptNewSocket:]");
    const QString peer = platform::format("Host:%@, Port:%hu", socket->connectedHost(), socket->connectedPort());
    if (int(newcomers_.size()) >= MaximumNewcomers) {
        TA_LOG_INFO("[didAcceptNewSocket]=Error=%@", QStringLiteral("Disconnecting already connected socket. ") + peer);
        socket->disconnect();
        return;
    }
    TA_LOG_INFO("[didAcceptNewSocket] %@", QStringLiteral("A host is connected: reading the handshake of the new one. ") + peer);
    auto newcomer = std::make_unique<Newcomer>();
    newcomer->socket = socket;
    newcomer->timer = platform::Timer::singleShot(mainQueue(), HandshakeTimeout, [weak = weak_from_this(), socket] {
        const auto self = weak.lock();
        if (!self || !self->newcomerWithSocket(*socket))
            return;
        TAV_LOG_FUNCTION("-[LASocketChannel onTickHandshake:]");
        TA_LOG_INFO("context=ERROR msg=Socket Handshake timeout.");
        self->dropNewcomer(socket);
    });
    socket->setReadBufferLimit(ReadBufferLimit);
    newcomers_.push_back(std::move(newcomer));
    socket->readData(platform::Socket::NoTimeout, SocketTag);
}

bool LASocketChannel::hostHasGone(const platform::Socket& socket) {
    // Its close may wait behind a backlog of its messages the agent has not
    // read yet (a host that sent much and left): the kernel's tables know.
    return socket.isPeerGone()
           || platform::loopbackPeerHasClosed(
               {socket.localHost(), socket.localPort(), socket.connectedHost(), socket.connectedPort()});
}

LASocketChannel::Newcomer* LASocketChannel::newcomerWithSocket(const platform::Socket& socket) {
    sequence_.check("the host socket channel");
    for (const auto& newcomer : newcomers_)
        if (newcomer->socket.get() == &socket)
            return newcomer.get();
    return nullptr;
}

void LASocketChannel::dropNewcomer(platform::SocketPtr socket) {
    sequence_.check("the host socket channel");
    std::erase_if(newcomers_, [&](const auto& newcomer) {
        if (newcomer->socket != socket)
            return false;
        if (newcomer->timer)
            newcomer->timer->invalidate();
        return true;
    });
    socket->disconnect();
}

void LASocketChannel::newcomerRead(Newcomer& newcomer, const QByteArray& data) {
    TAV_LOG_FUNCTION("-[LASocketChannel socket:didReadData:withTag:]");
    newcomer.reader.append(data);
    const auto frame = newcomer.reader.next();
    if (!frame) {
        newcomer.socket->readData(platform::Socket::NoTimeout, SocketTag);
        return;
    }
    const auto decoded = frame->kind == HostFrame::Kind::Archive ? decodeHostMessage(frame->bytes)
                                                                 : platform::Expected<QVariant>(platform::Error(AgentDomain, 0, frame->reason));
    if (!decoded || !platform::isDictionary(*decoded)
        || hm::messageIdentifier(decoded->toMap()) != hm::AuthenticationReply) {
        // Only a handshake may take the place of a host.
        TA_LOG_INFO("[SocketDidReadData] Error: the new host's first message is no handshake, closing it.");
        dropNewcomer(newcomer.socket);
        return;
    }
    newcomer.handshake = decoded->toMap();
    decideOnNewcomer(newcomer.socket);
}

void LASocketChannel::decideOnNewcomer(platform::SocketPtr socket) {
    sequence_.check("the host socket channel");
    TAV_LOG_FUNCTION("-[LASocketChannel socket:didReadData:withTag:]");
    Newcomer* newcomer = newcomerWithSocket(*socket);
    if (!newcomer || !newcomer->handshake)
        return;
    platform::SocketPtr held;
    {
        platform::MutexLock lock(mutex_);
        held = connectedAsyncSocket_;
    }
    const std::optional<std::chrono::nanoseconds> stalled = stalledWritingTime();
    QString why;
    if (!held || hostHasGone(*held))
        why = QStringLiteral("has gone");
    else if (timerSocket_ && timerSocket_->isValid())
        why = QStringLiteral("has not shaken hands");
    else if (stalled && *stalled >= StalledHostTime)
        why = QStringLiteral("reads nothing of what is written to it");

    if (why.isEmpty() && stalled) {
        // What is written to the connected host waits: looked at again once
        // it has waited long enough to tell a host that does not read.
        if (newcomer->timer)
            newcomer->timer->invalidate();
        newcomer->timer = platform::Timer::singleShot(mainQueue(), StalledHostTime - *stalled, [weak = weak_from_this(), socket] {
            if (const auto self = weak.lock())
                self->decideOnNewcomer(socket);
        });
        return;
    }
    if (why.isEmpty()) {
        // One host at a time: the newcomer hears why, framed as it asked.
        TA_LOG_INFO("[didAcceptNewSocket]=Error=%@",
                    platform::format("Disconnecting the new host %@:%hu: a host is connected.", socket->connectedHost(),
                                     socket->connectedPort()));
        const QVariantMap refusal = platform::DictionaryBuilder()
                                        .set(hm::ApiVersionKey, AgentApiVersion)
                                        .set(hm::MessageIdKey, QStringLiteral("2001"))
                                        .set(hm::ResponseCodeKey, QString::fromLatin1(HostConnectedCode))
                                        .set(hm::MessageKey, HostConnectedMessage)
                                        .set(hm::TxnGuidKey, newcomer->handshake->value(hm::TxnGuidKey));
        QByteArray frame = platform::keyedArchive(refusal);
        if (const auto delimiter = optionalString(newcomer->handshake->value(hm::DelimiterKey)))
            frame.append(delimiter->toUtf8());
        if (newcomer->timer)
            newcomer->timer->invalidate();
        std::erase_if(newcomers_, [&](const auto& each) { return each->socket == socket; });
        socket->writeData(frame, WriteTimeout, SocketTag);
        socket->disconnectAfterWriting();
        return;
    }

    TA_LOG_INFO("[didAcceptNewSocket] %@",
                platform::format("The connected host %@:%hu %@: the new host %@:%hu takes its place.", held ? held->connectedHost() : QString(),
                                 held ? held->connectedPort() : quint16(0), why, socket->connectedHost(), socket->connectedPort()));
    if (held) {
        held->disconnect();
        connectedHostGone(*held, std::nullopt);
    }
    const QVariantMap handshake = *newcomer->handshake;
    const QByteArray after = newcomer->reader.takeBuffered();
    if (newcomer->timer)
        newcomer->timer->invalidate();
    std::erase_if(newcomers_, [&](const auto& each) { return each->socket == socket; });
    acceptHost(socket);
    {
        platform::MutexLock lock(mutex_);
        if (connectedAsyncSocket_ != socket)
            return;  // refused at once (the application runs standalone)
    }
    // Its handshake and what came after it, as if it had been the first host.
    handleHandshake(handshake);
    reader_.append(after);
    readFrames(*socket);
}

std::optional<std::chrono::nanoseconds> LASocketChannel::stalledWritingTime() const {
    platform::MutexLock lock(mutex_);
    if (!connectedAsyncSocket_ || !writingWaitsSince_ || connectedAsyncSocket_->unwrittenBytes() == 0)
        return std::nullopt;
    return std::max(mainQueue()->clock().monotonic() - *writingWaitsSince_, std::chrono::nanoseconds(0));
}

void LASocketChannel::armReadIfRoom() {
    sequence_.check("the host socket channel");
    TAV_LOG_FUNCTION("-[LASocketChannel socket:didReadData:withTag:]");
    if (readArmed_)
        return;
    platform::MutexLock lock(mutex_);
    if (!connectedAsyncSocket_)
        return;
    // Messages of the host that wait for the application, and the replies to
    // it that it has not read: a host that does not read is not read either.
    // (A frame still arriving is bounded by the frame limit.)
    const qint64 waiting = (queuedBytes_ ? queuedBytes_() : 0) + connectedAsyncSocket_->unwrittenBytes();
    if (waiting > MaximumForwardBacklog) {
        // Armed again once the queue moves on or a reply is written.
        if (!heldBack_)
            TA_LOG_INFO("[SocketDidReadData] %lld bytes of the host's messages and replies wait: the host is not read until they have gone.",
                        waiting);
        heldBack_ = true;
        return;
    }
    heldBack_ = false;
    connectedAsyncSocket_->readData(platform::Socket::NoTimeout, SocketTag);
    readArmed_ = true;
}

void LASocketChannel::setQueuedBytesProvider(std::function<qint64()> provider) {
    sequence_.check("the host socket channel");
    queuedBytes_ = std::move(provider);
}

void LASocketChannel::queuedMessagesLeft() {
    onMainQueue([](LASocketChannel& self) { self.armReadIfRoom(); });
}

void LASocketChannel::socketDidReadData(platform::Socket& socket, const QByteArray& data, long) {
    sequence_.check("the host socket channel");
    TAV_LOG_FUNCTION("-[LASocketChannel socket:didReadData:withTag:]");
    if (Newcomer* newcomer = newcomerWithSocket(socket)) {
        newcomerRead(*newcomer, data);
        return;
    }
    {
        platform::MutexLock lock(mutex_);
        if (connectedAsyncSocket_.get() != &socket)
            return;
    }
    TA_LOG_INFO("[SocketDidReadData] START");
    readArmed_ = false;
    if (sendStandaloneError()) {
        TA_LOG_INFO("[SocketDidReadData] Tessera is running in standlone mode, ignoring data from host app");
        armReadIfRoom();
        return;
    }
    reader_.append(data);
    readFrames(socket);
}

void LASocketChannel::readFrames(platform::Socket& socket) {
    sequence_.check("the host socket channel");
    TAV_LOG_FUNCTION("-[LASocketChannel socket:didReadData:withTag:]");
    while (auto frame = reader_.next()) {
        if (frame->kind == HostFrame::Kind::TooLarge) {
            TA_LOG_INFO("[SocketDidReadData] Error: Frame too large, closing the connection. Error: %@", frame->reason);
            socket.disconnect();
            return;
        }
        if (frame->kind == HostFrame::Kind::Corrupt) {
            TA_LOG_INFO("[SocketDidReadData] Error: Payload creation failed. Error: %@", frame->reason);
            TA_LOG_INFO("[SocketDidReadData] Error: Payload is not created, listenBlock is not called");
            continue;
        }
        handleFrame(frame->bytes);
        platform::MutexLock lock(mutex_);
        if (connectedAsyncSocket_.get() != &socket)
            return;
    }
    // The next read waits while too much of what the host sent waits for the
    // application: the connection then holds the host back.
    armReadIfRoom();
}

void LASocketChannel::handleFrame(const QByteArray& bytes) {
    TAV_LOG_FUNCTION("-[LASocketChannel socket:didReadData:withTag:]");
    const bool delimited = !reader_.delimiter().isEmpty();
    const auto decoded = decodeHostMessage(bytes);
    if (!delimited && decoded && platform::isDictionary(*decoded)) {
        const QVariantMap dictionary = decoded->toMap();
        if (hm::messageIdentifier(dictionary) == hm::AuthenticationReply) {
            handleHandshake(dictionary);
            return;
        }
    }
    if (delimited) {
        TA_LOG_INFO("[SocketDidReadData] Paring data with delimiter value");
        TA_LOG_INFO("[SocketDidReadData] Unarchiving payload after removing delimiter from message data");
    } else {
        TA_LOG_INFO("[SocketDidReadData] No delimiter value");
    }
    if (!decoded) {
        TA_LOG_INFO("[SocketDidReadData] Error: Payload creation failed. Error: %@", decoded.error());
        TA_LOG_INFO("[SocketDidReadData] Error: Payload is not created, listenBlock is not called");
        TA_LOG_INFO("[SocketDidReadData] END");
        return;
    }
    TA_LOG_INFO(delimited ? "[SocketDidReadData] Payload created after removing delimiter from message data"
                          : "[SocketDidReadData] Payload created without removing delimiter");
    handleMessage(*decoded, delimited);
}

void LASocketChannel::handleHandshake(const QVariantMap& handshake) {
    TAV_LOG_FUNCTION("-[LASocketChannel socket:didReadData:withTag:]");
    const auto state = LAAppState::getInstance();
    TA_LOG_INFO("[SocketDidReadData] context=FROMCLIENT data=%@", handshake);
    TA_LOG_INFO("[SocketDidReadData] Start authentication timer");
    if (auntenticationSocket_)
        auntenticationSocket_->invalidate();
    auntenticationSocket_ = platform::Timer::singleShot(mainQueue(), AuthenticationTimeout, [weak = weak_from_this()] {
        if (const auto self = weak.lock())
            self->onTickAuthenticate();
    });
    TA_LOG_INFO("[SocketDidReadData] Socket handshake timer invalidated");
    if (timerSocket_)
        timerSocket_->invalidate();
    timerSocket_ = nullptr;

    const auto delimiter = optionalString(handshake.value(hm::DelimiterKey));
    {
        platform::MutexLock lock(mutex_);
        delimiterString_ = delimiter;
    }
    if (delimiter && !delimiter->isEmpty()) {
        TA_LOG_INFO("[SocketDidReadData] DELIMITER is available");
        reader_.setDelimiter(delimiter->toUtf8());
    } else {
        TA_LOG_INFO("[SocketDidReadData] DELIMITER value missing in Quillet handshake request");
    }
    state->setValue(LAAppState::EnvironmentKey, handshake.value(hm::EnvKey));
    state->setValue(LAAppState::TxnGuidKey, handshake.value(hm::TxnGuidKey));
    hostApp_ = optionalString(handshake.value(hm::HostApplicationKey));
    TA_LOG_INFO("[SocketDidReadData] Setting host app name. Name: %@", hostApp_.value_or(DefaultHostApplication));
    state->setValue(LAAppState::HostApplicationKey, hostApp_.value_or(DefaultHostApplication));

    handshakeToken_ = optionalString(handshake.value(hm::LaunchTokenKey));
    const std::optional<bool> launched = launchUnlessRunning(handshakeToken_, false, nullptr);
    if (!launched) {
        TA_LOG_INFO("[SocketDidReadData] Tessera already running.");
        watchApplicationForHost();
    } else if (*launched) {
        TA_LOG_INFO("[SocketDidReadData] Tessera launched.");
    } else {
        TA_LOG_INFO("[SocketDidReadData] Error: Unable to launch Tessera. Sending error to host app");
        applicationLaunchError(handshake.value(hm::TxnGuidKey));
    }
    TA_LOG_INFO("[SocketDidReadData] END");
}

void LASocketChannel::handleMessage(const QVariant& message, bool delimited) {
    TAV_LOG_FUNCTION("-[LASocketChannel socket:didReadData:withTag:]");
    TA_LOG_INFO_LATER([message] {
        return platform::format("[SocketDidReadData] context=FROMCLIENT data=%@", message);
    });
    relaunchForWaitingMessages();
    // The next read itself is armed once this read's frames are handled.
    if (delimited) {
        TA_LOG_INFO("[SocketDidReadData] Initializing the socket for next read of the data with delimiter");
        TA_LOG_INFO("[SocketDidReadData] Removing delimiter from message data");
        TA_LOG_INFO("[SocketDidReadData] Socket read after removing delimiter and payload created");
    } else {
        TA_LOG_INFO("[SocketDidReadData] msg=Initializing the socket for next read of the data without delimiter");
        TA_LOG_INFO("[SocketDidReadData] Socket read without delimiter and payload created");
    }
    TA_LOG_INFO("[SocketDidReadData] Payload is available, sending payload to listenBlock");
    ListenBlock listen;
    {
        platform::MutexLock lock(mutex_);
        listen = listenBlock_;
    }
    if (listen)
        listen(message, std::nullopt);
    TA_LOG_INFO("[SocketDidReadData] END");
}

void LASocketChannel::relaunchForWaitingMessages() {
    TAV_LOG_FUNCTION("-[LASocketChannel socket:didReadData:withTag:]");
    const std::optional<bool> launched =
        launchUnlessRunning(optionalString(LAAppState::getInstance()->value(LAAppState::LaunchTokenKey)), true,
                            "[SocketDidReadData] msg=Tessera is not running. So trying to launch Tessera");
    if (launched)
        TA_LOG_INFO(*launched ? "[SocketDidReadData] Tessera launched." : "[SocketDidReadData] Tessera launching has some issue");
}

std::optional<bool> LASocketChannel::launchUnlessRunning(const std::optional<QString>& token, bool relaunch, const char* why) {
    TAV_LOG_FUNCTION("-[LASocketChannel socket:didReadData:withTag:]");
    platform::MutexLock launching(launchMutex_);
    if (LADistributedServerChannel::isTesseraRunning())
        return std::nullopt;
    if (why)
        TA_LOG_INFO("%s", why);
    const auto state = LAAppState::getInstance();
    const auto launched = TSLAUtility::launchTesseraWithEnvironment(platform::stringValue(state->value(LAAppState::EnvironmentKey)),
                                                                    token, relaunch,
                                                                    optionalString(state->value(LAAppState::HostApplicationKey)));
    if (launched) {
        platform::MutexLock lock(mutex_);
        launchedForHost_ = connectedAsyncSocket_ ? launched : std::nullopt;
    }
    return launched.has_value();
}

void LASocketChannel::watchApplicationForHost() {
    if (applicationWatch_)
        applicationWatch_->invalidate();
    applicationWatch_ = platform::Timer::repeating(mainQueue(), ApplicationWatchInterval, [weak = weak_from_this()] {
        if (const auto self = weak.lock())
            self->onApplicationWatch();
    });
}

void LASocketChannel::onApplicationWatch() {
    TAV_LOG_FUNCTION("-[LASocketChannel onApplicationWatch]");
    if (!awaitsAuthentication()) {
        if (applicationWatch_)
            applicationWatch_->invalidate();
        applicationWatch_ = nullptr;
        return;
    }
    // The application that ran at the handshake has ended without answering
    // this host (it was quitting for the host before): one is started for it.
    const std::optional<bool> launched = launchUnlessRunning(
        handshakeToken_, false, "[SocketDidReadData] Tessera has ended before answering the host, launching it now.");
    if (!launched)
        return;
    applicationWatch_->invalidate();
    applicationWatch_ = nullptr;
    if (*launched) {
        TA_LOG_INFO("[SocketDidReadData] Tessera launched.");
    } else {
        TA_LOG_INFO("[SocketDidReadData] Error: Unable to launch Tessera. Sending error to host app");
        applicationLaunchError(LAAppState::getInstance()->value(LAAppState::TxnGuidKey));
    }
}

bool LASocketChannel::awaitsAuthentication() const {
    platform::MutexLock lock(mutex_);
    return connectedAsyncSocket_ && awaitingAuthentication_;
}

void LASocketChannel::onHandshakeTimeout() {
    TAV_LOG_FUNCTION("-[LASocketChannel onTickHandshake:]");
    TA_LOG_INFO("context=ERROR msg=Socket Handshake timeout.");
    platform::SocketPtr connected;
    {
        platform::MutexLock lock(mutex_);
        connected = connectedAsyncSocket_;
    }
    // Its end is handled now, not once reported: a host that comes meanwhile
    // is not kept out by it.
    if (connected) {
        connected->disconnect();
        connectedHostGone(*connected, std::nullopt);
    }
    invalidateHandshakeTimer();
}

void LASocketChannel::invalidateHandshakeTimer() {
    if (timerSocket_)
        timerSocket_->invalidate();
    timerSocket_ = nullptr;
}

void LASocketChannel::stopTimers() {
    invalidateHandshakeTimer();
    if (auntenticationSocket_)
        auntenticationSocket_->invalidate();
    auntenticationSocket_ = nullptr;
    if (applicationWatch_)
        applicationWatch_->invalidate();
    applicationWatch_ = nullptr;
}

void LASocketChannel::onQuilletModeChanged(bool mode) {
    TAV_LOG_FUNCTION("-[LASocketChannel observeValueForKeyPath:ofObject:change:context:]");
    TA_LOG_INFO("observed value is changed for KeyPath %@", QStringLiteral("quilletMode"));
    if (mode)
        return;
    // Reads stay armed on every connection, so only the handshake timer changes.
    onMainQueue([](LASocketChannel& self) {
        TAV_LOG_FUNCTION("-[LASocketChannel observeValueForKeyPath:ofObject:change:context:]");
        if (self.timerSocket_) {
            TA_LOG_INFO("Socket handshake timer invalidated");
            self.invalidateHandshakeTimer();
        }
    });
}

void LASocketChannel::sendData(const QVariant& data, SendHandler handler) {
    TAV_LOG_FUNCTION("-[LASocketChannel sendData:withHandler:]");
    TA_LOG_INFO_LATER([data] { return platform::format("context=TOClIENT data=%@", data); });
    const bool authenticationReply = isAuthenticationReply(data);
    if (authenticationReply) {
        TA_LOG_INFO("closing the timer of authentication");
        {
            platform::MutexLock lock(mutex_);
            awaitingAuthentication_ = false;
        }
        onMainQueue([](LASocketChannel& self) { self.stopTimers(); });
    } else {
        platform::MutexLock lock(mutex_);
        if (connectedAsyncSocket_ && awaitingAuthentication_) {
            // What an application sends before this host is answered was meant
            // for a host before it (a quitting application's session ends).
            TA_LOG_INFO("context=TOClIENT msg=Not sent: the host has not been answered yet.");
            if (handler)
                handler(QVariant(), std::nullopt);
            return;
        }
    }
    QByteArray frame = platform::keyedArchive(data);
    if (frame.isEmpty())
        TA_LOG_INFO("Error occurred when trying to archive data with root object. Error: %@",
                    platform::Error(QStringLiteral("NSCocoaErrorDomain"), 4866));
    platform::SocketPtr connected;
    {
        platform::MutexLock lock(mutex_);
        connected = connectedAsyncSocket_;
        if (delimiterString_ && !delimiterString_->isEmpty())
            frame.append(delimiterString_->toUtf8());
        else
            TA_LOG_INFO("No delimeter string found, sending data without delimeter");
    }
    if (connected && !frame.isEmpty()) {
        {
            platform::MutexLock lock(mutex_);
            if (connected == connectedAsyncSocket_ && connected->unwrittenBytes() == 0)
                writingWaitsSince_ = mainQueue()->clock().monotonic();
        }
        connected->writeData(frame, WriteTimeout, SocketTag);
    }

    // The application started here gets no launch token: the host's token
    // went to the start made for its handshake.
    launchUnlessRunning(std::nullopt, false, "Tessera application not running, launching it now.");
    if (handler)
        handler(QVariant(), std::nullopt);
}

void LASocketChannel::socketDidWriteData(platform::Socket& socket, long tag) {
    TAV_LOG_FUNCTION("-[LASocketChannel socket:didWriteDataWithTag:]");
    {
        platform::MutexLock lock(mutex_);
        // A write went out: what still waits, waits from now.
        if (connectedAsyncSocket_.get() == &socket)
            writingWaitsSince_ = mainQueue()->clock().monotonic();
    }
    armReadIfRoom();
    TA_LOG_INFO("didWriteDataWithTag %@",
                platform::format("socket:%p didWriteDataWithTag:%ld", static_cast<const void*>(&socket), qint64(tag)));
}

void LASocketChannel::onTickAuthenticate() {
    TAV_LOG_FUNCTION("-[LASocketChannel onTickAuthenticate:]");
    TA_LOG_INFO("context=ERROR msg=Authentication timeout.");
    const auto state = LAAppState::getInstance();
    platform::DictionaryBuilder reply;
    reply.set(hm::ApiVersionKey, AgentApiVersion);
    if (state->quilletMode()) {
        reply.set(hm::MessageIdKey, QStringLiteral("2001"));
        reply.set(hm::TxnGuidKey, state->value(LAAppState::TxnGuidKey));
    } else {
        reply.set(hm::MessageIdKey, QStringLiteral("100"));
    }
    reply.set(hm::ResponseCodeKey, QStringLiteral("9"));
    TA_LOG_INFO("context=ERROR msg=Sending the error message. data=%@", reply.map());
    sendData(reply.map(), nullptr);
}

void LASocketChannel::applicationLaunchError(const QVariant& transactionId) {
    TAV_LOG_FUNCTION("-[LASocketChannel applicationLaunchError:]");
    TA_LOG_INFO("context=ERROR msg=Application launch error.");
    const QVariantMap reply = platform::DictionaryBuilder()
                                  .set(hm::ApiVersionKey, AgentApiVersion)
                                  .set(hm::MessageIdKey, QStringLiteral("2001"))
                                  .set(hm::ResponseCodeKey, QStringLiteral("4"))
                                  .set(hm::TxnGuidKey, transactionId);
    TA_LOG_INFO("context=ERROR msg=Sending the application launch error message. data=%@", reply);
    sendData(reply, nullptr);
}

void LASocketChannel::socketDidDisconnect(platform::Socket& socket, const platform::OptionalError& error) {
    sequence_.check("the host socket channel");
    TAV_LOG_FUNCTION("-[LASocketChannel socketDidDisconnect:withError:]");
    TA_LOG_INFO("[socketDidDisconnect] START");
    TA_LOG_INFO("[socketDidDisconnect] Disconnected Socket=%@",
                platform::format("Host and Port %@:%hu", socket.connectedHost(), socket.connectedPort()));
    {
        platform::MutexLock lock(mutex_);
        if (connectedAsyncSocket_.get() != &socket) {
            TA_LOG_INFO("[socketDidDisconnect] Connected socket is not same as diconnected socket.");
            std::erase_if(connectedSockets_, [&](const auto& s) { return s.get() == &socket; });
            std::erase_if(newcomers_, [&](const auto& newcomer) {
                if (newcomer->socket.get() != &socket)
                    return false;
                if (newcomer->timer)
                    newcomer->timer->invalidate();
                return true;
            });
            return;
        }
    }
    connectedHostGone(socket, error);
    TA_LOG_INFO("[socketDidDisconnect] END");
}

void LASocketChannel::connectedHostGone(platform::Socket& socket, const platform::OptionalError& error) {
    sequence_.check("the host socket channel");
    TAV_LOG_FUNCTION("-[LASocketChannel socketDidDisconnect:withError:]");
    ErrorBlock stop;
    ListenBlock listen;
    {
        platform::MutexLock lock(mutex_);
        if (connectedAsyncSocket_.get() != &socket)
            return;
        stop = stopBlock_;
        listen = listenBlock_;
    }
    TA_LOG_INFO("[socketDidDisconnect] Socket Disconnect error :%@", error ? QVariant::fromValue(*error) : QVariant());
    TA_LOG_INFO("[socketDidDisconnect] closing the socket");
    std::erase_if(connectedSockets_, [&](const auto& s) { return s.get() == &socket; });
    setCommunicationState(Closed);
    if (stop)
        stop(error);
    else if (listen)
        listen(QVariant(), error);
    {
        platform::MutexLock lock(mutex_);
        delimiterString_.reset();
    }
    reader_.reset();
    readArmed_ = false;
    const auto state = LAAppState::getInstance();
    const QVariant token = state->value(LAAppState::LaunchTokenKey);
    std::optional<platform::RunningApplication> launchedForHost;
    {
        platform::MutexLock lock(mutex_);
        launchedForHost = std::exchange(launchedForHost_, std::nullopt);
        awaitingAuthentication_ = false;
    }
    // An application that the agent started for this host closes with it,
    // even when it reports the empty launch token that a relaunch without the
    // host's token leaves it.
    if (launchedForHost || !(platform::isString(token) && token.toString().isEmpty()))
        closeTessera(launchedForHost);
    invalidateHandshakeTimer();
    TA_LOG_INFO("[socketDidDisconnect] Socket handshake timer invalidated");
    if (auntenticationSocket_)
        auntenticationSocket_->invalidate();
    auntenticationSocket_ = nullptr;
    {
        platform::MutexLock lock(mutex_);
        if (connectedAsyncSocket_.get() == &socket)
            connectedAsyncSocket_ = nullptr;
    }
    state->cleanAppState();
    // What the host's messages took (a flood holds megabytes of them) is
    // freed by now, once the work queued behind this has run.
    mainQueue()->async([] { platform::releaseFreedMemory(); });
}

quint16 LASocketChannel::localPort() const {
    return asyncSocket_ ? asyncSocket_->localPort() : 0;
}

std::optional<QString> LASocketChannel::delimiterString() const {
    platform::MutexLock lock(mutex_);
    return delimiterString_;
}

bool LASocketChannel::handshakeTimerRunning() const {
    return timerSocket_ && timerSocket_->isValid();
}

bool LASocketChannel::authenticationTimerRunning() const {
    return auntenticationSocket_ && auntenticationSocket_->isValid();
}

void LASocketChannel::shutDownForTesting() {
    sequence_.check("the host socket channel");
    if (quilletModeObservation_)
        LAAppState::getInstance()->removeObserver(quilletModeObservation_);
    stopTimers();
    platform::SocketPtr connected;
    {
        platform::MutexLock lock(mutex_);
        connected = std::exchange(connectedAsyncSocket_, nullptr);
    }
    if (connected)
        connected->disconnect();
    for (const auto& socket : connectedSockets_)
        socket->disconnect();
    connectedSockets_.clear();
    if (asyncSocket_)
        asyncSocket_->disconnect();
    netService_.reset();
    uidNetService_.reset();
}

} // namespace agent
