#include "app/foundation/Fonts.h"
#include "app/foundation/Localization.h"
#include "app/foundation/LocalizedText.h"
#include "app/foundation/SSRLocalizations.h"
#include "app/foundation/SharedSettingsLocalizations.h"

#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "testing/BuildPaths.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QMap>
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
    EXPECT_EQ(SharedSettingsLocalizations::TSSCancelLabelTitle(), Localization::TSSCancelLabelTitle());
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
        {"LOC_OutpostVersionMismatchMessage2", 1, 0}, {"LOC_TesseraInitiatedByHost", 1, 0},
    };
    for (const auto& row : rows) {
        const QString text = texts.value(QString::fromLatin1(row.key)).toString();
        ASSERT_FALSE(text.isEmpty()) << row.key;
        EXPECT_EQ(text.count(QStringLiteral("%@")), row.textArguments) << row.key;
        EXPECT_EQ(text.count(QStringLiteral("%ld")), row.integerArguments) << row.key;
    }
}

// The words of a key ("LOC_KelvaneReenableButtonToolTip": "kelvane reenable
// button tool tip"; "LOC_NimbraNotMappedMessageStep1": "... step 1"), as a
// text made from the key would read.
QStringList wordsOfKey(QString key) {
    key.remove(QRegularExpression(QStringLiteral("^LOC_")));
    key.replace(u'_', u' ');
    key.replace(QRegularExpression(QStringLiteral("([a-z0-9])([A-Z])")), QStringLiteral("\\1 \\2"));
    key.replace(QRegularExpression(QStringLiteral("([A-Z]+)([A-Z][a-z])")), QStringLiteral("\\1 \\2"));
    key.replace(QRegularExpression(QStringLiteral("([A-Za-z])([0-9])")), QStringLiteral("\\1 \\2"));
    return key.toLower().split(u' ', Qt::SkipEmptyParts);
}

// A text's words, as a reader compares them with a key's: no case, no
// punctuation.
QStringList wordsOfText(const QString& text) {
    static const QRegularExpression punctuation(QStringLiteral("[^\\w%@]+"));
    return text.toLower().replace(punctuation, QStringLiteral(" ")).split(u' ', Qt::SkipEmptyParts);
}

enum class Made { No, FromTheWholeKey, FromAMessageKey, FromATitleKey, BehindAPrefix };

// How a text spells its key: whole, with its product prefix ("TS", "TSS")
// and what it names ("Title", "Message", "Label", a number) dropped, or with
// the rest of a prefix the key's words ran into ("TSLAStandaloneError":
// "La standalone error").
Made madeFromKey(const QString& key, const QString& text) {
    const QStringList textWords = wordsOfText(text);
    if (textWords.isEmpty())
        return Made::No;
    QStringList keyWords = wordsOfKey(key);
    if (textWords == keyWords && textWords.size() >= 2)
        return Made::FromTheWholeKey;
    static const QSet<QString> prefixes{QStringLiteral("ts"), QStringLiteral("tss")};
    if (!keyWords.isEmpty() && prefixes.contains(keyWords.first()))
        keyWords.removeFirst();
    if (textWords == keyWords && textWords.size() >= 2)
        return Made::FromTheWholeKey;
    // A glued prefix: the text's first word ends the key's.
    if (textWords.size() >= 2 && textWords.size() == keyWords.size() && textWords.mid(1) == keyWords.mid(1) &&
        keyWords.first().size() > textWords.first().size() && keyWords.first().endsWith(textWords.first()))
        return Made::BehindAPrefix;
    static const QSet<QString> messages{QStringLiteral("message"), QStringLiteral("msg"), QStringLiteral("text")};
    static const QSet<QString> titles{QStringLiteral("title"), QStringLiteral("label"), QStringLiteral("lbl")};
    static const QRegularExpression number(QStringLiteral("^[0-9]+$"));
    bool droppedAMessage = false;
    while (keyWords.size() > 1) {
        const QString last = keyWords.last();
        if (!messages.contains(last) && !titles.contains(last) && !number.match(last).hasMatch())
            break;
        droppedAMessage = droppedAMessage || messages.contains(last);
        keyWords.removeLast();
        if (textWords == keyWords)
            return droppedAMessage ? Made::FromAMessageKey : textWords.size() >= 3 ? Made::FromATitleKey : Made::No;
        if (textWords.size() >= 2 && textWords.size() == keyWords.size() && textWords.mid(1) == keyWords.mid(1) &&
            keyWords.first().size() > textWords.first().size() && keyWords.first().endsWith(textWords.first()))
            return Made::BehindAPrefix;
    }
    return Made::No;
}

// The test's rules catch each way a text is made from its key.
TEST(TextsMadeFromKeys, EachWayIsCaught) {
    const struct {
        const char* key;
        const char* text;
        Made made;
    } rows[] = {
        {"LOC_AutoRegistrationFailureErrorMsg1", "Auto registration failure error msg 1", Made::FromTheWholeKey},
        {"LOC_Step5Current", "Step 5 current", Made::FromTheWholeKey},
        {"LOC_TSNimbraNotLoggedInMessage3", "Nimbra not logged in message 3", Made::FromTheWholeKey},
        {"LOC_TSInvalidUserLoggedInMessage", "Invalid user logged in", Made::FromAMessageKey},
        {"LOC_SigningMessage", "Signing", Made::FromAMessageKey},
        {"LOC_TSStandaloneModePermissionTitle", "Standalone mode permission", Made::FromATitleKey},
        {"LOC_TSSTesseraScreenSharingStartTitle", "Tessera screen sharing start", Made::FromATitleKey},
        {"LOC_TSLAStandaloneError", "La standalone error", Made::BehindAPrefix},
        {"LOC_TSOSXUpdateErrorTitle", "Osx update error", Made::BehindAPrefix},
        // Written for people.
        {"LOC_SigningMessage", "Signing in\u2026", Made::No},
        {"LOC_TSSCancelLabelTitle", "Cancel", Made::No},
        {"LOC_TSContinueSessionTitle", "Continue Session", Made::No},
        {"LOC_MenuAboutTessera", "About Tessera", Made::No},
        {"LOC_TSLAStandaloneError", "Tessera cannot start on its own here.", Made::No},
    };
    for (const auto& row : rows)
        EXPECT_EQ(madeFromKey(QString::fromLatin1(row.key), QString::fromUtf8(row.text)), row.made) << row.key;
}

// Every text is written for the advisor: none spells its key, and none ends
// in the word of what the key names (a tool tip, a placeholder, a button) or
// is a word that says nothing on its own.
TEST_F(TextsTest, NoTextIsMadeFromItsKey) {
    const auto table = platform::readPropertyListFile(Resources + QStringLiteral("/en.lproj/Localizable.strings"));
    ASSERT_TRUE(table.ok());
    // Keys named after their texts, each beside why its text reads right as it is.
    const QMap<QString, const char*> namedAfterTheirText{
        {QStringLiteral("LOC_ScreenSharingRequest"), "the request window's title"},
        {QStringLiteral("LOC_SessionCreationFailedTitle"), "an alert's title over the message that says why"},
        {QStringLiteral("LOC_ResetOutpostPassword"), "a link that names what it opens"},
        {QStringLiteral(" has signed in to "), "the middle of a log line between the advisor and the realm, never shown"},
        {QStringLiteral("LOC_TSSServerCommunicationErrorTitle"), "an alert's title over the message that says why"},
        {QStringLiteral("LOC_BeginTest"), "a button: a verb and what it acts on"},
        {QStringLiteral("LOC_CollectLogs"), "a button: a verb and what it acts on"},
        {QStringLiteral("LOC_CustomerJoined"), "a step's title, done"},
        {QStringLiteral("LOC_DevicesFound"), "a step's title, done"},
        {QStringLiteral("LOC_EndSession"), "a button: a verb and what it acts on"},
        {QStringLiteral("LOC_HideDevices"), "a menu item: a verb and what it acts on"},
        {QStringLiteral("LOC_ShowDevices"), "a menu item: a verb and what it acts on"},
        {QStringLiteral("LOC_SubmitLogs"), "a button: a verb and what it acts on"},
        {QStringLiteral("LOC_SeeAllMessages"), "a button: a verb and what it acts on"},
        {QStringLiteral("LOC_TSRunReport"), "a button: a verb and what it acts on"},
        {QStringLiteral("LOC_TSTryAgain"), "a button the desktop's own dialogs name so"},
        {QStringLiteral("LOC_TryAgain"), "a button the desktop's own dialogs name so"},
        {QStringLiteral("LOC_VerifyCustomer"), "a button: a verb and what it acts on"},
        {QStringLiteral("LOC_TSAccessDenied"), "an alert's title over the message that says why"},
        {QStringLiteral("LOC_TSSCloseWindow"), "a menu item: a verb and what it acts on"},
        {QStringLiteral("LOC_TSSEnterFullScreen"), "a menu item the desktop names so"},
        {QStringLiteral("LOC_TSSExitFullScreen"), "a menu item the desktop names so"},
        {QStringLiteral("LOC_TSViewAllDisplays"), "a menu item: a verb and what it acts on"},
        {QStringLiteral("LOC_TSSTesseraScreenSharingTitle"), "the advisor window's title before a session"},
        {QStringLiteral("NimbraIds"), "a caption over the list of accounts"},
        {QStringLiteral("Sign In"), "the name of the event in a log line, never shown"},
        {QStringLiteral("Sign Out"), "the name of the event in a log line, never shown"}};
    static const QRegularExpression keyWordEnding(
        QStringLiteral("\\b(msg|tool ?tip|place ?holder|button|btn|lbl|len)$"), QRegularExpression::CaseInsensitiveOption);
    // Words a heading or a button cannot stand on alone.
    static const QSet<QString> sayNothing{QStringLiteral("Alert"), QStringLiteral("Not"), QStringLiteral("!")};
    static const QRegularExpression keyInText(QStringLiteral("\\bLOC_"));
    QStringList madeFromKeys;
    const QVariantMap texts = table->toMap();
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
        const QString text = it.value().toString().simplified();
        const bool made = madeFromKey(it.key(), text) != Made::No && !namedAfterTheirText.contains(it.key());
        if (made || keyWordEnding.match(text).hasMatch() || sayNothing.contains(text) || keyInText.match(text).hasMatch())
            madeFromKeys.append(it.key() + QStringLiteral(": ") + text);
    }
    EXPECT_TRUE(madeFromKeys.isEmpty()) << madeFromKeys.size() << " texts:\n" << madeFromKeys.join(u'\n').toStdString();
    // The list lets off only texts that still spell their keys.
    for (auto it = namedAfterTheirText.cbegin(); it != namedAfterTheirText.cend(); ++it)
        EXPECT_NE(madeFromKey(it.key(), texts.value(it.key()).toString().simplified()), Made::No)
            << it.key().toStdString() << " (" << it.value() << ") no longer needs letting off";
}

// The application's sources, tests left out, by path.
QMap<QString, QString> applicationSources() {
    QMap<QString, QString> sources;
    QDirIterator files(testing_support::besideProgram(QStringLiteral(TESSERA_APP_SOURCES)), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (path.contains(QStringLiteral("/tests/")))
            continue;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            sources.insert(path, QString::fromUtf8(file.readAll()));
        else
            ADD_FAILURE() << "unreadable: " << path.toStdString();
    }
    return sources;
}

// Every key that the application's code looks up has its text: none shows
// as its key.
// A step of the shared-settings progress is announced by what it does, not
// by its number and state alone ("Step 4 in progress"); each keeps its
// number and counts in their order.
TEST_F(TextsTest, EachStepAnnouncementNamesItsStep) {
    const auto table = platform::readPropertyListFile(Resources + QStringLiteral("/en.lproj/Localizable.strings"));
    ASSERT_TRUE(table.ok());
    const QVariantMap texts = table->toMap();
    static const QRegularExpression stateWords(
        QStringLiteral("\\b(step|in progress|completed|done|failed)\\b|%ld|[^\\w]"), QRegularExpression::CaseInsensitiveOption);
    const struct {
        const char* key;
        int counts;
    } rows[] = {{"LOC_Step1Completed", 1}, {"LOC_Step1Current", 1}, {"LOC_Step2Completed", 2}, {"LOC_Step2Current", 2},
                {"LOC_Step3Completed", 2}, {"LOC_Step3Current", 2}, {"LOC_Step4Completed", 1}, {"LOC_Step4Current", 1},
                {"LOC_Step5Completed", 1}, {"LOC_Step5Current", 1}, {"LOC_ProgressStep1FailureLabel", 1}, {"LOC_ProgressStep2FailureLabel", 2},
                {"LOC_ProgressStep3FailureLabel", 2}, {"LOC_ProgressStep4FailureLabel", 1}, {"LOC_ProgressStep5FailureLabel", 1}};
    for (const auto& row : rows) {
        const QString text = texts.value(QString::fromLatin1(row.key)).toString();
        SCOPED_TRACE(row.key);
        EXPECT_EQ(text.count(QStringLiteral("%ld")), row.counts) << text.toStdString();
        EXPECT_TRUE(text.startsWith(QStringLiteral("Step %ld"))) << text.toStdString();
        EXPECT_FALSE(QString(text).remove(stateWords).isEmpty()) << "names no step: " << text.toStdString();
    }
}

TEST_F(TextsTest, EveryKeyTheCodeLooksUpHasItsText) {
    const auto table = platform::readPropertyListFile(Resources + QStringLiteral("/en.lproj/Localizable.strings"));
    ASSERT_TRUE(table.ok());
    const QVariantMap texts = table->toMap();
    static const QRegularExpression key(QStringLiteral("\"(LOC_[A-Za-z0-9_]+)\""));
    QStringList missing;
    const QMap<QString, QString> sources = applicationSources();
    ASSERT_FALSE(sources.isEmpty());
    for (auto source = sources.cbegin(); source != sources.cend(); ++source)
        for (auto found = key.globalMatch(*source); found.hasNext();)
            if (const QString name = found.next().captured(1); !texts.contains(name) && !missing.contains(name))
                missing.append(name + QStringLiteral(" (") + QFileInfo(source.key()).fileName() + u')');
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u'\n').toStdString();
}

// A text with a format ("%@", "%ld") reaches the screen filled: wherever the
// code looks it up by its key or through a holder, the lookup is the format's
// (localizedFormat, formattedText), never the bare text with its
// placeholders. Keys listed in tables are formatted where the table is read.
TEST_F(TextsTest, EveryFormatIsFilledWhereItIsLookedUp) {
    const auto table = platform::readPropertyListFile(Resources + QStringLiteral("/en.lproj/Localizable.strings"));
    ASSERT_TRUE(table.ok());
    static const QRegularExpression placeholder(QStringLiteral("%(@|l?[dus])"));
    QSet<QString> formats;
    const QVariantMap entries = table->toMap();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        if (placeholder.match(it.value().toString()).hasMatch())
            formats.insert(it.key());
    ASSERT_TRUE(formats.contains(QStringLiteral("LOC_RemoteUnanswered")));
    ASSERT_TRUE(formats.contains(QStringLiteral("LOC_DeviceFound")));

    static const QRegularExpression lookup(QStringLiteral("localizedText\\((?:QStringLiteral|QLatin1String)?\\(?\"(LOC_\\w+)\""));
    static const QRegularExpression holder(QStringLiteral("TS_LOCALIZED_TEXT\\((\\w+),\\s*\"(LOC_\\w+)\""));
    static const QRegularExpression filled(QStringLiteral("localizedFormat\\(|formattedText\\("));
    QMap<QString, QStringList> sources;
    const QMap<QString, QString> files = applicationSources();
    for (auto source = files.cbegin(); source != files.cend(); ++source)
        sources.insert(QFileInfo(source.key()).fileName(), source->split(u'\n'));
    ASSERT_FALSE(sources.isEmpty());
    // A statement may begin on the line before.
    const auto filledAt = [](const QStringList& lines, qsizetype line) {
        return filled.match(lines.at(line)).hasMatch() || (line > 0 && filled.match(lines.at(line - 1)).hasMatch());
    };
    QStringList holders;
    QStringList raw;
    for (auto source = sources.cbegin(); source != sources.cend(); ++source)
        for (qsizetype line = 0; line < source->size(); ++line) {
            if (const auto declared = holder.match(source->at(line)); declared.hasMatch() && formats.contains(declared.captured(2)))
                holders.append(declared.captured(1));
            for (auto found = lookup.globalMatch(source->at(line)); found.hasNext();)
                if (formats.contains(found.next().captured(1)) && !filledAt(*source, line))
                    raw.append(source.key() + u':' + QString::number(line + 1) + QStringLiteral(": ") + source->at(line).trimmed());
        }
    for (const QString& name : std::as_const(holders)) {
        const QRegularExpression read(QStringLiteral("::%1\\(\\)").arg(name));
        // A holder's text handed on as it is ("return A::Text();") is checked where it is read.
        const QRegularExpression handedOn(QStringLiteral("return \\w+::%1\\(\\);").arg(name));
        for (auto source = sources.cbegin(); source != sources.cend(); ++source)
            for (qsizetype line = 0; line < source->size(); ++line)
                if (read.match(source->at(line)).hasMatch() && !handedOn.match(source->at(line)).hasMatch() && !filledAt(*source, line))
                    raw.append(source.key() + u':' + QString::number(line + 1) + QStringLiteral(": ") + source->at(line).trimmed());
    }
    EXPECT_TRUE(raw.isEmpty()) << "formats shown with their placeholders:\n" << raw.join(u'\n').toStdString();
}

TEST_F(TextsTest, FontsAreMadeOnceWithTheirSizes) {
    EXPECT_EQ(Fonts::system().pointSizeF(), 13.0);
    EXPECT_EQ(Fonts::menu().pointSizeF(), 14.0);
    EXPECT_EQ(&Fonts::system(), &Fonts::system());
}
