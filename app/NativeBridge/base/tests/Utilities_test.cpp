#include "app/NativeBridge/base/NativeBridgeConstants.h"
#include "app/NativeBridge/base/NativeBridgeQueue.h"
#include "app/NativeBridge/base/NativeBridgeState.h"
#include "app/NativeBridge/base/NativeBridgeUtility.h"
#include "app/NativeBridge/http/tests/LogCapture.h"

#include "platform/FakeMachineIdentity.h"
#include "platform/SharedInstance.h"
#include "platform/UserDefaults.h"
#include "testing/TemporaryHome.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace tessera;
using tessera::test_support::LogCapture;

namespace {

class UtilitiesTest : public ::testing::Test {
protected:
    testing_support::TemporaryHome home;
    LogCapture log;

    void SetUp() override { platform::UserDefaults::resetStandardUserDefaults(); }
    // Written while the home is still there, not at the end of the process.
    void TearDown() override { platform::UserDefaults::resetStandardUserDefaults(); }
    static void setDefault(const QString& key, const QVariant& value) {
        platform::UserDefaults::standardUserDefaults()->setObject(value, key);
    }
};

} // namespace

TEST_F(UtilitiesTest, TheFirstPreferredLanguageSelectsTheScreensLanguageByItsPrefix) {
    struct Case {
        QVariant languages;
        const char* code;
        bool listLogged;
    };
    const Case cases[] = {
        {QVariantList{"pt-PT", "en-US"}, "pt_BR", true}, {QVariantList{"en-GB"}, "en_US", true},
        {QVariantList{"zh-Hant-TW"}, "zh_CN", true},     {QVariantList{"ja-JP"}, "ja_JP", true},
        {QVariantList{"ko-KR"}, "ko_KR", true},          {QVariantList{"fr-FR"}, "fr_FR", true},
        {QVariantList{"de-DE"}, "en_US", true},          {QVariantList{"fr"}, "en_US", true},
        {QVariantList{"zh_CN"}, "en_US", true},          {QVariantList{}, "en_US", false},
        {QVariantList{"fr-FR", 3}, "en_US", false},      {QStringLiteral("fr-FR"), "en_US", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        setDefault(NativeBridgeConstants::preferredLanguagesKey, c.languages);
        const qsizetype before = log.messages().size();
        EXPECT_EQ(NativeBridgeUtility::getSelectedLanguage(), QLatin1String(c.code));
        const QStringList lines = log.messages().mid(before);
        EXPECT_EQ(lines.size(), c.listLogged ? 2 : 1);
        EXPECT_TRUE(lines.last().contains(QStringLiteral("[getSelectedLanguage()] SelectedLanguage: ") + QLatin1String(c.code)));
    }
    setDefault(NativeBridgeConstants::preferredLanguagesKey, QVariantList{"pt-PT", "en-US"});
    NativeBridgeUtility::getSelectedLanguage();
    EXPECT_TRUE(log.contains(QStringLiteral("SupportedLanguages: [\"pt-PT\", \"en-US\"]")));
}

TEST_F(UtilitiesTest, DarkModeOnlyForTheExactText) {
    EXPECT_FALSE(NativeBridgeUtility::isDarkMode());
    setDefault(NativeBridgeConstants::interfaceStyleKey, QStringLiteral("dark"));
    EXPECT_FALSE(NativeBridgeUtility::isDarkMode());
    setDefault(NativeBridgeConstants::interfaceStyleKey, QStringLiteral("Dark"));
    EXPECT_TRUE(NativeBridgeUtility::isDarkMode());
}

TEST_F(UtilitiesTest, MachineFactsFallBackWhenUnknown) {
    auto identity = std::make_shared<platform::FakeMachineIdentity>();
    const platform::ScopedOverride<platform::MachineIdentity> machine(&platform::MachineIdentity::setShared, identity);
    EXPECT_EQ(NativeBridgeUtility::getMachineSerialNumber(), QStringLiteral("Unknown"));
    identity->setSerialNumber(QStringLiteral(" C02XK1 \n"));
    identity->setHardwareModel(QStringLiteral("Mac14,2"));
    EXPECT_EQ(NativeBridgeUtility::getMachineSerialNumber(), QStringLiteral("C02XK1"));
    EXPECT_EQ(NativeBridgeUtility::getMachineModel(), QStringLiteral("Mac14,2"));
    EXPECT_TRUE(log.contains(QStringLiteral("[getMachineSerialNumber()] User Machine SerialNumber: C02XK1")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(NativeBridgeUtility::getOSVersion()).hasMatch());
    EXPECT_EQ(NativeBridgeUtility::getCurrentUTCDateString().size(), 19);
}

TEST_F(UtilitiesTest, FilesAreMeasuredAndDeletedQuietlyWhenAbsent) {
    const QString path = home.filePath(QStringLiteral("f.bin"));
    EXPECT_EQ(NativeBridgeUtility::calculateFileSize(path), 0u);
    EXPECT_TRUE(log.contains(QStringLiteral("[calculateFileSize(_:)] File size exception=")));
    const qsizetype before = log.messages().size();
    NativeBridgeUtility::deleteFile(path);
    EXPECT_EQ(log.messages().size(), before);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("12345");
    file.close();
    EXPECT_EQ(NativeBridgeUtility::calculateFileSize(path), 5u);
    NativeBridgeUtility::deleteFile(path);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(base64Encoded(QStringLiteral("tök")), QStringLiteral("dMO2aw=="));
}

TEST(DiagnosticsVocabulary, CasesComeOnlyFromTheirExactRawValues) {
    EXPECT_EQ(deviceTypeFromRawValue(QStringLiteral("iPhone")), DeviceType::iPhone);
    EXPECT_FALSE(deviceTypeFromRawValue(QStringLiteral("iphone")));
    EXPECT_EQ(eventTypeFromRawValue(0), NBEventType::retry);
    EXPECT_EQ(eventTypeFromRawValue(8005), NBEventType::sessionFailed);
    EXPECT_FALSE(eventTypeFromRawValue(8000));
    EXPECT_FALSE(eventTypeFromRawValue(8006));
    EXPECT_EQ(rawValue(ServiceError::Login), QStringLiteral("LoginServices"));
    EXPECT_EQ(serviceErrorFromRawValue(QStringLiteral("LogoutServices")), ServiceError::Logout);
    EXPECT_EQ(eventNameFromRawValue(QStringLiteral("DIAGNOSTICS_SESSION_PASSED")), NBEventName::sessionPassed);
    EXPECT_EQ(bubbleStateFromRawValue(QStringLiteral("inviteAccepted")), BubbleState::inviteAccepted);
    EXPECT_FALSE(bubbleStateFromRawValue(QStringLiteral("InviteAccepted")));
    EXPECT_FALSE(NativeBridgeConstants::ServiceConstants::notificationsPath.startsWith(QStringLiteral("/api/v1")));
}

TEST(DiagnosticsRequestQueue, RequestsLeaveInArrivalOrder) {
    NativeBridgeQueue queue;
    EXPECT_FALSE(queue.dequeue());
    EXPECT_TRUE(queue.isEmpty());
    const auto request = [](const char* tab) {
        return std::make_shared<NBRequest>(QString::fromLatin1(tab), QString(), QString(), QString(), QString(), QString(), QString(),
                                           QString(), QString(), QString(), QString(), 1, 5);
    };
    queue.enqueue(request("A"));
    queue.enqueue(request("B"));
    queue.enqueue(request("C"));
    EXPECT_EQ(queue.peek()->tabId(), QStringLiteral("A"));
    EXPECT_EQ(queue.peek()->tabId(), QStringLiteral("A"));
    EXPECT_EQ(queue.count(), 3);
    QString order;
    while (const NBRequestPtr next = queue.dequeue())
        order += next->tabId();
    EXPECT_EQ(order, QStringLiteral("ABC"));
    EXPECT_TRUE(queue.isEmpty());
}
