// The logging profile manager: the downloaded file's name and kind.
#include "ProfileDownloader.h"
#include "tsdTesseraProfile.h"

#include "ToolRun.h"

#include "platform/PropertyList.h"

#include <gtest/gtest.h>

namespace {

TEST(ProfileDownload, SuggestedFileName) {
    const QString url = QStringLiteral("https://facade.test/api/v1/tessera/facade/download?app=file&fileName=logging_macOS.mobileconfig");
    const std::pair<const char*, const char*> cases[] = {
        {"attachment; filename=\"logging_macOS.mobileconfig\"", "logging_macOS.mobileconfig"},
        {"attachment; filename=logging.mobileconfig", "logging.mobileconfig"},
        {"attachment; filename=\"a \\\"b\\\".mobileconfig\"", "a \"b\".mobileconfig"},
        {"attachment; filename=\"plain\"; filename*=UTF-8''caf%C3%A9.mobileconfig", "caf\u00e9.mobileconfig"},
        {"attachment; filename=\"../../etc/passwd\"", "../../etc/passwd"},
        {"inline", "download"},
        {"", "download"},
    };
    for (const auto& [header, name] : cases)
        EXPECT_EQ(suggestedFilename(QString::fromUtf8(header), url), QString::fromUtf8(name)) << header;
    EXPECT_EQ(suggestedFilename({}, QStringLiteral("https://facade.test/")), QStringLiteral("Unknown"));
}

TEST(ProfileDownload, OnlyPlainFileNamesAreJoinedToTheFolder) {
    EXPECT_EQ(tsdTesseraProfile::safeFileName(QStringLiteral("logging_macOS.mobileconfig")), QStringLiteral("logging_macOS.mobileconfig"));
    EXPECT_EQ(tsdTesseraProfile::safeFileName(QStringLiteral("..hidden")), QStringLiteral("..hidden"));
    for (const char* refused : {"", ".", "..", "../x.mobileconfig", "/etc/x", "a/b", "a\\b", "..\\x"})
        EXPECT_FALSE(tsdTesseraProfile::safeFileName(QString::fromUtf8(refused))) << refused;
}

TEST(ProfileDownload, OnlyConfigurationProfilesAreInstalled) {
    ToolRoot root;
    auto write = [&](const char* name, const QVariant& contents) {
        const QString path = root.root() + QLatin1Char('/') + QLatin1String(name);
        (void)platform::writePropertyListFile(path, contents, platform::PlistFormat::Xml);
        return path;
    };
    const QVariantMap profile{{QStringLiteral("PayloadType"), QStringLiteral("Configuration")},
                              {QStringLiteral("PayloadIdentifier"), QStringLiteral("LoggingProfile")}};
    EXPECT_TRUE(tsdTesseraProfile::isConfigurationProfile(write("good", profile)));
    EXPECT_TRUE(tsdTesseraProfile::isConfigurationProfile([&] {
        const QString path = root.root() + QStringLiteral("/binary");
        (void)platform::writePropertyListFile(path, profile, platform::PlistFormat::Binary);
        return path;
    }()));

    QVariantMap otherKind = profile;
    otherKind.insert(QStringLiteral("PayloadType"), QStringLiteral("com.example.settings"));
    QVariantMap noIdentifier = profile;
    noIdentifier.remove(QStringLiteral("PayloadIdentifier"));
    EXPECT_FALSE(tsdTesseraProfile::isConfigurationProfile(write("other", otherKind)));
    EXPECT_FALSE(tsdTesseraProfile::isConfigurationProfile(write("noid", noIdentifier)));
    EXPECT_FALSE(tsdTesseraProfile::isConfigurationProfile(write("array", QVariantList{profile})));
    root.writeFile(root.root() + QStringLiteral("/html"), "<html><body>Sign in</body></html>");
    EXPECT_FALSE(tsdTesseraProfile::isConfigurationProfile(root.root() + QStringLiteral("/html")));
    EXPECT_FALSE(tsdTesseraProfile::isConfigurationProfile(root.root() + QStringLiteral("/missing")));
}

} // namespace
