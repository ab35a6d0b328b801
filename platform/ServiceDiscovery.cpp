#include "platform/ServiceDiscovery.h"

#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/ProcessTable.h"
#include "platform/Queue.h"
#include "platform/Mutex.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QUuid>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace platform {

namespace {

const QString RecordSuffix = QStringLiteral(".json");

// How often a resolution looks for a record that is not there yet.
constexpr std::chrono::milliseconds ResolveRetryInterval{200};

// Publications serialise on a lock file; it is held for a few file operations
// only, so a short, bounded wait is enough.
constexpr int LockAttempts = 50;
constexpr auto LockRetryPause = std::chrono::milliseconds(2);

struct ServiceRecord {
    qint64 pid = 0;
    qint64 processStart = 0;
    QString token;
    QString domain;
    QString type;
    QString name;
    QString host;
    int port = 0;
    QByteArray txt;
};

QString normalizedDomain(const QString& domain) {
    if (domain.isEmpty())
        return ServiceDiscovery::DefaultDomain;
    return domain.endsWith(QLatin1Char('.')) ? domain : domain + QLatin1Char('.');
}

// Service names and types compare without regard to case, as in DNS.
bool sameText(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString recordKey(const QString& domain, const QString& type, const QString& name) {
    const QString identity = (normalizedDomain(domain) + QLatin1Char('\n') + type + QLatin1Char('\n') + name).toLower();
    return QString::fromLatin1(QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha1).toHex());
}

QString recordPath(const QString& folder, const QString& key) {
    return folder + QLatin1Char('/') + key + RecordSuffix;
}

// The start time of a running process, or nothing when no such process runs.
std::optional<qint64> processStartTime(qint64 pid) {
    const auto status = readProcessStatus(pid);
    if (!status || status->hasEnded() || status->startTicks < 0)
        return std::nullopt;
    return status->startTicks;
}

bool isLive(const ServiceRecord& record) {
    const auto start = processStartTime(record.pid);
    return start && *start == record.processStart;
}

QByteArray encodeRecord(const ServiceRecord& record) {
    const QJsonObject object{
        {QStringLiteral("pid"), record.pid},
        {QStringLiteral("processStart"), record.processStart},
        {QStringLiteral("token"), record.token},
        {QStringLiteral("domain"), record.domain},
        {QStringLiteral("type"), record.type},
        {QStringLiteral("name"), record.name},
        {QStringLiteral("host"), record.host},
        {QStringLiteral("port"), record.port},
        {QStringLiteral("txt"), QString::fromLatin1(record.txt.toBase64())},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Records are written by other programs: anything malformed is no record.
std::optional<ServiceRecord> decodeRecord(const QByteArray& bytes) {
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const auto text = [&](const char* key) { return object.value(QLatin1String(key)); };
    for (const char* key : {"domain", "type", "name", "host", "token", "txt"})
        if (!text(key).isString())
            return std::nullopt;
    for (const char* key : {"pid", "processStart", "port"})
        if (!text(key).isDouble())
            return std::nullopt;
    ServiceRecord record;
    record.pid = text("pid").toInteger();
    record.processStart = text("processStart").toInteger();
    record.port = text("port").toInt();
    record.token = text("token").toString();
    record.domain = text("domain").toString();
    record.type = text("type").toString();
    record.name = text("name").toString();
    record.host = text("host").toString();
    record.txt = QByteArray::fromBase64(text("txt").toString().toLatin1());
    if (record.port < 1 || record.port > 65535 || record.type.isEmpty())
        return std::nullopt;
    return record;
}

std::optional<ServiceRecord> readRecord(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return decodeRecord(file.readAll());
}

Expected<QString> ensureRecordFolder() {
    const auto runtime = Paths::ensure(Paths::Folder::Runtime);
    if (!runtime)
        return runtime.error();
    const QString folder = ServiceDiscovery::recordFolder();
    if (auto created = Paths::createFolder(folder, true); !created)
        return created.error();
    return folder;
}

bool writeNewFile(const QString& path, const QByteArray& bytes) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), bytes.size()) == bytes.size();
    ::close(fd);
    if (!written)
        ::unlink(QFile::encodeName(path).constData());
    return written;
}

// An exclusive lock on the record folder's lock file for one publication.
class FolderLock {
public:
    explicit FolderLock(const QString& folder) {
        fd_ = ::open(QFile::encodeName(folder + QStringLiteral("/.lock")).constData(),
                     O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        for (int attempt = 0; fd_ >= 0 && attempt < LockAttempts; ++attempt) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                held_ = true;
                return;
            }
            std::this_thread::sleep_for(LockRetryPause);
        }
    }
    ~FolderLock() {
        if (fd_ >= 0)
            ::close(fd_);  // releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

// Writes the record unless a live publisher holds its name; a record of a dead
// process is replaced.
std::optional<ServiceDiscovery::ErrorCode> claimRecord(const ServiceRecord& record) {
    const auto folder = ensureRecordFolder();
    if (!folder)
        return ServiceDiscovery::UnknownError;
    const QString key = recordKey(record.domain, record.type, record.name);
    const QString path = recordPath(*folder, key);
    const QString draft = *folder + QStringLiteral("/.%1.%2.tmp").arg(key, record.token);
    if (!writeNewFile(draft, encodeRecord(record)))
        return ServiceDiscovery::UnknownError;
    const auto discardDraft = [&] { ::unlink(QFile::encodeName(draft).constData()); };
    FolderLock lock(*folder);
    if (!lock.held()) {
        discardDraft();
        return ServiceDiscovery::UnknownError;
    }
    if (const auto existing = readRecord(path); existing && isLive(*existing)) {
        discardDraft();
        return ServiceDiscovery::CollisionError;
    }
    if (::rename(QFile::encodeName(draft).constData(), QFile::encodeName(path).constData()) != 0) {
        discardDraft();
        return ServiceDiscovery::UnknownError;
    }
    return std::nullopt;
}

// This process's records while it publishes them, by token, for an end that
// skips the publications' destructors. Never destroyed: a publication may be
// withdrawn while the process exits.
struct OwnRecords {
    platform::Mutex mutex;
    std::map<QString, ServiceRecord> records TESSERA_GUARDED_BY(mutex);
};

OwnRecords& ownRecords() {
    static auto* const own = new OwnRecords;
    return *own;
}

// Removes the record when it is still this publication's.
void withdrawRecord(const ServiceRecord& record) {
    {
        platform::MutexLock lock(ownRecords().mutex);
        ownRecords().records.erase(record.token);
    }
    const QString path =
        recordPath(ServiceDiscovery::recordFolder(), recordKey(record.domain, record.type, record.name));
    if (const auto existing = readRecord(path); existing && existing->token == record.token)
        ::unlink(QFile::encodeName(path).constData());
}

bool matches(const ServiceRecord& record, const QString& domain, const QString& type) {
    return sameText(record.type, type) && sameText(normalizedDomain(record.domain), normalizedDomain(domain));
}

std::optional<ServiceRecord> findRecord(const QString& domain, const QString& type, const QString& name) {
    const auto record =
        readRecord(recordPath(ServiceDiscovery::recordFolder(), recordKey(domain, type, name)));
    if (!record || !matches(*record, domain, type) || !sameText(record->name, name) || !isLive(*record))
        return std::nullopt;
    return record;
}

// What stat() tells of a record file: another one, or the same one written
// again, never looks the same.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};
    timespec changed{};

    static std::optional<FileStamp> of(const QString& path) {
        struct stat status {};
        if (::stat(QFile::encodeName(path).constData(), &status) != 0)
            return std::nullopt;
        return FileStamp{status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
    }
    bool operator==(const FileStamp& other) const {
        const auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
        return device == other.device && inode == other.inode && size == other.size && same(modified, other.modified)
            && same(changed, other.changed);
    }
};

// The record files of the folder as a browser last read them, by file name:
// a file that has not changed since is not read and decoded again. File times
// are coarse, so a file written in the same moment as it was read may look
// unchanged after a second write: only what was read well after its last
// change is kept.
struct ReadRecord {
    FileStamp stamp;
    std::optional<ServiceRecord> record;
    bool settled = false;

    static ReadRecord read(const QString& path, const FileStamp& stamp) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const bool settled = now.tv_sec - std::max(stamp.modified.tv_sec, stamp.changed.tv_sec) >= 2;
        return {stamp, readRecord(path), settled};
    }
};
using ReadRecords = std::map<QString, ReadRecord>;

// The live records of a type, by key. Whether a record's process still runs
// is looked at every time.
std::map<QString, ServiceRecord> liveRecords(const QString& domain, const QString& type, ReadRecords& read) {
    std::map<QString, ServiceRecord> found;
    const QDir folder(ServiceDiscovery::recordFolder());
    // Matched here rather than by a name filter, which QDir turns into a
    // regular expression compiled again at every poll; as the filter matched.
    const QStringList files = folder.entryList(QDir::Files);
    ReadRecords now;
    for (const QString& file : files) {
        if (!file.endsWith(RecordSuffix))
            continue;
        const QString path = folder.filePath(file);
        const auto stamp = FileStamp::of(path);
        if (!stamp)
            continue;  // gone since the listing
        const auto before = read.find(file);
        ReadRecord entry = before != read.end() && before->second.settled && before->second.stamp == *stamp
            ? std::move(before->second)
            : ReadRecord::read(path, *stamp);
        if (entry.record && matches(*entry.record, domain, type) && isLive(*entry.record))
            found.emplace(file.chopped(RecordSuffix.size()), *entry.record);
        now.emplace(file, std::move(entry));
    }
    read = std::move(now);
    return found;
}

QString computerName() {
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? ServiceDiscovery::LocalHostName : name;
}

// The loopback address with the port, as the platform lays out an IPv4 socket address.
QByteArray loopbackAddress(int port) {
    QByteArray address(16, '\0');
    address[0] = 16;  // length
    address[1] = 2;   // IPv4
    address[2] = static_cast<char>((port >> 8) & 0xFF);
    address[3] = static_cast<char>(port & 0xFF);
    address[4] = 127;
    address[7] = 1;
    return address;
}

} // namespace

// --- ServiceDiscovery ------------------------------------------------------------

QVariantMap ServiceDiscovery::errorDictionary(ErrorCode code) {
    return {{ErrorCodeKey, static_cast<qint64>(code)}, {ErrorDomainKey, NetServicesErrorDomain}};
}

QString ServiceDiscovery::recordFolder() {
    return Paths::runtime() + QStringLiteral("/services");
}

void ServiceDiscovery::withdrawAllPublications() {
    std::map<QString, ServiceRecord> records;
    {
        platform::MutexLock lock(ownRecords().mutex);
        records = ownRecords().records;
    }
    for (const auto& [token, record] : records)
        withdrawRecord(record);
}

// --- DiscoverableService ---------------------------------------------------------

struct DiscoverableService::Impl {
    explicit Impl(std::shared_ptr<Queue> queue) : queue(std::move(queue)) {}

    const std::shared_ptr<Queue> queue;

    mutable platform::Mutex mutex;
    std::weak_ptr<DiscoverableServiceDelegate> delegate TESSERA_GUARDED_BY(mutex);
    QString domain TESSERA_GUARDED_BY(mutex);
    QString type TESSERA_GUARDED_BY(mutex);
    QString name TESSERA_GUARDED_BY(mutex);
    int port TESSERA_GUARDED_BY(mutex) = -1;
    QString hostName TESSERA_GUARDED_BY(mutex);
    QList<QByteArray> addresses TESSERA_GUARDED_BY(mutex);
    QByteArray txt TESSERA_GUARDED_BY(mutex);
    std::optional<ServiceRecord> published TESSERA_GUARDED_BY(mutex);
    quint64 resolution TESSERA_GUARDED_BY(mutex) = 0;  // the current resolution; older retries stop
    Cancellable resolveRetry TESSERA_GUARDED_BY(mutex);

    std::shared_ptr<DiscoverableServiceDelegate> currentDelegate() const {
        platform::MutexLock lock(mutex);
        return delegate.lock();
    }
};

DiscoverableService::DiscoverableService(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::shared_ptr<DiscoverableService> DiscoverableService::create(const QString& domain, const QString& type,
                                                                 const QString& name, int port,
                                                                 std::shared_ptr<Queue> queue) {
    auto impl = std::make_unique<Impl>(queue ? std::move(queue) : Queue::main());
    {
        platform::MutexLock lock(impl->mutex);
        impl->domain = normalizedDomain(domain);
        impl->type = type;
        impl->name = name;
        impl->port = port;
    }
    return std::shared_ptr<DiscoverableService>(new DiscoverableService(std::move(impl)));
}

DiscoverableService::~DiscoverableService() {
    stop();
}

void DiscoverableService::setDelegate(std::weak_ptr<DiscoverableServiceDelegate> delegate) {
    platform::MutexLock lock(impl_->mutex);
    impl_->delegate = std::move(delegate);
}

void DiscoverableService::setTXTRecordData(const QByteArray& data) {
    platform::MutexLock lock(impl_->mutex);
    impl_->txt = data;
}

QByteArray DiscoverableService::txtRecordData() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->txt;
}

void DiscoverableService::publish() {
    impl_->queue->async([weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self)
            return;
        Impl& impl = *self->impl_;
        ServiceRecord record;
        {
            platform::MutexLock lock(impl.mutex);
            if (impl.published)
                return;
            record = {::getpid(), 0, QUuid::createUuid().toString(QUuid::Id128), impl.domain, impl.type,
                      impl.name.isEmpty() ? computerName() : impl.name, ServiceDiscovery::LocalHostName, impl.port,
                      impl.txt};
        }
        const auto processStart = processStartTime(record.pid);
        std::optional<ServiceDiscovery::ErrorCode> failure;
        if (record.type.isEmpty() || record.port < 1 || record.port > 65535)
            failure = ServiceDiscovery::BadArgumentError;
        else if (!processStart)
            failure = ServiceDiscovery::UnknownError;
        else {
            record.processStart = *processStart;
            failure = claimRecord(record);
        }
        if (!failure) {
            {
                platform::MutexLock own(ownRecords().mutex);
                ownRecords().records.emplace(record.token, record);
            }
            platform::MutexLock lock(impl.mutex);
            impl.published = record;
            impl.name = record.name;
        }
        const auto delegate = impl.currentDelegate();
        if (!delegate)
            return;
        if (failure)
            delegate->serviceDidNotPublish(*self, ServiceDiscovery::errorDictionary(*failure));
        else
            delegate->serviceDidPublish(*self);
    });
}

void DiscoverableService::resolveWithTimeout(Duration timeout) {
    impl_->queue->async([weak = weak_from_this(), timeout] {
        auto self = weak.lock();
        if (!self)
            return;
        Impl& impl = *self->impl_;
        quint64 resolution = 0;
        {
            platform::MutexLock lock(impl.mutex);
            impl.resolveRetry.cancel();
            resolution = ++impl.resolution;
        }
        const auto deadline = impl.queue->clock().monotonic() + timeout;
        // Each attempt reads the record; a service that is not there yet may
        // appear before the time is up.
        auto attempt = std::make_shared<std::function<void()>>();
        *attempt = [weak, resolution, deadline, attempt = std::weak_ptr(attempt)] {
            auto self = weak.lock();
            if (!self)
                return;
            Impl& impl = *self->impl_;
            QString domain, type, name;
            {
                platform::MutexLock lock(impl.mutex);
                if (impl.resolution != resolution)
                    return;
                domain = impl.domain, type = impl.type, name = impl.name;
            }
            const auto record = findRecord(domain, type, name);
            const auto now = impl.queue->clock().monotonic();
            if (!record && now < deadline) {
                auto again = attempt.lock();
                const auto wait = std::min<std::chrono::nanoseconds>(ResolveRetryInterval, deadline - now);
                platform::MutexLock lock(impl.mutex);
                impl.resolveRetry = impl.queue->after(wait, [again] { (*again)(); });
                return;
            }
            if (record) {
                platform::MutexLock lock(impl.mutex);
                impl.hostName = record->host;
                impl.port = record->port;
                impl.addresses = {loopbackAddress(record->port)};
                impl.txt = record->txt;
            }
            const auto delegate = impl.currentDelegate();
            if (!delegate)
                return;
            if (record)
                delegate->serviceDidResolveAddress(*self);
            else
                delegate->serviceDidNotResolve(*self, ServiceDiscovery::errorDictionary(ServiceDiscovery::TimeoutError));
        };
        (*attempt)();
    });
}

void DiscoverableService::stop() {
    std::optional<ServiceRecord> published;
    {
        platform::MutexLock lock(impl_->mutex);
        published.swap(impl_->published);
        ++impl_->resolution;
        impl_->resolveRetry.cancel();
    }
    if (published)
        withdrawRecord(*published);
}

QString DiscoverableService::domain() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->domain;
}

QString DiscoverableService::type() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->type;
}

QString DiscoverableService::name() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->name;
}

int DiscoverableService::port() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->port;
}

QString DiscoverableService::hostName() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->hostName;
}

QList<QByteArray> DiscoverableService::addresses() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->addresses;
}

// --- ServiceBrowser --------------------------------------------------------------

namespace {

// A service reported as found, with the publication it stands for.
struct KnownService {
    QString token;
    DiscoverableServicePtr service;
};

} // namespace

struct ServiceBrowser::Impl {
    Impl(std::shared_ptr<Queue> queue, Duration pollInterval) : queue(std::move(queue)), pollInterval(pollInterval) {}

    const std::shared_ptr<Queue> queue;
    const Duration pollInterval;

    mutable platform::Mutex mutex;
    std::weak_ptr<ServiceBrowserDelegate> delegate TESSERA_GUARDED_BY(mutex);
    bool searching TESSERA_GUARDED_BY(mutex) = false;
    quint64 search TESSERA_GUARDED_BY(mutex) = 0;  // the current search; polls of older ones stop
    QString type TESSERA_GUARDED_BY(mutex);
    QString domain TESSERA_GUARDED_BY(mutex);
    Cancellable nextPoll TESSERA_GUARDED_BY(mutex);
    std::map<QString, KnownService> known TESSERA_GUARDED_BY(mutex);

    std::shared_ptr<ServiceBrowserDelegate> currentDelegate() const {
        platform::MutexLock lock(mutex);
        return delegate.lock();
    }

    bool isCurrent(quint64 id) const {
        platform::MutexLock lock(mutex);
        return isCurrentLocked(id);
    }
    bool isCurrentLocked(quint64 id) const TESSERA_REQUIRES(mutex) { return searching && search == id; }
};

ServiceBrowser::ServiceBrowser(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::shared_ptr<ServiceBrowser> ServiceBrowser::create(std::shared_ptr<Queue> queue, Duration pollInterval) {
    auto impl = std::make_unique<Impl>(queue ? std::move(queue) : Queue::main(), pollInterval);
    return std::shared_ptr<ServiceBrowser>(new ServiceBrowser(std::move(impl)));
}

ServiceBrowser::~ServiceBrowser() {
    stop();
}

void ServiceBrowser::setDelegate(std::weak_ptr<ServiceBrowserDelegate> delegate) {
    platform::MutexLock lock(impl_->mutex);
    impl_->delegate = std::move(delegate);
}

namespace {

struct BrowseEvent {
    bool found = false;
    DiscoverableServicePtr service;
};

// Compares what the folder holds with what was reported, and updates `known`. A
// name published anew by another publication is removed and found again.
std::vector<BrowseEvent> browseChanges(std::map<QString, KnownService>& known,
                                       const std::map<QString, ServiceRecord>& live, const std::shared_ptr<Queue>& queue) {
    std::vector<BrowseEvent> events;
    for (auto it = known.begin(); it != known.end();) {
        const auto current = live.find(it->first);
        if (current != live.end() && current->second.token == it->second.token) {
            ++it;
            continue;
        }
        events.push_back({false, it->second.service});
        it = known.erase(it);
    }
    for (const auto& [key, record] : live) {
        if (known.count(key))
            continue;
        auto service = DiscoverableService::create(record.domain, record.type, record.name, -1, queue);
        known.emplace(key, KnownService{record.token, service});
        events.push_back({true, service});
    }
    return events;
}

} // namespace

void ServiceBrowser::searchForServicesOfType(const QString& type, const QString& domain) {
    impl_->queue->async([weak = weak_from_this(), type, domain] {
        auto self = weak.lock();
        if (!self)
            return;
        Impl& impl = *self->impl_;
        std::optional<ServiceDiscovery::ErrorCode> refusal;
        quint64 search = 0;
        {
            platform::MutexLock lock(impl.mutex);
            if (impl.searching)
                refusal = ServiceDiscovery::ActivityInProgress;
            else if (type.isEmpty())
                refusal = ServiceDiscovery::BadArgumentError;
            else {
                impl.searching = true;
                search = ++impl.search;
                impl.type = type;
                impl.domain = normalizedDomain(domain);
            }
        }
        if (refusal) {
            if (const auto delegate = impl.currentDelegate())
                delegate->browserDidNotSearch(*self, ServiceDiscovery::errorDictionary(*refusal));
            return;
        }
        auto poll = std::make_shared<std::function<void()>>();
        // The polls of one search run one after the other.
        *poll = [weak, search, poll = std::weak_ptr(poll), read = std::make_shared<ReadRecords>()] {
            auto self = weak.lock();
            if (!self || !self->impl_->isCurrent(search))
                return;
            Impl& impl = *self->impl_;
            QString domain, type;
            {
                platform::MutexLock lock(impl.mutex);
                domain = impl.domain, type = impl.type;
            }
            const auto live = liveRecords(domain, type, *read);
            std::vector<BrowseEvent> events;
            {
                platform::MutexLock lock(impl.mutex);
                if (!impl.isCurrentLocked(search))
                    return;
                events = browseChanges(impl.known, live, impl.queue);
            }
            for (std::size_t i = 0; i < events.size() && impl.isCurrent(search); ++i) {
                const auto delegate = impl.currentDelegate();
                if (!delegate)
                    break;
                const bool moreComing = i + 1 < events.size();
                if (events[i].found)
                    delegate->browserDidFindService(*self, events[i].service, moreComing);
                else
                    delegate->browserDidRemoveService(*self, events[i].service, moreComing);
            }
            platform::MutexLock lock(impl.mutex);
            if (impl.isCurrentLocked(search))
                impl.nextPoll = impl.queue->after(impl.pollInterval, [again = poll.lock()] { (*again)(); });
        };
        (*poll)();
    });
}

void ServiceBrowser::stop() {
    platform::MutexLock lock(impl_->mutex);
    impl_->searching = false;
    impl_->nextPoll.cancel();
    impl_->known.clear();
}

} // namespace platform
