// The environment table: each environment's addresses over the deployment's
// hosts, and the application delegate's set-up that fills it.

#include "app/foundation/TSEnvironmentTable.h"
#include "app/shell/TSSAppDelegate.h"
#include "app/signin/PasswellWrapper.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "platform/session/FakeDistributedNotificationCenter.h"
#include "platform/session/FakePasswellFramework.h"
#include "testing/BuildPaths.h"
#include "testing/TemporaryHome.h"

#include <gtest/gtest.h>

namespace {

using tessera::TSEnvironmentHosts;
using tessera::TSEnvironmentTable;
using tessera::TSEnvironmentValues;

// The row tests build an environment's addresses from these invented hosts and compare them with
// literal text. The set-up tests run the delegate over the bundle's hosts and use the same row
// function for the expected values, so they rely on the row tests for its correctness. No two
// fields share a host, so a row that takes the wrong one shows up. The current table is shared by
// the process, and the fixture empties it around each test.
TSEnvironmentHosts hosts() {
    TSEnvironmentHosts h;
    h.integrationFacade = QStringLiteral("it.example");
    h.acceptanceFacade = QStringLiteral("uat.example");
    h.acceptanceServiceHost = QStringLiteral("tws.uat.example");
    // The development entry carries its own scheme and port, while the other fields are bare
    // names, to which the rows add https where a full address is needed.
    h.development = QStringLiteral("http://localhost:8480");
    h.dataCentreFacade = QStringLiteral("dc.example");
    h.corporateFacade = QStringLiteral("corp.example");
    h.pilotFacade = QStringLiteral("pilot.example");
    h.testStorageHost = QStringLiteral("storage.test.example");
    h.productionStorageHost = QStringLiteral("storage.example");
    return h;
}

QString link(const char* scheme, const char* environment) {
    // The %@ marks are part of the expected text: the table holds the link with its version and
    // role still to be filled in.
    return QString::fromLatin1(scheme) + QStringLiteral("://Tessera?WindlassAppId=1000&TSEnvironment=") +
           QString::fromLatin1(environment) + QStringLiteral("&TSVersion=%@&TSJobRole=%@");
}

TEST(EnvironmentTable, EachRowTakesItsHosts) {
    // Log and download addresses are kept apart from the facade, because the PROD row takes them
    // from a different host.
    struct Row {
        int index;
        const char* name;
        const char* logHost;
        const char* facade;
        const char* serviceHost;
        const char* storage;
        QString link;
    };
    // Rows 0 to 2 use the test storage and 3 to 5 the production one. UAT's service host differs
    // from its facade, and DEV's is the bare "localhost", without scheme or port. PROD logs to the
    // corporate host but uploads to the data centre's. The name in the link is its own value:
    // PRE-PROD has "PreProd" there, and BRISANE shares PROD's link.
    const Row rows[] = {
        {0, "IT", "https://it.example", "https://it.example", "it.example", "storage.test.example", link("com.corvana.windlassit", "IT")},
        {1, "UAT", "https://uat.example", "https://uat.example", "tws.uat.example", "storage.test.example",
         link("com.corvana.windlassuat", "UAT")},
        {2, "DEV", "http://localhost:8480", "http://localhost:8480", "localhost", "storage.test.example", QString()},
        {3, "PRE-PROD", "https://dc.example", "https://dc.example", "dc.example", "storage.example",
         link("com.corvana.windlass", "PreProd")},
        {4, "PROD", "https://corp.example", "https://dc.example", "dc.example", "storage.example", link("com.corvana.windlass", "PROD")},
        {5, "BRISANE", "https://pilot.example", "https://pilot.example", "pilot.example", "storage.example",
         link("com.corvana.windlass", "PROD")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        // The last argument supplies whatever a row leaves alone. It is empty here, which is why
        // DEV's link comes out empty.
        const TSEnvironmentValues values = TSEnvironmentTable::row(row.index, hosts(), {});
        EXPECT_EQ(values.environmentName, QLatin1String(row.name));
        EXPECT_EQ(values.logServiceURL, QLatin1String(row.logHost) + QStringLiteral("/api/v1/tessera/facade/log"));
        EXPECT_EQ(values.downloadURL, QLatin1String(row.logHost) + QStringLiteral("/api/v1/tessera/facade/download"));
        EXPECT_EQ(values.uploadURL, QLatin1String(row.facade) + QStringLiteral("/upload"));
        EXPECT_EQ(values.speedTestURL, QLatin1String(row.facade) + QStringLiteral("/api/v1/tessera/facade/download?app=speedtest"));
        EXPECT_EQ(values.serviceHostName, QLatin1String(row.serviceHost));
        EXPECT_EQ(values.storageHostName, QLatin1String(row.storage));
        EXPECT_EQ(values.windlassLaunchURL, row.link);
    }
}

// Rows run from 0 to 5, so 6 and -1 are the nearest indexes outside, and both return the given
// values untouched. Index 2 replaces the name but lets PROD's link through.
TEST(EnvironmentTable, AnIndexOutsideKeepsEverythingAndDevelopmentKeepsTheLink) {
    const TSEnvironmentValues production = TSEnvironmentTable::row(4, hosts(), {});
    EXPECT_EQ(TSEnvironmentTable::row(6, hosts(), production), production);
    EXPECT_EQ(TSEnvironmentTable::row(-1, hosts(), {}), TSEnvironmentValues());
    const TSEnvironmentValues development = TSEnvironmentTable::row(2, hosts(), production);
    EXPECT_EQ(development.environmentName, QStringLiteral("DEV"));
    EXPECT_EQ(development.windlassLaunchURL, production.windlassLaunchURL);
}

class EnvironmentSetUpTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The single-sign-on wrapper made by the set-up talks to fakes.
        platform::DistributedNotificationCenter::setShared(broadcasts);
        platform::PasswellFramework::setShared(std::make_shared<platform::FakePasswellFramework>(nullptr, broadcasts));
        platform::Bundle::setMainForTesting(testing_support::besideProgram(QStringLiteral(TESSERA_APP_RESOURCES)));
        platform::UserDefaults::resetStandardUserDefaults();
        // Emptied because the development row keeps the link already in the table, so one left by
        // an earlier test would show through.
        TSEnvironmentTable::setCurrent({});
    }
    void TearDown() override {
        TSEnvironmentTable::setCurrent({});
        platform::Bundle::setMainForTesting(QString());
        platform::UserDefaults::resetStandardUserDefaults();
        platform::PasswellFramework::setShared(nullptr);
        platform::DistributedNotificationCenter::setShared(nullptr);
    }
    // As a member, the temporary home is in place before SetUp runs and lasts until after
    // TearDown.
    testing_support::TemporaryHome home;
    std::shared_ptr<platform::FakeDistributedNotificationCenter> broadcasts =
        std::make_shared<platform::FakeDistributedNotificationCenter>();
};

TEST_F(EnvironmentSetUpTest, ThePilotEnvironmentFillsTheTableFromTheBundlesHosts) {
    const TSEnvironmentHosts shipped = TSEnvironmentHosts::fromBundle();
    // Checked first because missing hosts would make the expected and the actual values empty
    // alike, and the comparison below would prove nothing.
    ASSERT_FALSE(shipped.pilotFacade.isEmpty());
    ASSERT_FALSE(shipped.development.isEmpty());

    tessera::TSSAppDelegate delegate;
    // The index has to be set before the set-up, which picks the table's row by it: BRISANE fills
    // row 5.
    delegate.setAppEnvironment(tessera::TSSAppDelegate::BRISANE);
    delegate.setUpEnvironment();
    const TSEnvironmentValues values = TSEnvironmentTable::current();
    EXPECT_EQ(values, TSEnvironmentTable::row(5, shipped, {}));
    // The delegate's own getters must agree with the table. The ping host is the bare service
    // host, not an address.
    EXPECT_EQ(delegate.twsLoggerUrl(), values.logServiceURL);
    EXPECT_EQ(delegate.speedTestEndpoints().downloadURL, values.speedTestURL);
    EXPECT_EQ(delegate.speedTestEndpoints().uploadURL, values.uploadURL);
    EXPECT_EQ(delegate.speedTestEndpoints().pingHost, values.serviceHostName);
    EXPECT_EQ(tessera::TSSAppDelegate::windlassLaunchURL(), link("com.corvana.windlass", "PROD"));
    const auto production = delegate.passwell();
    ASSERT_TRUE(production);
    EXPECT_EQ(production->environment(), tessera::TSEnvironment::Production);

    // The development row after it: its own addresses, the link kept, and a
    // single-sign-on wrapper of its own environment in place of the first.
    delegate.setAppEnvironment(tessera::TSSAppDelegate::DEV);
    delegate.setUpEnvironment();
    // The set-up works over the current table, not an empty one: the name changes to DEV while the
    // link from the pilot run remains.
    EXPECT_EQ(TSEnvironmentTable::current().environmentName, QStringLiteral("DEV"));
    EXPECT_EQ(tessera::TSSAppDelegate::windlassLaunchURL(), link("com.corvana.windlass", "PROD"));
    const auto development = delegate.passwell();
    ASSERT_TRUE(development);
    EXPECT_NE(development, production);
    // The wrapper's environment follows the chosen index: BRISANE gave Production, DEV gives
    // UserAcceptanceTest.
    EXPECT_EQ(development->environment(), tessera::TSEnvironment::UserAcceptanceTest);
}

TEST(EnvironmentName, ShortNamesByIndex) {
    tessera::TSSAppDelegate delegate;
    // These names are separate from the table's: index 3 is "KLX" here but "PRE-PROD" there.
    // Indexes 6 and 7 lie beyond the table's six rows and give "PROD".
    const char* names[] = {"IT", "UAT", "DEV", "KLX", "PROD", "BRISANE", "PROD", "PROD"};
    for (int index = 0; index < 8; ++index) {
        // No set-up follows, so the name comes from the index alone and not from the current
        // table.
        delegate.setAppEnvironment(index);
        EXPECT_EQ(delegate.getEnvironmentName(), QLatin1String(names[index])) << index;
    }
}

} // namespace
