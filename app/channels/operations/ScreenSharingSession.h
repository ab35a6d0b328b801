#pragma once

// One connection to a customer's device, as a request (TSScreenSharingRequest)
// holds it: its information dictionary, its parent request, and starting and
// stopping it. The session classes of the screen-sharing subsystem derive from
// it and install their factory, which picks the class by the information's
// session type; until then every session is a plain one whose start and stop
// do nothing, and whose kind follows "ssType" ("RA" the remote-support
// console, anything else screen sharing).

#include "platform/Error.h"
#include "platform/Mutex.h"
#include "platform/Observable.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>

namespace tessera {

class ScreenSharingSession;
class TSScreenSharingRequest;

// The advisor window that shows a session (the session's delegate, which it
// does not hold): it hears the session's events (2001 paused, 2002 resumed)
// and is told how automatic masking and drawing annotation go. Every call has
// a default that does nothing.
class ScreenSharingSessionDelagate {
public:
    virtual ~ScreenSharingSessionDelagate();

    virtual void listenEventWithSession(const std::shared_ptr<ScreenSharingSession>& session, qint64 eventID,
                                        const QVariant& data);
    virtual void setIsOCREnabled(bool enabled);
    virtual void setIsOverrideMask(bool overridden);
    // Starts the window's repeating masking timer unless it runs or automatic
    // masking is off.
    virtual void startOverlayTimer();
    virtual void setIsDrawingAnnotationSupported(bool supported);
    virtual bool isDrawingAnnotationSupported() const;
    // The tooltip of the window's drawing-annotation button.
    virtual void setAnnotationButtonToolTip(const QString& toolTip);
};

class ScreenSharingSession : public std::enable_shared_from_this<ScreenSharingSession> {
public:
    // Which session class this is: TSScreenSharingSession, BGScreenSharingSession
    // (the remote-support console) or another.
    enum class Kind { ScreenSharing, OutpostConsole, Other };

    using Handler = std::function<void(const QVariant& result, const platform::OptionalError& error)>;
    using Factory = std::function<std::shared_ptr<ScreenSharingSession>(
        const std::shared_ptr<TSScreenSharingRequest>& request, const QVariantMap& userInfo)>;

    // The option that marks a restart after a failure.
    static inline const QString RestartOptionKey = QStringLiteral("TSSessionRestart");
    // The event a session tells its window once it has ended (its audit event's
    // identifier).
    static constexpr qint64 SessionEndedEvent = 2016;
    // Set once the web service has terminated the session (for the host's
    // stop): its end here reports no second termination.
    static inline const QString TerminatedAtWebServiceKey = QStringLiteral("TSTerminatedAtWebService");

    // initWithRequest:userInfo: a new session of the class the information
    // selects, holding the request as its parent; none when no session results.
    static std::shared_ptr<ScreenSharingSession> initWithRequest(const std::shared_ptr<TSScreenSharingRequest>& request,
                                                                 const QVariantMap& userInfo);
    // Installs the factory of the session classes (nullptr: the plain sessions);
    // returns the one it replaced.
    static Factory setFactory(Factory factory);

    ScreenSharingSession(Kind kind, const std::shared_ptr<TSScreenSharingRequest>& request, const QVariantMap& userInfo);
    virtual ~ScreenSharingSession();
    ScreenSharingSession(const ScreenSharingSession&) = delete;
    ScreenSharingSession& operator=(const ScreenSharingSession&) = delete;

    Kind kind() const { return kind_; }

    // The information dictionary (userInfo and privateUserInfo are this one
    // dictionary), observed key by key; safe from any thread. Observers are
    // told on the thread that stored.
    platform::ObservableDictionary& info() const { return *info_; }
    QVariantMap userInfo() const;
    void setUserInfoValue(const QString& key, const QVariant& value);
    void removeUserInfoValue(const QString& key);
    // Replaces the whole dictionary; the observers of every key of the old or
    // the new one are told.
    void setPrivateUserInfo(const QVariantMap& userInfo);

    std::shared_ptr<TSScreenSharingRequest> parentRequest() const;

    // The advisor window that shows the session; none before it is added to
    // one, or once the window is gone.
    std::shared_ptr<ScreenSharingSessionDelagate> delegate() const;
    void setDelegate(std::weak_ptr<ScreenSharingSessionDelagate> delegate);

    // Starts or restarts the connection.
    virtual void startWithOptions(const QVariantMap& options, Handler handler);
    // Ends the connection; reports to the handler when one is given.
    virtual void stopWithError(const platform::OptionalError& error, Handler handler);
    // Asks the parent request to stop and remove this session.
    void stopAndRemoveFromParentRequestWithHandler(Handler handler);

private:
    const Kind kind_;
    std::weak_ptr<TSScreenSharingRequest> parent_;
    mutable platform::Mutex delegateMutex_;
    std::weak_ptr<ScreenSharingSessionDelagate> delegate_ TESSERA_GUARDED_BY(delegateMutex_);
    const std::unique_ptr<platform::ObservableDictionary> info_;
};

} // namespace tessera
