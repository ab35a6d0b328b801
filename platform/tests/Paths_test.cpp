#include "platform/Paths.h"

#include "testing/TemporaryHome.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using platform::Paths;
using Folder = platform::Paths::Folder;

namespace {

// Sets (or, with a null value, unsets) environment variables for one test.
class EnvironmentOverride {
public:
    void set(const char* name, const QString& value) {
        if (!saved_.contains(name))
            saved_.insert(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value.toUtf8());
    }
    ~EnvironmentOverride() {
        for (auto entry = saved_.begin(); entry != saved_.end(); ++entry) {
            if (entry.value())
                qputenv(entry.key().constData(), *entry.value());
            else
                qunsetenv(entry.key().constData());
        }
    }

private:
    QMap<QByteArray, std::optional<QByteArray>> saved_;
};

mode_t modeOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << qPrintable(path);
    return info.st_mode & 0777;
}

} // namespace

TEST(Paths, EveryFolderLivesUnderTheTemporaryHome) {
    testing_support::TemporaryHome home;
    const struct {
        Folder folder;
        const char* relative;
    } cases[] = {
        {Folder::Home, "home"},
        {Folder::UserLibrary, "home/Library"},
        {Folder::Logs, "home/Library/Logs"},
        {Folder::ApplicationSupport, "home/Library/Application Support"},
        {Folder::Caches, "home/Library/Caches"},
        {Folder::Preferences, "home/Library/Preferences"},
        {Folder::Temporary, "tmp"},
        {Folder::Runtime, "run"},
        {Folder::MachineLibrary, "Library"},
        {Folder::MachineApplicationSupport, "Library/Application Support"},
        {Folder::MachineLaunchAgents, "Library/LaunchAgents"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Paths::path(c.folder), home.filePath(QString::fromLatin1(c.relative))) << c.relative;
    EXPECT_EQ(Paths::machineApplicationSupport() + QStringLiteral("/TesseraAgent/TesseraAgent.app"),
              home.filePath(QStringLiteral("Library/Application Support/TesseraAgent/TesseraAgent.app")));
}

TEST(Paths, WithoutAMovedRootFollowsTheXdgFolders) {
    QTemporaryDir scratch;
    EnvironmentOverride environment;
    environment.set("TESSERA_HOME", QString());
    environment.set("HOME", scratch.filePath(QStringLiteral("me")));
    environment.set("XDG_DATA_HOME", scratch.filePath(QStringLiteral("data")));
    environment.set("XDG_RUNTIME_DIR", scratch.filePath(QStringLiteral("runtime")));
    environment.set("TMPDIR", scratch.filePath(QStringLiteral("tmp")));
    const QString uid = QString::number(::getuid());

    EXPECT_EQ(Paths::homeDirectory(), scratch.filePath(QStringLiteral("me")));
    EXPECT_EQ(Paths::userLibrary(), scratch.filePath(QStringLiteral("data/tessera/Library")));
    EXPECT_EQ(Paths::preferences(), scratch.filePath(QStringLiteral("data/tessera/Library/Preferences")));
    EXPECT_EQ(Paths::runtime(), scratch.filePath(QStringLiteral("runtime/tessera")));
    EXPECT_EQ(Paths::temporary(), scratch.filePath(QStringLiteral("tmp/tessera-") + uid));
    EXPECT_EQ(Paths::machineLaunchAgents(), QStringLiteral("/usr/local/share/tessera/Library/LaunchAgents"));

    // Unset or relative XDG folders fall back to the defaults.
    environment.set("XDG_DATA_HOME", QStringLiteral("relative/data"));
    environment.set("XDG_RUNTIME_DIR", QString());
    EXPECT_EQ(Paths::userLibrary(), scratch.filePath(QStringLiteral("me/.local/share/tessera/Library")));
    EXPECT_EQ(Paths::runtime(), scratch.filePath(QStringLiteral("tmp/tessera-") + uid + QStringLiteral("/run")));

    // A sandboxed parent's TMPDIR is its own temporary folder already: a child keeps it.
    environment.set("TMPDIR", scratch.filePath(QStringLiteral("tmp/tessera-") + uid));
    EXPECT_EQ(Paths::temporary(), scratch.filePath(QStringLiteral("tmp/tessera-") + uid));
    EXPECT_EQ(Paths::runtime(), scratch.filePath(QStringLiteral("tmp/tessera-") + uid + QStringLiteral("/run")));
}

TEST(Paths, EnsureCreatesPerUserFoldersOwnerOnly) {
    testing_support::TemporaryHome home;
    for (Folder folder : {Folder::Logs, Folder::Preferences, Folder::Temporary, Folder::Runtime}) {
        const auto created = Paths::ensure(folder);
        ASSERT_TRUE(created.ok()) << qPrintable(created.error().localizedDescription());
        EXPECT_EQ(*created, Paths::path(folder));
        EXPECT_TRUE(QFileInfo(*created).isDir());
        EXPECT_EQ(modeOf(*created), 0700u) << qPrintable(*created);
    }
    EXPECT_EQ(modeOf(Paths::userLibrary()), 0700u);

    const auto machine = Paths::ensure(Folder::MachineLaunchAgents);
    ASSERT_TRUE(machine.ok());
    EXPECT_EQ(modeOf(*machine), 0755u);
    // A second call finds the folders in place.
    EXPECT_TRUE(Paths::ensure(Folder::Logs).ok());
}

TEST(Paths, EnsureRefusesASharedFolderOpenToOthers) {
    testing_support::TemporaryHome home;
    ASSERT_TRUE(Paths::createFolder(Paths::runtime(), false).ok());
    ASSERT_EQ(::chmod(QFile::encodeName(Paths::runtime()).constData(), 0777), 0);
    const auto runtime = Paths::ensure(Folder::Runtime);
    ASSERT_FALSE(runtime.ok());
    EXPECT_EQ(runtime.error().domain(), QStringLiteral("NSPOSIXErrorDomain"));
    EXPECT_EQ(runtime.error().code(), EACCES);
}

TEST(Paths, CreateFolderReportsAFileInTheWay) {
    testing_support::TemporaryHome home;
    QFile blocker(home.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const auto created = Paths::createFolder(home.filePath(QStringLiteral("blocker/inner")), true);
    ASSERT_FALSE(created.ok());
    EXPECT_EQ(created.error().code(), ENOTDIR);
    EXPECT_EQ(created.error().userInfo().value(QStringLiteral("NSFilePath")).toString(), home.filePath(QStringLiteral("blocker")));
}

TEST(Paths, NamesTheUser) {
    EXPECT_EQ(Paths::userId(), ::getuid());
    EXPECT_FALSE(Paths::userName().isEmpty());
}
