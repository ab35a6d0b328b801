#include "app/session/TSSOstromHelper.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/foundation/ApplicationEnvironment.h"
#include "app/foundation/SignedInAdvisor.h"
#include "app/foundation/TSConfigurationManager.h"
#include "app/foundation/TSEventManager.h"
#include "app/foundation/TSUtility.h"
#include "app/logging/TSLogger.h"
#include "frameworks/networking/LTOstromHelper.h"
#include "platform/Queue.h"
#include "platform/SharedInstance.h"
#include "platform/Value.h"

namespace tessera {

namespace {

platform::SharedInstance<TSSOstromHelper>& sharedOstromHelper() {
    static platform::SharedInstance<TSSOstromHelper> instance([] { return std::shared_ptr<TSSOstromHelper>(); });
    return instance;
}

QString textOrEmpty(const QVariant& value) {
    return platform::isString(value) ? value.toString() : QString();
}

void sendToWebService(const QVariantMap& request, TSCommunicationChannel::ReplyHandler handler) {
    if (const auto channel = TSCommunicationChannel::channelWithIdentifier(0))
        channel->sendData(request, std::move(handler));
    else if (handler)
        handler(QVariant(), platform::Error(QStringLiteral("com.corvana.Tessera.app"), -1,
                                            QStringLiteral("The web service is not available.")));
}

// What the client holds as its caller: the helper, held weakly, since the
// helper holds the client.
class CallerDelegate : public LTOstromHelperDelegate {
public:
    explicit CallerDelegate(std::weak_ptr<TSSOstromHelper> helper) : helper_(std::move(helper)) {}
    bool implements(Method method) const override {
        const auto helper = helper_.lock();
        return helper && helper->implements(method);
    }
    void updateUserEvent(const QVariantMap& event, const platform::OptionalError& error) override {
        if (const auto helper = helper_.lock())
            helper->updateUserEvent(event, error);
    }
    void uploadTokenRequested(const QVariant& request, TokenHandler handler) override {
        if (const auto helper = helper_.lock())
            helper->uploadTokenRequested(request, std::move(handler));
        else if (handler)
            handler(QVariant(), std::nullopt);
    }
    void updateEvent(const QVariantMap& event, const platform::OptionalError& error) override {
        if (const auto helper = helper_.lock())
            helper->updateEvent(event, error);
    }
    void logEvent(const QString& text) override {
        if (const auto helper = helper_.lock())
            helper->logEvent(text);
    }

private:
    std::weak_ptr<TSSOstromHelper> helper_;
};

} // namespace

std::shared_ptr<TSSOstromHelper> TSSOstromHelper::sharedInstance() {
    return sharedOstromHelper().get();
}

std::shared_ptr<TSSOstromHelper> TSSOstromHelper::setShared(std::shared_ptr<TSSOstromHelper> helper) {
    return sharedOstromHelper().set(std::move(helper));
}

TSSOstromHelper::TSSOstromHelper(std::shared_ptr<const ApplicationEnvironment> environment,
                                 std::shared_ptr<const SignedInAdvisor> advisor)
    : environment_(std::move(environment)), advisor_(std::move(advisor)) {
    if (!environment_ || !advisor_)
        qFatal("The upload helper was made without its environment or advisor");
}

TSSOstromHelper::~TSSOstromHelper() = default;

QVariantMap TSSOstromHelper::advisorInfo() const {
    return advisor_->info();
}

bool TSSOstromHelper::isProduction() const {
    const int environment = environment_->appEnvironment();
    return environment == ApplicationEnvironment::PROD || environment == ApplicationEnvironment::BRISANE;
}

std::shared_ptr<LTOstromHelper> TSSOstromHelper::pOstromUploaderHelper() const {
    platform::MutexLock lock(mutex_);
    return helper_;
}

QVariantMap TSSOstromHelper::uploadConfiguration(const QString& appName, const QString& haService) const {
    const QVariantMap advisor = advisorInfo();
    const QString folder = TSUtility::getMetaDataFolder();
    return {{QStringLiteral("OSTROM_APPNAME"), appName},
            {QStringLiteral("OSTROM_HA_SERVICE"), haService},
            {QStringLiteral("SupportedFileTypes"), SupportedFileTypes},
            {QStringLiteral("METADATA_FOLDER"), folder.isEmpty() ? QVariant() : QVariant(folder)},
            {QStringLiteral("UserZUID"), textOrEmpty(advisor.value(QStringLiteral("advisorZuid")))},
            {QStringLiteral("UserID"), textOrEmpty(advisor.value(QStringLiteral("user_id")))},
            {QStringLiteral("TSID"), textOrEmpty(advisor.value(QStringLiteral("tesseraId")))},
            {QStringLiteral("ENV"), isProduction() ? QStringLiteral("ENV_PROD") : QStringLiteral("ENV_UAT")}};
}

void TSSOstromHelper::startTesseraUploaderService() {
    const auto helper = LTOstromHelper::init();
    {
        platform::MutexLock lock(mutex_);
        helper_ = helper;
    }
    helper->registerDelegate(std::make_shared<CallerDelegate>(weak_from_this()));
    std::weak_ptr<TSSOstromHelper> weak = weak_from_this();
    TSConfigurationManager::configurationForName(
        QStringLiteral("OSTROM_APPNAME"), [weak, helper](const QVariant& appNameValue, const platform::OptionalError&) {
            const QString appName = textOrEmpty(appNameValue);
            TSConfigurationManager::configurationForName(
                QStringLiteral("OSTROM_HA_SERVICE"),
                [weak, helper, appName](const QVariant& serviceValue, const platform::OptionalError&) {
                    const auto self = weak.lock();
                    const QString haService = textOrEmpty(serviceValue);
                    if (!self || appName.isEmpty() || haService.isEmpty())
                        return;
                    helper->startUploaderService(self->uploadConfiguration(appName, haService));
                });
        });
}

void TSSOstromHelper::uploadMetaData() {
    TSLogger::logInfo(QStringLiteral("TSSOstromHelper uploadMetaData"));
    if (const auto helper = pOstromUploaderHelper())
        helper->uploadMetaData();
}

void TSSOstromHelper::getPendingUploadsAndUpdateServer(bool updateServer, const QVariant& txnId) {
    std::weak_ptr<TSSOstromHelper> weak = weak_from_this();
    platform::Queue::global()->async([weak, updateServer, txnId] {
        const auto self = weak.lock();
        const auto helper = self ? self->pOstromUploaderHelper() : nullptr;
        if (!helper)
            return;
        // The report names the advisor whether or not the helper is still there.
        helper->getPendingUploads([updateServer, txnId, advisor = self->advisor_](const QVariant& pending) {
            if (!updateServer)
                return;
            const QVariantMap parameters{
                {QStringLiteral("txnId"), txnId},
                {QStringLiteral("testResult"), platform::isArray(pending) ? pending : QVariant(QVariantList())},
                {QStringLiteral("tesseraId"), textOrEmpty(advisor->info().value(QStringLiteral("tesseraId")))}};
            TSLogger::logInfo(QStringLiteral("Lintel GET_PENDING_UPLOADS - ") + platform::description(pending));
            sendToWebService({{QStringLiteral("api"), platform::number(healthCheckResultAPI)},
                              {QStringLiteral("inputParams"), parameters}},
                             [](const QVariant& reply, const platform::OptionalError&) {
                                 TSLogger::logDebug(QStringLiteral("Response received: healthCheckResultAPI ") +
                                                    platform::description(reply));
                             });
        });
    });
}

bool TSSOstromHelper::implements(Method) const {
    return true;
}

void TSSOstromHelper::uploadTokenRequested(const QVariant& request, TokenHandler handler) {
    const QVariantMap file = request.toMap();
    const QVariantMap advisor = advisorInfo();
    QVariantMap parameters;
    if (advisor.contains(QStringLiteral("tesseraId")))
        parameters.insert(QStringLiteral("tesseraId"), advisor.value(QStringLiteral("tesseraId")));
    for (const char* key : {"sessionId", "metaDataType"})
        if (file.contains(QLatin1String(key)))
            parameters.insert(QLatin1String(key), file.value(QLatin1String(key)));
    const auto orNull = [&file](const char* key) {
        return file.contains(QLatin1String(key)) ? file.value(QLatin1String(key)) : platform::null();
    };
    parameters.insert(FileIdentifiersKey,
                      QVariantMap{{QStringLiteral("tesseraId"), orNull("tesseraId")}, {QStringLiteral("sessionId"), orNull("sessionId")}});
    sendToWebService({{QStringLiteral("inputParams"), parameters}, {QStringLiteral("api"), platform::number(metaDataUploadTokenAPI)}},
                     [handler](const QVariant& reply, const platform::OptionalError& error) {
                         TSLogger::logDebug(QStringLiteral("Upload screen shot returnedData debug: ") +
                                            platform::description(reply));
                         if (!handler)
                             return;
                         if (error) {
                             handler(QVariant(), error);
                             return;
                         }
                         const QVariantMap answer = reply.toMap();
                         const QVariant code = answer.value(QStringLiteral("responseCode"));
                         const QVariant returnParams = answer.value(QStringLiteral("returnParams"));
                         QVariant token;
                         if (platform::isDictionary(reply) && platform::isInteger(code) && code.toLongLong() == 0
                             && platform::isDictionary(returnParams)) {
                             const QVariant value = returnParams.toMap().value(QStringLiteral("metaDataToken"));
                             if (platform::isString(value))
                                 token = value;
                         }
                         handler(token, std::nullopt);
                     });
}

namespace {

struct UploadEvent {
    qint64 number = -1;
    QString message;
};

UploadEvent readEvent(const QVariantMap& event) {
    UploadEvent read;
    const QVariant number = event.value(QStringLiteral("event"));
    if (platform::isInteger(number))
        read.number = number.toLongLong();
    read.message = textOrEmpty(event.value(QStringLiteral("eventmessage")));
    TSLogger::logDebug(QStringLiteral("Update eventId=%1 eventmessage=%2").arg(read.number).arg(read.message));
    return read;
}

} // namespace

void TSSOstromHelper::updateEvent(const QVariantMap& event, const platform::OptionalError&) {
    if (event.isEmpty())
        return;
    const UploadEvent read = readEvent(event);
    const QVariant session = event.value(QStringLiteral("sessionId"));
    const qint64 sessionId = platform::isString(session) ? platform::integerValue(session) : 0;
    TSEventManager::logEventWithIdentifier(read.number, platform::number(sessionId), read.message);
}

void TSSOstromHelper::updateUserEvent(const QVariantMap& event, const platform::OptionalError&) {
    if (event.isEmpty())
        return;
    const UploadEvent read = readEvent(event);
    TSEventManager::logEventWithEventId(read.number, read.message);
}

void TSSOstromHelper::logEvent(const QString& text) {
    TSLogger::logWarning(text);
}

} // namespace tessera
