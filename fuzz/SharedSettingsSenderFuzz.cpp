// A device message's sender, an end's information and a pushed event: the
// device found is never empty and holds no "/"; any end information (JSON
// from the input) gives a summary, and a device update only with a reason;
// a pushed event is the device found only for the engine's own session.
#include "app/sharedsettings/engine/SharedSettingsEngineRules.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString sender = QString::fromUtf8(bytes);
    if (const auto device = tessera::sharedsettings::deviceIDFromSender(sender))
        if (device->isEmpty() || device->contains(QLatin1Char('/')))
            std::abort();
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (document.isObject()) {
        const QVariantMap info = document.object().toVariantMap();
        const auto summary = tessera::sharedsettings::endSummary(info, info);
        if (summary.summary.isEmpty() || (summary.update && summary.update->status != 2 && summary.update->status != 4))
            std::abort();
        const auto event = tessera::sharedsettings::pushedEvent(info, QStringLiteral("SS-1"));
        if (event.deviceFound && info.value(QStringLiteral("sessionId")) != QStringLiteral("SS-1"))
            std::abort();
    }
    return 0;
}
