#pragma once

// The stand-in of the product's web service: the facade's operations, the
// server events' long poll, the console's SAML sign-in and the remote
// diagnostics back end (StandIns.cpp lists what it answers and its commands).
// Any thread may call it: the HTTP server's threads ask for answers while the
// event loop hands it the commands of standard input.

#include "testing/http/HttpServer.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace standins {

class WebService {
public:
    struct Fixtures {
        QVariantMap advisor;                // the sign-in's advisor
        QVariantMap configuration;          // the client configuration, by name
        QVariantMap kelvane;                // the image-analysis configuration
        QVariantMap updates;                // the application's update feed
        QVariantMap operations;             // answers by operation code
        QMap<QString, QString> paths;       // service path -> operation code
        QVariantMap settingsConfiguration;  // the whole reply of 6051; empty without one
    };

    explicit WebService(Fixtures fixtures);

    // The operations answered by code rather than by the table alone.
    static QStringList computedOperations();
    // Every operation code answered, in numeric order, each with how:
    // "<code> computed" or "<code> table".
    QStringList operations() const;

    // A command of standard input; false when it is not one, and then
    // nothing changed.
    bool command(const QString& line);

    testing_support::HttpServer::Reply answer(const testing_support::HttpServer::CapturedRequest& request);
    // What a request asks for: its operation code, "poll" for the server
    // events' long poll, empty for anything else.
    QString operationOf(const testing_support::HttpServer::CapturedRequest& request) const;

    // Where it listens ("http://127.0.0.1:<port>"): configuration values
    // name it as "@STANDINS@".
    void setAddress(const QString& root);

    // Ends the polls held open, so that the server can stop.
    void stop();

private:
    using Request = testing_support::HttpServer::CapturedRequest;
    using Reply = testing_support::HttpServer::Reply;

    Reply facade(const Request& request);
    Reply poll(const QVariantMap& body);
    Reply diagnostics(const Request& request);
    Reply saml(const Request& request);

    // Called with the lock held.
    void push(const QVariantMap& event);
    void sideEffects(const QString& api, const QVariantMap& input);
    std::optional<QVariantMap> tableReply(const QString& api) const;
    std::optional<QVariantMap> replyFor(const QString& api, const QVariantMap& input);
    std::optional<QVariantMap> computed(const QString& api, const QVariantMap& input);
    std::optional<QVariantMap> trainingQueue(const QString& api, const QVariantMap& input);
    QVariantMap consoleKey(const QString& api, const QVariantMap& input);
    QVariantMap messages(const QString& api, const QVariantMap& input);
    QVariantMap sharedSettingsSession(const QString& api, const QVariantMap& input);

    const QVariantMap kelvane_;
    const QVariantMap updates_;
    const QMap<QString, QString> paths_;
    const QVariantMap settingsConfiguration_;
    mutable std::mutex mutex_;
    QVariantMap advisor_;                      // changed by "profile"
    QVariantMap configuration_;                // by name; changed by "config"
    QString root_;                             // where it listens
    QMap<QString, QVariantMap> replies_;       // whole replies, by operation code
    QSet<QString> overridden_;                 // computed operations a command answers instead
    bool recording_ = false;                   // the advisor's sessions are recorded
    QMap<QString, QVariantMap> preferences_;   // by advisor id
    QMap<QString, QVariantMap> sessionsByLsid_;     // the sessions started, by lsid
    QMap<QString, QString> consultsAndTransfers_;   // consult interaction or transfer key -> lsid
    QSet<QString> awaitingProgress_;  // sessions of 1001 whose device progress is not pushed yet
    QList<std::pair<qint64, QVariantMap>> events_;  // pushed, with the time they were, in milliseconds
    QHash<QString, qint64> lastAnswer_;  // by client: when its last poll was answered
    std::condition_variable pushed_;
    bool stopping_ = false;
    int sessions_ = 0;
    int tokens_ = 0;
    int diagnosticsSessions_ = 0;
    QMap<QString, int> diagnosticsEvents_;  // by diagnostics session: the events answered so far
    QHash<QString, int> trainingLooks_;     // by advisor: the looks at the queue of the current request
    int consoleSessions_ = 0;
    qint64 sessionKeys_ = 0;
    QSet<QString> externalKeys_;            // of the console sessions started
    int messagesSent_ = 0;
    QHash<QString, QVariantList> messagesBySession_;
    qint64 consentRequestedAt_ = 0;         // milliseconds; 0 while none was asked for
    int sharedSettingsSessions_ = 0;
    int sharedSettingsTokens_ = 0;
    QHash<QString, QString> sharedSettingsLsids_;  // by shared-settings session id
};

} // namespace standins
