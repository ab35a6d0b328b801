#include "platform/UserDefaults.h"

#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/Value.h"
#include "testing/TemporaryHome.h"

#include <QDateTime>
#include <QTimeZone>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using platform::UserDefaults;

namespace {

const QString Domain = QStringLiteral("com.corvana.tests.defaults");

QString preferencesFile(const QString& name) {
    return platform::Paths::preferences() + QLatin1Char('/') + name;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    ASSERT_TRUE(platform::Paths::createFolder(QFileInfo(path).absolutePath(), true).ok());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QVariantMap readDomainFile(const QString& path) {
    const auto list = platform::readPropertyListFile(path);
    return list.ok() ? list->toMap() : QVariantMap();
}

class UserDefaultsTest : public ::testing::Test {
protected:
    std::unique_ptr<UserDefaults> open(const QStringList& arguments = {}) {
        return std::make_unique<UserDefaults>(Domain, arguments);
    }

    testing_support::TemporaryHome home;
};

} // namespace

TEST_F(UserDefaultsTest, ValuesPersistAcrossInstances) {
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    const QVariantMap values{
        {QStringLiteral("text"), QStringLiteral("abc")},
        {QStringLiteral("flag"), true},
        {QStringLiteral("count"), platform::number(qint64(42))},
        {QStringLiteral("ratio"), 1.5},
        {QStringLiteral("bytes"), QByteArray("\x00\x01", 2)},
        {QStringLiteral("date"), when},
        {QStringLiteral("list"), QVariantList{QStringLiteral("a"), platform::number(qint64(2))}},
        {QStringLiteral("table"), QVariantMap{{QStringLiteral("k"), QStringLiteral("v")}}},
    };
    {
        auto defaults = open();
        for (auto entry = values.begin(); entry != values.end(); ++entry)
            ASSERT_TRUE(defaults->setObject(entry.value(), entry.key()).ok()) << qPrintable(entry.key());
        ASSERT_TRUE(defaults->synchronize().ok());
        EXPECT_EQ(defaults->filePath(), preferencesFile(Domain + QStringLiteral(".plist")));
    }
    auto reopened = open();
    EXPECT_EQ(reopened->stringForKey(QStringLiteral("text")), QStringLiteral("abc"));
    EXPECT_TRUE(reopened->boolForKey(QStringLiteral("flag")));
    EXPECT_EQ(reopened->integerForKey(QStringLiteral("count")), 42);
    EXPECT_DOUBLE_EQ(reopened->doubleForKey(QStringLiteral("ratio")), 1.5);
    EXPECT_EQ(reopened->objectForKey(QStringLiteral("bytes")).toByteArray(), QByteArray("\x00\x01", 2));
    EXPECT_EQ(reopened->objectForKey(QStringLiteral("date")).toDateTime(), when);
    EXPECT_EQ(reopened->arrayForKey(QStringLiteral("list"))->size(), 2);
    EXPECT_EQ(reopened->dictionaryForKey(QStringLiteral("table"))->value(QStringLiteral("k")).toString(), QStringLiteral("v"));
}

TEST_F(UserDefaultsTest, ChangesAreSeenByOtherInstancesAndWrittenWhenTheLastGoes) {
    auto first = open();
    auto second = open();
    ASSERT_TRUE(first->setObject(QStringLiteral("token"), QStringLiteral("launchToken")).ok());
    EXPECT_EQ(second->stringForKey(QStringLiteral("launchToken")), QStringLiteral("token"));
    second->removeObjectForKey(QStringLiteral("launchToken"));
    EXPECT_FALSE(first->objectForKey(QStringLiteral("launchToken")).isValid());

    ASSERT_TRUE(first->setObject(QStringLiteral("kept"), QStringLiteral("last")).ok());
    first.reset();
    second.reset();
    EXPECT_EQ(readDomainFile(preferencesFile(Domain + QStringLiteral(".plist"))),
              (QVariantMap{{QStringLiteral("last"), QStringLiteral("kept")}}));
}

TEST_F(UserDefaultsTest, ArgumentsOverrideStoredValues) {
    {
        auto defaults = open();
        ASSERT_TRUE(defaults->setObject(QStringLiteral("stored"), QStringLiteral("launchToken")).ok());
        ASSERT_TRUE(defaults->setObject(QStringLiteral("stored"), QStringLiteral("other")).ok());
    }
    const QString listText = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><array><string>a</string><integer>2</integer></array></plist>");
    auto defaults = open({QStringLiteral("-launchToken"), QStringLiteral("T0K3N"),
                          QStringLiteral("-reuseLaunchToken"), QStringLiteral("YES"),
                          QStringLiteral("stray"),
                          QStringLiteral("-HOST_APPLICATION"), QStringLiteral("Bastion"),
                          QStringLiteral("-list"), listText,
                          QStringLiteral("-count"), QStringLiteral("123"),
                          QStringLiteral("-dangling")});
    EXPECT_EQ(defaults->stringForKey(QStringLiteral("launchToken")), QStringLiteral("T0K3N"));
    EXPECT_EQ(defaults->objectForKey(QStringLiteral("reuseLaunchToken")), QVariant(QStringLiteral("YES")));
    EXPECT_TRUE(defaults->boolForKey(QStringLiteral("reuseLaunchToken")));
    EXPECT_EQ(defaults->stringForKey(QStringLiteral("HOST_APPLICATION")), QStringLiteral("Bastion"));
    EXPECT_EQ(defaults->arrayForKey(QStringLiteral("list")), (QVariantList{QStringLiteral("a"), platform::number(qint64(2))}));
    EXPECT_EQ(defaults->objectForKey(QStringLiteral("count")), QVariant(QStringLiteral("123")));
    EXPECT_EQ(defaults->stringForKey(QStringLiteral("other")), QStringLiteral("stored"));
    EXPECT_FALSE(defaults->objectForKey(QStringLiteral("dangling")).isValid());

    // Setting a value that the command line overrides stores it but does not show it.
    ASSERT_TRUE(defaults->setObject(QStringLiteral("new"), QStringLiteral("launchToken")).ok());
    EXPECT_EQ(defaults->stringForKey(QStringLiteral("launchToken")), QStringLiteral("T0K3N"));
    EXPECT_EQ(open()->stringForKey(QStringLiteral("launchToken")), QStringLiteral("new"));
}

TEST_F(UserDefaultsTest, TheVolatileDomainIsSharedInMemoryAndNeverWritten) {
    const QString file = preferencesFile(Domain + QStringLiteral(".plist"));
    {
        auto first = open();
        auto second = open();
        ASSERT_TRUE(first->setObject(QStringLiteral("stored"), QStringLiteral("launchToken")).ok());
        ASSERT_TRUE(first->setVolatileObject(QStringLiteral("T0K3N"), QStringLiteral("launchToken")).ok());
        ASSERT_TRUE(first->setObject(QStringLiteral("YES"), QStringLiteral("reuseLaunchToken")).ok());
        EXPECT_EQ(second->stringForKey(QStringLiteral("launchToken")), QStringLiteral("T0K3N"))
            << "seen by every instance, before the stored value";
        EXPECT_FALSE(first->setVolatileObject(platform::null(), QStringLiteral("launchToken")).ok());

        ASSERT_TRUE(first->synchronize().ok());
        EXPECT_EQ(readDomainFile(file), (QVariantMap{{QStringLiteral("launchToken"), QStringLiteral("stored")},
                                                     {QStringLiteral("reuseLaunchToken"), QStringLiteral("YES")}}));

        second->removeVolatileObjectForKey(QStringLiteral("launchToken"));
        EXPECT_EQ(first->stringForKey(QStringLiteral("launchToken")), QStringLiteral("stored"));
        ASSERT_TRUE(second->setVolatileObject(QStringLiteral("AGAIN"), QStringLiteral("launchToken")).ok());
        ASSERT_TRUE(second->setObject(QStringLiteral("later"), QStringLiteral("other")).ok());
    }
    EXPECT_FALSE(readFile(file).contains("AGAIN"));
    EXPECT_FALSE(readFile(file).contains("T0K3N"));
    EXPECT_EQ(open()->stringForKey(QStringLiteral("launchToken")), QStringLiteral("stored"))
        << "the volatile value ends with the last instance that shared it";

    auto withArgument = open({QStringLiteral("-launchToken"), QStringLiteral("ARGUMENT")});
    ASSERT_TRUE(withArgument->setVolatileObject(QStringLiteral("T0K3N"), QStringLiteral("launchToken")).ok());
    EXPECT_EQ(withArgument->stringForKey(QStringLiteral("launchToken")), QStringLiteral("ARGUMENT"));
}

TEST_F(UserDefaultsTest, GlobalAndRegisteredValuesComeLast) {
    ASSERT_TRUE(platform::Paths::ensure(platform::Paths::Folder::Preferences).ok());
    ASSERT_TRUE(platform::writePropertyListFile(preferencesFile(QStringLiteral(".GlobalPreferences.plist")),
                                                QVariantMap{{QStringLiteral("shared"), QStringLiteral("global")},
                                                            {QStringLiteral("mine"), QStringLiteral("global")}},
                                                platform::PlistFormat::Binary)
                    .ok());
    auto defaults = open();
    ASSERT_TRUE(defaults->setObject(QStringLiteral("own"), QStringLiteral("mine")).ok());
    defaults->registerDefaults({{QStringLiteral("shared"), QStringLiteral("registered")},
                                {QStringLiteral("fallback"), QStringLiteral("registered")}});
    EXPECT_EQ(defaults->stringForKey(QStringLiteral("mine")), QStringLiteral("own"));
    EXPECT_EQ(defaults->stringForKey(QStringLiteral("shared")), QStringLiteral("global"));
    EXPECT_EQ(defaults->stringForKey(QStringLiteral("fallback")), QStringLiteral("registered"));
    EXPECT_FALSE(defaults->objectForKey(QStringLiteral("nowhere")).isValid());
}

TEST_F(UserDefaultsTest, TypedReadsConvertAsThePlatformDoes) {
    auto defaults = open();
    defaults->registerDefaults({
        {QStringLiteral("yes"), QStringLiteral("YES")},
        {QStringLiteral("no"), QStringLiteral("NO")},
        {QStringLiteral("numericText"), QStringLiteral(" 42abc")},
        {QStringLiteral("number"), platform::number(qint64(7))},
        {QStringLiteral("real"), 2.5},
        {QStringLiteral("true"), true},
        {QStringLiteral("list"), QVariantList{1}},
    });
    EXPECT_TRUE(defaults->boolForKey(QStringLiteral("yes")));
    EXPECT_FALSE(defaults->boolForKey(QStringLiteral("no")));
    EXPECT_FALSE(defaults->boolForKey(QStringLiteral("list")));
    EXPECT_FALSE(defaults->boolForKey(QStringLiteral("missing")));
    EXPECT_EQ(defaults->integerForKey(QStringLiteral("numericText")), 42);
    EXPECT_EQ(defaults->integerForKey(QStringLiteral("real")), 2);
    EXPECT_EQ(defaults->integerForKey(QStringLiteral("true")), 1);
    EXPECT_EQ(defaults->stringForKey(QStringLiteral("number")), QStringLiteral("7"));
    EXPECT_EQ(defaults->stringForKey(QStringLiteral("true")), QStringLiteral("1"));
    EXPECT_TRUE(defaults->stringForKey(QStringLiteral("list")).isNull());
    EXPECT_TRUE(defaults->stringForKey(QStringLiteral("missing")).isNull());
    EXPECT_FALSE(defaults->dictionaryForKey(QStringLiteral("yes")).has_value());
    EXPECT_FALSE(defaults->arrayForKey(QStringLiteral("yes")).has_value());
}

TEST_F(UserDefaultsTest, RefusesValuesAPropertyListCannotHold) {
    auto defaults = open();
    ASSERT_TRUE(defaults->setObject(QStringLiteral("before"), QStringLiteral("key")).ok());
    for (const QVariant& bad : {platform::null(), QVariant(QVariantList{QVariant()}),
                                QVariant(QVariantMap{{QStringLiteral("nested"), platform::null()}})}) {
        const auto stored = defaults->setObject(bad, QStringLiteral("key"));
        ASSERT_FALSE(stored.ok());
        EXPECT_EQ(stored.error().domain(), QStringLiteral("NSCocoaErrorDomain"));
        EXPECT_EQ(defaults->stringForKey(QStringLiteral("key")), QStringLiteral("before"));
    }
    // An absent value removes the key, as a nil object does.
    ASSERT_TRUE(defaults->setObject(QVariant(), QStringLiteral("key")).ok());
    EXPECT_FALSE(defaults->objectForKey(QStringLiteral("key")).isValid());
}

TEST_F(UserDefaultsTest, ACorruptFileIsKeptAsideAndTheDomainStartsEmpty) {
    const struct {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"truncated", "<plist><dict><key>half"},
        {"text", "not a property list"},
        {"array", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><integer>1</integer></array></plist>"},
    };
    for (const auto& c : cases) {
        const QString domain = Domain + QLatin1Char('.') + QLatin1String(c.name);
        const QString file = preferencesFile(domain + QStringLiteral(".plist"));
        writeFile(file, c.content);
        UserDefaults defaults(domain, {});
        EXPECT_FALSE(defaults.objectForKey(QStringLiteral("half")).isValid()) << c.name;
        EXPECT_EQ(readFile(file + QStringLiteral(".corrupt")), c.content) << c.name;
        ASSERT_TRUE(defaults.setObject(QStringLiteral("fresh"), QStringLiteral("state")).ok());
        ASSERT_TRUE(defaults.synchronize().ok());
        EXPECT_EQ(readDomainFile(file).value(QStringLiteral("state")).toString(), QStringLiteral("fresh")) << c.name;
    }
    // An earlier damaged file is never replaced.
    const QString file = preferencesFile(Domain + QStringLiteral(".plist"));
    writeFile(file + QStringLiteral(".corrupt"), "first");
    writeFile(file, "second");
    EXPECT_FALSE(open()->objectForKey(QStringLiteral("state")).isValid());
    EXPECT_EQ(readFile(file + QStringLiteral(".corrupt")), "first");
    EXPECT_EQ(readFile(file + QStringLiteral(".corrupt-2")), "second");
}

TEST_F(UserDefaultsTest, ManyThreadsReadAndWriteSafely) {
    auto shared = open();
    constexpr int Threads = 8;
    constexpr int Rounds = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([this, &shared, t] {
            auto own = open();  // a second instance of the same file on this thread
            for (int i = 0; i < Rounds; ++i) {
                const QString key = QStringLiteral("k%1-%2").arg(t).arg(i);
                UserDefaults& target = i % 2 ? *own : *shared;
                ASSERT_TRUE(target.setObject(platform::number(qint64(i)), key).ok());
                EXPECT_EQ(shared->integerForKey(key), i);
                own->objectForKey(QStringLiteral("k0-0"));
                if (i % 50 == 0) {
                    ASSERT_TRUE(own->synchronize().ok());
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    ASSERT_TRUE(shared->synchronize().ok());
    EXPECT_EQ(readDomainFile(shared->filePath()).size(), Threads * Rounds);
}

TEST_F(UserDefaultsTest, StandardDefaultsAreSharedUntilReset) {
    const auto first = UserDefaults::standardUserDefaults();
    EXPECT_EQ(UserDefaults::standardUserDefaults(), first);
    EXPECT_FALSE(first->domainName().isEmpty());
    EXPECT_TRUE(first->filePath().startsWith(platform::Paths::preferences()));
    UserDefaults::resetStandardUserDefaults();
    EXPECT_NE(UserDefaults::standardUserDefaults(), first);
    UserDefaults::resetStandardUserDefaults();
}

// A test's temporary home holds the standard defaults from its start to its
// end: none of the outer home's are used inside it, and none of its own are
// left after it to be written into it when the program ends.
TEST_F(UserDefaultsTest, ATemporaryHomeHasStandardDefaultsOfItsOwn) {
    const QString key = QStringLiteral("InnerHomeKey");
    const auto outer = UserDefaults::standardUserDefaults();
    {
        testing_support::TemporaryHome inner;
        const auto defaults = UserDefaults::standardUserDefaults();
        EXPECT_NE(defaults, outer);
        EXPECT_TRUE(defaults->filePath().startsWith(inner.path() + u'/')) << defaults->filePath().toStdString();
        ASSERT_TRUE(defaults->setObject(QStringLiteral("inner"), key).ok());
    }
    const auto after = UserDefaults::standardUserDefaults();
    EXPECT_TRUE(after->filePath().startsWith(home.path() + u'/')) << after->filePath().toStdString();
    EXPECT_FALSE(after->objectForKey(key).isValid());
}
