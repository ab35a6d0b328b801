#include "app/views/TSUpdateDeviceInfo.h"

#include "app/channels/TSCommunicationChannel.h"
#include "app/foundation/NSStringTSString.h"
#include "app/foundation/QuarkUtil.h"
#include "app/foundation/TSEventManager.h"
#include "frameworks/networking/NSDictionaryExtention.h"
#include "platform/Value.h"

#include <QDebug>

namespace tessera {

namespace {

// A value the session has not read yet goes out as the empty text, so that
// the request keeps its shape.
QString sessionText(const QVariantMap& info, const QString& key) {
    return platform::stringValue(info.value(key));
}

// Standard error is no private console: the file loggers of the networking
// framework and of the agent point it at their log files. The customer's
// identifiers are therefore never written there, in the request or in a reply
// that echoes them.
QString consoleText(const QVariant& value) {
    static const QString personalKeys[] = {QStringLiteral("serialNumber"), QStringLiteral("userName"),
                                           QStringLiteral("machineName")};
    QVariant shown = value;
    for (const QString& key : personalKeys)
        shown = NSDictionaryExtention::recursive(shown, key);
    return NSStringTSString::removeWhitespaceAndNewlineCharacterSet(platform::description(shown));
}

} // namespace

QVariantMap TSUpdateDeviceInfo::requestForSession(const QVariantMap& info, qint64 tesseraId) {
    const QVariantMap inputParams{
        {QStringLiteral("tesseraId"), QString::number(tesseraId)},
        {QStringLiteral("lsid"), sessionText(info, QStringLiteral("lsid"))},
        {QStringLiteral("sessionId"), info.value(QStringLiteral("sessionId"), QString(QLatin1String("")))},
        {QStringLiteral("machineName"), sessionText(info, QStringLiteral("ComputerName"))},
        {QStringLiteral("serialNumber"), sessionText(info, QStringLiteral("SystemInfoSerialNumber"))},
        {QStringLiteral("userName"), sessionText(info, QStringLiteral("SystemInfoUsername"))},
        {QStringLiteral("osVersion"), sessionText(info, QStringLiteral("SystemInfoOSVersion"))},
        {QStringLiteral("machineModelId"), sessionText(info, QStringLiteral("ComputerModel"))},
    };
    return {{QStringLiteral("api"), platform::number(qint64(1006))}, {QStringLiteral("inputParams"), inputParams}};
}

void TSUpdateDeviceInfo::updateDeviceInfo(std::shared_ptr<Session> session) {
    if (!session)
        return;
    const QVariantMap request = requestForSession(session->userInfo(), TSEventManager::advisorTesseraId());
    qInfo().noquote() << QStringLiteral("payload_Data: ") + consoleText(request);
    const auto channel = TSCommunicationChannel::channelWithIdentifier(0);
    if (!channel)
        return;
    channel->sendData(request, [session](const QVariant& reply, const platform::OptionalError& error) {
        if (error) {
            qInfo().noquote() << QStringLiteral("error ") + platform::description(*error);
            return;
        }
        qInfo().noquote() << QStringLiteral("success is ") + consoleText(reply);
        if (reply.isValid())
            session->setUserInfoValue(QStringLiteral("ProductName"), QuarkUtil::getProductNameFromResponse(reply));
    });
}

} // namespace tessera
