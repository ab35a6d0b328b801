// The start-up checks: the serial number and Lockdown Mode at launch, and the
// bundle versions of the application and the agent after sign-in.

#include "FoundationTestSupport.h"

#include "app/foundation/TSValidation.h"
#include "platform/Bundle.h"
#include "platform/FakeMachineIdentity.h"
#include "platform/UserDefaults.h"
#include "testing/TemporaryHome.h"

#include <gtest/gtest.h>

using namespace tessera;
using foundation_testing::UtilityTest;

namespace {

class StartupValidationTest : public UtilityTest {
protected:
    void SetUp() override {
        UtilityTest::SetUp();
        platform::MachineIdentity::setShared(machine);
        signIn();
    }
    void TearDown() override {
        platform::Bundle::setMainForTesting(QString());
        platform::MachineIdentity::setShared(nullptr);
        UtilityTest::TearDown();
    }

    static void setGlobalDefault(const QVariant& value) {
        platform::UserDefaults global(QStringLiteral(".GlobalPreferences"), QStringList());
        ASSERT_TRUE(global.setObject(value, TSValidation::LockdownModeDefaultKey));
    }

    // The handler's error code, 0 for none; -1 when the handler was not
    // called exactly once.
    static qint64 outcome(const std::function<void(const TSValidation::Handler&)>& check) {
        int calls = 0;
        platform::OptionalError error;
        check([&](const platform::OptionalError& given) {
            ++calls;
            error = given;
            if (given) {
                EXPECT_EQ(given->domain(), QStringLiteral("com.corvana.Halyard"));
                EXPECT_TRUE(given->userInfo().isEmpty());
            }
        });
        return calls != 1 ? -1 : error ? error->code() : 0;
    }

    testing_support::TemporaryHome home;
    std::shared_ptr<platform::FakeMachineIdentity> machine = std::make_shared<platform::FakeMachineIdentity>();
};

} // namespace

TEST_F(StartupValidationTest, LaunchCheck) {
    struct Row {
        const char* name;
        std::optional<QString> serial;
        QVariant lockdown;  // absent: not in the global domain
        qint64 code;
    } rows[] = {
        {"serial and no lockdown setting", QStringLiteral("C02XK1ZJJG5H"), QVariant(), 0},
        {"lockdown off", QStringLiteral("C02XK1ZJJG5H"), false, 0},
        {"lockdown on", QStringLiteral("C02XK1ZJJG5H"), true, TSValidation::LockdownModeEnabled},
        {"lockdown as a number", QStringLiteral("C02XK1ZJJG5H"), 1, TSValidation::LockdownModeEnabled},
        {"lockdown as text is no boolean", QStringLiteral("C02XK1ZJJG5H"), QStringLiteral("YES"), 0},
        {"no serial", std::nullopt, QVariant(), TSValidation::SerialNumberMissing},
        {"empty serial", QString(), QVariant(), TSValidation::SerialNumberMissing},
        {"both fail: the serial is reported", QString(), true, TSValidation::SerialNumberMissing},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        machine->setSerialNumber(row.serial);
        setGlobalDefault(row.lockdown);
        EXPECT_EQ(outcome(TSValidation::validateTesseraMandatoryRequirementsWithHandler), row.code);
    }
}

// The versions must be equal as whole texts; a mismatch or a missing version
// logs event 3104 with both (the empty text for a missing one).
TEST_F(StartupValidationTest, VersionCheck) {
    const QString application = home.filePath(QStringLiteral("Tessera.app"));
    struct Row {
        const char* name;
        std::optional<QString> applicationVersion;  // none: no such key
        std::optional<QString> agentVersion;        // none: no agent installed
        qint64 code;
        const char* event;
    } rows[] = {
        {"same versions", QStringLiteral("7.2.0"), QStringLiteral("7.2.0"), 0, nullptr},
        {"different versions", QStringLiteral("7.2.0"), QStringLiteral("7.1.9"), TSValidation::BundleVersionMismatch,
         "Tessera Bundle VersionString:7.2.0, TesseraAgent Bundle VersionString:7.1.9"},
        {"1.10 and 1.1 differ", QStringLiteral("1.10"), QStringLiteral("1.1"), TSValidation::BundleVersionMismatch,
         "Tessera Bundle VersionString:1.10, TesseraAgent Bundle VersionString:1.1"},
        {"a trailing blank", QStringLiteral("7.2.0"), QStringLiteral("7.2.0 "), TSValidation::BundleVersionMismatch,
         "Tessera Bundle VersionString:7.2.0, TesseraAgent Bundle VersionString:7.2.0 "},
        {"no agent", QStringLiteral("7.2.0"), std::nullopt, TSValidation::BundleVersionMismatch,
         "Tessera Bundle VersionString:7.2.0, TesseraAgent Bundle VersionString:"},
        {"no version of our own", std::nullopt, QStringLiteral("7.2.0"), TSValidation::BundleVersionMismatch,
         "Tessera Bundle VersionString:, TesseraAgent Bundle VersionString:7.2.0"},
        {"both empty", QString(), QString(), TSValidation::BundleVersionMismatch,
         "Tessera Bundle VersionString:, TesseraAgent Bundle VersionString:"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QVariantMap applicationInfo{{QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.corvana.Halyard.app")}};
        if (row.applicationVersion)
            applicationInfo.insert(QStringLiteral("CFBundleVersion"), *row.applicationVersion);
        foundation_testing::writeBundle(application, applicationInfo);
        platform::Bundle::setMainForTesting(application);  // read afresh
        QDir(TSValidation::agentBundlePath()).removeRecursively();
        if (row.agentVersion)
            foundation_testing::writeBundle(TSValidation::agentBundlePath(),
                                            {{QStringLiteral("CFBundleVersion"), *row.agentVersion}});

        const QStringList before = webService->userEventTexts(3104);
        EXPECT_EQ(outcome(TSValidation::validateTesseraMandatoryRequirementsAfterUserSessionCreationWithHandler),
                  row.code);
        const QStringList events = webService->userEventTexts(3104).mid(before.size());
        EXPECT_EQ(events, row.event ? QStringList{QString::fromUtf8(row.event)} : QStringList());
    }
    EXPECT_TRUE(TSValidation::agentBundlePath().endsWith(
        QStringLiteral("/Library/Application Support/TesseraAgent/TesseraAgent.app")));
}
