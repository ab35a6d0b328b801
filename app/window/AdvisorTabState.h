#pragma once

// What an advisor window holds of its tabs beside the tab model
// (AdvisorTabModel): the view of the tab last looked up or shown, the active
// session with those told of its change, the selected session's identifier,
// the kind of customer device the window is on with the connection sheet's
// header for it, how many sessions the window may hold, whether the session
// switcher is hidden, and the window's observations of sessions, screen
// views and tabs with how each ends. Whether a session changes the active
// one, whether a switch press selects at once, and whether another tab fits,
// are decided by functions of that state, tested as tables.
//
// Main queue: the part is the window's, and all of it lives there.

#include "platform/Observable.h"
#include "platform/screensharing/ScreenSharingView.h"
#include "platform/WeakPtr.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace tessera {

class TSScreenSharingSession;

class AdvisorTabState {
public:
    // One registration of the window as observer of a session, its screen
    // view or its tab: the key path the dispatcher knows it by, and how to end it.
    struct Observation {
        QString keyPath;
        const void* object = nullptr;  // the session, screen view or tab observed
        std::function<void()> remove;
    };

    // --- the decisions ---------------------------------------------------------------------

    // A session that is not the active one changes it (and is announced).
    bool changesActiveSession(const std::shared_ptr<TSScreenSharingSession>& session) const { return session != activeSession_; }
    // A press of the switcher's key that does not commit selects the next
    // item at once while the switcher is hidden and has items.
    static bool selectsAtOnce(bool overlayHidden, bool hasItems) { return overlayHidden && hasItems; }
    bool selectsAtOnce(bool hasItems) const { return selectsAtOnce(overlayHidden_, hasItems); }
    // Another tab fits while the window holds fewer than the limit; none
    // fits under a limit below one.
    static bool hasRoom(std::size_t tabs, int maxSessions) { return tabs < std::size_t(std::max(0, maxSessions)); }
    bool hasRoom(std::size_t tabs) const { return hasRoom(tabs, maxSessions_); }

    // --- the shown tab -----------------------------------------------------------------------

    // Looking a tab up notes its view, also from the window's const look-ups.
    void setShownView(platform::screensharing::ScreenSharingView* view) const { shownView_ = view; }
    platform::screensharing::ScreenSharingView* shownView() const { return shownView_; }
    // The selected session's "sessionId", -1 before one is selected.
    void setSessionId(qint64 id) { sessionId_ = id; }
    qint64 sessionId() const { return sessionId_; }
    void setOverlayHidden(bool hidden) { overlayHidden_ = hidden; }
    bool isOverlayHidden() const { return overlayHidden_; }

    // --- the device and the limit ------------------------------------------------------------

    // The kind of device the window is on: the shown session's, or the one
    // the connection sheet opens for. A visionOS device counts as iOS too.
    bool isIOSSession() const { return iOSSession_; }
    void setIOSSession(bool iOS) { iOSSession_ = iOS; }
    bool isVisionOSSession() const { return visionOSSession_; }
    void setDeviceKind(bool iOS, bool visionOS) {
        iOSSession_ = iOS;
        visionOSSession_ = visionOS;
    }
    // The connection sheet's header, chosen with the kind it opens for, and
    // the localisation key of the one for the kind now.
    const QString& formHeaderText() const { return formHeaderText_; }
    QString formHeaderKey() const {
        return iOSSession_ ? QStringLiteral("LOC_TesseraiOSFormMessage") : QStringLiteral("LOC_TesseraMacFormMessage");
    }
    void setFormHeaderText(const QString& text) { formHeaderText_ = text; }
    // How many sessions the window may hold: the bundle's, then the server's.
    int maxSessions() const { return maxSessions_; }
    void setMaxSessions(int limit) { maxSessions_ = limit; }

    // --- the active session -----------------------------------------------------------------

    const std::shared_ptr<TSScreenSharingSession>& activeSession() const { return activeSession_; }
    // Takes the session as the active one and tells the observers; nothing
    // when it is the active one already.
    void adoptActiveSession(const std::shared_ptr<TSScreenSharingSession>& session);
    platform::ObserverToken addActiveSessionObserver(std::function<void()> observer) {
        return activeSessionObservers_.add(std::move(observer));
    }

    // --- the observations -------------------------------------------------------------------

    void observe(Observation observation) {
        mainQueue_.check("the advisor window's tabs");
        observations_.push_back(std::move(observation));
    }
    std::size_t observationCount() const { return observations_.size(); }
    QStringList keyPaths() const {
        QStringList paths;
        for (const Observation& observation : observations_)
            paths.append(observation.keyPath);
        return paths;
    }
    // Ends every observation of that object, in registration order, once
    // they are out of the list (an ending may observe anew).
    void removeObservationsOf(const void* object);
    void removeAllObservations();

private:
    const platform::SequenceChecker mainQueue_{platform::Queue::main()};
    mutable QPointer<platform::screensharing::ScreenSharingView> shownView_;
    qint64 sessionId_ = -1;
    bool overlayHidden_ = true;
    bool iOSSession_ = false;
    bool visionOSSession_ = false;
    QString formHeaderText_;
    int maxSessions_ = 0;
    std::shared_ptr<TSScreenSharingSession> activeSession_;
    platform::ObserverList<> activeSessionObservers_;
    std::vector<Observation> observations_;
};

} // namespace tessera
