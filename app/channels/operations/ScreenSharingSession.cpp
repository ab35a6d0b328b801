#include "app/channels/operations/ScreenSharingSession.h"

#include "app/channels/operations/TSScreenSharingRequest.h"
#include "platform/Mutex.h"

namespace tessera {

namespace {

platform::Mutex factoryMutex;
ScreenSharingSession::Factory installedFactory TESSERA_GUARDED_BY(factoryMutex);

std::shared_ptr<ScreenSharingSession> plainSession(const std::shared_ptr<TSScreenSharingRequest>& request,
                                                   const QVariantMap& userInfo) {
    const auto kind = userInfo.value(QStringLiteral("ssType")).toString() == QStringLiteral("RA")
        ? ScreenSharingSession::Kind::OutpostConsole
        : ScreenSharingSession::Kind::ScreenSharing;
    return std::make_shared<ScreenSharingSession>(kind, request, userInfo);
}

} // namespace

ScreenSharingSessionDelagate::~ScreenSharingSessionDelagate() = default;

void ScreenSharingSessionDelagate::listenEventWithSession(const std::shared_ptr<ScreenSharingSession>&, qint64,
                                                          const QVariant&) {}

void ScreenSharingSessionDelagate::setIsOCREnabled(bool) {}

void ScreenSharingSessionDelagate::setIsOverrideMask(bool) {}

void ScreenSharingSessionDelagate::startOverlayTimer() {}

void ScreenSharingSessionDelagate::setIsDrawingAnnotationSupported(bool) {}

bool ScreenSharingSessionDelagate::isDrawingAnnotationSupported() const {
    return false;
}

void ScreenSharingSessionDelagate::setAnnotationButtonToolTip(const QString&) {}

std::shared_ptr<ScreenSharingSession> ScreenSharingSession::initWithRequest(
    const std::shared_ptr<TSScreenSharingRequest>& request, const QVariantMap& userInfo) {
    Factory factory;
    {
        platform::MutexLock lock(factoryMutex);
        factory = installedFactory;
    }
    return factory ? factory(request, userInfo) : plainSession(request, userInfo);
}

ScreenSharingSession::Factory ScreenSharingSession::setFactory(Factory factory) {
    platform::MutexLock lock(factoryMutex);
    return std::exchange(installedFactory, std::move(factory));
}

ScreenSharingSession::ScreenSharingSession(Kind kind, const std::shared_ptr<TSScreenSharingRequest>& request,
                                           const QVariantMap& userInfo)
    : kind_(kind), parent_(request), info_(std::make_unique<platform::ObservableDictionary>(userInfo)) {}

ScreenSharingSession::~ScreenSharingSession() = default;

QVariantMap ScreenSharingSession::userInfo() const { return info_->values(); }

void ScreenSharingSession::setUserInfoValue(const QString& key, const QVariant& value) { info_->setValue(key, value); }

void ScreenSharingSession::removeUserInfoValue(const QString& key) { info_->removeValue(key); }

void ScreenSharingSession::setPrivateUserInfo(const QVariantMap& userInfo) { info_->setValues(userInfo); }

std::shared_ptr<TSScreenSharingRequest> ScreenSharingSession::parentRequest() const {
    return parent_.lock();
}

std::shared_ptr<ScreenSharingSessionDelagate> ScreenSharingSession::delegate() const {
    platform::MutexLock lock(delegateMutex_);
    return delegate_.lock();
}

void ScreenSharingSession::setDelegate(std::weak_ptr<ScreenSharingSessionDelagate> delegate) {
    platform::MutexLock lock(delegateMutex_);
    delegate_ = std::move(delegate);
}

void ScreenSharingSession::startWithOptions(const QVariantMap&, Handler) {}

void ScreenSharingSession::stopWithError(const platform::OptionalError&, Handler) {}

void ScreenSharingSession::stopAndRemoveFromParentRequestWithHandler(Handler handler) {
    if (const auto request = parentRequest())
        request->removeSession(shared_from_this(), std::move(handler));
}

} // namespace tessera
