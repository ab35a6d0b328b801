#pragma once

// The invitation channel between the identity messaging of an advisor and a
// customer device on this machine (LocalIdentityMessaging's stand-in for the
// messaging service). The device listens on an owner-only Unix-domain socket at
// socketPath(service, account); the advisor's side connects, checks that the
// device runs as the same user, and both send message frames (MessageFrame.h):
//
//   advisor to device  {"Notice": "Invite", "Info": {...}}   the info carries the connection's
//                                                             hints under "Hints" and the
//                                                             invite method under "InviteMethod"
//                      {"Notice": "Cancel"}    withdraws an invitation not yet answered
//                      {"Notice": "End"}       ends an accepted session
//   device to advisor  {"Notice": "Accepted", "Info": {...}, "Host": text, "Port": integer,
//                       "Password": the one-time password of this session}
//                      {"Notice": "Declined" | "Cancelled" | "Ended", "Info": {...}}
//                      {"Notice": "Message", "Message": {...}, "FromID": text}

#include "platform/Error.h"
#include "platform/Queue.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace platform::invitation {

inline const QString NoticeKey = QStringLiteral("Notice");
inline const QString InfoKey = QStringLiteral("Info");
inline const QString HintsKey = QStringLiteral("Hints");
// How the account is invited: 2 asks the device for its shared settings, with
// device-state and settings messages from a "token:<device>/…" sender.
inline const QString InviteMethodKey = QStringLiteral("InviteMethod");
inline const QString HostKey = QStringLiteral("Host");
inline const QString PortKey = QStringLiteral("Port");
inline const QString PasswordKey = QStringLiteral("Password");
inline const QString MessageKey = QStringLiteral("Message");
inline const QString FromIDKey = QStringLiteral("FromID");

inline const QString Invite = QStringLiteral("Invite");
inline const QString Cancel = QStringLiteral("Cancel");
inline const QString End = QStringLiteral("End");
inline const QString Accepted = QStringLiteral("Accepted");
inline const QString Declined = QStringLiteral("Declined");
inline const QString Cancelled = QStringLiteral("Cancelled");
inline const QString Ended = QStringLiteral("Ended");
inline const QString Message = QStringLiteral("Message");

// "<runtime>/identity/<digest of service and account>.socket".
QString socketPath(const QString& serviceName, const QString& account);

// The advisor's end of one invitation.
class Channel {
public:
    using MessageHandler = std::function<void(const QVariantMap& message)>;
    using ClosedHandler = std::function<void(const Error& error)>;

    // Connects to the device listening at the path. ENOENT when none listens;
    // EACCES when the listener runs as another user.
    static Expected<std::shared_ptr<Channel>> connect(const QString& path);
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // Starts reading: each message, then the end of the stream (or the first
    // unreadable frame, which ends it) once, on the queue.
    void start(MessageHandler onMessage, ClosedHandler onClosed, QueuePtr queue);
    // False when the channel is closed or the device went away.
    bool send(const QVariantMap& message);
    // Closes the socket; no handler starts after it returns.
    void close();

private:
    explicit Channel(int fd);
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace platform::invitation
