// What the advisor window observes of each session, its screen view and its
// tab, and the table that routes each change to the part that reacts to it
// (AdvisorObservations.h).

#include "app/foundation/LocalizedText.h"
#include "app/foundation/TSEventManager.h"
#include "app/logging/TSApplicationLine.h"
#include "app/session/TSScreenSharingSession.h"
#include "app/session/TSSessionInfoKeys.h"
#include "app/views/TSSAdvisorViewController.h"
#include "app/window/AdvisorObservations.h"
#include "app/window/TSSAdvisorWindowControllerPrivate.h"
#include "app/window/TSSummaryViewController.h"
#include "libs/logging/LogFunctionName.h"
#include "platform/Queue.h"
#include "platform/Value.h"
#include "platform/screensharing/ScreenSharingView.h"

#include <QApplication>

namespace tessera {

namespace {

constexpr const char* Dispatcher = "-[TSSAdvisorWindowController observeValueForKeyPath:ofObject:change:context:]";

void onMainQueue(const std::weak_ptr<TSSAdvisorWindowController>& weak,
                 std::function<void(TSSAdvisorWindowController&)> reaction) {
    // Queued even when the caller is already on the main queue, so the reaction runs after the
    // caller has gone on. The window is locked when the block starts and stays alive until the
    // reaction returns.
    platform::Queue::main()->async([weak, reaction = std::move(reaction)] {
        if (const auto self = weak.lock())
            reaction(*self);
    });
}

} // namespace

// Connects a session and its tab to the dispatcher. For each observer added, a function that
// removes it is left with tabState under a key path and an owner pointer. Either argument may be
// null, and its part is then skipped. The observers hold window, session and tab weakly, so
// registering extends no lifetime.
void TSSAdvisorWindowController::registerObservations(const std::shared_ptr<TSScreenSharingSession>& session,
                                                      const std::shared_ptr<TSSAdvisorViewController>& tab) {
    std::weak_ptr<TSSAdvisorWindowController> weak = weak_from_this();
    std::weak_ptr<TSScreenSharingSession> weakSession = session;
    std::weak_ptr<TSSAdvisorViewController> weakTab = tab;
    // The common way into the dispatcher for the routed changes; they are dropped once the window
    // is gone. It does not switch queues, so a reaction that needs the main queue has to get there
    // itself.
    const auto deliver = [weak](ObservedChange change) {
        if (const auto self = weak.lock())
            observeValueForKeyPath(*self, change);
    };

    if (session) {
        // The session's information, key by key.
        const auto observeInfo = [&](const QString& key, bool withOld) {
            const platform::ObserverToken token = session->ScreenSharingSession::info().addObserver(
                key, [deliver, weakSession, withOld](const QString& observed, const QVariant& oldValue, const QVariant& newValue) {
                    // The old value is passed on just for keys registered with withOld. The flag
                    // travels along, so the dispatcher can tell an old value that is empty from
                    // one that was not asked for.
                    deliver({observed, weakSession, {}, newValue, withOld ? oldValue : QVariant(), withOld,
                             "__NSDictionaryM"});
                });
            // The token is needed to remove exactly this observer. If the session is gone by then,
            // its information is gone too and there is nothing to undo.
            d_->tabState.observe({key, session.get(), [weakSession, token] {
                                            if (const auto observed = weakSession.lock())
                                                observed->ScreenSharingSession::info().removeObserver(token);
                                        }});
        };
        // The one key of the session's information whose old value is asked for.
        observeInfo(QStringLiteral("CustomerDeviceModel"), true);
        for (const char* key : {"ComputerName", "ProductName", "EntireScreen", "MessageSupport", "sessionPaused",
                                "sessionResumeProgress", "iosDevice"})
            observeInfo(QString::fromLatin1(key), false);
        const platform::ObserverToken resume = session->ScreenSharingSession::info().addObserver(
            QStringLiteral("resumeResultKey"), [deliver, weakSession](const QString&, const QVariant&, const QVariant& newValue) {
                // Observed as resumeResultKey but reported with the userInfo prefix, because the
                // routing table lists the longer path. Under the short name no route would match.
                deliver({QStringLiteral("userInfo.resumeResultKey"), weakSession, {}, newValue, {}, false, "TSScreenSharingSession"});
            });
        d_->tabState.observe({QStringLiteral("userInfo.resumeResultKey"), session.get(), [weakSession, resume] {
                                        if (const auto observed = weakSession.lock())
                                            observed->ScreenSharingSession::info().removeObserver(resume);
                                    }});

        // The side panel follows the connection and the kind of device.
        TSSummaryViewController* panel = ui().summaryViewController.get();
        // A second observer on iosDevice besides the routed one above. It goes straight to the
        // panel and so does not pass through the dispatcher or its log.
        const platform::ObserverToken panelDevice =
            session->ScreenSharingSession::info().addObserver(QStringLiteral("iosDevice"), [weak, panel, weakSession](const QString&, const QVariant&, const QVariant&) {
                onMainQueue(weak, [panel, weakSession](TSSAdvisorWindowController&) {
                    const auto observed = weakSession.lock();
                    // The panel gets the session's whole information and not the single changed
                    // value, or an invalid value if the session has gone. The reload comes after,
                    // so that it draws from what was just handed over.
                    panel->observeValueForKeyPath(QStringLiteral("iosDevice"), observed ? QVariant(observed->userInfo()) : QVariant());
                    panel->reload();
                });
            });
        d_->tabState.observe({QStringLiteral("iosDevice"), session.get(), [weakSession, panelDevice] {
                                        if (const auto observed = weakSession.lock())
                                            observed->ScreenSharingSession::info().removeObserver(panelDevice);
                                    }});
    }

    // The tab's screen view stands for the session's: its screens and connection.
    if (tab && tab->screenSharingView()) {
        // The QPointer turns null when the view is destroyed, which is how the removers below know
        // that there is nothing left to remove.
        QPointer<platform::screensharing::ScreenSharingView> view = tab->screenSharingView();
        // The view's observers are filed under the session when there is one, beside the session's
        // own, and under the tab otherwise.
        const void* owner = session ? static_cast<const void*>(session.get()) : tab.get();
        const platform::ObserverToken count =
            view->addScreenCountObserver([deliver, weakSession, weakTab](int oldCount, int newCount) {
                // A view without screens has no screen list: its count is null.
                const auto count = [](int value) { return value > 0 ? platform::number(qint64(value)) : QVariant(); };
                // Going from no screens to two arrives as an old value of null and a new value of
                // 2; losing both arrives as 2 and null.
                deliver({QStringLiteral("sessionView.screens.@count"), weakSession, weakTab, count(newCount),
                         count(oldCount), true, "TSScreenSharingSession"});
            });
        const platform::ObserverToken connected = view->addIsConnectedObserver([deliver, weakSession, weakTab](bool isConnected) {
            deliver({QStringLiteral("sessionView.isConnected"), weakSession, weakTab, isConnected, {}, false,
                     "TSScreenSharingSession"});
        });
        TSSummaryViewController* panel = ui().summaryViewController.get();
        // The panel listens on its own here too. It is told that the connection changed, with an
        // empty value instead of the new state.
        const platform::ObserverToken panelConnected = view->addIsConnectedObserver([weak, panel](bool) {
            onMainQueue(weak, [panel](TSSAdvisorWindowController&) { panel->observeValueForKeyPath(QStringLiteral("isConnected"), QVariant()); });
        });
        d_->tabState.observe({QStringLiteral("sessionView.screens.@count"), owner, [view, count] {
                                        if (view)
                                            view->removeScreenCountObserver(count);
                                    }});
        // One entry removes both connection observers, the routed one and the panel's, so the two
        // go together.
        d_->tabState.observe({QStringLiteral("sessionView.isConnected"), owner, [view, connected, panelConnected] {
                                        if (!view)
                                            return;
                                        view->removeIsConnectedObserver(connected);
                                        view->removeIsConnectedObserver(panelConnected);
                                    }});
    }

    // The tab's own flags.
    if (tab) {
        const auto observeFlag = [&](const QString& keyPath, platform::Observable<bool>& flag) {
            const platform::ObserverToken token = flag.addObserver([deliver, weakSession, weakTab, keyPath](const bool&, const bool& value) {
                deliver({keyPath, weakSession, weakTab, value, {}, false, "TSSAdvisorViewController"});
            });
            // The flag is looked up again from its key path at removal, since a reference kept
            // from registration would dangle once the tab is gone. A path other than
            // sessionRemoved is taken for screensharingResponseReceived, so a third flag would
            // need its own branch here.
            d_->tabState.observe({keyPath, tab.get(), [weakTab, keyPath, token] {
                                            const auto observed = weakTab.lock();
                                            if (!observed)
                                                return;
                                            (keyPath == QLatin1String("sessionRemoved") ? observed->sessionRemoved()
                                                                                         : observed->screensharingResponseReceived())
                                                .removeObserver(token);
                                        }});
        };
        observeFlag(QStringLiteral("screensharingResponseReceived"), tab->screensharingResponseReceived());
        observeFlag(QStringLiteral("sessionRemoved"), tab->sessionRemoved());
    }
}

std::span<const ObservationRoute> observationRoutes() {
    // Static, so the returned span stays valid after the call. Rows are tried from top to bottom,
    // and a path may have several: a change of sessionView.isConnected reaches the toolbar's
    // reaction first and then the recording's.
    static constexpr ObservationRoute routes[] = {
        {"CustomerDeviceModel", observed::deviceModelChanged, "tabs"},
        {"sessionView.screens.@count", observed::screenCountChanged, "screen controls"},
        {"ComputerName", observed::computerNameChanged, "tabs"},
        {"ProductName", observed::productNameChanged, "tabs"},
        {"userInfo.resumeResultKey", observed::resumeResultChanged, "screen controls"},
        {"EntireScreen", observed::entireScreenChanged, "toolbar"},
        {"MessageSupport", observed::messageSupportChanged, "messages"},
        {"sessionView.isConnected", observed::connectionChanged, "toolbar"},
        {"sessionView.isConnected", observed::recordingConnectionChanged, "recording"},
        {"screensharingResponseReceived", observed::screenSharingResponseChanged, "events"},
        {"sessionRemoved", observed::sessionRemovedChanged, "close"},
        {"sessionPaused", observed::pauseChanged, "toolbar"},
        {"sessionResumeProgress", observed::pauseChanged, "toolbar"},
        {"iosDevice", observed::deviceKindChanged, "toolbar"},
    };
    return routes;
}

void observed::onMainQueue(TSSAdvisorWindowController& window, std::function<void(TSSAdvisorWindowController&)> reaction) {
    // Qualified because the plain name would find this function first and not the helper at the
    // top. The window has to be owned by a shared_ptr, or the weak pointer is empty and the
    // reaction is dropped.
    tessera::onMainQueue(window.weak_from_this(), std::move(reaction));
}

// Logs the change, then hands it to the matching routes on the queue it arrived on. A path without
// a route is logged and has no other effect.
void observeValueForKeyPath(TSSAdvisorWindowController& window, const ObservedChange& change) {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController observeValueForKeyPath:ofObject:change:context:]");
    TS_LOG_INFO("%s", Dispatcher);
    TS_LOG_INFO("KeyPath=%@", change.keyPath);
    QVariantMap changeDictionary{{QStringLiteral("new"), change.newValue}};
    // The old entry appears in the log when the observer asked for it, even if its value is null.
    if (change.withOld)
        changeDictionary.insert(QStringLiteral("old"), change.oldValue);
    TS_LOG_INFO("Change For key Path=%@", changeDictionary);
    if (change.objectType)
        TS_LOG_INFO("observeValueForKeyPath object type = %@", QString::fromLatin1(change.objectType));
    else
        TS_LOG_INFO("observeValueForKeyPath object is nil");

    for (const ObservationRoute& route : observationRoutes()) {
        // Each matching row runs its reaction as part of this test. One that answers Silent ends
        // the dispatch: later rows for the same path are not tried, and the exit line below is not
        // logged. With any other answer the loop goes on.
        if (change.keyPath == QLatin1String(route.keyPath) && route.reaction(window, change) == ObservationEnd::Silent)
            return;
    }
    TS_LOG_INFO("exit from function %s %d", Dispatcher, __LINE__);
}

} // namespace tessera
