#include "NarwhalBundle.h"

#include "platform/Bundle.h"
#include "platform/Mutex.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"

#include <QDir>
#include <QFile>

#include <mutex>

namespace narwhal {

namespace {

platform::Mutex overrideMutex;
std::optional<QString> overrideDirectory TESSERA_GUARDED_BY(overrideMutex);

QString resourceDirectory() {
    {
        platform::MutexLock lock(overrideMutex);
        if (overrideDirectory)
            return *overrideDirectory;
    }
    const auto bundle = platform::Bundle::withIdentifier(FrameworkBundle::identifier);
    return bundle ? bundle->resourcePath() : QString();
}

} // namespace

QVariantMap FrameworkBundle::dictionaryResource(const QString& name) {
    const QString directory = resourceDirectory();
    if (directory.isEmpty())
        return {};
    QFile file(QDir(directory).filePath(name + QStringLiteral(".plist")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const auto value = platform::readPropertyList(file.readAll());
    return value && platform::isDictionary(*value) ? value->toMap() : QVariantMap();
}

void FrameworkBundle::setResourceDirectoryForTesting(std::optional<QString> directory) {
    platform::MutexLock lock(overrideMutex);
    overrideDirectory = std::move(directory);
}

QString RecordingServiceSettings::baseURL(qint64 environment) const {
    // A deployment names its own service in the user defaults.
    if (const QString named = platform::UserDefaults::standardUserDefaults()->stringForKey(BaseURLDefault); !named.isEmpty())
        return named;
    switch (narwhalEnvironment(environment).value_or(NarwhalEnvironment::acceptance)) {
    case NarwhalEnvironment::integration:
        return baseURLs.value(QStringLiteral("Integration")).toString();
    case NarwhalEnvironment::acceptance:
        return baseURLs.value(QStringLiteral("Acceptance")).toString();
    case NarwhalEnvironment::preProduction:
        return baseURLs.value(QStringLiteral("PreProduction")).toString();
    case NarwhalEnvironment::production:
        return baseURLs.value(QStringLiteral("Production")).toString();
    }
    return QString();
}

RecordingServiceSettings RecordingServiceSettings::load() {
    const QVariantMap settings = FrameworkBundle::dictionaryResource(QStringLiteral("RecordingService"));
    RecordingServiceSettings result;
    result.baseURLs = settings.value(QStringLiteral("BaseURLs")).toMap();
    result.ssoApplicationId = platform::integerValue(settings.value(QStringLiteral("SSOApplicationId")));
    result.ssoServiceId = settings.value(QStringLiteral("SSOServiceId")).toString();
    return result;
}

} // namespace narwhal
