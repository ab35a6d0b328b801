#pragma once

// Names of the notifications the application's coordinator posts on the
// default centre, for the windows that observe them.

#include <QString>

namespace tessera {

struct ApplicationNotifications {
    // Posted on the main queue once the application went offline.
    static inline const QString AppStatus = QStringLiteral("AppStatusNotification");
    // Posted with {"sessionId"} once the web service linked a console session
    // that an advisor joined by consult or transfer (console event 1005).
    static inline const QString ConsultTransferOutpostViewUpdate = QStringLiteral("ConsutlTransferOutpostViewUpdate");
};

} // namespace tessera
