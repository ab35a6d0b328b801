#include "LTAutoLoginController.h"

#include "LTAutoLoginControllerDelegate.h"
#include "LTUtility.h"
#include "LintelLog.h"
#include "NSDictionaryExtention.h"
#include "NSStringLTString.h"

#include "platform/Format.h"
#include "platform/Mutex.h"
#include "platform/Queue.h"
#include "platform/SharedInstance.h"
#include "platform/Uuid.h"
#include "platform/Value.h"

#include <condition_variable>
#include <mutex>

using platform::format;
using platform::IdentityAccount;
using platform::IdentityMessaging;
using platform::OptionalError;
using platform::QueuePtr;

namespace {

const QString IdentifierKey = QStringLiteral("NimbraId");
const QString ListenerKey = QStringLiteral("UID");
const QString ReloadKey = QStringLiteral("reloadIXSCache");
const QString PhoneNumberKey = QStringLiteral("enablePhoneNumberBasedSession");
const QString MacOutcomeKey = QStringLiteral("macNimbraIDValidate");
const QString MobileOutcomeKey = QStringLiteral("iosNimbraIDValidate");
const QString ValidateKey = QStringLiteral("validateCorvanaId");
const QString ReloadedKey = QStringLiteral("reloadCache");
const QString Yes = QStringLiteral("YES");

// Outcomes of an identifier on a service.
constexpr int OutcomeValid = 0;
constexpr int OutcomeInvalid = 1;
constexpr int OutcomeUnknown = 2;
constexpr int OutcomeNone = -1;

platform::Mutex reloaderLock;
LTAutoLoginController::CacheReloader testReloader TESSERA_GUARDED_BY(reloaderLock);

QString errorText(const OptionalError& error) {
    return error ? platform::description(*error) : QStringLiteral("(null)");
}

QVariant listOrNone(const std::optional<QStringList>& list) {
    return list ? QVariant(*list) : QVariant();
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int mobileOutcome(int status) {
    switch (status) {
    case platform::IdentityIDStatusUnknown:
        return OutcomeUnknown;
    case platform::IdentityIDStatusValid:
        return OutcomeValid;
    case platform::IdentityIDStatusInvalid:
        return OutcomeInvalid;
    default:
        return OutcomeNone;
    }
}

} // namespace

struct LTAutoLoginController::Impl {
    std::shared_ptr<IdentityMessaging> identity = IdentityMessaging::shared();
    QueuePtr q_default = platform::Queue::global();
    QueuePtr q_default_ixs = platform::Queue::global();
    // The identifier queries answer here: their answers may reload the cache,
    // which waits for a child process, and must not hold a worker of the pool.
    QueuePtr queryQueue = platform::SerialQueue::create(QStringLiteral("com.corvana.Lintel.LTAutoLoginController"));
    platform::ObserverToken accountsObserver = 0;

    mutable platform::Mutex mutex;
    std::shared_ptr<LTAutoLoginControllerDelegate> delegate TESSERA_GUARDED_BY(mutex);
    std::optional<LTAutoLoginData> loginInfo TESSERA_GUARDED_BY(mutex);
    bool disconnectedBlockInstalled TESSERA_GUARDED_BY(mutex) = false;
    std::chrono::milliseconds queryTimeout TESSERA_GUARDED_BY(mutex) = DefaultQueryTimeout;

    void tell(int state) const {
        std::shared_ptr<LTAutoLoginControllerDelegate> current;
        {
            platform::MutexLock lock(mutex);
            current = delegate;
        }
        if (current)
            current->autoLoginState(state);
    }

    QString serviceName(int servicename) const {
        return servicename == ServiceTessera ? TesseraServiceName : IdentityMessaging::ScreenSharingServiceName;
    }

    // The framework's "any one" account of a service.
    std::optional<IdentityAccount> anyAccount(int servicename) const {
        const QList<IdentityAccount> accounts = identity->accounts(serviceName(servicename));
        if (accounts.isEmpty())
            return std::nullopt;
        return accounts.first();
    }
};

// --- one identifier check ----------------------------------------------------------

namespace {

// The state of one validateCorvanaID: the caller waits on it, the query
// answers write to it (also after a time-out, which is why it is shared).
struct IdentifierCheck {
    // Set by validateCorvanaID before the first query goes out; only read after.
    std::shared_ptr<LTAutoLoginController> controller;
    std::shared_ptr<IdentityMessaging> identity;
    QueuePtr queue;
    QString destination;
    QString listenerID;
    bool reloadRequested = false;

    platform::Mutex mutex;
    platform::ConditionVariable answered;
    bool done TESSERA_GUARDED_BY(mutex) = false;
    int macOutcome TESSERA_GUARDED_BY(mutex) = OutcomeNone;
    int mobileOutcome TESSERA_GUARDED_BY(mutex) = OutcomeNone;
    int retryCount TESSERA_GUARDED_BY(mutex) = 0;
    bool reloaded TESSERA_GUARDED_BY(mutex) = false;

    QVariantMap result() {
        platform::MutexLock lock(mutex);
        const bool neitherValid = macOutcome != OutcomeValid && mobileOutcome != OutcomeValid;
        return {{MacOutcomeKey, platform::number(qint64(macOutcome))},
                {MobileOutcomeKey, platform::number(qint64(mobileOutcome))},
                {ValidateKey, platform::number(qint64(neitherValid ? 1 : 0))},
                {ReloadedKey, reloaded}};
    }
};

void queryMobileService(const std::shared_ptr<IdentifierCheck>& check);

void finishScreenSharing(const std::shared_ptr<IdentifierCheck>& check, int outcome) {
    {
        platform::MutexLock lock(check->mutex);
        check->macOutcome = outcome;
    }
    queryMobileService(check);
}

// The first unknown or invalid answer reloads the cache (an unknown one
// always, an invalid one when the caller asked for reloads) and asks again.
void queryScreenSharingService(const std::shared_ptr<IdentifierCheck>& check) {
    check->identity->refreshIDStatus(
        check->destination, IdentityMessaging::ScreenSharingServiceName, check->listenerID, check->queue,
        [check](int status) {
            if (status != platform::IdentityIDStatusUnknown && status != platform::IdentityIDStatusInvalid) {
                finishScreenSharing(check, status == platform::IdentityIDStatusValid ? OutcomeValid : OutcomeUnknown);
                return;
            }
            bool retry = false;
            {
                platform::MutexLock lock(check->mutex);
                retry = check->retryCount == 0;
                if (retry) {
                    check->reloaded = true;
                    ++check->retryCount;
                }
            }
            if (!retry) {
                finishScreenSharing(check, status == platform::IdentityIDStatusUnknown ? OutcomeUnknown : OutcomeInvalid);
                return;
            }
            if (status == platform::IdentityIDStatusUnknown)
                check->controller->reloadIXSCacheAtConnect();
            if (check->reloadRequested)
                check->controller->reloadIXSCacheAtConnect();
            queryScreenSharingService(check);
        });
}

void queryMobileService(const std::shared_ptr<IdentifierCheck>& check) {
    check->identity->refreshIDStatus(check->destination, LTAutoLoginController::TesseraServiceName, check->listenerID,
                                     check->queue, [check](int status) {
                                         platform::MutexLock lock(check->mutex);
                                         check->mobileOutcome = mobileOutcome(status);
                                         check->done = true;
                                         check->answered.notify_all();
                                     });
}

} // namespace

// --- the controller -----------------------------------------------------------------

platform::SharedInstance<LTAutoLoginController>& LTAutoLoginController::shared() {
    static platform::SharedInstance<LTAutoLoginController> instance([] {
        std::shared_ptr<LTAutoLoginController> created(new LTAutoLoginController());
        created->startWatchingAccounts();
        return created;
    });
    return instance;
}

std::shared_ptr<LTAutoLoginController> LTAutoLoginController::sharedController() {
    return shared().get();
}

void LTAutoLoginController::resetSharedControllerForTesting() {
    shared().set(nullptr);
}

LTAutoLoginController::LTAutoLoginController() : impl_(std::make_unique<Impl>()) {}

LTAutoLoginController::~LTAutoLoginController() {
    impl_->identity->removeAccountsObserver(impl_->accountsObserver);
}

void LTAutoLoginController::startWatchingAccounts() {
    impl_->accountsObserver = impl_->identity->addAccountsObserver(
        IdentityMessaging::ScreenSharingServiceName,
        [weak = weak_from_this()](const QList<IdentityAccount>& accounts) {
            if (auto self = weak.lock())
                self->serviceActiveAccountsChanged(accounts);
        },
        impl_->q_default);
}

void LTAutoLoginController::setDelegate(std::shared_ptr<LTAutoLoginControllerDelegate> delegate) {
    platform::MutexLock lock(impl_->mutex);
    if (!impl_->delegate)
        impl_->delegate = std::move(delegate);
}

std::shared_ptr<LTAutoLoginControllerDelegate> LTAutoLoginController::delegate() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->delegate;
}

std::optional<LTAutoLoginData> LTAutoLoginController::loginInfo() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->loginInfo;
}

void LTAutoLoginController::loginIXSAccount(const LTAutoLoginData& data) {
    impl_->tell(LTAutoLoginControllerDelegate::StateStarted);
    {
        platform::MutexLock lock(impl_->mutex);
        impl_->loginInfo = data;
    }
    if (emailIdValidation(data.aliasEmailID())) {
        lintel::infoLog("-[LTAutoLoginController loginIXSAccount:]", __LINE__, QStringLiteral("Account allready loggedin"));
        impl_->tell(LTAutoLoginControllerDelegate::StateSignedIn);
        return;
    }
    const auto started = std::chrono::steady_clock::now();
    impl_->identity->signIn(
        data.aliasEmailID(), platform::stringValue(data.zuid()), data.ixsToken(),
        [weak = weak_from_this(), started](bool success, const OptionalError& error) {
            auto self = weak.lock();
            if (!self)
                return;
            lintel::infoLog("-[LTAutoLoginController loginIXSAccount:]_block_invoke", __LINE__,
                            format("IXS Registration SignIn Time:%f, status:%d, error:%@", secondsSince(started),
                                   int(success), errorText(error)));
            if (success) {
                self->impl_->tell(LTAutoLoginControllerDelegate::StateSignedIn);
                return;
            }
            lintel::infoLog("-[LTAutoLoginController loginIXSAccount:]_block_invoke", __LINE__,
                            QStringLiteral("Calling the Logout IXS account"));
            self->logoutIXSAccountAfterSigninFail([weak](bool, const OptionalError&) {
                if (auto controller = weak.lock())
                    controller->impl_->tell(LTAutoLoginControllerDelegate::StateFailed);
            });
        },
        impl_->q_default_ixs);

    bool install = false;
    {
        platform::MutexLock lock(impl_->mutex);
        install = !std::exchange(impl_->disconnectedBlockInstalled, true);
    }
    if (install)
        impl_->identity->setDaemonDisconnectedHandler(
            [] {
                lintel::infoLog("-[LTAutoLoginController loginIXSAccount:]_block_invoke", __LINE__,
                                QStringLiteral("IXS Helmsway Set Daemon Disconnected Block"));
            },
            impl_->q_default_ixs);
}

void LTAutoLoginController::logoutIXSAccount() {
    logoutIXSAccountAfterSigninFail(nullptr);
}

void LTAutoLoginController::logoutIXSAccountAfterSigninFail(LogoutCompletion completion) {
    lintel::infoLog("-[LTAutoLoginController logoutIXSAccount]", __LINE__,
                    QStringLiteral("IXS Registration SignOut Called."));
    const auto started = std::chrono::steady_clock::now();
    impl_->identity->signOut(
        [started, completion = std::move(completion)](bool status, const OptionalError& error) {
            lintel::infoLog("-[LTAutoLoginController logoutIXSAccount]_block_invoke", __LINE__,
                            format("IXS Registration SignOut Time:%f, status:%d, error:%@", secondsSince(started),
                                   int(status), errorText(error)));
            if (completion)
                completion(status, error);
        },
        impl_->q_default_ixs);
}

std::optional<QStringList> LTAutoLoginController::loginAliasesEmailID(int servicename) {
    lintel::infoLog("-[LTAutoLoginController loginAliasesEmailID:]", __LINE__, format("servicename:%d", servicename));
    std::optional<QStringList> aliases;
    if (const auto account = impl_->anyAccount(servicename))
        aliases = account->aliasStrings;
    lintel::infoLog("-[LTAutoLoginController loginAliasesEmailID:]", __LINE__,
                    format(servicename == ServiceTessera ? "AutoLogin AliasesEmail ServiceName Tessera: %@"
                                                         : "AutoLogin ServiceName ScreenSharing: %@",
                           listOrNone(aliases)));
    return aliases;
}

std::optional<QStringList> LTAutoLoginController::loginEmailID(int servicename) {
    lintel::infoLog("-[LTAutoLoginController loginEmailID:]", __LINE__, format("servicename:%d", servicename));
    std::optional<QStringList> login;
    if (const auto account = impl_->anyAccount(servicename))
        login = QStringList{account->loginID};
    lintel::infoLog("-[LTAutoLoginController loginEmailID:]", __LINE__,
                    format(servicename == ServiceTessera ? "AutoLogin Email ServiceName Tessera: %@"
                                                         : "AutoLogin Email ServiceName ScreenSharing: %@",
                           listOrNone(login)));
    return login;
}

bool LTAutoLoginController::emailIdValidation(const QString& emailID) {
    const QString wanted = emailID.toLower();
    const QStringList aliases = loginAliasesEmailID(ServiceScreenSharing).value_or(QStringList());
    for (const QString& alias : aliases)
        if (alias.toLower() == wanted)
            return true;
    return false;
}

void LTAutoLoginController::serviceActiveAccountsChanged(const QList<IdentityAccount>& activeAccounts) {
    QVariantList logins;
    for (const IdentityAccount& account : activeAccounts)
        logins.append(account.loginID);
    lintel::infoLog("-[LTAutoLoginController service:activeAccountsChanged:]", __LINE__,
                    format("Auto Registration: Account status changed: %@", logins));
    if (!activeAccounts.isEmpty()) {
        const auto info = loginInfo();
        if (!info || activeAccounts.first().loginID == info->aliasEmailID())
            return;
    }
    impl_->tell(LTAutoLoginControllerDelegate::StateAccountChanged);
}

QVariantMap LTAutoLoginController::validateCorvanaID(const QVariantMap& parameters) {
    lintel::infoLog("-[LTAutoLoginController validateCorvanaID:]", __LINE__, format("param:%@", NSDictionaryExtention::hideValue(parameters, IdentifierKey)));
    auto check = std::make_shared<IdentifierCheck>();
    check->controller = shared_from_this();
    check->identity = impl_->identity;
    check->queue = impl_->queryQueue;
    check->listenerID = parameters.value(ListenerKey).toString();
    check->reloadRequested = parameters.value(ReloadKey).toString() == Yes;
    if (check->reloadRequested)
        reloadIXSCacheAtConnect();

    const QString identifier = parameters.value(IdentifierKey).toString();
    const bool phoneNumbers = parameters.value(PhoneNumberKey).toString() == Yes;
    check->destination = phoneNumbers && !NSStringLTString::validateEmail(identifier)
                             ? platform::destinationForPhoneNumber(identifier)
                             : platform::destinationForEmailAddress(identifier);

    queryScreenSharingService(check);
    std::chrono::milliseconds timeout;
    {
        platform::MutexLock lock(impl_->mutex);
        timeout = impl_->queryTimeout;
    }
    bool answered = false;
    {
        platform::MutexUniqueLock lock(check->mutex);
        answered = check->answered.wait_for(lock, timeout, [&]() TESSERA_REQUIRES(check->mutex) { return check->done; });
    }
    if (!answered)
        lintel::infoLog("-[LTAutoLoginController validateCorvanaID:]", __LINE__,
                        QStringLiteral("Identity service did not answer in time"));
    const QVariantMap result = check->result();
    lintel::infoLog("-[LTAutoLoginController validateCorvanaID:]", __LINE__, format("return value :%@", result));
    return result;
}

int LTAutoLoginController::reloadIXSCacheAtConnect() {
    CacheReloader reloader;
    {
        platform::MutexLock lock(reloaderLock);
        reloader = testReloader;
    }
    return reloader ? reloader() : LTUtility::sharedUtility().reloadIXSCache();
}

QString LTAutoLoginController::uuid() const {
    return platform::uuidString();
}

void LTAutoLoginController::setQueryTimeoutForTesting(std::chrono::milliseconds timeout) {
    platform::MutexLock lock(impl_->mutex);
    impl_->queryTimeout = timeout;
}

void LTAutoLoginController::setCacheReloaderForTesting(CacheReloader reloader) {
    platform::MutexLock lock(reloaderLock);
    testReloader = std::move(reloader);
}
