// What the advisor window observes of each session, its screen view and its
// tab, and its reaction to each change.

#include "app/foundation/LocalizedText.h"
#include "app/foundation/TSEventManager.h"
#include "app/logging/TSApplicationLine.h"
#include "app/session/TSScreenSharingSession.h"
#include "app/session/TSSessionInfoKeys.h"
#include "app/views/TSSAdvisorViewController.h"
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

// Runs a reaction on the main queue's next turn, for as long as the window lives.
void onMainQueue(const std::weak_ptr<TSSAdvisorWindowController>& weak,
                 std::function<void(TSSAdvisorWindowController&)> reaction) {
    platform::Queue::main()->async([weak, reaction = std::move(reaction)] {
        if (const auto self = weak.lock())
            reaction(*self);
    });
}

} // namespace

// One change as the dispatcher sees it.
struct ObservedChange {
    QString keyPath;
    std::weak_ptr<TSScreenSharingSession> session;
    std::weak_ptr<TSSAdvisorViewController> tab;
    QVariant newValue;
    QVariant oldValue;  // invalid when not observed or absent
    bool withOld = false;
    const char* objectType = nullptr;
};

void observeValueForKeyPath(TSSAdvisorWindowController& window, const ObservedChange& change);

void TSSAdvisorWindowController::registerObservations(const std::shared_ptr<TSScreenSharingSession>& session,
                                                      const std::shared_ptr<TSSAdvisorViewController>& tab) {
    std::weak_ptr<TSSAdvisorWindowController> weak = weak_from_this();
    std::weak_ptr<TSScreenSharingSession> weakSession = session;
    std::weak_ptr<TSSAdvisorViewController> weakTab = tab;
    const auto deliver = [weak](ObservedChange change) {
        if (const auto self = weak.lock())
            observeValueForKeyPath(*self, change);
    };

    if (session) {
        // The session's information, key by key.
        const auto observeInfo = [&](const QString& key, bool withOld) {
            const platform::ObserverToken token = session->ScreenSharingSession::info().addObserver(
                key, [deliver, weakSession, withOld](const QString& observed, const QVariant& oldValue, const QVariant& newValue) {
                    deliver({observed, weakSession, {}, newValue, withOld ? oldValue : QVariant(), withOld,
                             "__NSDictionaryM"});
                });
            d_->tabState.observe({key, session.get(), [weakSession, token] {
                                            if (const auto observed = weakSession.lock())
                                                observed->ScreenSharingSession::info().removeObserver(token);
                                        }});
        };
        observeInfo(QStringLiteral("CustomerDeviceModel"), true);
        for (const char* key : {"ComputerName", "ProductName", "EntireScreen", "MessageSupport", "sessionPaused",
                                "sessionResumeProgress", "iosDevice"})
            observeInfo(QString::fromLatin1(key), false);
        const platform::ObserverToken resume = session->ScreenSharingSession::info().addObserver(
            QStringLiteral("resumeResultKey"), [deliver, weakSession](const QString&, const QVariant&, const QVariant& newValue) {
                deliver({QStringLiteral("userInfo.resumeResultKey"), weakSession, {}, newValue, {}, false, "TSScreenSharingSession"});
            });
        d_->tabState.observe({QStringLiteral("userInfo.resumeResultKey"), session.get(), [weakSession, resume] {
                                        if (const auto observed = weakSession.lock())
                                            observed->ScreenSharingSession::info().removeObserver(resume);
                                    }});

        // The side panel follows the connection and the kind of device.
        TSSummaryViewController* panel = ui().summaryViewController.get();
        const platform::ObserverToken panelDevice =
            session->ScreenSharingSession::info().addObserver(QStringLiteral("iosDevice"), [weak, panel, weakSession](const QString&, const QVariant&, const QVariant&) {
                onMainQueue(weak, [panel, weakSession](TSSAdvisorWindowController&) {
                    const auto observed = weakSession.lock();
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
        QPointer<platform::screensharing::ScreenSharingView> view = tab->screenSharingView();
        const void* owner = session ? static_cast<const void*>(session.get()) : tab.get();
        const platform::ObserverToken count =
            view->addScreenCountObserver([deliver, weakSession, weakTab](int oldCount, int newCount) {
                // A view without screens has no screen list: its count is null.
                const auto count = [](int value) { return value > 0 ? platform::number(qint64(value)) : QVariant(); };
                deliver({QStringLiteral("sessionView.screens.@count"), weakSession, weakTab, count(newCount),
                         count(oldCount), true, "TSScreenSharingSession"});
            });
        const platform::ObserverToken connected = view->addIsConnectedObserver([deliver, weakSession, weakTab](bool isConnected) {
            deliver({QStringLiteral("sessionView.isConnected"), weakSession, weakTab, isConnected, {}, false,
                     "TSScreenSharingSession"});
        });
        TSSummaryViewController* panel = ui().summaryViewController.get();
        const platform::ObserverToken panelConnected = view->addIsConnectedObserver([weak, panel](bool) {
            onMainQueue(weak, [panel](TSSAdvisorWindowController&) { panel->observeValueForKeyPath(QStringLiteral("isConnected"), QVariant()); });
        });
        d_->tabState.observe({QStringLiteral("sessionView.screens.@count"), owner, [view, count] {
                                        if (view)
                                            view->removeScreenCountObserver(count);
                                    }});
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

// The window's reaction to one change; reactions that change the window run
// on the main queue's next turn, the others before it returns.
void observeValueForKeyPath(TSSAdvisorWindowController& window, const ObservedChange& change) {
    TAV_LOG_FUNCTION("-[TSSAdvisorWindowController observeValueForKeyPath:ofObject:change:context:]");
    TS_LOG_INFO("%s", Dispatcher);
    TS_LOG_INFO("KeyPath=%@", change.keyPath);
    QVariantMap changeDictionary{{QStringLiteral("new"), change.newValue}};
    if (change.withOld)
        changeDictionary.insert(QStringLiteral("old"), change.oldValue);
    TS_LOG_INFO("Change For key Path=%@", changeDictionary);
    if (change.objectType)
        TS_LOG_INFO("observeValueForKeyPath object type = %@", QString::fromLatin1(change.objectType));
    else
        TS_LOG_INFO("observeValueForKeyPath object is nil");

    const std::weak_ptr<TSSAdvisorWindowController> weak = window.weak_from_this();
    const QString& keyPath = change.keyPath;
    const std::shared_ptr<TSScreenSharingSession> session = change.session.lock();

    if (keyPath == QLatin1String("CustomerDeviceModel"))
        window.replaceToCollectionArraycontroller(session);

    if (keyPath == QLatin1String("sessionView.screens.@count")) {
        const auto tab = change.tab.lock();
        const auto view = tab ? tab->screenSharingView() : nullptr;
        if (!view || (!view->isConnected() && view->screens().isEmpty())) {
            TS_LOG_INFO("observeValueForKeyPath: tsSession screen count zero return %d", __LINE__);
            return;
        }
        onMainQueue(weak, [change](TSSAdvisorWindowController& self) {
            TAV_LOG_FUNCTION("-[TSSAdvisorWindowController observeValueForKeyPath:ofObject:change:context:]_block_invoke");
            TS_LOG_INFO("observeValueForKeyPath: inside dispatch_async(dispatch_get_main_queue() %d", __LINE__);
            const auto observed = change.session.lock();
            const auto tab = change.tab.lock();
            if (!observed || !tab) {
                TS_LOG_INFO("observeValueForKeyPath: tsSession became nil or NULL %@ %d", QString(), __LINE__);
                return;
            }
            if (tab->screenSharingView() == self.activeSessionView()) {
                const bool both = change.newValue.isValid() && change.oldValue.isValid();
                if (both) {
                    const qint64 oldCount = platform::integerValue(change.oldValue);
                    const qint64 newCount = platform::integerValue(change.newValue);
                    const auto active = self.getActiveSession();
                    const QVariant sessionId = platform::number(platform::integerValue(
                        active ? active->userInfo().value(SessionInfoKey::sessionId) : QVariant()));
                    if (newCount < oldCount) {
                        TS_LOG_INFO("Customer removed the additional display");
                        TSEventManager::logEventWithIdentifier(2063, sessionId, QStringLiteral("Customer removed the additional display"));
                    } else if (newCount > oldCount) {
                        TS_LOG_INFO("Customer added the additional display");
                        TSEventManager::logEventWithIdentifier(2062, sessionId, QStringLiteral("Customer added additional display"));
                    }
                    if (newCount > oldCount) {
                        observed->setDefaultSelectedScreen(1);
                    } else if (newCount == 1) {
                        self.hideDisplaysControl();
                        self.updateMenuItem();
                    }
                    if (newCount != oldCount)
                        self.updateDisplaysControls(tab->screenSharingView()->screens(), 1);
                } else if (change.newValue.isValid()) {
                    self.updateDisplaysControls(tab->screenSharingView()->screens(), 1);
                }
            }
            TS_LOG_INFO("observeValueForKeyPath: exit from dispatch_async(dispatch_get_main_queue() %d", __LINE__);
        });
    } else if (keyPath == QLatin1String("ComputerName")) {
        window.updateWindowTitle();
        window.summaryViewController()->reload();
    } else if (keyPath == QLatin1String("ProductName")) {
        window.summaryViewController()->reload();
    } else if (keyPath == QLatin1String("userInfo.resumeResultKey")) {
        onMainQueue(weak, [weakSession = change.session](TSSAdvisorWindowController& self) {
            self.updateResumeResultForSession(weakSession.lock());
        });
    } else if (keyPath == QLatin1String("EntireScreen")) {
        onMainQueue(weak, [](TSSAdvisorWindowController& self) {
            TAV_LOG_FUNCTION("-[TSSAdvisorWindowController observeValueForKeyPath:ofObject:change:context:]_block_invoke_2");
            const auto view = self.activeSessionView();
            if (!view || !view->isConnected())
                return;
            self.window()->update();
            self.updateArrowPointerButtonForToolBar();
            TS_LOG_INFO("Update customer session status");
            if (const auto tab = self.getActiveContentViewController())
                tab->upgradeStatusToAdvisorViewController({{QStringLiteral("CustomerSessionStatus"), QStringLiteral("Success")}});
        });
    } else if (keyPath == QLatin1String("MessageSupport")) {
        onMainQueue(weak, [](TSSAdvisorWindowController& self) {
            if (!self.isEnableMessageBasedOnTWSResponse())
                return;
            const auto active = self.getActiveSession();
            const QVariant support = active ? active->userInfo().value(QStringLiteral("MessageSupport")) : QVariant();
            self.setMessageToolTip(localizedText(support.isValid() && !platform::boolValue(support)
                                                     ? QStringLiteral("LOC_CustomerOSVersionNotSupportedMessage")
                                                     : QStringLiteral("LOC_MessgaeSessionTooltip")));
        });
    } else if (keyPath == QLatin1String("sessionView.isConnected")) {
        onMainQueue(weak, [weakTab = change.tab](TSSAdvisorWindowController& self) {
            const auto active = self.activeSessionView();
            if (active && active->isConnected())
                self.window()->update();
            const auto tab = weakTab.lock();
            if (tab && tab->screenSharingView() && tab->screenSharingView()->isConnected()) {
                const int position = self.screenQualitySliderPosition();
                if (position >= 0 && position <= 3 && active)
                    active->setScreenQualityMode(position + 1);
            }
            self.enableDisableToolBarText();
        });
        const auto tab = change.tab.lock();
        if (session && tab && tab->screenSharingView() && tab->screenSharingView()->isConnected()) {
            // The recording starts off the main thread, which does not wait for
            // it: the start sets up the capture service's connection.
            platform::Queue::global()->async([weak, session] {
                if (const auto self = weak.lock())
                    self->initiateScreenRecording(session);
            });
        }
    } else if (keyPath == QLatin1String("screensharingResponseReceived")) {
        onMainQueue(weak, [](TSSAdvisorWindowController& self) {
            const auto tab = self.getActiveContentViewController();
            if (self.isSessionCreatedFromQuillet() && tab && tab->screensharingResponseReceived().get()) {
                self.window()->raise();
                self.window()->activateWindow();
            }
            if (tab && tab->screenSharingView() && tab->screenSharingView()->sessionState() <= 1)
                self.invalidateCallChatTimer();
        });
    } else if (keyPath == QLatin1String("sessionRemoved")) {
        onMainQueue(weak, [weakTab = change.tab](TSSAdvisorWindowController& self) {
            const auto tab = weakTab.lock();
            if (!tab || !tab->sessionRemoved().get())
                return;
            self.handleCloseActiveSessionView();
            tab->setSessionRemoved(false);
        });
    } else if (keyPath == QLatin1String("sessionPaused") || keyPath == QLatin1String("sessionResumeProgress")) {
        onMainQueue(weak, [](TSSAdvisorWindowController& self) { self.enableDisableToolBarText(); });
    } else if (keyPath == QLatin1String("iosDevice")) {
        onMainQueue(weak, [](TSSAdvisorWindowController& self) { self.enableDisableToolBariOS(); });
    }
    TS_LOG_INFO("exit from function %s %d", Dispatcher, __LINE__);
}

} // namespace tessera
