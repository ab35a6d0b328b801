#include "CookieStore.h"

#include "CurlSupport.h"

#include "platform/SharedInstance.h"
#include "platform/Mutex.h"

#include <QStringList>

#include <curl/curl.h>

#include <array>
#include <mutex>

namespace platform::http {

namespace {

const QString HttpOnlyPrefix = QStringLiteral("#HttpOnly_");

// One line of the transport's cookie list (the Netscape cookie-file layout):
// domain, include-subdomains, path, secure, expiry (0 for session-only), name, value.
std::optional<CookieStore::Cookie> parseCookieLine(const QString& line) {
    const QStringList fields = line.split(QLatin1Char('\t'));
    if (fields.size() < 7)
        return std::nullopt;
    CookieStore::Cookie cookie;
    cookie.domain = fields[0];
    if (cookie.domain.startsWith(HttpOnlyPrefix)) {
        cookie.isHTTPOnly = true;
        cookie.domain.remove(0, HttpOnlyPrefix.size());
    }
    cookie.path = fields[2];
    cookie.isSecure = fields[3] == QLatin1String("TRUE");
    const qint64 expiry = fields[4].toLongLong();
    if (expiry != 0)
        cookie.expiresDate = QDateTime::fromSecsSinceEpoch(expiry, Qt::UTC);
    cookie.name = fields[5];
    cookie.value = fields.mid(6).join(QLatin1Char('\t'));
    return cookie;
}

} // namespace

struct CookieStore::Impl {
    CURLSH* share = nullptr;
    CURL* handle TESSERA_GUARDED_BY(handleMutex) = nullptr;           // attached to the share; used for listing and deleting
    mutable platform::Mutex handleMutex;   // the handle is not itself thread-safe
    std::array<platform::Mutex, CURL_LOCK_DATA_LAST> locks TESSERA_GUARDED_BY(handleMutex);

    // libcurl takes a lock in one callback and lets it go in the other.
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) TESSERA_NO_THREAD_SAFETY_ANALYSIS {
        static_cast<Impl*>(self)->locks[data].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) TESSERA_NO_THREAD_SAFETY_ANALYSIS {
        static_cast<Impl*>(self)->locks[data].unlock();
    }
};

CookieStore::CookieStore() : impl_(std::make_unique<Impl>()) {
    detail::ensureCurlInitialised();
    impl_->share = curl_share_init();
    curl_share_setopt(impl_->share, CURLSHOPT_LOCKFUNC, &Impl::lock);
    curl_share_setopt(impl_->share, CURLSHOPT_UNLOCKFUNC, &Impl::unlock);
    curl_share_setopt(impl_->share, CURLSHOPT_USERDATA, impl_.get());
    curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    impl_->handle = curl_easy_init();
    curl_easy_setopt(impl_->handle, CURLOPT_SHARE, impl_->share);
}

CookieStore::~CookieStore() {
    curl_easy_cleanup(impl_->handle);
    curl_share_cleanup(impl_->share);
}

namespace {

SharedInstance<CookieStore>& sharedCookieStoreInstance() {
    // Never destroyed: sessions of the whole process may use it until exit.
    static auto* instance = new SharedInstance<CookieStore>([] { return CookieStore::create(); });
    return *instance;
}

} // namespace

std::shared_ptr<CookieStore> CookieStore::shared() {
    return sharedCookieStoreInstance().get();
}

std::shared_ptr<CookieStore> CookieStore::setShared(std::shared_ptr<CookieStore> store) {
    return sharedCookieStoreInstance().set(std::move(store));
}

std::shared_ptr<CookieStore> CookieStore::create() {
    return std::shared_ptr<CookieStore>(new CookieStore());
}

QList<CookieStore::Cookie> CookieStore::cookies() const {
    QList<Cookie> result;
    platform::MutexLock lock(impl_->handleMutex);
    curl_slist* list = nullptr;
    if (curl_easy_getinfo(impl_->handle, CURLINFO_COOKIELIST, &list) != CURLE_OK)
        return result;
    for (curl_slist* item = list; item; item = item->next) {
        if (const auto cookie = parseCookieLine(QString::fromUtf8(item->data)))
            result.append(*cookie);
    }
    curl_slist_free_all(list);
    return result;
}

void CookieStore::deleteSessionOnlyCookies() {
    platform::MutexLock lock(impl_->handleMutex);
    curl_easy_setopt(impl_->handle, CURLOPT_COOKIELIST, "SESS");
}

void* CookieStore::transportHandle() const {
    return impl_->share;
}

} // namespace platform::http
