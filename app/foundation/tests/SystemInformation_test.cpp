// Facts about this machine and the platform releases: release numbers and
// their texts, the customer release rule, the locale map, addresses, the
// display and model names, the application's version and folders, the window
// snapshot and the product lookup.

#include "FoundationTestSupport.h"

#include "app/foundation/NSScreenDisplayInfo.h"
#include "app/foundation/TSUtility.h"
#include "app/foundation/TSUtilityDetail.h"
#include "platform/Bundle.h"
#include "platform/FakeMachineIdentity.h"
#include "platform/Paths.h"
#include "platform/SystemRelease.h"
#include "platform/UserDefaults.h"
#include "platform/gui/FakeScreens.h"
#include "platform/gui/FakeWindowCapture.h"
#include "testing/TemporaryHome.h"
#include "testing/http/HttpServer.h"

#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tessera;
using foundation_testing::Collector;

namespace {

// The two release numbers, each set apart for one scope.
class Releases {
public:
    Releases(std::optional<QString> platformRelease, std::optional<QString> distribution) {
        platform::setPlatformReleaseForTesting(std::move(platformRelease));
        platform::setDistributionReleaseForTesting(std::move(distribution));
    }
    ~Releases() {
        platform::setPlatformReleaseForTesting(std::nullopt);
        platform::setDistributionReleaseForTesting(std::nullopt);
    }
};

} // namespace

// The checks read the platform release, the texts that are reported the
// distribution's: each row gives a release to one and 1.2.3 to the other.
TEST(AdvisorRelease, NumberAndTexts) {
    struct Row {
        const char* release;
        qint64 number;
        const char* padded;
        const char* plain;
        bool kestrelOrLater;
    } rows[] = {
        {"13.4.1", 130401, "13.04.1", "13.4.1", true},
        {"13.0.0", 130000, "13.00.0", "13.0", true},
        {"12", 120000, "12.00.0", "12.0", true},
        {"10.12.4", 101204, "10.12.4", "10.12.4", true},
        {"10.12.3", 101203, "10.12.3", "10.12.3", false},
        {"9.20.7", 92007, "09.20.7", "9.20.7", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.release);
        {
            Releases checked(QString::fromUtf8(row.release), QStringLiteral("1.2.3"));
            EXPECT_EQ(TSUtility::getOSVersion(), row.number);
            EXPECT_EQ(TSUtility::isAdvisorOSInKestrelOrLater(), row.kestrelOrLater);
            EXPECT_EQ(TSUtility::platformReleaseAsStringOtherFormat(), QString::fromUtf8(row.plain));
            EXPECT_EQ(TSUtility::getOSVersionAsString(), "01.02.3");
        }
        Releases reported(QStringLiteral("1.2.3"), QString::fromUtf8(row.release));
        EXPECT_EQ(TSUtility::getOSVersionAsString(), QString::fromUtf8(row.padded));
        EXPECT_EQ(TSUtility::getOSVersionAsStringOtherFormat(), QString::fromUtf8(row.plain));
        EXPECT_EQ(TSUtility::getOSVersion(), 10203);
    }
}

// Without a test's release the checks count this desktop as 12.0.0, whatever
// its distribution is numbered.
TEST(AdvisorRelease, TheDistributionsNumberIsReportedNotCompared) {
    const std::pair<const char*, const char*> rows[] = {{"3.19", "3.19"}, {"24.04", "24.4"}, {"12", "12.0"}};
    for (const auto& [distribution, reported] : rows) {
        SCOPED_TRACE(distribution);
        Releases releases(std::nullopt, QString::fromUtf8(distribution));
        EXPECT_EQ(TSUtility::getOSVersion(), 120000);
        EXPECT_TRUE(TSUtility::isAdvisorOSInKestrelOrLater());
        EXPECT_EQ(TSUtility::platformReleaseAsStringOtherFormat(), "12.0");
        EXPECT_EQ(TSUtility::getOSVersionAsStringOtherFormat(), QString::fromUtf8(reported));
    }
}

TEST(CustomerRelease, LaterThanTenmileAndCatilina) {
    struct Row {
        const char* version;
        QString type;
        bool later;
    } rows[] = {
        {"10.15", QStringLiteral("macOS"), true},
        {"10.15.7", QStringLiteral("macOS"), true},
        {"10.14.6", QStringLiteral("macOS"), false},
        {"10.9", QStringLiteral("macOS"), false},  // a one-character minor
        {"11", QStringLiteral("macOS"), false},    // one part only
        {"11.0", QStringLiteral("macOS"), true},
        {"v13.0", QStringLiteral("iOS"), true},    // non-digits are dropped
        {"13.0", QStringLiteral("iOS"), true},
        {"12.4", QStringLiteral("iOS"), false},
        {"13.0", QStringLiteral("ios"), false},
        {"13.0", QStringLiteral("visionOS"), false},
        {"13.0", QString(), false},                // no type
    };
    for (const Row& row : rows)
        EXPECT_EQ(TSUtility::isCustomerOSLaterThanTenmileAndCatilina(QString::fromUtf8(row.version), row.type), row.later)
            << row.version << " " << row.type.toStdString();
    EXPECT_TRUE(TSUtility::isCustomeriOSGreaterOrEqualTo15(QStringLiteral("9.0"), QStringLiteral("iOS")));
}

TEST(LocaleMap, LocalizationToIdentifier) {
    const QList<QPair<QString, QString>> rows{
        {"pt-BR", "pt_BR"}, {"zh-Hans", "zh_CN"}, {"ja", "ja_JP"}, {"ko", "ko_KR"},
        {"fr", "fr_FR"},    {"en", "en_US"},      {"pt", "en_US"}, {"de", "en_US"},
    };
    for (const auto& [localization, identifier] : rows)
        EXPECT_EQ(detail::localeIdentifierForLocalization(localization), identifier) << localization.toStdString();
}

TEST(UrlValidation, SchemePrefixIsCaseSensitive) {
    EXPECT_EQ(TSUtility::URLValidation(QStringLiteral("http://a.example/x")), QStringLiteral("http://a.example/x"));
    EXPECT_EQ(TSUtility::URLValidation(QStringLiteral("https://a.example")), QStringLiteral("https://a.example"));
    EXPECT_EQ(TSUtility::URLValidation(QStringLiteral("HTTPS://a.example")), QStringLiteral("https://HTTPS://a.example"));
    EXPECT_EQ(TSUtility::URLValidation(QStringLiteral("a.example")), QStringLiteral("https://a.example"));
}

TEST(LocalAddress, LastIPv4OfThePrimaryInterface) {
    const QList<detail::InterfaceAddress> addresses{
        {"lo", "127.0.0.1"}, {"eth0", "192.168.1.20"}, {"eth0", ""}, {"wlan0", "10.0.0.5"}, {"eth0", "192.168.1.21"},
    };
    EXPECT_EQ(detail::localIPAddressFrom(addresses, QStringLiteral("eth0")), QStringLiteral("192.168.1.21"));
    EXPECT_EQ(detail::localIPAddressFrom(addresses, QStringLiteral("eth1")), QStringLiteral("error"));

    const QByteArray routes = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
                              "wlan0\t00000000\t0100000A\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                              "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
                              "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
    EXPECT_EQ(detail::defaultRouteInterface(routes), QStringLiteral("eth0"));  // the default route of lowest metric
    EXPECT_EQ(detail::defaultRouteInterface(routes.left(routes.indexOf("wlan0"))), QString());
}

class MachineFactsTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::MachineIdentity::setShared(machine);
        platform::Screens::setShared(screens);
        platform::WindowCapture::setShared(capture);
    }
    void TearDown() override {
        platform::MachineIdentity::setShared(nullptr);
        platform::Screens::setShared(nullptr);
        platform::WindowCapture::setShared(nullptr);
        platform::Bundle::setMainForTesting(QString());
    }

    std::shared_ptr<platform::FakeMachineIdentity> machine = std::make_shared<platform::FakeMachineIdentity>();
    std::shared_ptr<platform::FakeScreens> screens = std::make_shared<platform::FakeScreens>();
    std::shared_ptr<platform::FakeWindowCapture> capture = std::make_shared<platform::FakeWindowCapture>();
};

TEST_F(MachineFactsTest, ModelAndDisplayNamesFiltered) {
    EXPECT_EQ(NSScreenDisplayInfo::getModelIdentifier(), QStringLiteral("NotAvailable"));
    machine->setHardwareModel(QStringLiteral("MacBookPro18,3"));
    EXPECT_EQ(NSScreenDisplayInfo::getModelIdentifier(), QStringLiteral("MacBookPro183"));

    EXPECT_EQ(NSScreenDisplayInfo::getDisplayName(), QStringLiteral("NotAvailable"));  // no screens
    screens->setScreens({{"eDP-1", QRectF(0, 0, 1440, 900), ""}, {"DP-1", QRectF(1440, 0, 2560, 1440), ""}});
    EXPECT_EQ(NSScreenDisplayInfo::getDisplayName(), QStringLiteral("NotAvailable"));  // none has a name
    screens->setScreens({{"eDP-1", QRectF(0, 0, 1440, 900), "Built-in Retina"},
                         {"DP-1", QRectF(1440, 0, 2560, 1440), "DELL U2720Q (27\")"},
                         {"DP-2", QRectF(-1920, 0, 1920, 1080), ""}});
    EXPECT_EQ(NSScreenDisplayInfo::getDisplayName(), QStringLiteral("DELLU2720Q27"));  // the last that has one

    EXPECT_EQ(NSScreenDisplayInfo::removeSepcialCharatersFrom(QString()), QString());
    EXPECT_EQ(NSScreenDisplayInfo::removeSepcialCharatersFrom(std::nullopt), QStringLiteral("NotAvailable"));
    EXPECT_EQ(NSScreenDisplayInfo::removeSepcialCharatersFrom(QStringLiteral("Écran-4K ü_9")), QStringLiteral("cran4K9"));
}

TEST_F(MachineFactsTest, SerialNumberAndHardwareUUID) {
    EXPECT_EQ(TSUtility::getMacSerialNumber(), std::nullopt);
    machine->setSerialNumber(QStringLiteral("C02XK1ZJJG5H"));
    machine->setHardwareUUID(QStringLiteral("01234567-89AB-CDEF-0123-456789ABCDEF"));
    EXPECT_EQ(TSUtility::getMacSerialNumber(), QStringLiteral("C02XK1ZJJG5H"));
    EXPECT_EQ(TSUtility::getSystemUUID(), QStringLiteral("01234567-89AB-CDEF-0123-456789ABCDEF"));
}

TEST_F(MachineFactsTest, ApplicationVersionAndMetadataFolder) {
    testing_support::TemporaryHome home;
    platform::Bundle::setMainForTesting(home.filePath(QStringLiteral("NoBundle")));
    EXPECT_EQ(TSUtility::getTesseraVersion(), QStringLiteral("Unknown"));

    const QString bundle = home.filePath(QStringLiteral("Tessera.app"));
    foundation_testing::writeBundle(bundle, {{QStringLiteral("CFBundleName"), QStringLiteral("Tessera")},
                                             {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("7.2")}});
    platform::Bundle::setMainForTesting(bundle);
    EXPECT_EQ(TSUtility::getTesseraVersion(), QStringLiteral("7.2"));

    const QString expected = platform::Paths::applicationSupport() + QStringLiteral("/Tessera/Metadata");
    EXPECT_EQ(TSUtility::tesseraApplicationSupportFolder(), expected);
    EXPECT_FALSE(QFileInfo::exists(expected));  // only named
    EXPECT_EQ(TSUtility::getMetaDataFolder(), expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());
    EXPECT_EQ(QFileInfo(expected).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

TEST(Identifiers, GuidIsUpperCaseUuid) {
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    const QString first = TSUtility::generateGUID();
    EXPECT_TRUE(uuid.match(first).hasMatch()) << first.toStdString();
    EXPECT_NE(first, TSUtility::generateGUID());
}

// A window's picture, cut to a rectangle given with its origin at the lower
// left, comes back as PNG; a window that cannot be captured gives nothing.
TEST_F(MachineFactsTest, WindowSnapshot) {
    QImage picture(4, 3, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    picture.setPixelColor(0, 2, Qt::red);    // bottom left
    picture.setPixelColor(1, 2, Qt::green);
    capture->setImage(7, picture);

    EXPECT_EQ(TSUtility::captureScreeniOS(8, QRectF()), std::nullopt);

    const std::optional<QByteArray> whole = TSUtility::captureScreeniOS(7, QRectF());
    ASSERT_TRUE(whole);
    const QImage wholeImage = QImage::fromData(*whole, "PNG");
    EXPECT_EQ(wholeImage.size(), QSize(4, 3));

    const std::optional<QByteArray> cut = TSUtility::captureScreeniOS(7, QRectF(0, 0, 2, 1));
    ASSERT_TRUE(cut);
    const QImage cutImage = QImage::fromData(*cut, "PNG");
    ASSERT_EQ(cutImage.size(), QSize(2, 1));
    EXPECT_EQ(cutImage.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(cutImage.pixelColor(1, 0), QColor(Qt::green));
    EXPECT_EQ(capture->requests(), (QList<quint32>{8, 7, 7}));
}

class ProductLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::UserDefaults::resetStandardUserDefaults();
        ASSERT_TRUE(server.listen());
    }
    void TearDown() override {
        server.stop();
        platform::UserDefaults::resetStandardUserDefaults();
    }

    using Answer = std::pair<std::optional<QString>, platform::OptionalError>;
    Answer lookUp(const QString& code) {
        Collector<Answer> answers;
        TSUtility::getProductDetails(code, [&answers](const std::optional<QString>& reply, const platform::OptionalError& error) {
            answers.add({reply, error});
        });
        EXPECT_TRUE(answers.waitForCount(1));
        return answers.values().empty() ? Answer() : answers.values().front();
    }

    testing_support::TemporaryHome home;
    testing_support::HttpServer server;
};

TEST_F(ProductLookupTest, PlainGetWithEncodedCode) {
    server.route("GET", "/sp/product", testing_support::HttpServer::Reply::text(200, "{\"name\":\"Laptop\"}"));
    ASSERT_TRUE(platform::UserDefaults::standardUserDefaults()->setObject(
        QStringLiteral("127.0.0.1:%1").arg(server.port()), TSUtility::ProductLookupHostDefaultKey));

    const Answer answer = lookUp(QStringLiteral("AB&C 1"));
    EXPECT_EQ(answer.first, QStringLiteral("{\"name\":\"Laptop\"}"));
    EXPECT_FALSE(answer.second);
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests().front().target, QByteArray("/sp/product?cc=AB%26C%201&lang=en_US"));
}

TEST_F(ProductLookupTest, HostSettingMustBeAHost) {
    for (const QString& host : {QString(), QStringLiteral("evil.example/path?"), QStringLiteral("a@b.example")}) {
        ASSERT_TRUE(platform::UserDefaults::standardUserDefaults()->setObject(host, TSUtility::ProductLookupHostDefaultKey));
        const Answer answer = lookUp(QStringLiteral("ABC"));
        EXPECT_EQ(answer.first, std::nullopt);
        ASSERT_TRUE(answer.second);
        EXPECT_EQ(answer.second->code(), -1000) << host.toStdString();
    }
    EXPECT_EQ(server.requestCount(), 0u);
}
