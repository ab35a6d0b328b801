#include "app/foundation/TSEnvironmentTable.h"

#include "platform/Bundle.h"
#include "platform/Mutex.h"
#include "platform/Value.h"

#include <QUrl>

#include <mutex>

namespace tessera {

namespace {

platform::Mutex currentMutex;
TSEnvironmentValues currentValues TESSERA_GUARDED_BY(currentMutex);

const QString LogServicePath = QStringLiteral("/api/v1/tessera/facade/log");
const QString UploadPath = QStringLiteral("/upload");
const QString SpeedTestPath = QStringLiteral("/api/v1/tessera/facade/download?app=speedtest");
const QString DownloadPath = QStringLiteral("/api/v1/tessera/facade/download");

// A facade's address: the host as the deployment gives it, "https://" in
// front when it names no scheme.
QString base(const QString& host) {
    return host.contains(QStringLiteral("://")) ? host : QStringLiteral("https://") + host;
}

QString hostName(const QString& host) {
    return QUrl(base(host)).host();
}

QString linkTemplate(const QString& scheme, const QString& environment) {
    return scheme + QStringLiteral("://Tessera?WindlassAppId=1000&TSEnvironment=") + environment +
           QStringLiteral("&TSVersion=%@&TSJobRole=%@");
}

} // namespace

TSEnvironmentHosts TSEnvironmentHosts::fromBundle() {
    TSEnvironmentHosts hosts;
    const auto table = platform::Bundle::main().dictionaryForResource(QStringLiteral("TSEnvironmentHosts"));
    if (!table)
        return hosts;
    const auto text = [&](const char* key) { return platform::stringValue(table->value(QLatin1String(key))); };
    hosts.integrationFacade = text("IntegrationFacadeHost");
    hosts.acceptanceFacade = text("AcceptanceFacadeHost");
    hosts.acceptanceServiceHost = text("AcceptanceServiceHost");
    hosts.development = text("DevelopmentHost");
    hosts.dataCentreFacade = text("DataCentreFacadeHost");
    hosts.corporateFacade = text("CorporateFacadeHost");
    hosts.pilotFacade = text("PilotFacadeHost");
    hosts.testStorageHost = text("TestStorageHost");
    hosts.productionStorageHost = text("ProductionStorageHost");
    return hosts;
}

TSEnvironmentValues TSEnvironmentTable::row(int index, const TSEnvironmentHosts& hosts, const TSEnvironmentValues& previous) {
    struct Row {
        const char* name;
        QString logAndDownload;   // log service and download page
        QString facade;           // upload and speed test
        QString serviceHost;      // the web service's host name
        QString storage;
        const char* scheme;       // none: the link template stays
        const char* linkEnvironment;
    };
    const Row rows[] = {
        {"IT", hosts.integrationFacade, hosts.integrationFacade, hostName(hosts.integrationFacade), hosts.testStorageHost,
         "com.corvana.windlassit", "IT"},
        {"UAT", hosts.acceptanceFacade, hosts.acceptanceFacade, hostName(hosts.acceptanceServiceHost), hosts.testStorageHost,
         "com.corvana.windlassuat", "UAT"},
        {"DEV", hosts.development, hosts.development, hostName(hosts.development), hosts.testStorageHost, nullptr, nullptr},
        {"PRE-PROD", hosts.dataCentreFacade, hosts.dataCentreFacade, hostName(hosts.dataCentreFacade),
         hosts.productionStorageHost, "com.corvana.windlass", "PreProd"},
        {"PROD", hosts.corporateFacade, hosts.dataCentreFacade, hostName(hosts.dataCentreFacade), hosts.productionStorageHost,
         "com.corvana.windlass", "PROD"},
        {"BRISANE", hosts.pilotFacade, hosts.pilotFacade, hostName(hosts.pilotFacade), hosts.productionStorageHost,
         "com.corvana.windlass", "PROD"},
    };
    if (index < 0 || index >= int(std::size(rows)))
        return previous;
    const Row& chosen = rows[index];
    TSEnvironmentValues values;
    values.environmentName = QString::fromLatin1(chosen.name);
    values.logServiceURL = base(chosen.logAndDownload) + LogServicePath;
    values.downloadURL = base(chosen.logAndDownload) + DownloadPath;
    values.uploadURL = base(chosen.facade) + UploadPath;
    values.speedTestURL = base(chosen.facade) + SpeedTestPath;
    values.serviceHostName = chosen.serviceHost;
    values.storageHostName = hostName(chosen.storage);
    values.windlassLaunchURL = chosen.scheme ? linkTemplate(QString::fromLatin1(chosen.scheme), QString::fromLatin1(chosen.linkEnvironment))
                                             : previous.windlassLaunchURL;
    return values;
}

TSEnvironmentValues TSEnvironmentTable::current() {
    platform::MutexLock lock(currentMutex);
    return currentValues;
}

void TSEnvironmentTable::setCurrent(const TSEnvironmentValues& values) {
    platform::MutexLock lock(currentMutex);
    currentValues = values;
}

} // namespace tessera
