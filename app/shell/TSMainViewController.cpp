/*
 * Keeps the shell's shared state: the application and menu states, the list of advisor windows,
 * the one in front, and flags that the menus read. State shared between threads sits under one
 * mutex or in atomics; fields marked with mainQueue are used on the main queue and checked there.
 * A change of the window list is made on a copy, put in place under the lock and then told to
 * observers, which recount the request limit and bring the messages window up to date. Lookups go
 * through a ListedWindows copy, so no lock is held while a window is asked something.
 */
#include "app/shell/TSMainViewController.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/channels/TSLintelChannel.h"
#include "app/foundation/QuarkUtil.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/foundation/TSSGlobalData.h"
#include "app/logging/TSApplicationLine.h"
#include "app/session/TSScreenSharingSession.h"
#include "app/session/TSSessionView.h"
#include "app/shell/MainMenu.h"
#include "app/shell/MenuRules.h"
#include "app/shell/TSPreferencesManager.h"
#include "app/shell/TSSAppDelegate.h"
#include "app/signin/SignInNeighbours.h"
#include "app/signin/TSUserSession.h"
#include "app/views/TSBaseAdvisorWindowController.h"
#include "app/views/TSMessagesListWC.h"
#include "platform/AlertPresenter.h"
#include "platform/Application.h"
#include "platform/Mutex.h"
#include "platform/NotificationCenter.h"
#include "platform/Queue.h"
#include "platform/SharedInstance.h"
#include "platform/UnifiedLog.h"
#include "platform/Value.h"
#include "platform/WeakPtr.h"
#include "platform/ui/WindowActivation.h"

#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <atomic>
#include <map>

namespace tessera {

namespace {

// The item of the menu entry 100 that an offline application disables.
constexpr int OfflineDisabledItemTag = 200;

// The shell's part of the sign-in: one coordinator and its delegate keep
// what the advisor's session creation returns. The coordinator is held
// weakly; once it is gone nothing is kept.
class ShellSignIn final : public SignInShell {
public:
    explicit ShellSignIn(const std::shared_ptr<TSMainViewController>& main) : main_(main) {}

    void setHostApp(const QString& host) override {
        // The sign-in may outlast the coordinator: the pointer is locked for the length of the
        // call, and a coordinator that is gone makes the call do nothing.
        if (const auto main = main_.lock())
            main->setHostApp(host);
    }

    void setIsSAMLUser(bool samlUser) override {
        if (const auto main = main_.lock())
            main->setIsSAMLUser(samlUser);
    }

    void keepAdvisorIdentity(const AdvisorIdentity& identity, const std::optional<QVariant>& preferences) override {
        const auto main = main_.lock();
        const auto delegate = main ? main->appDelegate() : nullptr;
        if (!delegate)
            return;
        delegate->setPersonID(identity.personID);
        delegate->setIXSId(identity.ixsId);
        delegate->setIXSemaiid(identity.ixsEmail);
        delegate->setMxrToken(identity.mxrToken);
        if (preferences)
            delegate->preferencesManager()->saveTSPreferencesModelWithObject(*preferences);
    }

    std::function<void(const QString& tesseraId)> nativeBridgeConfigFetcher() override {
        // The delegate comes from the global data, not from the coordinator held here, and the
        // returned function holds it strongly, so it lives at least as long as that function.
        // Without a delegate the function is empty and must be tested before it is called, since
        // calling an empty std::function throws.
        const auto delegate = TSSGlobalData::sharedInstance().appDelegate();
        if (!delegate)
            return {};
        return [delegate](const QString& tesseraId) { delegate->fetchNativeBridgeConfig(tesseraId); };
    }

    bool isRequestSessionObjectExistsForAdvisorWindowController() override {
        const auto main = main_.lock();
        return main && main->isRequestSessionObjectExistsForAdvisorWindowController();
    }

private:
    const std::weak_ptr<TSMainViewController> main_;
};

platform::SharedInstance<TSMainViewController>& sharedMainViewController() {
    static platform::SharedInstance<TSMainViewController> instance([] {
        auto controller = std::make_shared<TSMainViewController>();
        // composeWith() needs the owning pointer, which exists only once make_shared has returned;
        // the constructor cannot do this, as weak_from_this() is still empty there.
        controller->appDelegate()->composeWith(controller);
        return controller;
    });
    return instance;
}

} // namespace

// Two disciplines guard these fields: those marked with mainQueue are touched on the main queue
// after a check, those marked with mutex from any thread under the lock. A new field read by a
// reply or by the link thread belongs in the second group or must be atomic.
struct TSMainViewController::Impl {
    // The main queue's: the window makers and the shared-settings opener, the
    // consent handler, the last invitation's notification, and the flags that
    // the menus and the openers read. Checked builds stop at a use elsewhere;
    // another thread posts its change there. The standalone access is
    // written there only, and read by the request windows' replies on the
    // web service's reply queue too: a flag that any thread reads.
    const platform::SequenceChecker mainQueue{platform::Queue::main()};
    // Separate from applicationState below: a change here tells its observers, and the
    // constructor's own observer then looks at applicationState, not at this value.
    platform::Observable<int> appMenuState{0};
    // Starts true, so isSAMLUser() answers yes until the sign-in's reply has been taken in.
    bool samlUser TESSERA_GUARDED_BY(mainQueue) = true;
    bool maxRequestConstraint TESSERA_GUARDED_BY(mainQueue) = false;
    std::atomic<bool> advisorHasStandaloneAccess{false};
    std::map<AdvisorWindowKind, WindowMaker> windowMakers TESSERA_GUARDED_BY(mainQueue);
    SharedSettingsOpener sharedSettingsOpener TESSERA_GUARDED_BY(mainQueue);
    std::function<void(const QVariantMap&)> consentResponseHandler TESSERA_GUARDED_BY(mainQueue);
    std::optional<platform::NotificationRequest> joinNotification TESSERA_GUARDED_BY(mainQueue);
    platform::ObserverToken keyWindowObserver = 0;
    platform::ObserverToken serverEventObserver = 0;

    // Under the lock, read from any thread: how the application runs, which
    // ApplicationMode's readers under the shell read from theirs (a channel's
    // send, a link's death, a reply), the delegate, which the sign-in's
    // replies reach, and the window list with the window in front, which the
    // host's operations read on the link thread while the main thread may be
    // waiting for a call over that link. The list changes on the main queue
    // only; any thread reads a copy. No call out of the class is made while
    // the lock is held.
    mutable platform::Mutex mutex;
    std::shared_ptr<TSSAppDelegate> appDelegate TESSERA_GUARDED_BY(mutex) = std::make_shared<TSSAppDelegate>();
    int applicationState TESSERA_GUARDED_BY(mutex) = Online;
    bool standalone TESSERA_GUARDED_BY(mutex) = false;
    bool newQuillet TESSERA_GUARDED_BY(mutex) = false;
    QString hostApp TESSERA_GUARDED_BY(mutex) = QStringLiteral("Bastion");
    platform::ObserverList<const WindowList&, const WindowList&> windowListObservers;
    std::vector<std::shared_ptr<TSBaseAdvisorWindowController>> windowControllers TESSERA_GUARDED_BY(mutex);
    // Copies of the list that other threads are done with, until the main
    // queue lets them go.
    std::vector<WindowList> letGo TESSERA_GUARDED_BY(mutex);
    // Weak, so being in front keeps no window alive; a window that is destroyed simply reads as
    // none in front.
    std::weak_ptr<TSBaseAdvisorWindowController> activeWindowController TESSERA_GUARDED_BY(mutex);
    // Composed once by main; the host's stop reads them on the link thread.
    ShellNeighbours neighbours TESSERA_GUARDED_BY(mutex);

    std::atomic<bool> quitConfirmed{false};
    // The way out signs the advisor out once, however many paths lead to it.
    std::atomic<bool> signingOut{false};
};

std::shared_ptr<TSMainViewController> TSMainViewController::sharedController() {
    return sharedMainViewController().get();
}

std::shared_ptr<SignInShell> TSMainViewController::makeSignInShell(const std::shared_ptr<TSMainViewController>& main) {
    return std::make_shared<ShellSignIn>(main);
}

void TSMainViewController::resetSharedControllerForTesting() {
    sharedMainViewController().set(nullptr);
}

TSMainViewController::TSMainViewController() : d_(std::make_unique<Impl>()) {
    platform::ui::startWindowActivationNotifications();
    // The handlers capture the bare this, so the destructor has to remove them: the notification
    // center can outlive the controller and would then call into freed memory.
    d_->keyWindowObserver = platform::NotificationCenter::defaultCenter().addObserver(
        platform::ui::WindowDidBecomeMainNotification, nullptr,
        [this](const platform::Notification& notification) { keyWindow(notification.sender); });
    d_->serverEventObserver = platform::NotificationCenter::defaultCenter().addObserver(
        TSLintelChannel::NewLintelDataNotification, nullptr,
        [this](const platform::Notification& notification) { receivedNewNotificationFromTWS(notification); });
    // The state observer: the menu state and the window count.
    d_->appMenuState.addObserver([this](const int&, const int&) { observeApplicationState(QStringLiteral("appMenuState")); });
    // These observers live in Impl and end with it, so they need no removal. Equal sizes are
    // passed over: swapping one window for another in a single change leaves the count as it was.
    d_->windowListObservers.add([this](const WindowList& before, const WindowList& after) {
        if (before.size() != after.size())
            observeWindowCount();
    });
}

TSMainViewController::~TSMainViewController() {
    platform::NotificationCenter::defaultCenter().removeObserver(d_->keyWindowObserver);
    platform::NotificationCenter::defaultCenter().removeObserver(d_->serverEventObserver);
}

void TSMainViewController::confirmQuit() {
    d_->quitConfirmed = true;
}

bool TSMainViewController::consumeQuitConfirmation() {
    // Reads and clears in one step, so one confirmation lets one quit through: after confirmQuit()
    // the first call answers true and the next false.
    return d_->quitConfirmed.exchange(false);
}

bool TSMainViewController::beginSigningOut() {
    // exchange returns the old value: the first caller finds false and gets true, and later
    // callers get false even when two threads arrive together. The flag is not cleared again in
    // this class.
    return !d_->signingOut.exchange(true);
}

bool TSMainViewController::isSigningOut() const {
    return d_->signingOut.load();
}

void TSMainViewController::setConsentResponseHandler(std::function<void(const QVariantMap&)> handler) {
    // Called off the main queue, the handler is installed only when the posted work runs, so a
    // read before that still gives the earlier one. The lambda is mutable so that the handler can
    // be moved out of it.
    platform::Queue::main()->asyncUnlessCurrent([weak = weak_from_this(), handler = std::move(handler)]() mutable {
        if (const auto self = weak.lock()) {
            self->d_->mainQueue.check("the consent handler");
            self->d_->consentResponseHandler = std::move(handler);
        }
    });
}

std::function<void(const QVariantMap&)> TSMainViewController::consentResponseHandler() const {
    d_->mainQueue.check("the consent handler");
    return d_->consentResponseHandler;
}

std::optional<platform::NotificationRequest> TSMainViewController::joinNotification() const {
    d_->mainQueue.check("the invitation's notification");
    return d_->joinNotification;
}

void TSMainViewController::setJoinNotification(std::optional<platform::NotificationRequest> request) {
    d_->mainQueue.check("the invitation's notification");
    d_->joinNotification = std::move(request);
}

std::shared_ptr<TSSAppDelegate> TSMainViewController::appDelegate() const {
    platform::MutexLock lock(d_->mutex);
    return d_->appDelegate;
}

void TSMainViewController::setAppDelegate(std::shared_ptr<TSSAppDelegate> appDelegate) {
    // The delegate it takes belongs to it.
    if (const auto self = weak_from_this().lock(); self && appDelegate)
        appDelegate->composeWith(self);
    // Locked only after composeWith() has returned, since a delegate that reads the coordinator
    // meanwhile would need this same lock.
    platform::MutexLock lock(d_->mutex);
    d_->appDelegate = std::move(appDelegate);
}

void TSMainViewController::composeWith(ShellNeighbours neighbours) {
    platform::MutexLock lock(d_->mutex);
    d_->neighbours = std::move(neighbours);
}

// The pointer is copied under the lock, so the caller's object stays alive even if composeWith()
// replaces the neighbours a moment later.
std::shared_ptr<JoinBookkeeping> TSMainViewController::joins() const {
    platform::MutexLock lock(d_->mutex);
    return d_->neighbours.joins;
}

std::shared_ptr<TrainingCoordinator> TSMainViewController::training() const {
    platform::MutexLock lock(d_->mutex);
    return d_->neighbours.training;
}

std::shared_ptr<SharedSettingsWindows> TSMainViewController::sharedSettingsWindows() const {
    platform::MutexLock lock(d_->mutex);
    return d_->neighbours.sharedSettingsWindows;
}

int TSMainViewController::applicationState() const {
    platform::MutexLock lock(d_->mutex);
    return d_->applicationState;
}

void TSMainViewController::setApplicationState(int state) {
    {
        platform::MutexLock lock(d_->mutex);
        d_->applicationState = state;
    }
    // Called after the inner block has let the lock go, because observeApplicationState() reads
    // the state through applicationState(), which takes the same mutex. It runs for each call,
    // also when the value has not changed.
    observeApplicationState(QStringLiteral("appState"));
}

void TSMainViewController::observeApplicationState(const QString& keyPath) {
    platform::UnifiedLog().info("keyPath %{public}@", keyPath);
    // The key path is only logged; the decision rests on the application state alone. A change of
    // the menu state while offline therefore runs the offline steps again.
    if (applicationState() != Offline)
        return;
    TS_LOG_INFO_IN("-[TSMainViewController observeValueForKeyPath:ofObject:change:context:]", "Application is offline");
    if (const auto transport = TSCommunicationChannel::channelWithIdentifier(2))
        transport->stopWithBlock([](const platform::OptionalError&) {});
    const std::weak_ptr<TSMainViewController> weak = weak_from_this();
    // The state may be set on any thread, but the menu belongs to the main one, so the rest is
    // posted. The order counts: standalone is cleared before the quit for offline mode begins, and
    // the notification goes out last, so its receivers come after both.
    platform::Queue::main()->async([weak] {
        const auto self = weak.lock();
        if (!self)
            return;
        self->setIsStandalone(false);
        // The offline application takes no item 200 of the menu entry 100.
        QMenuBar* bar = MainMenu::current();
        QMenu* account = bar ? MainMenu::submenuOfEntryTagged(bar, menu::Tag::AccountMenu) : nullptr;
        if (QAction* item = account ? MainMenu::itemTagged(account, OfflineDisabledItemTag) : nullptr)
            item->setEnabled(false);
        self->quitTheAppForOfflineMode();
        platform::NotificationCenter::defaultCenter().post(AppStatusNotification, nullptr);
    });
}

void TSMainViewController::observeWindowCount() {
    // "MAX_REQUESTS" holds at or above its value; missing or 0 or less, never.
    // Only an answer that is there at once counts: a question waiting for
    // the configuration would take the place of another caller's.
    if (const auto value = TSConfigurationManager::loadedValueForName(QStringLiteral("MAX_REQUESTS"))) {
        // With a limit of 3, two classic windows and one request window set the constraint (3 >=
        // 3), and removing one lifts it (2 >= 3 fails). Windows of other kinds are not counted.
        // When no value is loaded, the flag keeps what it had.
        const qint64 limit = platform::integerValue(*value);
        setIsMaxRequestConstraint(limit > 0 && getActiveAdvisorWindowControllersCount() >= limit);
    }
    const std::weak_ptr<TSMainViewController> weak = weak_from_this();
    platform::UnifiedLog().info("count");
    // Posted rather than called, so the messages window is handled after the list change and its
    // other observers are done.
    platform::Queue::main()->async([weak] {
        if (const auto self = weak.lock())
            self->switchMessage();
    });
}

int TSMainViewController::appMenuState() const {
    return d_->appMenuState.get();
}

void TSMainViewController::setAppMenuState(int state) {
    d_->appMenuState.set(state);
}

platform::ObserverToken TSMainViewController::addAppMenuStateObserver(
    std::function<void(const int& oldState, const int& newState)> observer) {
    return d_->appMenuState.addObserver(std::move(observer));
}

void TSMainViewController::removeAppMenuStateObserver(platform::ObserverToken token) {
    d_->appMenuState.removeObserver(token);
}

void TSMainViewController::updateMenuItemNewWindow(bool /*enable*/) {
    if (advisorWindowControllerArray().empty() || appMenuState() == 1)
        return;
    if (const auto active = getActiveWindowController())
        active->updateMenuItem();
}

bool TSMainViewController::isStandalone() const {
    platform::MutexLock lock(d_->mutex);
    return d_->standalone;
}

void TSMainViewController::setIsStandalone(bool standalone) {
    platform::MutexLock lock(d_->mutex);
    d_->standalone = standalone;
}

bool TSMainViewController::isNewQuillet() const {
    platform::MutexLock lock(d_->mutex);
    return d_->newQuillet;
}

void TSMainViewController::setIsNewQuillet(bool newQuillet) {
    platform::MutexLock lock(d_->mutex);
    d_->newQuillet = newQuillet;
}

QString TSMainViewController::hostApp() const {
    platform::MutexLock lock(d_->mutex);
    return d_->hostApp;
}

void TSMainViewController::setHostApp(const QString& hostApp) {
    platform::MutexLock lock(d_->mutex);
    d_->hostApp = hostApp;
}

bool TSMainViewController::isSAMLUser() const {
    d_->mainQueue.check("whether the advisor signs in through SAML");
    return d_->samlUser;
}

void TSMainViewController::setIsSAMLUser(bool samlUser) {
    // The sign-in's reply tells it on the web service's reply queue.
    platform::Queue::main()->asyncUnlessCurrent([weak = weak_from_this(), samlUser] {
        if (const auto self = weak.lock()) {
            self->d_->mainQueue.check("whether the advisor signs in through SAML");
            self->d_->samlUser = samlUser;
        }
    });
}

std::vector<std::shared_ptr<TSBaseAdvisorWindowController>> TSMainViewController::advisorWindowControllerArray() const {
    platform::MutexLock lock(d_->mutex);
    return d_->windowControllers;
}

void TSMainViewController::addAdvisorWindowController(std::shared_ptr<TSBaseAdvisorWindowController> controller) {
    if (!controller)
        return;
    changeWindowList([&](WindowList& list) { list.push_back(std::move(controller)); });
}

void TSMainViewController::removeAdvisorWindowController(const std::shared_ptr<TSBaseAdvisorWindowController>& controller) {
    {
        // A window that leaves the list is no longer in front.
        platform::MutexLock lock(d_->mutex);
        if (controller && d_->activeWindowController.lock() == controller)
            d_->activeWindowController.reset();
    }
    bool listed = false;
    // erase drops every entry equal to the controller, so one listed twice leaves in a single
    // change, and listed tells whether there was any.
    changeWindowList([&](WindowList& list) { listed = std::erase(list, controller) > 0; });
    // Comes after the change, so observers have seen the shorter list before the window finishes.
    // A second removal finds nothing listed and does not finish the window again.
    if (listed && controller)
        controller->finish();
}

void TSMainViewController::letGoOnTheMainQueue(WindowList windows) const {
    // On the main queue nothing needs posting: the parameter is destroyed on return, and its
    // windows are let go there and then.
    if (windows.empty() || platform::Queue::main()->isCurrent())
        return;
    bool posted = false;
    {
        platform::MutexLock lock(d_->mutex);
        // Copies already waiting mean that a work item is posted and has not yet emptied letGo. If
        // two threads hand in copies before it runs, the first posts, the second only adds, and
        // the one item frees both.
        posted = !d_->letGo.empty();
        d_->letGo.push_back(std::move(windows));
    }
    // One work item lets go of all the copies waiting. It holds no window:
    // unrun at exit, it destroys nothing.
    if (posted)
        return;
    platform::Queue::main()->async([weak = weak_from_this()] {
        const auto self = weak.lock();
        if (!self)
            return;
        std::vector<WindowList> windows;
        {
            platform::MutexLock lock(self->d_->mutex);
            // The swap takes the copies out under the lock; they are destroyed at the end of the
            // lambda, after the lock is gone, so a window destructor that reads the coordinator
            // does not wait on it.
            windows.swap(self->d_->letGo);
        }
    });
}

void TSMainViewController::changeWindowList(const std::function<void(WindowList&)>& change) {
    d_->mainQueue.check("the window list");
    // The list changes only here, on the main queue: the change is made on a
    // copy, outside the lock, and the copy takes the list's place.
    const WindowList before = advisorWindowControllerArray();
    WindowList after = before;
    change(after);
    {
        platform::MutexLock lock(d_->mutex);
        // The before copy still holds the replaced windows, so no window is destroyed while the
        // lock is held.
        d_->windowControllers = after;
    }
    d_->windowListObservers.notify(before, after);
}

platform::ObserverToken TSMainViewController::addAdvisorWindowControllerArrayObserver(
    std::function<void(const WindowList& oldList, const WindowList& newList)> observer) {
    // Observers hear of every change made through changeWindowList(), also one that leaves the
    // list equal, such as the removal of a window that was not listed; they must compare the two
    // lists to tell.
    return d_->windowListObservers.add(std::move(observer));
}

void TSMainViewController::removeAdvisorWindowControllerArrayObserver(platform::ObserverToken token) {
    d_->windowListObservers.remove(token);
}

// A copy of the window list for one look through it. Whatever thread looks,
// the copy lets its windows go on the main queue, where a window that left the
// list meanwhile may be destroyed.
class ListedWindows {
public:
    using WindowList = TSMainViewController::WindowList;
    explicit ListedWindows(const TSMainViewController& owner)
        : owner_(owner), windows_(owner.advisorWindowControllerArray()) {}
    // The owner is held by reference, so a copy must not outlive it. In the loops below the
    // temporary lives until the loop is left, by return as well, and only then hands its windows
    // over.
    ~ListedWindows() { owner_.letGoOnTheMainQueue(std::move(windows_)); }
    ListedWindows(const ListedWindows&) = delete;
    ListedWindows& operator=(const ListedWindows&) = delete;

    WindowList::const_iterator begin() const { return windows_.cbegin(); }
    WindowList::const_iterator end() const { return windows_.cend(); }

private:
    const TSMainViewController& owner_;
    WindowList windows_;
};

namespace {

// Looks at the keys in turn and compares text only: a number 42 under a key does not match the
// identifier "42".
bool holdsIdentifier(const QVariantMap& info, const QString& identifier, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        const QVariant value = info.value(QLatin1String(key));
        if (platform::isString(value) && value.toString() == identifier)
            return true;
    }
    return false;
}

bool isOfKind(const std::shared_ptr<TSBaseAdvisorWindowController>& controller, std::initializer_list<AdvisorWindowKind> kinds) {
    return controller && std::find(kinds.begin(), kinds.end(), controller->windowKind()) != kinds.end();
}

} // namespace

std::shared_ptr<TSScreenSharingRequest> TSMainViewController::screenSharingRequestWithID(const QString& identifier) const {
    for (const auto& controller : ListedWindows(*this)) {
        const auto request = controller ? controller->requestSession() : nullptr;
        // The first match in list order wins. This lookup also accepts "QUILLETInteractionId",
        // which getAdvisorWindowControllersforID() leaves out, so an identifier can find a request
        // here and no window there.
        if (request && holdsIdentifier(request->userInfo(), identifier, {"lsid", "interactionId", "QUILLETInteractionId"}))
            return request;
    }
    return nullptr;
}

TSMainViewController::WindowList TSMainViewController::getAdvisorWindowControllersforID(const QString& identifier) const {
    WindowList found;
    for (const auto& controller : ListedWindows(*this)) {
        if (!controller)
            continue;
        const auto request = controller->requestSession();
        // One condition with two ways in, so a window matching both is added once. A request
        // window can match by its quillet session alone, even with no request.
        if ((request && holdsIdentifier(request->userInfo(), identifier, {"lsid", "interactionId"})) ||
            (controller->windowKind() == AdvisorWindowKind::Request &&
             holdsIdentifier(controller->quilletSessionInfo(), identifier, {"INTERACTION_ID"})))
            found.push_back(controller);
    }
    return found;
}

TSMainViewController::WindowList TSMainViewController::getWindowControllersForScreenSharingRequest(
    const std::shared_ptr<TSScreenSharingRequest>& request) const {
    WindowList found;
    // Without this test a null request would equal the null of each window that has none, and all
    // of those would be returned.
    if (!request)
        return found;
    for (const auto& controller : ListedWindows(*this))
        if (controller && controller->requestSession() == request)
            found.push_back(controller);
    return found;
}

std::shared_ptr<TSBaseAdvisorWindowController> TSMainViewController::getMyWindowController(
    const std::shared_ptr<ScreenSharingSession>& session) const {
    if (!session)
        return nullptr;
    for (const auto& controller : ListedWindows(*this))
        if (isOfKind(controller, {AdvisorWindowKind::Classic}) && controller->showsSession(session))
            return controller;
    return nullptr;
}

bool TSMainViewController::isAnyActiveScreenSharingSessionGoingOn() const {
    for (const auto& controller : ListedWindows(*this)) {
        const auto request = controller ? controller->requestSession() : nullptr;
        if (request && !platform::boolValue(request->userInfo().value(QStringLiteral("isTrainingSession"))))
            return true;
    }
    return false;
}

bool TSMainViewController::isRequestSessionObjectExistsForAdvisorWindowController() const {
    for (const auto& controller : ListedWindows(*this))
        if (isOfKind(controller, {AdvisorWindowKind::Classic, AdvisorWindowKind::Console}) && controller->requestSession())
            return true;
    return false;
}

bool TSMainViewController::isSessionsActiveAdvisorWindowController() const {
    bool active = false;
    for (const auto& controller : ListedWindows(*this)) {
        const auto request = isOfKind(controller, {AdvisorWindowKind::Classic}) ? controller->requestSession() : nullptr;
        const auto sessions = request ? request->sessions() : std::nullopt;
        if (!sessions)
            continue;
        // The loop does not stop at the first active session, so the connection state of each
        // request's first session is still logged; the answer cannot change back once it is true.
        bool first = true;
        for (const auto& session : *sessions) {
            const auto screenSharing = std::dynamic_pointer_cast<TSScreenSharingSession>(session);
            const auto view = screenSharing ? screenSharing->sessionView() : nullptr;
            const bool connected = view && view->isConnected();
            if (std::exchange(first, false))
                TS_LOG_INFO_IN("-[TSMainViewController isSessionsActiveAdvisorWindowController]", "Session Active flag: %d",
                               int(connected));
            const QVariant type = session->userInfo().value(QStringLiteral("ssType"));
            // A session whose type is not text counts as this kind; a connected one of type "RA"
            // is left out, so a request holding just that does not make the answer true.
            const bool ownType = !platform::isString(type) || type.toString() == QLatin1String("TS");
            // Testing active here limits the second log line to the first session found, and the
            // customer's identifier is masked before it is written.
            if (ownType && connected && !active) {
                active = true;
                TS_LOG_INFO_IN("-[TSMainViewController isSessionsActiveAdvisorWindowController]",
                               "SessionActiveFlag=%d, customerId=%@", int(active),
                               QuarkUtil::maskCustomerCorvanaIDWithCustomerID(
                                   platform::stringValue(session->userInfo().value(QStringLiteral("customerCorvanaId")))));
            }
        }
    }
    return active;
}

int TSMainViewController::getActiveAdvisorWindowControllersCount() const {
    // A named copy, because begin() and end() must come from the same list; two calls for the list
    // could see it change in between.
    const ListedWindows listed(*this);
    return int(std::count_if(listed.begin(), listed.end(), [](const auto& controller) {
        return isOfKind(controller, {AdvisorWindowKind::Classic, AdvisorWindowKind::Request});
    }));
}

int TSMainViewController::getActiveTesseraAdvisorWindowControllersCount() const {
    const ListedWindows listed(*this);
    return int(std::count_if(listed.begin(), listed.end(),
                             [](const auto& controller) { return isOfKind(controller, {AdvisorWindowKind::Classic}); }));
}

bool TSMainViewController::isMaxRequestConstraint() const {
    d_->mainQueue.check("the limit of open windows");
    return d_->maxRequestConstraint;
}

void TSMainViewController::setIsMaxRequestConstraint(bool constrained) {
    d_->mainQueue.check("the limit of open windows");
    d_->maxRequestConstraint = constrained;
}

bool TSMainViewController::isAdvisorHasStandaloneAccess() const {
    // The request windows' replies read it on the web service's reply queue.
    return d_->advisorHasStandaloneAccess;
}

void TSMainViewController::setIsAdvisorHasStandaloneAccess(bool access) {
    d_->mainQueue.check("the standalone access");
    d_->advisorHasStandaloneAccess = access;
}

std::shared_ptr<TSBaseAdvisorWindowController> TSMainViewController::getActiveWindowController() const {
    platform::MutexLock lock(d_->mutex);
    // Null when no window has come to the front, or when the last one has been destroyed or
    // removed from the list.
    return d_->activeWindowController.lock();
}

void TSMainViewController::setActiveWindowController(std::shared_ptr<TSBaseAdvisorWindowController> controller) {
    d_->mainQueue.check("the window in front");
    platform::MutexLock lock(d_->mutex);
    d_->activeWindowController = controller;
}

void TSMainViewController::setWindowMaker(AdvisorWindowKind kind, WindowMaker maker) {
    d_->mainQueue.check("the window makers");
    d_->windowMakers[kind] = std::move(maker);
}

std::shared_ptr<TSBaseAdvisorWindowController> TSMainViewController::makeWindow(AdvisorWindowKind kind) const {
    d_->mainQueue.check("the window makers");
    const auto found = d_->windowMakers.find(kind);
    // A copy: the maker may install another.
    const WindowMaker maker = found != d_->windowMakers.end() ? found->second : WindowMaker();
    // A kind with no maker, or with an empty one, gives null, so callers must test the result.
    return maker ? maker() : nullptr;
}

TSMainViewController::SharedSettingsOpener TSMainViewController::sharedSettingsOpener() const {
    d_->mainQueue.check("the shared-settings opener");
    return d_->sharedSettingsOpener;
}

void TSMainViewController::setSharedSettingsOpener(SharedSettingsOpener opener) {
    d_->mainQueue.check("the shared-settings opener");
    d_->sharedSettingsOpener = std::move(opener);
}

void TSMainViewController::keyWindow(const void* window) {
    for (const auto& controller : ListedWindows(*this)) {
        // Only addresses are compared, and the sender is not dereferenced. A window outside the
        // list, or a null sender, matches nothing and leaves the window in front as it was.
        if (window && controller && controller->windowWidget() == window) {
            setActiveWindowController(controller);
            break;
        }
    }
    switchMessage();
}

void TSMainViewController::switchMessage() {
    const auto messages = TSMessagesListWC::shared();
    // Classic windows are in both counts, so the second decides: two request windows and no
    // classic one give 2 and 0, and the messages window closes.
    if (getActiveAdvisorWindowControllersCount() < 1 || getActiveTesseraAdvisorWindowControllersCount() < 1) {
        if (messages->isWindowOpen())
            messages->window()->close();
        return;
    }
    const bool allowed = enableDisableMessagesMenuItemBasedOnTWSResponse();
    const auto front = getActiveWindowController();
    if (!front)
        return;
    // A request window in front clears the session and hides the messages window, where the branch
    // above closes it; a console window in front changes nothing.
    if (front->windowKind() == AdvisorWindowKind::Request) {
        messages->setSession(nullptr);
        if (messages->isWindowOpen())
            messages->window()->hide();
    } else if (front->windowKind() == AdvisorWindowKind::Classic) {
        // A session of another type turns into null here. The messages window then gets no session
        // and is not raised, though the corvana ID is still set.
        const auto session = std::dynamic_pointer_cast<TSScreenSharingSession>(front->getActiveSession());
        messages->setSession(session);
        messages->setCustomerCorvanaID(front->getMaskCorvanaID());
        updateMenuItemNewWindow(false);
        // An open window is brought up only with both a session and permission; without them it is
        // left where it is, neither hidden nor raised.
        if (session && allowed && messages->isWindowOpen()) {
            messages->window()->show();
            messages->window()->raise();
        }
    }
}

} // namespace tessera
