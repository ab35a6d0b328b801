#pragma once

// A console request's session record: no screen sharing at all, only the
// five steps of the console session (console launched, key shared, client
// downloaded, client launching, customer joined) with their states and
// messages, and the console's identifiers, in the session's observed
// dictionary.

#include "app/channels/operations/ScreenSharingSession.h"

#include <QStringList>

namespace tessera {

class BGScreenSharingSession : public ScreenSharingSession {
public:
    // The state and message keys of the five steps, step by step.
    static const QStringList& stepStateKeys();
    static const QStringList& stepMessageKeys();

    // A record with the ten step keys empty.
    BGScreenSharingSession();
    // The factory's record: the request's information only.
    BGScreenSharingSession(const std::shared_ptr<TSScreenSharingRequest>& request, const QVariantMap& userInfo);

    // Makes the session factory give this record for session type "RA",
    // leaving every other type to the factory installed before.
    static void installIntoFactory();

    // The options join the record; nothing is reported.
    void startWithOptions(const QVariantMap& options, Handler handler) override;
    // A record has nothing to stop.
    void stopWithError(const platform::OptionalError& error, Handler handler) override;
};

} // namespace tessera
