#include "platform/http/Updater.h"

#include "platform/Bundle.h"
#include "platform/Json.h"
#include "platform/Queue.h"
#include "platform/SharedInstance.h"
#include "platform/Value.h"
#include "platform/http/Request.h"
#include "platform/http/Session.h"
#include "platform/Mutex.h"

#include <QStringList>

#include <mutex>

namespace platform {

namespace {

const QString ErrorDomain = QStringLiteral("com.corvana.platform.Updater");

Error feedError(const QString& reason) {
    return Error(ErrorDomain, 1, reason);
}

SharedInstance<Updater>& sharedUpdater() {
    static SharedInstance<Updater> instance([] { return std::make_shared<Updater>(); });
    return instance;
}

} // namespace

Expected<QList<UpdateItem>> parseUpdateFeed(const QByteArray& json) {
    if (json.size() > MaximumUpdateFeedSize)
        return feedError(QStringLiteral("The update feed is larger than 1 MiB."));
    const Expected<QVariant> parsed = parseJson(json);
    if (!parsed)
        return parsed.error();
    if (!isDictionary(*parsed) || !isArray(parsed->toMap().value(QStringLiteral("items"))))
        return feedError(QStringLiteral("The update feed has no list of items."));
    const QVariantList entries = parsed->toMap().value(QStringLiteral("items")).toList();
    if (entries.size() > MaximumUpdateFeedItems)
        return feedError(QStringLiteral("The update feed has more than 100 items."));
    QList<UpdateItem> items;
    for (const QVariant& entry : entries) {
        const QVariantMap fields = entry.toMap();
        const QVariant version = fields.value(QStringLiteral("version"));
        if (!isDictionary(entry) || !isString(version) || version.toString().isEmpty())
            return feedError(QStringLiteral("An item of the update feed has no version."));
        const auto text = [&fields](const char* key) {
            const QVariant value = fields.value(QLatin1String(key));
            return isString(value) ? value.toString() : QString();
        };
        items.append({version.toString(), text("title"), text("url")});
    }
    return items;
}

VersionOrder compareVersions(const QString& left, const QString& right) {
    const QStringList a = left.split(QLatin1Char('.'));
    const QStringList b = right.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const QString x = i < a.size() ? a[i] : QStringLiteral("0");
        const QString y = i < b.size() ? b[i] : QStringLiteral("0");
        bool xNumber = false;
        bool yNumber = false;
        const qulonglong xValue = x.toULongLong(&xNumber);
        const qulonglong yValue = y.toULongLong(&yNumber);
        const int order = xNumber && yNumber ? (xValue < yValue ? -1 : xValue > yValue ? 1 : 0) : x.compare(y);
        if (order != 0)
            return order < 0 ? VersionOrder::Ascending : VersionOrder::Descending;
    }
    return VersionOrder::Same;
}

struct Updater::Impl {
    mutable platform::Mutex mutex;
    std::weak_ptr<UpdaterDelegate> delegate TESSERA_GUARDED_BY(mutex);
    bool checksAutomatically TESSERA_GUARDED_BY(mutex) = false;
    bool downloadsAutomatically TESSERA_GUARDED_BY(mutex) = false;
    std::optional<QString> feedURL TESSERA_GUARDED_BY(mutex);
    std::optional<QString> currentVersion TESSERA_GUARDED_BY(mutex);
};

std::shared_ptr<Updater> Updater::shared() {
    return sharedUpdater().get();
}

std::shared_ptr<Updater> Updater::setShared(std::shared_ptr<Updater> updater) {
    return sharedUpdater().set(std::move(updater));
}

Updater::Updater() : d_(std::make_unique<Impl>()) {}

Updater::~Updater() = default;

void Updater::setDelegate(std::weak_ptr<UpdaterDelegate> delegate) {
    platform::MutexLock lock(d_->mutex);
    d_->delegate = std::move(delegate);
}

std::shared_ptr<UpdaterDelegate> Updater::delegate() const {
    platform::MutexLock lock(d_->mutex);
    return d_->delegate.lock();
}

void Updater::setAutomaticallyChecksForUpdates(bool automatically) {
    platform::MutexLock lock(d_->mutex);
    d_->checksAutomatically = automatically;
}

bool Updater::automaticallyChecksForUpdates() const {
    platform::MutexLock lock(d_->mutex);
    return d_->checksAutomatically;
}

void Updater::setAutomaticallyDownloadsUpdates(bool automatically) {
    platform::MutexLock lock(d_->mutex);
    d_->downloadsAutomatically = automatically;
}

bool Updater::automaticallyDownloadsUpdates() const {
    platform::MutexLock lock(d_->mutex);
    return d_->downloadsAutomatically;
}

void Updater::setFeedURL(const QString& url) {
    platform::MutexLock lock(d_->mutex);
    d_->feedURL = url;
}

QString Updater::feedURL() const {
    {
        platform::MutexLock lock(d_->mutex);
        if (d_->feedURL)
            return *d_->feedURL;
    }
    return stringValue(Bundle::main().objectForInfoDictionaryKey(QStringLiteral("UpdateFeedURL")));
}

void Updater::setCurrentVersion(const QString& version) {
    platform::MutexLock lock(d_->mutex);
    d_->currentVersion = version;
}

QString Updater::currentVersion() const {
    {
        platform::MutexLock lock(d_->mutex);
        if (d_->currentVersion)
            return *d_->currentVersion;
    }
    return stringValue(Bundle::main().objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")));
}

void Updater::checkForUpdates() {
    const QString url = feedURL();
    if (url.isEmpty()) {
        feedArrived({}, 0, feedError(QStringLiteral("No update feed is set.")));
        return;
    }
    const std::weak_ptr<Updater> weak = weak_from_this();
    // A longer feed fails the task instead of filling memory.
    http::Request request(url);
    request.setMaximumResponseLength(MaximumUpdateFeedSize);
    const auto task = http::Session::shared()->dataTask(
        request, [weak](const QByteArray& data, const std::optional<http::Response>& response, const OptionalError& error) {
            if (const auto self = weak.lock())
                self->feedArrived(data, response ? response->statusCode() : 0, error);
        });
    task->resume();
}

void Updater::feedArrived(const QByteArray& data, int status, const OptionalError& error) {
    std::shared_ptr<UpdaterDelegate> delegate;
    {
        platform::MutexLock lock(d_->mutex);
        delegate = d_->delegate.lock();
    }
    Expected<QList<UpdateItem>> items = error ? Expected<QList<UpdateItem>>(*error)
                                        : status != 200 ? Expected<QList<UpdateItem>>(feedError(QStringLiteral("The update feed answered %1.").arg(status)))
                                                        : parseUpdateFeed(data);
    const QString running = currentVersion();
    Queue::main()->async([delegate, items = std::move(items), running] {
        if (!delegate)
            return;
        if (!items) {
            delegate->updaterDidAbortWithError(items.error());
            return;
        }
        std::optional<UpdateItem> best = delegate->bestValidUpdateInFeed(*items);
        if (!best) {
            for (const UpdateItem& item : *items)
                if (!best || compareVersions(best->versionString, item.versionString) == VersionOrder::Ascending)
                    best = item;
        }
        if (!best) {
            delegate->updaterDidNotFindUpdate();
            return;
        }
        const VersionOrder order = delegate->comparesVersionsItself(*best)
                                       ? delegate->compareVersion(running, best->versionString)
                                       : compareVersions(running, best->versionString);
        if (order == VersionOrder::Ascending)
            delegate->updaterDidFindValidUpdate(*best);
        else
            delegate->updaterDidNotFindUpdate();
    });
}

} // namespace platform
