#pragma once

// Channel 0: the socket the host application connects to. It listens on the
// port of the bundle table "SocketPort" (loopback only), publishes itself in
// two service records, keeps one host at a time (of this user only), reads the
// host's handshake and framed messages, guards the start of a connection with
// the handshake and authentication timers, and writes the application's
// replies and its own error replies to the host.
//
// Socket events, timers and the connection's fields live on the agent's main
// queue; sendData() and stopWithBlock() may be called from any thread.

#include "agent/core/AgentQueue.h"
#include "agent/core/HostFrameReader.h"
#include "agent/core/LACommunicationChannel.h"

#include "platform/ApplicationLauncher.h"
#include "platform/DiscoverableService.h"
#include "platform/Mutex.h"
#include "platform/Socket.h"
#include "platform/Timer.h"
#include "platform/WeakPtr.h"

#include <chrono>
#include <mutex>
#include <optional>

namespace agent {

class LASocketChannel : public LACommunicationChannel,
                        public platform::SocketDelegate,
                        public platform::DiscoverableServiceDelegate,
                        public std::enable_shared_from_this<LASocketChannel> {
public:
    static constexpr std::chrono::seconds HandshakeTimeout{20};
    static constexpr std::chrono::seconds AuthenticationTimeout{30};
    static constexpr std::chrono::seconds WriteTimeout{30};
    // How often a host that found the application running (most likely
    // quitting for the host before it) looks whether it is gone, so that a
    // new one is started for it.
    static constexpr std::chrono::milliseconds ApplicationWatchInterval{200};
    static constexpr long SocketTag = 1;
    // A host is not read while more than this many bytes of its messages wait
    // to be forwarded to the application, or of the replies to it wait for it
    // to read them; the connection holds the host back meanwhile.
    static constexpr qint64 MaximumForwardBacklog = qint64(8) << 20;
    // Unread bytes the connection itself holds at most.
    static constexpr qsizetype ReadBufferLimit = 1 << 20;
    // One host at a time: a host that comes while another is connected is
    // read for its handshake. It takes the place of a host that does not use
    // its connection (no handshake yet, or nothing of what is written to it
    // read for this long); otherwise it hears why it is refused, and closes.
    static constexpr std::chrono::seconds StalledHostTime{1};
    // Newcomers read at once at most; more are closed at once.
    static constexpr int MaximumNewcomers = 4;
    // The agent's refusal of a newcomer while a host is connected.
    static constexpr const char* HostConnectedCode = "8";
    static inline const QString HostConnectedMessage =
        QStringLiteral("Another host application is connected to the agent. Try again once it has disconnected.");

    static std::shared_ptr<LASocketChannel> create();
    ~LASocketChannel() override;

    void sendData(const QVariant& data, SendHandler handler) override;
    void listenWithBlock(ListenBlock block) override;
    void startWithBlock(ErrorBlock block) override;
    void stopWithBlock(ErrorBlock block) override;

    bool sendStandaloneError();
    void showAlert();
    // Asks the application to close; one started for the host that cannot be
    // asked yet (not on the link: it is still starting) is ended.
    void closeTessera(const std::optional<platform::RunningApplication>& launchedForHost = std::nullopt);
    void onTickAuthenticate();
    void applicationLaunchError(const QVariant& transactionId);
    // Starts the application again, unless it runs, for host messages that
    // wait for it, as a message that finds it not running does. Main queue.
    void relaunchForWaitingMessages();

    // Bytes of the host's messages queued for the application (the operation
    // manager's queue); read on the main queue.
    void setQueuedBytesProvider(std::function<qint64()> provider);
    // The queue gave messages up or on: reading resumes when it was held back.
    // Any thread.
    void queuedMessagesLeft();

    // What tests look at.
    quint16 localPort() const;
    std::optional<QString> delimiterString() const;
    bool handshakeTimerRunning() const;
    bool authenticationTimerRunning() const;
    // Whether the connected host still waits for its authentication reply.
    bool awaitsAuthentication() const;

    void shutDownForTesting() override;

    // Socket and service reports.
    void socketDidAcceptNewSocket(platform::Socket& listener, std::shared_ptr<platform::Socket> newSocket) override;
    void socketDidReadData(platform::Socket& socket, const QByteArray& data, long tag) override;
    // How long what is written to the connected host has waited without any
    // of it going out (a host that does not read); none while nothing waits.
    std::optional<std::chrono::nanoseconds> stalledWritingTime() const;
    void socketDidWriteData(platform::Socket& socket, long tag) override;
    void socketDidDisconnect(platform::Socket& socket, const platform::OptionalError& error) override;
    void serviceDidPublish(platform::DiscoverableService& service) override;
    void serviceDidNotPublish(platform::DiscoverableService& service, const QVariantMap& errorDictionary) override;

private:
    // A host that came while another was connected: read for its handshake.
    struct Newcomer {
        platform::SocketPtr socket;
        HostFrameReader reader;
        std::optional<QVariantMap> handshake;
        platform::TimerPtr timer;  // its handshake's time, then the next look at the connected host
    };

    LASocketChannel();
    // Takes the host as the connected one: its reads, its handshake timer. Main queue.
    void acceptHost(const platform::SocketPtr& socket);
    void addNewcomer(const platform::SocketPtr& socket);
    void newcomerRead(Newcomer& newcomer, const QByteArray& data);
    // Takes the newcomer in, in place of a host that does not use its
    // connection, or refuses it with its reason; or waits to see.
    void decideOnNewcomer(platform::SocketPtr socket);
    void dropNewcomer(platform::SocketPtr socket);
    Newcomer* newcomerWithSocket(const platform::Socket& socket);
    // Whether a host has closed or reset its connection, or it ended.
    static bool hostHasGone(const platform::Socket& socket);
    // The frames read so far from the connected host.
    void readFrames(platform::Socket& socket);
    void handleFrame(const QByteArray& bytes);
    void handleHandshake(const QVariantMap& handshake);
    void handleMessage(const QVariant& message, bool delimited);
    void onHandshakeTimeout();
    // The connected host's end: its disconnection handled, the channel free
    // for the next host. Main queue.
    void connectedHostGone(platform::Socket& socket, const platform::OptionalError& error);
    void stopTimers();
    void invalidateHandshakeTimer();
    // Arms the next read unless one is armed or too much waits to be forwarded.
    void armReadIfRoom();
    void publish(quint16 port, const QString& serialNumber);
    void onQuilletModeChanged(bool mode);
    void onMainQueue(std::function<void(LASocketChannel&)> work);
    // Starts the application for the connected host unless it runs, the
    // check and the start made by one caller at a time (the link's thread and
    // the main queue both start it): none when it runs, else whether it
    // started. `why` is logged before it is started.
    std::optional<bool> launchUnlessRunning(const std::optional<QString>& token, bool relaunch, const char* why);
    // The application the handshake found running: a new one once it is gone.
    void watchApplicationForHost();
    void onApplicationWatch();

    // The socket's reports arrive on the agent's main queue, which owns what
    // they touch.
    const platform::SequenceChecker sequence_{mainQueue()};
    platform::SocketPtr asyncSocket_;
    std::vector<platform::SocketPtr> connectedSockets_ TESSERA_GUARDED_BY(sequence_);
    platform::DiscoverableServicePtr netService_;
    platform::DiscoverableServicePtr uidNetService_;
    platform::TimerPtr timerSocket_;
    platform::TimerPtr auntenticationSocket_;
    std::optional<QString> hostApp_;
    // The handshake's launch token, for an application started for the host
    // once the one that ran at its handshake has gone; never logged.
    std::optional<QString> handshakeToken_;
    platform::TimerPtr applicationWatch_;
    HostFrameReader reader_;
    bool readArmed_ TESSERA_GUARDED_BY(sequence_) = false;
    bool heldBack_ TESSERA_GUARDED_BY(sequence_) = false;  // not read for what waits (said once)
    std::vector<std::unique_ptr<Newcomer>> newcomers_ TESSERA_GUARDED_BY(sequence_);
    std::function<qint64()> queuedBytes_ TESSERA_GUARDED_BY(sequence_);
    platform::ObserverToken quilletModeObservation_ = 0;

    // Held across a look at whether the application runs and its start.
    platform::Mutex launchMutex_;
    // Read by sendData on any thread.
    mutable platform::Mutex mutex_;
    platform::SocketPtr connectedAsyncSocket_ TESSERA_GUARDED_BY(mutex_);
    std::optional<QString> delimiterString_ TESSERA_GUARDED_BY(mutex_);
    ErrorBlock stopBlock_ TESSERA_GUARDED_BY(mutex_);
    ListenBlock listenBlock_ TESSERA_GUARDED_BY(mutex_);
    // From acceptance until an authentication reply is written: only that
    // reply reaches the host, never what an application sends for a host before it.
    bool awaitingAuthentication_ TESSERA_GUARDED_BY(mutex_) = false;
    // The application the agent started for the connected host: the host's
    // leaving closes it, whatever launch token the application reports.
    std::optional<platform::RunningApplication> launchedForHost_ TESSERA_GUARDED_BY(mutex_);
    // Since when what is written to the connected host waits (reset at each
    // write that goes out); none while nothing waits.
    std::optional<std::chrono::nanoseconds> writingWaitsSince_ TESSERA_GUARDED_BY(mutex_);
};

} // namespace agent
