// The reporter's value objects and records: configuration, tokens, remote
// configuration, events, sessions, locations, the device record and the
// utilities, with the JSON shapes the service receives.

#include "ReporterTestSupport.h"

#include "TracewellAuthToken.h"
#include "TracewellEventService.h"
#include "TracewellReporterEvent.h"
#include "TracewellReporterLocation.h"
#include "TracewellReporterRemoteConfig.h"
#include "TracewellReporterSession.h"
#include "TracewellReporterUtils.h"

#include "platform/Clock.h"
#include "platform/Json.h"
#include "platform/SystemProfiler.h"
#include "platform/Value.h"
#include "platform/http/Request.h"
#include "platform/http/Response.h"
#include "platform/http/UrlError.h"

#include <zlib.h>

using namespace tracewell;
using tracewell_testing::ReporterTest;

namespace {

QVariantMap json(const QByteArray& text) {
    return platform::parseJson(text).value().toMap();
}

const QDateTime CaptureTime = QDateTime(QDate(2019, 3, 4), QTime(5, 6, 7, 890), QTimeZone(3600));

} // namespace

TEST(TracewellConfigTest, ThresholdsNeverGoBelowFive) {
    TracewellReporterConfig config;
    EXPECT_EQ(config.tracewellEnvironment(), 0u);
    EXPECT_TRUE(config.installCrashExceptionHandler());
    const std::vector<std::pair<quint64, quint64>> thresholds{{0, 5}, {3, 5}, {5, 5}, {6, 6}};
    for (const auto& [given, stored] : thresholds) {
        config.setNumberOfEntriesThresholdForUpload(given);
        EXPECT_EQ(config.numberOfEntriesThresholdForUpload(), stored) << given;
    }
    config.setSecondsThresholdForUploadingEntries(2.5);
    EXPECT_EQ(config.secondsThresholdForUploadingEntries(), 5.0);
}

TEST(TracewellTokenTest, ExpiryFollowsTheLifetimeLessFiveMinutes) {
    auto clock = std::make_shared<platform::ManualClock>();
    const TracewellAuthToken hour(QStringLiteral("z4"), 3'600'000, clock);
    const TracewellAuthToken endless(QStringLiteral("z4"), 0, clock);
    const TracewellAuthToken brief(QStringLiteral("z4"), 200'000, clock);
    const TracewellAuthToken empty(QString(), 0, clock);
    EXPECT_FALSE(endless.expiryDate().has_value());
    EXPECT_TRUE(brief.hasExpired());
    EXPECT_TRUE(empty.hasExpired());
    clock->advance(std::chrono::seconds(3299));
    EXPECT_FALSE(hour.hasExpired());
    clock->advance(std::chrono::seconds(2));
    EXPECT_TRUE(hour.hasExpired());
    EXPECT_FALSE(endless.hasExpired());

    TracewellAuthToken token(7, QStringLiteral("z4-text"), 0);
    platform::http::Request request;
    token.attachToRequest(request);
    EXPECT_EQ(request.valueForHTTPHeaderField(QStringLiteral("X-Corvana-KOSSA-Z4-Token")), QStringLiteral("z4-text"));
    EXPECT_EQ(request.valueForHTTPHeaderField(QStringLiteral("X-Corvana-Client-App-ID")), QStringLiteral("7"));
    EXPECT_TRUE(request.valueForHTTPHeaderField(QStringLiteral("X-Corvana-Tracewell-Module-ID")).isNull());
    token.setModuleID(9);
    token.attachToRequest(request);
    EXPECT_EQ(request.valueForHTTPHeaderField(QStringLiteral("X-Corvana-Tracewell-Module-ID")), QStringLiteral("9"));
}

TEST(TracewellTokenTest, BearerTokenIsTakenFromTheAuthorizationField) {
    const auto response = [](const QString& field) {
        platform::http::HeaderFields headers;
        if (!field.isNull())
            headers.setValue(QStringLiteral("Authorization"), field);
        return platform::http::Response(QStringLiteral("http://x"), 200, headers);
    };
    const auto token = TracewellJWTToken::fromHTTPResponse(response(QStringLiteral("Bearer eyJ.abc")));
    ASSERT_TRUE(token);
    EXPECT_EQ(token->token(), QStringLiteral("eyJ.abc"));
    EXPECT_FALSE(token->hasExpired());
    platform::http::Request request;
    token->attachToRequest(request);
    EXPECT_EQ(request.valueForHTTPHeaderField(QStringLiteral("Authorization")), QStringLiteral("eyJ.abc"));
    EXPECT_FALSE(TracewellJWTToken::fromHTTPResponse(response(QString())));
    EXPECT_FALSE(TracewellJWTToken::fromHTTPResponse(response(QStringLiteral("Bearer "))));
}

TEST(TracewellRemoteConfigTest, EmptyAnswerMasksUnknownDevicesOnly) {
    const TracewellReporterRemoteConfig empty(json("{}"));
    EXPECT_TRUE(empty.maskUnknownDeviceConfigs());
    EXPECT_FALSE(empty.forceDisableTelemetry());

    const TracewellReporterRemoteConfig forced(json(R"({"forceDisableTelemetry": true})"));
    EXPECT_FALSE(forced.maskUnknownDeviceConfigs());
    EXPECT_TRUE(forced.forceDisableTelemetry());

    const TracewellReporterRemoteConfig full(json(R"({"serviceRelativeURI": "api/v3/service",
        "majorOSVersions": ["13", 14], "knownHardware": {"Mac14,2": "MacBook Air", "bad": 1}})"));
    EXPECT_EQ(full.serviceRelativeURI(), QStringLiteral("api/v3/service"));
    EXPECT_EQ(full.majorOSVersions(), QStringList{QStringLiteral("13")});
    EXPECT_EQ(full.knownHardware().size(), 1);
}

TEST(TracewellServiceAnswersTest, ErrorAnswersBecomeErrors) {
    bool unparsed = false;
    auto error = TracewellEventService::errorFromAnswer(500, R"({"error": "Quota exceeded", "errorCode": 4031})", &unparsed);
    EXPECT_FALSE(unparsed);
    EXPECT_EQ(error.domain(), QStringLiteral("com.corvana.qor.TracewellReporter"));
    EXPECT_EQ(error.code(), 4031);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Quota exceeded"));
    // An object without a text is a failure all the same.
    error = TracewellEventService::errorFromAnswer(502, R"({"errorCode": 7})", &unparsed);
    EXPECT_EQ(error.code(), 502);
    error = TracewellEventService::errorFromAnswer(503, "<html>busy</html>", &unparsed);
    EXPECT_TRUE(unparsed);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Unexpected server error (503)"));

    EXPECT_TRUE(TracewellEventService::throttleAnswer(R"({"allowEvents": true})").value());
    EXPECT_FALSE(TracewellEventService::throttleAnswer(R"({"allowEvents": false})").value());
    EXPECT_FALSE(TracewellEventService::throttleAnswer("not json").ok());
    EXPECT_FALSE(TracewellEventService::remoteConfigAnswer("{").ok());
}

class TracewellRecordsTest : public ReporterTest {};

TEST_F(TracewellRecordsTest, CapturedEventJson) {
    TracewellReporterEvent event(QStringLiteral("NSPopUpButton_Prefs_choose"), QString(), QStringLiteral("NSPopUpButton"),
                                 CaptureTime);
    EXPECT_EQ(event.jsonValue(), (QVariantMap{
                                     {"telemetricsId", "NSPopUpButton_Prefs_choose"},
                                     {"className", "NSPopUpButton"},
                                     {"controlType", "NSButton"},
                                     {"dateTimeText", "2019-03-04T04:06:07Z"},
                                     {"action", "Unknown"},
                                     {"tagged", false},
                                     {"visibleTimeSecs", 0.0},
                                     {"orientation", "N/A"},
                                     {"eventType", "User"},
                                 }));
    const TracewellReporterEvent application(QStringLiteral("Window_Resized"), QStringLiteral("Main"),
                                             QStringLiteral("NSApplication"));
    EXPECT_EQ(application.controlType(), QStringLiteral("NSApplication"));
    EXPECT_EQ(application.jsonValue().value(QStringLiteral("telemetricsValue")), QVariant(QStringLiteral("Main")));
    // A class nobody knows has no control type.
    EXPECT_FALSE(TracewellReporterEvent(QStringLiteral("x"), QString(), QStringLiteral("NoSuchClass"))
                     .jsonValue()
                     .contains(QStringLiteral("controlType")));
}

TEST_F(TracewellRecordsTest, ManualEventsByElapsedTime) {
    struct Row {
        double elapsed;
        const char* className;
        const char* action;
    } rows[] = {{0, "MANUAL_EVENT", "Manual Event"},
                {-1, "MANUAL_EVENT", "Manual Event"},
                {0.5, "MANUAL_TIMED_EVENT", "Manual Timed Event"}};
    for (const Row& row : rows) {
        const auto event = TracewellReporterEvent::manualEvent(QStringLiteral("Join_click"), QStringLiteral("join"),
                                                               QStringLiteral("TSJoin"), row.elapsed, CaptureTime);
        const QVariantMap object = event.jsonValue();
        EXPECT_EQ(object.value("className"), QVariant(row.className)) << row.elapsed;
        EXPECT_EQ(object.value("action"), QVariant(row.action));
        EXPECT_EQ(object.value("visibleTimeSecs"), QVariant(row.elapsed));
        EXPECT_EQ(object.value("controlType"), QVariant("TSJoin"));
        EXPECT_EQ(object.value("eventType"), QVariant("Manual"));
    }
    auto event = TracewellReporterEvent::manualEvent(QStringLiteral("id"), QStringLiteral("v"), QStringLiteral("C"), 0);
    EXPECT_EQ(event.description(), QStringLiteral("TracewellReporterData Identifier[id] Action[Manual Event] Value[v]"));
}

TEST_F(TracewellRecordsTest, SessionBatchAndMetadata) {
    TracewellReporterSession session(QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
    EXPECT_TRUE(session.eventsJsonValue().isEmpty());
    for (const char* id : {"first", "second"})
        session.addEvent(TracewellReporterEvent::manualEvent(QString::fromLatin1(id), QString(), QStringLiteral("C"), 0));
    const QVariantMap batch = session.eventsJsonValue();
    EXPECT_EQ(batch.value("sessionId"), QVariant("0123456789ABCDEF0123456789ABCDEF"));
    const QVariantList events = batch.value("osxEvents").toList();
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].toMap().value("telemetricsId"), QVariant("first"));
    EXPECT_EQ(events[1].toMap().value("telemetricsId"), QVariant("second"));

    QVariantMap metadata = session.jsonValue();
    EXPECT_EQ(metadata.value("deviceDetails"), QVariant(QVariantMap{{"hardware", "Mac"},
                                                                     {"model", "MacBook Pro"},
                                                                     {"osVersion", "10.14.6"},
                                                                     {"numberOfScreens", platform::number(qint64(2))},
                                                                     {"osType", "OS X"}}));
    EXPECT_EQ(metadata.value("connectivity"), QVariant("Unknown WiFi"));
    EXPECT_EQ(metadata.value("deviceId"), QVariant("C02TEST123"));
    EXPECT_EQ(metadata.value("zuPersonId"), QVariant("C02TEST123"));
    EXPECT_EQ(metadata.value("crashed"), QVariant(false));
    EXPECT_EQ(metadata.value("tracewellReporterVersion"), QVariant("1.1"));
    EXPECT_FALSE(metadata.contains("location"));
    session.setPersonZUID(QStringLiteral("person-1"));
    session.setLocation(std::make_shared<TracewellReporterLocation>(std::nullopt, std::nullopt, QStringLiteral("desk")));
    metadata = session.jsonValue();
    EXPECT_EQ(metadata.value("zuPersonId"), QVariant("person-1"));
    EXPECT_EQ(metadata.value("location").toMap().value("appContext"), QVariant("desk"));

    struct Row {
        const char* version;
        const char* build;
        const char* expected;
    } rows[] = {{"4.2", "420", "4.2"}, {"", "420", "420"}, {nullptr, nullptr, "unknown"}};
    for (const Row& row : rows) {
        QVariantMap info;
        if (row.version)
            info.insert("CFBundleShortVersionString", row.version);
        if (row.build)
            info.insert("CFBundleVersion", row.build);
        EXPECT_EQ(TracewellReporterSession::appVersionFromInfo(info), QString::fromLatin1(row.expected));
    }
}

TEST_F(TracewellRecordsTest, NetworkNames) {
    const std::pair<std::optional<QString>, const char*> rows[] = {
        {std::nullopt, "Unknown WiFi"}, {QString(""), "Cellular"}, {QString("CORVANA"), "CORVANA"}, {QString("Home"), "Unknown WiFi"}};
    for (const auto& [name, expected] : rows) {
        TracewellReporterDevice::setCurrentDeviceForTesting(
            std::make_shared<TracewellReporterDevice>(tracewell_testing::deviceSources(name)));
        QString reported;
        const bool wifi = TracewellReporterDevice::isConnectedToWifi(&reported);
        EXPECT_EQ(reported, QString::fromLatin1(expected));
        EXPECT_EQ(wifi, reported != QLatin1String("Cellular"));
        if (name && name->isEmpty()) {
            EXPECT_EQ(TracewellReporterSession(QStringLiteral("S")).jsonValue().value("connectivity"), QVariant("Cellular"));
        }
    }
}

TEST_F(TracewellRecordsTest, LocationJson) {
    const QLocale germany(QLocale::German, QLocale::Germany);
    const QTimeZone berlin("Europe/Berlin");
    const QDateTime winter = QDateTime(QDate(2024, 1, 10), QTime(12, 0), Qt::UTC);

    // No access: only what the locale and the time zone tell.
    EXPECT_EQ(TracewellReporterLocation(std::nullopt, std::nullopt, QString()).jsonValue(germany, berlin, winter),
              (QVariantMap{{"locale", "de_DE"}, {"isoCountryCode", "DE"}, {"country", "Germany"}, {"timezone", "CET"}}));

    const TracewellReporterLocation place(TracewellPlacemark{"Lyon", "FR", "Auvergne-Rh\u00f4ne-Alpes"},
                                          TracewellCoordinate{45.76, 4.84}, QStringLiteral("Branch"));
    const QVariantMap full = place.jsonValue(germany, berlin, winter);
    EXPECT_EQ(full.value("appContext"), QVariant("Branch"));
    EXPECT_EQ(full.value("city"), QVariant("Lyon"));
    EXPECT_EQ(full.value("isoCountryCode"), QVariant("FR"));
    EXPECT_EQ(full.value("country"), QVariant("France"));
    EXPECT_EQ(full.value("state"), QVariant(QString::fromUtf8("Auvergne-Rh\u00f4ne-Alpes")));
    EXPECT_EQ(full.value("lat"), QVariant(45.76));
    EXPECT_EQ(full.value("long"), QVariant(4.84));

    // A place without a country takes the locale's, and no state; a bad coordinate gives no position.
    const QVariantMap partial = TracewellReporterLocation(TracewellPlacemark{"", "", "Bavaria"},
                                                          TracewellCoordinate{123, 4}, QString())
                                    .jsonValue(germany, berlin, winter);
    EXPECT_EQ(partial.value("isoCountryCode"), QVariant("DE"));
    EXPECT_FALSE(partial.contains("state"));
    EXPECT_FALSE(partial.contains("lat"));
    const TracewellCoordinate munich{48.137, 11.575};
    EXPECT_NEAR(munich.distanceTo(TracewellCoordinate{48.146, 11.575}), 1000, 5);
}

TEST_F(TracewellRecordsTest, DeviceVersionAndModelFromTheServiceTables) {
    const auto defaults = platform::UserDefaults::standardUserDefaults();
    auto sources = tracewell_testing::deviceSources();
    EXPECT_EQ(TracewellReporterDevice(sources).osVersion(), QStringLiteral("10.14.6"));

    sources.versionText = [] { return QStringLiteral("13.4.1"); };
    sources.modelIdentifier = [] { return std::optional<QString>(QStringLiteral("VirtualBox7,1")); };
    TracewellReporterDevice device(sources);
    EXPECT_EQ(device.osVersion(), QStringLiteral("unknown"));
    EXPECT_EQ(device.model(), QStringLiteral("unknown"));
    EXPECT_FALSE(device.updateWithRemoteConfig(TracewellReporterRemoteConfig(json(R"({"majorOSVersions": ["12"]})"))));
    EXPECT_TRUE(device.updateWithRemoteConfig(TracewellReporterRemoteConfig(
        json(R"({"majorOSVersions": ["13"], "knownHardware": {"VirtualBox": "Virtual machine"}})"))));
    EXPECT_EQ(device.osVersion(), QStringLiteral("13.4.1"));
    EXPECT_EQ(device.model(), QStringLiteral("Virtual machine"));
    EXPECT_EQ(device.deviceInfo().value("model"), QVariant("Virtual machine"));
    EXPECT_EQ(defaults->stringForKey(TracewellReporterDevice::ModelNameKey), QStringLiteral("Virtual machine"));

    // The next start knows both at once.
    TracewellReporterDevice next(sources);
    EXPECT_EQ(next.osVersion(), QStringLiteral("13.4.1"));
    EXPECT_EQ(next.model(), QStringLiteral("Virtual machine"));
    EXPECT_FALSE(next.updateWithRemoteConfig(TracewellReporterRemoteConfig(json(R"({"majorOSVersions": ["14"]})"))));
    EXPECT_EQ(defaults->arrayForKey(TracewellReporterDevice::KnownOSVersionsKey),
              std::optional<QVariantList>(QVariantList{"14"}));

    sources.serialNumber = [] { return std::optional<QString>(); };
    EXPECT_EQ(TracewellReporterDevice(sources).deviceID(), QStringLiteral("Unknown"));

    // With the system's own sources too, a model that no table knows is
    // "unknown", whatever the machine's hardware overview calls it, so that
    // the service's table can name it.
    defaults->removeObjectForKey(TracewellReporterDevice::ModelNameKey);
    platform::SystemProfiler::setShared(std::make_shared<platform::FakeSystemProfiler>(QByteArray(
        "<plist version=\"1.0\"><array><dict><key>_items</key><array><dict>"
        "<key>machine_name</key><string>ThinkPad X1 Carbon</string></dict></array></dict></array></plist>")));
    auto system = TracewellReporterDevice::systemSources();
    system.modelIdentifier = [] { return std::optional<QString>(QStringLiteral("VirtualBox7,1")); };
    TracewellReporterDevice machine(system);
    EXPECT_EQ(machine.model(), QStringLiteral("unknown"));
    EXPECT_TRUE(machine.updateWithRemoteConfig(
        TracewellReporterRemoteConfig(json(R"({"knownHardware": {"VirtualBox": "Virtual machine"}})"))));
    EXPECT_EQ(machine.model(), QStringLiteral("Virtual machine"));
    platform::SystemProfiler::setShared(nullptr);
}

// The built-in table: an exact identifier, then the first prefix in order.
TEST_F(TracewellRecordsTest, BuiltInModelNames) {
    const auto& table = TracewellReporterDevice::builtInModels();
    EXPECT_EQ(table.size(), 45u);
    const std::pair<const char*, const char*> rows[] = {
        {"MacBookPro18,3", "MacBook Pro"}, {"MacBookAir10,1", "MacBook Air"}, {"MacBook10,1", "MacBook"},
        {"iMacPro1,1", "iMac Pro"},        {"iMac21,1", "iMac"},              {"Mac14,15", "MacBook Air"},
        {"Mac16,10", "Mac mini"},          {"Mac16,1", "MacBook Pro"},        {"Mac13,2", "Mac Studio"},
    };
    for (const auto& [identifier, name] : rows)
        EXPECT_EQ(TracewellReporterDevice::modelWithTable(QString::fromLatin1(identifier), table), QString::fromLatin1(name))
            << identifier;
    EXPECT_EQ(TracewellReporterDevice::modelWithTable(QStringLiteral("Standard PC (Q35 + ICH9, 2009)"), table), std::nullopt);
}

TEST(TracewellUtilsTest, DeflateErrorsAndNetworkFailures) {
    const QByteArray text = QByteArray("telemetry ").repeated(5000);
    const auto compressed = TracewellReporterUtils::zlibDeflate(text);
    ASSERT_TRUE(compressed);
    QByteArray restored(text.size(), Qt::Uninitialized);
    uLongf length = uLongf(restored.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(restored.data()), &length,
                         reinterpret_cast<const Bytef*>(compressed->constData()), uLong(compressed->size())),
              Z_OK);
    EXPECT_EQ(restored.left(qsizetype(length)), text);
    EXPECT_EQ(TracewellReporterUtils::zlibDeflate(QByteArray()), QByteArray());

    EXPECT_FALSE(TracewellReporterUtils::errorWithMessage(QString(), 1));
    EXPECT_EQ(TracewellReporterUtils::errorWithMessage(QStringLiteral("x"), 3)->code(), 3);

    using platform::http::UrlError;
    const std::vector<std::pair<int, bool>> codes{{-1009, true}, {-1005, true}, {-1004, true},
                                                  {-1003, true}, {-1001, true}, {-1002, false}};
    for (const auto& [code, failure] : codes) {
        EXPECT_EQ(TracewellReporterUtils::isNetworkFailureError(UrlError::make(code, QStringLiteral("http://x"))), failure)
            << code;
    }
    EXPECT_FALSE(TracewellReporterUtils::isNetworkFailureError(platform::Error(QStringLiteral("other"), -1001)));
}
