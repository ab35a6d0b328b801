#include "LTOstromHelper.h"

#include "LTOstromHelperDelegate.h"
#include "LTOstromUploaderProcessor.h"
#include "LTRecoveringConnection.h"
#include "LintelLog.h"

#include "platform/Mutex.h"
#include "platform/Value.h"
#include "platform/ipc/ExportedObject.h"
#include "platform/ipc/ServiceConnection.h"

#include <mutex>

using platform::OptionalError;
using platform::ipc::Invocation;

namespace {


// What the service calls; passed on to the helper while it lives.
class UploaderClient final : public platform::ipc::ExportedObject {
public:
    explicit UploaderClient(std::weak_ptr<LTOstromHelper> helper) : helper_(std::move(helper)) {}

    void invoke(const Invocation& invocation) override {
        auto helper = helper_.lock();
        if (!helper)
            return;
        const QString& selector = invocation.selector();
        const QVariantList& arguments = invocation.arguments();
        if (selector == QLatin1String("updateEvent:error:")) {
            helper->updateEvent(arguments.value(0).toMap(), errorArgument(arguments.value(1)));
        } else if (selector == QLatin1String("getUploadToken:withResponseHandler:")) {
            helper->getUploadToken(arguments.value(0), [invocation](const QVariant& token, const OptionalError& error) {
                invocation.reply({token, errorValue(error)});
            });
        } else if (selector == QLatin1String("logEvent:")) {
            helper->logEvent(platform::stringValue(arguments.value(0)));
        }
    }

private:
    std::weak_ptr<LTOstromHelper> helper_;
};

} // namespace

struct LTOstromHelper::Impl {
    mutable platform::Mutex mutex;
    std::shared_ptr<LTOstromHelperDelegate> callerDelegate TESSERA_GUARDED_BY(mutex);
    std::shared_ptr<LTRecoveringConnection> uploader TESSERA_GUARDED_BY(mutex);
    quint64 bytesTransferred TESSERA_GUARDED_BY(mutex) = 0;
    quint64 totalBytesToTransfer TESSERA_GUARDED_BY(mutex) = 0;
    QVariant bucketList TESSERA_GUARDED_BY(mutex);

    std::shared_ptr<LTOstromHelperDelegate> delegate() const {
        platform::MutexLock lock(mutex);
        return callerDelegate;
    }

    // The current connection's proxy, or none before the start.
    std::optional<platform::ipc::RemoteObjectProxy> proxy() const {
        std::shared_ptr<LTRecoveringConnection> current;
        {
            platform::MutexLock lock(mutex);
            current = uploader;
        }
        if (!current)
            return std::nullopt;
        return current->current()->remoteObjectProxy();
    }
};

std::shared_ptr<LTOstromHelper> LTOstromHelper::init() {
    return std::shared_ptr<LTOstromHelper>(new LTOstromHelper());
}

LTOstromHelper::LTOstromHelper() : impl_(std::make_unique<Impl>()) {}

LTOstromHelper::~LTOstromHelper() = default;

void LTOstromHelper::registerDelegate(std::shared_ptr<LTOstromHelperDelegate> delegate, const QVariant&) {
    platform::MutexLock lock(impl_->mutex);
    impl_->callerDelegate = std::move(delegate);
}

std::shared_ptr<LTOstromHelperDelegate> LTOstromHelper::callerDelegate() const {
    return impl_->delegate();
}

std::shared_ptr<platform::ipc::ServiceConnection> LTOstromHelper::uploaderService() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->uploader ? impl_->uploader->current() : nullptr;
}

// Setting up a connection only schedules work, so it runs on the caller's
// thread; the connection is in place when this returns.
void LTOstromHelper::startUploaderService(const QVariantMap& configuration) {
    lintel::infoLog("-[LTOstromHelper startUploaderService:]", __LINE__, QStringLiteral("startUploaderService - entry"));
    startOstromUploadService(configuration);
}

void LTOstromHelper::startOstromUploadService(const QVariantMap& configuration) {
    const std::weak_ptr<LTOstromHelper> weak = weak_from_this();
    LTRecoveringConnection::Handlers handlers;
    handlers.interrupted = [weak] {
        lintel::infoLog("-[LTOstromHelper startOstromUploadService:]_block_invoke", __LINE__,
                        QStringLiteral("XPC service connection terminated"));
        auto self = weak.lock();
        if (!self)
            return false;
        self->sendUserEvent(EventServiceStopped, QStringLiteral("OstromUploader xpcservice stopped"));
        return true;
    };
    handlers.invalidated = [] {
        lintel::infoLog("-[LTOstromHelper startOstromUploadService:]_block_invoke", __LINE__,
                        QStringLiteral("XPC service connection invalidated"));
    };
    handlers.rebuilt = [weak, configuration](const LTRecoveringConnection::Connection& connection) {
        connection->remoteObjectProxy().send(QStringLiteral("initFileUpload:"), {configuration});
        if (auto self = weak.lock())
            self->sendUserEvent(EventServiceResumed, QStringLiteral("OstromUploader xpcservice resumed"));
        lintel::infoLog("-[LTOstromHelper startOstromUploadService:]_block_invoke_2", __LINE__,
                        QStringLiteral("XPC service connection resumed"));
    };

    auto uploader = LTRecoveringConnection::create(
        {LTOstromUploader::ServiceName, LTOstromUploader::processorInterface(), LTOstromUploader::clientInterface(),
         std::make_shared<UploaderClient>(weak)},
        std::move(handlers));
    // The configuration goes first, before any request of another thread.
    uploader->start()->remoteObjectProxy().send(QStringLiteral("initFileUpload:"), {configuration});
    std::shared_ptr<LTRecoveringConnection> previous;  // ends outside the lock
    platform::MutexLock lock(impl_->mutex);
    previous = std::exchange(impl_->uploader, uploader);
}

void LTOstromHelper::stopUploaderService() {
    if (auto proxy = impl_->proxy())
        proxy->send(QStringLiteral("stopFileUpload"));
}

void LTOstromHelper::getUploaderState(std::function<void(qint32 state)> handler) {
    if (auto proxy = impl_->proxy())
        proxy->send(QStringLiteral("getFileUploadState:"), {}, [handler = std::move(handler)](const QVariantList& values) {
            handler(platform::intValue(values.value(0)));
        });
}

void LTOstromHelper::uploadMetaData() {
    if (auto proxy = impl_->proxy())
        proxy->send(QStringLiteral("upload"));
}

void LTOstromHelper::getPendingUploads(ReplyBlock block) {
    if (auto proxy = impl_->proxy())
        proxy->send(QStringLiteral("getPendingFilesToUpload:"), {},
                    [block = std::move(block)](const QVariantList& values) { block(values.value(0)); });
}

void LTOstromHelper::removeFiles(const QVariantList& files, ReplyBlock handler) {
    if (auto proxy = impl_->proxy())
        proxy->send(QStringLiteral("removeUploads:withHandler:"), {QVariant(files)},
                    [handler = std::move(handler)](const QVariantList& values) { handler(values.value(0)); });
}

void LTOstromHelper::updateEvent(const QVariantMap& event, const OptionalError& error) {
    const auto delegate = impl_->delegate();
    if (delegate && delegate->implements(LTOstromHelperDelegate::Method::UpdateEvent))
        delegate->updateEvent(event, error);
}

void LTOstromHelper::getUploadToken(const QVariant& request, TokenHandler handler) {
    if (const auto delegate = impl_->delegate())
        delegate->uploadTokenRequested(request, std::move(handler));
    else if (handler)  // the service waits for its answer: it hears there is none
        handler(QVariant(), platform::Error(QStringLiteral("com.corvana.Lintel.upload"), -1,
                                            QStringLiteral("Nobody gives upload tokens.")));
}

void LTOstromHelper::logEvent(const QString& text) {
    lintel::infoLog("-[LTOstromHelper logEvent:]", __LINE__, text);
    const auto delegate = impl_->delegate();
    if (delegate && delegate->implements(LTOstromHelperDelegate::Method::LogEvent))
        delegate->logEvent(text);
}

void LTOstromHelper::sendUserEvent(qint64 event, const QString& message) {
    if (const auto delegate = impl_->delegate())
        delegate->updateUserEvent({{LTServiceEventKey, platform::number(event)}, {LTServiceEventMessageKey, message}}, std::nullopt);
}

quint64 LTOstromHelper::bytesTransferred() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->bytesTransferred;
}

void LTOstromHelper::setBytesTransferred(quint64 bytes) {
    platform::MutexLock lock(impl_->mutex);
    impl_->bytesTransferred = bytes;
}

quint64 LTOstromHelper::totalBytesToTransfer() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->totalBytesToTransfer;
}

void LTOstromHelper::setTotalBytesToTransfer(quint64 bytes) {
    platform::MutexLock lock(impl_->mutex);
    impl_->totalBytesToTransfer = bytes;
}

QVariant LTOstromHelper::bucketList() const {
    platform::MutexLock lock(impl_->mutex);
    return impl_->bucketList;
}

void LTOstromHelper::setBucketList(const QVariant& list) {
    platform::MutexLock lock(impl_->mutex);
    impl_->bucketList = list;
}
