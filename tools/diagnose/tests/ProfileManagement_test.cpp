// Installing, checking and removing the logging profile, against the stand-in
// HTTP server and the stand-in (or a scripted) profiles program.
#include "ToolRun.h"

#include "platform/Paths.h"
#include "platform/PropertyList.h"

#include "testing/http/HttpServer.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using testing_support::HttpServer;

const QByteArray kDownloadPath = "/api/v1/tessera/facade/download";
const QByteArray kDownloadTarget = kDownloadPath + "?app=file&fileName=logging_macOS.mobileconfig";

QByteArray profileBytes(const QString& identifier) {
    const QVariantMap profile{{QStringLiteral("PayloadType"), QStringLiteral("Configuration")},
                              {QStringLiteral("PayloadIdentifier"), identifier},
                              {QStringLiteral("PayloadDisplayName"), QStringLiteral("Logging")},
                              {QStringLiteral("PayloadContent"), QVariantList{}}};
    return platform::writePropertyList(profile, platform::PlistFormat::Xml).valueOr({});
}

HttpServer::Reply download(const QByteArray& fileName, const QByteArray& body) {
    HttpServer::Reply reply = HttpServer::Reply::text(200, body);
    reply.headers = {{"Content-Type", "application/octet-stream"},
                     {"Content-Disposition", "attachment; filename=\"" + fileName + "\""}};
    return reply;
}

class ProfileManagement : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.listen());
        // Only UAT points at the server; a wrong environment would fail to connect.
        root.setSetting(QStringLiteral("ServiceBases"),
                        QVariantMap{{QStringLiteral("UAT"), server.url(QStringLiteral("/api/v1/tessera/facade"))},
                                    {QStringLiteral("PROD"), QStringLiteral("http://127.0.0.1:1/api/v1/tessera/facade")}});
        root.setProgram(QStringLiteral("/usr/bin/profiles"), profilesStandInPath());
    }

    ToolOutput tool(const QStringList& arguments) const { return root.run(arguments); }

    ToolOutput install() const { return tool({QStringLiteral("-env"), QStringLiteral("UAT"), QStringLiteral("-is"), QStringLiteral("tsdiagnose")}); }
    ToolOutput check() const { return tool({QStringLiteral("-env"), QStringLiteral("UAT"), QStringLiteral("-cs")}); }
    ToolOutput uninstall() const { return tool({QStringLiteral("-env"), QStringLiteral("UAT"), QStringLiteral("-us"), QStringLiteral("tsdiagnose")}); }

    // Installs a profile directly with the stand-in.
    void installDirectly(const QString& identifier) const {
        const QString path = root.root() + QStringLiteral("/direct.mobileconfig");
        root.writeFile(path, profileBytes(identifier));
        ASSERT_EQ(root.runProgram(profilesStandInPath(), {QStringLiteral("install"), QStringLiteral("-path"), path}).status, 0);
    }

    QStringList leftInVarTmp() const { return QDir(root.varTmp()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System); }

    HttpServer server;
    ToolRoot root;
};

TEST_F(ProfileManagement, InstallCheckUninstall) {
    server.route("GET", kDownloadPath, download("logging_macOS.mobileconfig", profileBytes(QStringLiteral("LoggingProfile"))));

    const ToolOutput installed = install();
    EXPECT_EQ(installed.status, 0);
    EXPECT_EQ(installed.out, QStringLiteral("Profile installation successful\nProfile installation successful\n"));
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests().front().target, kDownloadTarget);
    // Neither the download nor the exported list stays behind.
    EXPECT_EQ(leftInVarTmp(), QStringList());

    EXPECT_EQ(check().out, QStringLiteral("Profiles installed successfully\n"));
    EXPECT_EQ(leftInVarTmp(), QStringList());

    installDirectly(QStringLiteral("OtherProfile"));
    EXPECT_EQ(uninstall().out, QStringLiteral("Profile uninstall successful\n"));
    EXPECT_EQ(check().out, QStringLiteral("No profiles installed\n"));
    // Nothing to remove is a success too; the other profile stays installed.
    EXPECT_EQ(uninstall().out, QStringLiteral("Profile uninstall successful\n"));
    const auto listed = platform::readPropertyListFile(root.varTmp(QStringLiteral("profiles.plist")));
    ASSERT_TRUE(listed.ok());
    const QVariantList profiles = listed->toMap().value(platform::Paths::userName()).toList();
    ASSERT_EQ(profiles.size(), 1);
    EXPECT_EQ(profiles.front().toMap().value(QStringLiteral("ProfileIdentifier")).toString(), QStringLiteral("OtherProfile"));
}

TEST_F(ProfileManagement, NotFoundPrintsTheStatusAndInstallsNothing) {
    server.route("GET", kDownloadPath, HttpServer::Reply::text(404, "no such file"));
    const ToolOutput output = install();
    EXPECT_EQ(output.out, QStringLiteral("Error Downloading: StatusCode : 404\nProfile installation Failed\n"));
    EXPECT_EQ(leftInVarTmp(), QStringList());
    EXPECT_EQ(check().out, QStringLiteral("No profiles installed\n"));
}

TEST_F(ProfileManagement, TraversalNameIsRefused) {
    server.route("GET", kDownloadPath, download("../../home/escaped.mobileconfig", profileBytes(QStringLiteral("LoggingProfile"))));
    EXPECT_EQ(install().out, QStringLiteral("Profile installation Failed\n"));
    EXPECT_FALSE(QFileInfo::exists(root.home(QStringLiteral("escaped.mobileconfig"))));
    EXPECT_EQ(leftInVarTmp(), QStringList());
    EXPECT_EQ(check().out, QStringLiteral("No profiles installed\n"));
}

TEST_F(ProfileManagement, BodyThatIsNoProfileIsNotInstalled) {
    server.route("GET", kDownloadPath, download("logging_macOS.mobileconfig", "<html><body>Please sign in</body></html>"));
    EXPECT_EQ(install().out, QStringLiteral("Profile installation Failed\n"));
    EXPECT_EQ(leftInVarTmp(), QStringList());
}

TEST_F(ProfileManagement, UnreachableServiceFails) {
    const ToolOutput output = tool({QStringLiteral("-i"), QStringLiteral("-s")});  // PROD: nobody listens
    EXPECT_EQ(output.out, QStringLiteral("Profile installation Failed\n"));
    EXPECT_EQ(output.status, 0);
}

TEST_F(ProfileManagement, FailuresOfTheProfilesProgram) {
    const QString list = root.root() + QStringLiteral("/listed.plist");
    const QVariantMap listed{{platform::Paths::userName(), QVariantList{QVariantMap{{QStringLiteral("ProfileIdentifier"), QStringLiteral("LoggingProfile")}}}}};
    ASSERT_TRUE(platform::writePropertyListFile(list, listed, platform::PlistFormat::Xml).ok());
    // show lists the logging profile; install and remove fail.
    root.setProgram(QStringLiteral("/usr/bin/profiles"),
                    root.script(QStringLiteral("profiles"),
                                "case \"$1\" in\n"
                                "  show) cp '" + list.toUtf8() + "' \"$5\" ;;\n"
                                "  *) echo \"profiles: $1 refused\"; exit 1 ;;\n"
                                "esac\n"));
    server.route("GET", kDownloadPath, download("logging_macOS.mobileconfig", profileBytes(QStringLiteral("LoggingProfile"))));

    EXPECT_EQ(install().out, QStringLiteral("Profile installation Failed\nProfile installation Failed\n"));
    EXPECT_EQ(uninstall().out, QStringLiteral("profiles: remove refused\n\nProfile uninstall failed\n"));
    EXPECT_EQ(check().out, QStringLiteral("Profiles installed successfully\n"));
}

TEST_F(ProfileManagement, CheckWhenListingFails) {
    root.setProgram(QStringLiteral("/usr/bin/profiles"), root.script(QStringLiteral("profiles"), "echo 'profiles: show failed' >&2\nexit 1\n"));
    EXPECT_EQ(check().out, QStringLiteral("profiles: show failed\n\nProfile verification failed\nNo profiles installed\n"));
    // An uninstall stops without a result line.
    EXPECT_EQ(uninstall().out, QStringLiteral("profiles: show failed\n\n"));
}

} // namespace
