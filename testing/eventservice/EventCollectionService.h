#pragma once

// A stand-in for the event collection service on loopback, over the stand-in
// HTTP server: the throttle check, the remote configuration, and the posts of
// session metadata, event batches and crash notices, in both identity kinds.
//
// Reporter-id kind ("/api/v2/cid/..."): the throttle check and the
// configuration want the reporter id in "X-Corvana-Tracewell-ID" and hand out
// a new bearer token in "Authorization" with every answer; the posts want one
// of those tokens, bare, in "Authorization". App-id kind ("/api/v1-1/service",
// "/api/config/..."): every request wants an accepted token in
// "X-Corvana-KOSSA-Z4-Token" and the application id in "X-Corvana-Client-App-ID".
// A request without what it wants gets 401.
//
// What arrives is kept: every batch, session metadata and crash notice, and
// every request by endpoint; a listener hears of each request as it is
// answered. The next requests to an endpoint can be scripted to fail with a
// status (401, 500...) or to stall (never answered).

#include "testing/http/HttpServer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace testing_support {

class EventCollectionService {
public:
    enum class Endpoint { Throttle, Config, Session, Events, Crash };

    struct Batch {
        QString sessionId;
        QVariantList events;
        QByteArray body;
    };
    struct SessionMetadata {
        QString sessionId;
        QVariantMap metadata;
    };

    // A request as it was answered.
    struct Received {
        std::optional<Endpoint> endpoint;  // none: no such route
        QByteArray method;
        QByteArray path;
        int status = 0;       // of the answer; 0 for one never sent
        QString sessionId;    // of a batch, session metadata or crash notice
        QVariantList events;  // of a batch
        QByteArray bodySha256;  // hex
    };
    using Listener = std::function<void(const Received&)>;

    static inline const QString DefaultTracewellID = QStringLiteral("5e1f0c2a9d7b4e3f8a6c1d0b2e4f6a8c");

    // Listens on that loopback port, a free one for 0.
    explicit EventCollectionService(quint16 port = 0);
    ~EventCollectionService();
    EventCollectionService(const EventCollectionService&) = delete;
    EventCollectionService& operator=(const EventCollectionService&) = delete;

    // False when the port was taken.
    bool isListening() const;
    // "http://127.0.0.1:<port>": the reporter's custom address.
    QString host() const;
    HttpServer& server();

    void setTracewellID(const QString& id);
    void acceptZ4Token(const QString& token);
    void setAllowEvents(bool allow);
    void setRemoteConfig(const QVariantMap& config);
    // The next `times` requests to the endpoint get `status` with an error object.
    void failNext(Endpoint endpoint, int status, int times = 1);
    // The next `times` requests to the endpoint are never answered.
    void stallNext(Endpoint endpoint, int times = 1);
    // Tokens handed out so far are refused from now on.
    void revokeTokens();
    // Called on the server's thread once each request is answered (or left
    // unanswered), outside the service's lock.
    void setListener(Listener listener);

    std::vector<Batch> batches() const;
    std::vector<SessionMetadata> sessions() const;
    QStringList crashedSessions() const;
    // Requests received at the endpoint, answered or not.
    int requestCount(Endpoint endpoint) const;
    int tokensIssued() const;

private:
    struct State;
    std::shared_ptr<State> state_;
    HttpServer server_;
    bool listening_ = false;
};

} // namespace testing_support
