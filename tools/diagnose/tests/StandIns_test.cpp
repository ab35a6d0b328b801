// The programs that stand in for the platform's configuration-profile and
// system report programs.
#include "ToolRun.h"

#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/Value.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

QVariantMap configurationProfile(const QString& identifier) {
    return {{QStringLiteral("PayloadType"), QStringLiteral("Configuration")},
            {QStringLiteral("PayloadIdentifier"), identifier},
            {QStringLiteral("PayloadDisplayName"), QStringLiteral("Logging")},
            {QStringLiteral("PayloadUUID"), QStringLiteral("6A1F0C8E-0000-4000-8000-000000000001")},
            {QStringLiteral("PayloadContent"), QVariantList{}}};
}

class ProfilesStandIn : public testing::Test {
protected:
    ToolOutput profiles(const QStringList& arguments) const { return root.runProgram(profilesStandInPath(), arguments); }

    // The identifiers `show` lists for the current user.
    QStringList shown() const {
        const QString output = root.varTmp(QStringLiteral("profiles.plist"));
        QFile::remove(output);
        if (profiles({QStringLiteral("show"), QStringLiteral("-type"), QStringLiteral("configuration"), QStringLiteral("-output"), output}).status != 0)
            return {QStringLiteral("<show failed>")};
        const auto list = platform::readPropertyListFile(output);
        QStringList identifiers;
        if (!list)
            return identifiers;
        for (const QVariant& profile : list->toMap().value(platform::Paths::userName()).toList())
            identifiers << profile.toMap().value(QStringLiteral("ProfileIdentifier")).toString();
        return identifiers;
    }

    QString writeProfile(const QString& name, const QVariant& contents) const {
        const QString path = root.root() + QLatin1Char('/') + name;
        (void)platform::writePropertyListFile(path, contents, platform::PlistFormat::Xml);
        return path;
    }

    ToolRoot root;
};

TEST_F(ProfilesStandIn, InstallShowRemove) {
    EXPECT_EQ(shown(), QStringList());
    const QString file = writeProfile(QStringLiteral("logging.mobileconfig"), configurationProfile(QStringLiteral("LoggingProfile")));
    EXPECT_EQ(profiles({QStringLiteral("install"), QStringLiteral("-path"), file}).status, 0);
    EXPECT_EQ(profiles({QStringLiteral("install"), QStringLiteral("-path"), writeProfile(QStringLiteral("other"), configurationProfile(QStringLiteral("Other")))}).status, 0);
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("LoggingProfile"), QStringLiteral("Other")}));

    const QStringList remove{QStringLiteral("remove"), QStringLiteral("-type"), QStringLiteral("configuration"), QStringLiteral("-identifier"),
                             QStringLiteral("LoggingProfile")};
    EXPECT_EQ(profiles(remove).status, 0);
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Other")});
    const ToolOutput again = profiles(remove);
    EXPECT_NE(again.status, 0);
    EXPECT_FALSE(again.err.isEmpty());
}

TEST_F(ProfilesStandIn, RefusesWhatIsNoConfigurationProfile) {
    QVariantMap wrongKind = configurationProfile(QStringLiteral("LoggingProfile"));
    wrongKind.insert(QStringLiteral("PayloadType"), QStringLiteral("com.example.other"));
    const QString garbage = root.root() + QStringLiteral("/garbage");
    root.writeFile(garbage, "not a property list");
    for (const QString& file : {writeProfile(QStringLiteral("wrong"), wrongKind), garbage,
                                writeProfile(QStringLiteral("escape"), configurationProfile(QStringLiteral("../escape")))})
        EXPECT_NE(profiles({QStringLiteral("install"), QStringLiteral("-path"), file}).status, 0) << file.toStdString();
    EXPECT_EQ(shown(), QStringList());
}

TEST_F(ProfilesStandIn, ShowNeverWritesThroughAnExistingName) {
    const QString output = root.varTmp(QStringLiteral("profiles.plist"));
    const QString victim = root.home(QStringLiteral("victim"));
    root.writeFile(victim, "victim\n");
    QFile::link(victim, output);
    EXPECT_NE(profiles({QStringLiteral("show"), QStringLiteral("-type"), QStringLiteral("configuration"), QStringLiteral("-output"), output}).status, 0);
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "victim\n");
}

TEST(SystemProfilerStandIn, LevelsAddDataTypes) {
    ToolRoot root;
    const std::pair<const char*, QStringList> levels[] = {
        {"mini", {QStringLiteral("SPHardwareDataType")}},
        {"basic", {QStringLiteral("SPHardwareDataType"), QStringLiteral("SPStorageDataType")}},
        {"full", {QStringLiteral("SPHardwareDataType"), QStringLiteral("SPStorageDataType"), QStringLiteral("SPSoftwareDataType")}},
    };
    for (const auto& [level, types] : levels) {
        const ToolOutput output =
            root.runProgram(systemProfilerStandInPath(), {QStringLiteral("-xml"), QStringLiteral("-detailLevel"), QLatin1String(level)});
        ASSERT_EQ(output.status, 0) << output.err.toStdString();
        const auto report = platform::readPropertyList(output.out.toUtf8());
        ASSERT_TRUE(report.ok()) << level;
        QStringList seen;
        for (const QVariant& entry : report->toList()) {
            seen << entry.toMap().value(QStringLiteral("_dataType")).toString();
            EXPECT_TRUE(platform::isArray(entry.toMap().value(QStringLiteral("_items"))));
        }
        EXPECT_EQ(seen, types) << level;
    }
    EXPECT_EQ(root.runProgram(systemProfilerStandInPath(), {QStringLiteral("-xml"), QStringLiteral("-detailLevel"), QStringLiteral("huge")}).status, 64);
}

} // namespace
