#include "LTHTTPChannel.h"

#include "LTHTTPService.h"
#include "NSDictionaryJSONCategories.h"

#include "platform/Mutex.h"
#include "platform/Value.h"

#include <mutex>

namespace {

const QString URLKey = QStringLiteral("httpURL");
const QString BodyKey = QStringLiteral("httpBody");
const QString MethodKey = QStringLiteral("httpMethod");
const QString HeadersKey = QStringLiteral("httpHeaders");
const QString ResponseKey = QStringLiteral("httpResponse");
const QString ResponseBodyKey = QStringLiteral("responseDict");

const QString MissingURLText = QStringLiteral(
    "Required keys are missing in data dictionary. Please verify whether you are passing the key "
    "httpUrlString(NSString)");

platform::Error channelError(LTHTTPChannel::ErrorCode code, const QString& text) {
    return platform::Error(LTHTTPChannel::ErrorDomain, code, text);
}

std::optional<QByteArray> requestBody(const QVariant& body) {
    if (!body.isValid())
        return QByteArray();
    if (platform::isDictionary(body))
        return NSDictionaryJSONCategories::toJSON(body.toMap());
    if (platform::isData(body))
        return body.toByteArray();
    if (platform::isString(body))
        return body.toString().toUtf8();
    return std::nullopt;
}

std::optional<qint32> requestMethod(const QVariant& method) {
    if (!method.isValid())
        return LTHTTPServiceRequest::HTTPMethodGET;
    if (!platform::isInteger(method))
        return std::nullopt;
    const qint64 number = platform::integerValue(method);
    if (number < LTHTTPServiceRequest::HTTPMethodGET || number > LTHTTPServiceRequest::HTTPMethodDELETE)
        return std::nullopt;
    return qint32(number);
}

// "Content-Type: application/json" unless the caller names its own; names
// compare without regard to case, as HTTP has it.
QVariantMap headerFields(const QVariantMap& callerFields) {
    QVariantMap fields{{QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
    for (auto field = callerFields.begin(); field != callerFields.end(); ++field) {
        for (auto existing = fields.begin(); existing != fields.end();)
            existing = existing.key().compare(field.key(), Qt::CaseInsensitive) == 0 ? fields.erase(existing)
                                                                                      : std::next(existing);
        fields.insert(field.key(), platform::stringValue(field.value()));
    }
    return fields;
}

QVariantMap resultOf(const LTHTTPServiceRequest& request) {
    platform::DictionaryBuilder result;
    if (const auto response = request.httpResponse())
        result.set(ResponseKey, QVariant::fromValue(*response));
    const QByteArray body = request.responseHTTPBody();
    if (!body.isEmpty())
        result.set(ResponseBodyKey, NSDictionaryJSONCategories::jsonDataToDictionary(body, nullptr));
    return result.map();
}

} // namespace

struct LTHTTPChannel::Blocks {
    platform::Mutex mutex;
    ListenBlock listenBlock TESSERA_GUARDED_BY(mutex);
    CompletionHandler startBlock TESSERA_GUARDED_BY(mutex);
    CompletionHandler stopBlock TESSERA_GUARDED_BY(mutex);
};

std::shared_ptr<LTHTTPChannel> LTHTTPChannel::create() {
    std::shared_ptr<LTHTTPChannel> channel(new LTHTTPChannel);
    channel->httpService_->setDelegate(std::static_pointer_cast<LTHTTPServiceDelegate>(channel));
    return channel;
}

LTHTTPChannel::LTHTTPChannel() : httpService_(LTHTTPService::create()), blocks_(std::make_unique<Blocks>()) {}

LTHTTPChannel::~LTHTTPChannel() = default;

void LTHTTPChannel::sendData(const QVariant& data, ResponseHandler handler) {
    const QVariantMap request = data.toMap();
    const QVariant url = request.value(URLKey);
    if (!platform::isString(url)) {
        if (handler)
            handler(QVariant(), channelError(MissingURLError, MissingURLText));
        return;
    }
    const auto body = requestBody(request.value(BodyKey));
    if (!body) {
        if (handler)
            handler(QVariant(), channelError(InvalidBodyError,
                                             QStringLiteral("httpBody should be an NSDictionary that JSON can hold, "
                                                            "NSData or NSString")));
        return;
    }
    const auto method = requestMethod(request.value(MethodKey));
    if (!method) {
        if (handler)
            handler(QVariant(), channelError(InvalidMethodError,
                                             QStringLiteral("httpMethod should be 0 (GET), 1 (POST), 2 (PUT) or "
                                                            "3 (DELETE)")));
        return;
    }

    auto serviceRequest = std::make_shared<LTHTTPServiceRequest>(url.toString(), *method, *body);
    serviceRequest->addHTTPHeaderFields(headerFields(request.value(HeadersKey).toMap()));
    std::weak_ptr<LTHTTPServiceRequest> weakRequest = serviceRequest;
    serviceRequest->setCompletionBlock([weakRequest, handler = std::move(handler)] {
        const auto finished = weakRequest.lock();
        if (!finished || !handler)
            return;
        handler(resultOf(*finished), finished->error());
    });
    httpService_->addOperation(serviceRequest);
}

void LTHTTPChannel::listenWithBlock(ListenBlock block) {
    platform::MutexLock lock(blocks_->mutex);
    blocks_->listenBlock = std::move(block);
}

void LTHTTPChannel::startWithBlock(CompletionHandler block) {
    platform::MutexLock lock(blocks_->mutex);
    blocks_->startBlock = std::move(block);
}

void LTHTTPChannel::stopWithBlock(CompletionHandler block) {
    platform::MutexLock lock(blocks_->mutex);
    blocks_->stopBlock = std::move(block);
}

std::shared_ptr<LTHTTPService> LTHTTPChannel::httpServiceObject() const {
    return httpService_;
}
