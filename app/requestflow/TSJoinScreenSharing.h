#pragma once

// The process-wide coordinator of joins: sessions transferred to the advisor
// or offered for a consult are kept as join-info entries until the advisor
// joins them or they go, and host requests announced before any session are
// kept as pending requests. A join checks the customer's account and starts
// the joined product session (api 1001), opens the shared-settings window, or
// starts the remote-support console and tells the web service (api 2002);
// when it cannot go ahead it records a join error in the advisor's profile and
// opens the request window with the join request.
//
// It asks how the application runs (no join while standalone) and the
// application's windows (the request windows it opens, the requests it
// shows), which it is made with. The mode is the main view controller, whose
// request windows reach the coordinator: it is held weakly.
//
// Safe from any thread. The lists have one lock, which is never held while
// another subsystem is called, so that a join on one thread and a lookup on
// the main thread cannot wait for each other.

#include "app/channels/operations/OperationNeighbours.h"
#include "platform/Error.h"
#include "platform/Mutex.h"

#include <QList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>

namespace tessera {

class TSJoinScreenSharing : public JoinBookkeeping, public std::enable_shared_from_this<TSJoinScreenSharing> {
public:
    // Both are required. Main makes the application's one and hands it to
    // the shell, the windows and the operations.
    TSJoinScreenSharing(std::shared_ptr<const ApplicationMode> mode, std::shared_ptr<SessionWindows> windows);

    // --- pending host requests -----------------------------------------------
    void updatePendingInteractionIdDictForPushNotificationFlow(const QVariantMap& request) override;
    bool isPendingScreenSharingAvailableForInteractionId(const QString& interactionId) override;
    void removePendingScreenSharingDictWithInteractionId(const QString& interactionId) override;

    // --- join-info entries ---------------------------------------------------
    // Stores the entry; one of the same "SS_TYPE" goes, with that type's join error.
    void initiateJoinScreenSharingWithInfo(const QVariantMap& entry) override;
    bool isJoinScreenSharingAvailableForSSType(const QString& ssType) override;
    bool isJoinScreenSharingAvailableForInteractionId(const QString& interactionId) override;
    bool isLsIdPresentInJoinInfoDictionary(const QString& lsid) override;
    void removeJoinScreenSharingWithInteractionId(const QString& interactionId) override;
    void removeJoinScreenSharingErrorForSSType(const QString& ssType);
    void updateCorvanaIdForInteractionId(const QString& corvanaId, const QString& interactionId);
    QList<QVariantMap> joinInfoEntries() const;
    QList<QVariantMap> pendingPushRequests() const;

    // --- joining -------------------------------------------------------------
    // Joins the first entry of the type; the entry stays.
    void joinScreenSharingWithSSType(const QString& ssType) override;
    // Joins the entry on the main queue and returns at once.
    void joinScreenSharingWithDictionary(const QVariantMap& entry) override;

    // The entry with its type normalised ("TSIOS" is "TS" with "iOSSession"
    // "YES", "SSTIOS" likewise "SST").
    static QVariantMap normalisedEntry(const QVariantMap& entry);
    // The join request of an entry (normalised inside).
    static QVariantMap joinRequestForEntry(const QVariantMap& entry);
    // The api 1001 request of a join request with its device counts.
    static QVariantMap TWSSessionInitializationWithPayload(const QVariantMap& request);

    // Counts the customer's devices and asks the web service to start the
    // joined session; the reply opens its advisor window.
    void executeTesseraSessionCreation(const QVariantMap& request);
    // Tells the web service that the advisor joins the console session.
    void executeOutpostJoinSessionApiWithRequestDictionary(const QVariantMap& request);
    // Shows the console request of the session identifier.
    void createOutpostWindowWithLsId(const QString& lsid);
    // Records the join error of the request's type and opens the request window.
    void createSessionCreationErrorWithRequestDictionary(const QVariantMap& request);

    // Starts the remote-support console: with a SAML sign-in when the
    // advisor's console profile asks for it, else directly. The completion
    // hears the sign-in's or the launch's error, or none.
    using ConsoleStartHandler = std::function<void(const platform::OptionalError& error)>;
    static void outpostSignIn(ConsoleStartHandler completion);

private:
    void joinOnMainQueue(const QVariantMap& entry);
    void continueAfterAccountCheck(const QVariantMap& copy, QVariantMap request, qint64 outcome);
    void handleSessionCreationReply(const QVariantMap& request, const QVariantMap& sent, const QVariant& reply,
                                    const platform::OptionalError& error);
    void handleConsoleJoinReply(const QVariantMap& request, const QVariant& reply, const platform::OptionalError& error);
    int removeEntriesLocked(const QString& interactionId) TESSERA_REQUIRES(mutex_);

    const std::weak_ptr<const ApplicationMode> mode_;
    const std::shared_ptr<SessionWindows> windows_;
    mutable platform::Mutex mutex_;
    QList<QVariantMap> joinInfoEntries_ TESSERA_GUARDED_BY(mutex_);
    QList<QVariantMap> pendingPushRequests_ TESSERA_GUARDED_BY(mutex_);
};

} // namespace tessera
