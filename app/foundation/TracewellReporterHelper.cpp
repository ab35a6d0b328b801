#include "app/foundation/TracewellReporterHelper.h"

#include "app/foundation/ApplicationEnvironment.h"
#include "app/foundation/FoundationNeighbours.h"
#include "app/logging/TSApplicationLine.h"
#include "platform/Queue.h"
#include "platform/Url.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"
#include "TracewellReporter.h"
#include "TracewellReporterConfig.h"

namespace tessera {

namespace {

QString textSetting(const QString& key, const QString& fallback) {
    const QVariant value = platform::UserDefaults::standardUserDefaults()->objectForKey(key);
    return platform::isString(value) && !value.toString().isEmpty() ? value.toString() : fallback;
}

quint64 applicationID() {
    const QVariant value = platform::UserDefaults::standardUserDefaults()->objectForKey(TracewellReporterHelper::ApplicationIDKey);
    return value.isValid() ? quint64(platform::integerValue(value)) : TracewellReporterHelper::ApplicationID;
}

int currentEnvironment() {
    return FoundationNeighbours::current().environment->appEnvironment();
}

std::shared_ptr<tracewell::TracewellReporterConfig> configForCurrentEnvironment() {
    auto config = std::make_shared<tracewell::TracewellReporterConfig>();
    config->setNumberOfEntriesThresholdForUpload(TracewellReporterHelper::EntriesThresholdForUpload);
    config->setSecondsThresholdForUploadingEntries(TracewellReporterHelper::SecondsThresholdForUpload);
    switch (currentEnvironment()) {
    case ApplicationEnvironment::UAT:
        config->setTracewellEnvironment(tracewell::TracewellReporterConfig::Test);
        break;
    case ApplicationEnvironment::KLX:
    case ApplicationEnvironment::PROD:
    case ApplicationEnvironment::BRISANE:
        config->setTracewellEnvironment(tracewell::TracewellReporterConfig::Production);
        break;
    default:
        break;
    }
    config->setUseBackgroundNetworkService(true);
    QString host = textSetting(TracewellReporterHelper::ServiceAddressKey, QString());
    if (platform::isWebServiceAddress(host)) {
        while (host.endsWith(u'/'))
            host.chop(1);  // the service's paths follow it
        config->setCustomVIP(host);
    }
    return config;
}

} // namespace

std::shared_ptr<TracewellReporterHelper> TracewellReporterHelper::sharedInstance() {
    static const auto instance = new std::shared_ptr<TracewellReporterHelper>(std::make_shared<TracewellReporterHelper>());
    return *instance;
}

QString TracewellReporterHelper::tracewellIDForEnvironment(int appEnvironment) {
    switch (appEnvironment) {
    case ApplicationEnvironment::UAT:
        return textSetting(AcceptanceTracewellIDKey, AcceptanceTracewellID);
    case ApplicationEnvironment::KLX:
    case ApplicationEnvironment::PROD:
    case ApplicationEnvironment::BRISANE:
        return textSetting(ProductionTracewellIDKey, ProductionTracewellID);
    default:
        return textSetting(DevelopmentTracewellIDKey, QString());
    }
}

void TracewellReporterHelper::enableTracewellReporter() {
    platform::Queue::main()->async([] {
        const QString tracewellID = tracewellIDForEnvironment(currentEnvironment());
        if (!tracewellID.isEmpty())
            enableTracewellReporterUsingTracewellID(tracewellID);
    });
}

void TracewellReporterHelper::enableTracewellReporterUsingTracewellID(const QString& tracewellID) {
    tracewell::TracewellReporter::sharedInstance()->enableTracewellReporterWithTracewellID(
        tracewellID, configForCurrentEnvironment(), sharedInstance());
}

void TracewellReporterHelper::enableTracewellReporterUsingModuleID(quint64 moduleID) {
    tracewell::TracewellReporter::sharedInstance()->enableTracewellReporterWithAppID(
        applicationID(), moduleID, configForCurrentEnvironment(), sharedInstance());
}

void TracewellReporterHelper::reportEventWithUniqueID(const QString& uniqueID, const QString& originatingFrom,
                                                      const QString& value) {
    tracewell::TracewellReporter::sharedInstance()->recordEventWithTelemetricsID(uniqueID, originatingFrom, value);
}

void TracewellReporterHelper::reportEventWithUniqueID(const QString& uniqueID, const QString& originatingFrom,
                                                      const QString& value, double handleTime) {
    tracewell::TracewellReporter::sharedInstance()->recordTimedEventWithTelemetricsID(uniqueID, originatingFrom, value,
                                                                                      handleTime);
}

void TracewellReporterHelper::flushData() {
    tracewell::TracewellReporter::sharedInstance()->flushMetricsData();
}

void TracewellReporterHelper::tracewellReporterLogMessage(tracewell::TracewellReporter* reporter,
                                                          const QString& message, unsigned logLevel) {
    if (!reporter || logLevel == tracewell::TracewellReporter::Debug)
        return;
    // Info and error messages of the reporter both go in at info level.
    TS_LOG_INFO_IN("-[TracewellReporterHelper tracewellReporter:logMessage:logLevel:]", "%@",
                   QStringLiteral("tracewell  ") + message);
}

} // namespace tessera
