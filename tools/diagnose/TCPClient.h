#pragma once

#include <QString>

// A TCP client for one host and port, used to see whether a connection can be
// opened at all; it sends nothing.
class TCPClient {
public:
    struct Outcome {
        bool success = false;
        QString text;
    };

    // Outcome texts, as the connectivity report shows them.
    static inline const QString kConnected = QStringLiteral("connect success");
    static inline const QString kLookupFailed = QStringLiteral("qeury server fail");
    static inline const QString kWaitFailed = QStringLiteral("connection closed");
    static inline const QString kTimedOut = QStringLiteral("connect timeout");
    static inline const QString kOtherFailure = QStringLiteral("unknow err.");

    TCPClient(QString host, qint32 port);

    // Looks the host up (IPv4), then connects, waiting at most `timeoutSeconds`
    // for the connection to complete. The connection is closed at once.
    Outcome connect(int timeoutSeconds) const;

private:
    QString host_;
    qint32 port_;
};
