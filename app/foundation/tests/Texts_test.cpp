#include "app/foundation/Fonts.h"
#include "app/foundation/Localization.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/SSRLocalizations.h"

#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "testing/BuildPaths.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <atomic>

using namespace tessera;

namespace {

const QString Resources = testing_support::besideProgram(QStringLiteral(TESSERA_APP_RESOURCES));

class TextsTest : public ::testing::Test {
protected:
    void SetUp() override { platform::Bundle::setMainForTesting(Resources); }
    void TearDown() override {
        setLocalizedTextLookupForTesting(nullptr);
        platform::Bundle::setMainForTesting(QString());
    }
};

} // namespace

TEST_F(TextsTest, LookupInTheApplicationsTable) {
    EXPECT_EQ(localizedText(QStringLiteral("LOC_TSQuitTitle")), QStringLiteral("Quit"));
    EXPECT_EQ(SSRLocalizations::TSSOKTitle(), QStringLiteral("OK"));
    EXPECT_EQ(Localization::NimbraIds(), QStringLiteral("Nimbra IDs"));
    // Both holders read the same key.
    EXPECT_EQ(SSRLocalizations::TSSCancelLabelTitle(), Localization::TSSCancelLabelTitle());
    // A key that the table lacks gives the key itself.
    EXPECT_EQ(localizedText(QStringLiteral("LOC_NoSuchKey")), QStringLiteral("LOC_NoSuchKey"));
    EXPECT_EQ(SSRLocalizations::screenshotNameFormat, QStringLiteral("%@_%@_%@_PNG"));
}

TEST_F(TextsTest, AnEntryIsLookedUpOnceAndKept) {
    std::atomic<int> lookups{0};
    setLocalizedTextLookupForTesting([&](const QString& key) {
        ++lookups;
        return key + QStringLiteral(" text");
    });
    EXPECT_EQ(Localization::KelvaneCenterOfScreen(), QStringLiteral("LOC_KelvaneCenterOfScreen text"));
    EXPECT_EQ(Localization::KelvaneCenterOfScreen(), QStringLiteral("LOC_KelvaneCenterOfScreen text"));
    EXPECT_EQ(lookups.load(), 1);
}

// Texts used as formats keep the placeholders their callers fill.
TEST_F(TextsTest, TableIsAPropertyListWithTheFormatPlaceholders) {
    const auto table = platform::readPropertyListFile(Resources + QStringLiteral("/en.lproj/Localizable.strings"));
    ASSERT_TRUE(table.ok());
    const QVariantMap texts = table->toMap();
    const struct {
        const char* key;
        int textArguments;
        int integerArguments;
    } rows[] = {
        {"LOC_EnvironmentMismatchErrorText", 2, 0}, {"LOC_TSSCustomerCorvanaIdSessionMessage", 2, 0},
        {"LOC_LMMinimizeErrorMessage", 0, 1},       {"LOC_DeviceInvitation", 0, 2},
        {"LOC_TSDisplay", 0, 3},                    {"LOC_TSViewDisplay", 0, 2},
        {"LOC_DevicesAvailableInOSSelection", 0, 1}, {"LOC_TSQuilletModePermissionMessage", 1, 0},
        {"LOC_TSSServerCommunicationErrorMsg", 0, 0}, {"LOC_AllDeviceValidationFailed", 0, 0},
        {"LOC_CloseWindowTitleForQuillet", 1, 0},    {"LOC_TSSCloseAllSessionsForQuillet", 2, 0},
        {"LOC_TSSCloseAllSessionsForQuilletAfterContinue", 2, 0}, {"LOC_OutpostVersionMismatchMessage", 2, 0},
        {"LOC_OutpostVersionMismatchMessage2", 1, 0},
    };
    for (const auto& row : rows) {
        const QString text = texts.value(QString::fromLatin1(row.key)).toString();
        ASSERT_FALSE(text.isEmpty()) << row.key;
        EXPECT_EQ(text.count(QStringLiteral("%@")), row.textArguments) << row.key;
        EXPECT_EQ(text.count(QStringLiteral("%ld")), row.integerArguments) << row.key;
    }
}

// The words of a key ("LOC_KelvaneReenableButtonToolTip": "kelvane reenable
// button tool tip"), as a text made from the key would read.
QString wordsOfKey(QString key) {
    key.remove(QRegularExpression(QStringLiteral("^LOC_")));
    key.replace(u'_', u' ');
    key.replace(QRegularExpression(QStringLiteral("([a-z0-9])([A-Z])")), QStringLiteral("\\1 \\2"));
    key.replace(QRegularExpression(QStringLiteral("([A-Z]+)([A-Z][a-z])")), QStringLiteral("\\1 \\2"));
    return key.toLower().simplified();
}

// Every text is written for the advisor: none spells its key, and none ends
// in the word of what the key names (a tool tip, a placeholder, a button).
TEST_F(TextsTest, NoTextIsMadeFromItsKey) {
    const auto table = platform::readPropertyListFile(Resources + QStringLiteral("/en.lproj/Localizable.strings"));
    ASSERT_TRUE(table.ok());
    // Keys named after their texts, which read right as they are.
    const QSet<QString> namedAfterTheirText{
        QStringLiteral("LOC_ScreenSharingRequest"), QStringLiteral("LOC_SessionCreationFailedTitle"), QStringLiteral("LOC_ResetOutpostPassword"),
        QStringLiteral(" has signed in to "),
        // Buttons, menu items and step titles whose key is their text.
        QStringLiteral("LOC_BeginTest"), QStringLiteral("LOC_CollectLogs"), QStringLiteral("LOC_CustomerJoined"), QStringLiteral("LOC_DevicesFound"),
        QStringLiteral("LOC_EndSession"), QStringLiteral("LOC_HideDevices"), QStringLiteral("LOC_ShowDevices"), QStringLiteral("LOC_SubmitLogs"),
        QStringLiteral("LOC_SeeAllMessages"), QStringLiteral("LOC_TSRunReport"), QStringLiteral("LOC_TSTryAgain"), QStringLiteral("LOC_TryAgain"), QStringLiteral("LOC_VerifyCustomer"),
        QStringLiteral("LOC_TSAccessDenied"), QStringLiteral("LOC_TSReConnect"), QStringLiteral("LOC_TSSCloseWindow"),
        QStringLiteral("LOC_TSSEnterFullScreen"), QStringLiteral("LOC_TSSExitFullScreen"), QStringLiteral("LOC_TSViewAllDisplays"),
        QStringLiteral("NimbraIds"), QStringLiteral("Sign In"), QStringLiteral("Sign Out"),
        // Quoted as it stands.
        QStringLiteral("unknown Realm")};
    static const QRegularExpression keyWordEnding(
        QStringLiteral("\\b(msg|tool ?tip|place ?holder|button|btn|lbl|len)$"), QRegularExpression::CaseInsensitiveOption);
    QStringList madeFromKeys;
    const QVariantMap texts = table->toMap();
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
        const QString text = it.value().toString().simplified();
        // The key's words, with or without the product's prefix ("TSS", "TS").
        const QString words = wordsOfKey(it.key());
        const QString unprefixed = QString(words).remove(QRegularExpression(QStringLiteral("^tss? ")));
        const bool spellsKey = (text.count(u' ') >= 2 && text.toLower() == words) || (text.count(u' ') >= 1 && text.toLower() == unprefixed);
        if ((spellsKey && !namedAfterTheirText.contains(it.key())) || keyWordEnding.match(text).hasMatch())
            madeFromKeys.append(it.key() + QStringLiteral(": ") + text);
    }
    EXPECT_TRUE(madeFromKeys.isEmpty()) << madeFromKeys.join(u'\n').toStdString();
}

// Every key that the application's code looks up has its text: none shows
// as its key.
TEST_F(TextsTest, EveryKeyTheCodeLooksUpHasItsText) {
    const auto table = platform::readPropertyListFile(Resources + QStringLiteral("/en.lproj/Localizable.strings"));
    ASSERT_TRUE(table.ok());
    const QVariantMap texts = table->toMap();
    static const QRegularExpression key(QStringLiteral("\"(LOC_[A-Za-z0-9_]+)\""));
    QStringList missing;
    QDirIterator files(testing_support::besideProgram(QStringLiteral(TESSERA_APP_SOURCES)), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (path.contains(QStringLiteral("/tests/")))
            continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString source = QString::fromUtf8(file.readAll());
        for (auto found = key.globalMatch(source); found.hasNext();)
            if (const QString name = found.next().captured(1); !texts.contains(name) && !missing.contains(name))
                missing.append(name + QStringLiteral(" (") + QFileInfo(path).fileName() + u')');
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u'\n').toStdString();
}

TEST_F(TextsTest, FontsAreMadeOnceWithTheirSizes) {
    EXPECT_EQ(Fonts::system().pointSizeF(), 13.0);
    EXPECT_EQ(Fonts::menu().pointSizeF(), 14.0);
    EXPECT_EQ(&Fonts::system(), &Fonts::system());
}
