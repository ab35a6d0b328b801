#pragma once

#include "platform/Error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class Queue;
}

// Checks of the advisor's machine that a caller can run and report: whether
// hosts answer on TCP or UDP ports, which named processes run, and the
// hardware overview of the system profiler.
class LTHealthCheck {
public:
    static inline const QString ErrorDomain = QStringLiteral("com.corvana.Lintel.LTHealthCheck");

    // Keys of the host list entries and of their results.
    static inline const QString RemoteHostKey = QStringLiteral("ltRemoteHost");
    static inline const QString RemotePortKey = QStringLiteral("ltRemotePort");
    static inline const QString ProtocolKey = QStringLiteral("ltProtocol");
    static inline const QString ConnectStatusKey = QStringLiteral("ltConnectStatus");

    using ConnectivityHandler = std::function<void(const QVariantList& results)>;
    using ProcessStatusHandler = std::function<void(const QVariantList& processes)>;
    using SystemProfileHandler =
        std::function<void(const std::optional<QVariantMap>& profile, const platform::OptionalError& error)>;

    // The asynchronous checks run on `queue` and call their handlers there: by
    // default a serial queue of the checks' own, since they block while they run.
    explicit LTHealthCheck(std::shared_ptr<platform::Queue> queue = nullptr);

    // One result per entry, in order: a copy of the entry with "ltConnectStatus"
    // "YES" or "NO". Probes one host after the other on the calling thread; the
    // handler is not called.
    QVariantList checkNetworkConnectivity(const QVariantList& hosts, const ConnectivityHandler& handler = nullptr);
    // Calls the handler once with the entries of the running processes of those names.
    void getProcessStatus(const QStringList& names, ProcessStatusHandler handler);
    // Calls the handler once with the hardware overview, or nothing and the error.
    void getSystemProfile(SystemProfileHandler handler);

    // Entries of the running processes whose command name (as the kernel keeps
    // it, truncated to 15 characters) is one of the names, in process-id order.
    static QVariantList getBSDProcessList(const QStringList& names);

private:
    std::shared_ptr<platform::Queue> queue_;
};

// The plain functions behind the checks.

// Connects to the host (a name or dotted IPv4 address) and port and closes
// again: 0 when the connection was made, -1 otherwise. Protocol 1 is UDP, any
// other TCP; a UDP connect only fixes the peer address.
int connectAndClose(const char* host, quint16 port, int protocol);
// Shuts the socket down both ways when the descriptor is positive.
void closeSocket(int descriptor);
// The standard output of a shell command line, read to its end. For fixed
// command lines of the framework only: the text is run by the shell as it stands.
// Nothing, with the error text, when the command could not be run or its output
// broke off.
std::optional<QByteArray> PipeShellCommandOutputToCFData(const QString& command, QString* errorText);
// The hardware overview dictionary of the system profiler, or nothing with the
// text of the first check that failed.
std::optional<QVariantMap> ReadSystemProfilerHardwareDataType(QString* errorText);
