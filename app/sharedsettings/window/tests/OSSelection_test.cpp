// The operating-system choice of the shared-settings window: the boxes and
// the session's "iOSSession", the check when the screen shows, and the
// wording of the advisor's authorization errors.

#include "app/Tessera/composition/SharedSettingsComposition.h"
#include "app/sharedsettings/data/tests/ShareFlowTestSupport.h"

#include "app/foundation/LocalizedText.h"
#include "app/sharedsettings/window/SharedSettingsErrorTexts.h"
#include "app/sharedsettings/window/SharedSettingsOSSelectionViewModel.h"
#include "platform/LocalIdentityMessaging.h"

#include <QUrl>
#include <QWidget>

namespace {

using namespace shareflow_testing;
using tessera::OS;
using tessera::SharedSettingsOSSelectionViewModel;

class OSSelectionTest : public ShareFlowTest {
public:
    void SetUp() override {
        ShareFlowTest::SetUp();
        tessera::setLocalizedTextLookupForTesting([](const QString& key) { return key; });
        selection = std::make_shared<SharedSettingsOSSelectionViewModel>(
            tessera::composition::sharedSettingsApplication(tessera::TSMainViewController::sharedController())->mode());
        viewModel = selection;
    }
    void TearDown() override {
        tessera::setLocalizedTextLookupForTesting(nullptr);
        ShareFlowTest::TearDown();
    }

    static std::optional<QString> linkOf(const platform::AttributedString& text) {
        for (const auto& run : text.runs()) {
            if (run.attributes.link)
                return run.attributes.link->toString();
        }
        return std::nullopt;
    }

    // Made once SetUp has the test's coordinator.
    std::shared_ptr<SharedSettingsOSSelectionViewModel> selection;
    QWidget screen;
    QWidget* macOSBox = new QWidget(&screen);
    QWidget* iOSBox = new QWidget(&screen);
};

TEST_F(OSSelectionTest, AChoiceHighlightsItsBoxAndWritesTheSessionsSystem) {
    const auto session = prepareRequest({{"lsid", "L-1"}});
    selection->selectMacOSView(macOSBox, iOSBox);
    EXPECT_EQ(selection->selectedOS(), OS::macOS);
    EXPECT_EQ(session->customerSessionInfo().value("iOSSession").toString(), "NO");
    EXPECT_EQ(iOSBox->palette().color(QPalette::Window), QColor(Qt::transparent));
    EXPECT_NE(macOSBox->palette().color(QPalette::Window), QColor(Qt::transparent));

    selection->selectiOSView(macOSBox, iOSBox);
    EXPECT_EQ(selection->selectedOS(), OS::iOS);
    EXPECT_EQ(session->customerSessionInfo().value("iOSSession").toString(), "YES");
    EXPECT_EQ(macOSBox->palette().color(QPalette::Window), QColor(Qt::transparent));

    // Without boxes only the choice is kept.
    selection->selectMacOSView(nullptr, iOSBox);
    EXPECT_EQ(selection->selectedOS(), OS::macOS);
    EXPECT_EQ(session->customerSessionInfo().value("iOSSession").toString(), "YES");
}

TEST_F(OSSelectionTest, EachAppearanceKeepsTheScreensChoiceAndSetsTheShareType) {
    const auto session = prepareRequest();
    setProfile({{"isSSTAuthorized", true}});
    selection->selectMacOSView(macOSBox, iOSBox);
    selection->validateMandatoryParametersAndInitializeView({&screen, macOSBox, iOSBox});
    EXPECT_EQ(selection->shareType(), QStringLiteral("SST"));
    EXPECT_EQ(selection->selectedOS(), OS::macOS);
    EXPECT_EQ(session->customerSessionInfo().value("iOSSession").toString(), "NO");
    EXPECT_EQ(iOSBox->palette().color(QPalette::Window), QColor(Qt::transparent));

    selection->selectiOSView(macOSBox, iOSBox);
    selection->validateMandatoryParametersAndInitializeView({&screen, macOSBox, iOSBox});
    EXPECT_EQ(selection->selectedOS(), OS::iOS);
    EXPECT_EQ(session->customerSessionInfo().value("iOSSession").toString(), "YES");
}

TEST_F(OSSelectionTest, SheetTitlesFollowTheErrorCode) {
    const QList<std::pair<qint64, std::optional<QString>>> cases = {
        {1077, "LOC_SessionCreationFailedTitle"}, {1015, "LOC_TSNimbraNotLoggedInMessage1"}, {1007, std::nullopt},
        {1008, std::nullopt}, {11111, std::nullopt}, {701, "LOC_SessionCreationFailedTitle"},
    };
    for (const auto& [code, title] : cases)
        EXPECT_EQ(tessera::sharedsettings_errors::sheetTitle(code), title) << code;
}

TEST_F(OSSelectionTest, AuthorizationErrorsInSharedSettingsWording) {
    const QString settings = QUrl::fromLocalFile(platform::LocalIdentityMessaging::defaultPath()).toString();
    struct Case {
        const char* name;
        qint64 code;
        std::optional<qint64> autoLogin;
        std::optional<QStringList> configuredIds;
        QVariant profileIds;
        QStringList accounts;
        std::optional<QStringList> parts;  // texts the result holds, in order; none: no text
        std::optional<QString> link;
    };
    const QList<Case> cases = {
        {"1007", 1007, {}, {}, {}, {}, QStringList{"LOC_SharedSettingsQuilletModePermissionMessage"}, {}},
        {"1008", 1008, {}, {}, {}, {}, QStringList{"LOC_SharedSettingsStandaloneModeTesseraPermissionMessage"}, {}},
        {"1015 automatic", 1015, 1, {}, {}, {},
         QStringList{"LOC_AutoRegistrationFailureErrorMessage LOC_NimbraNotMappedMessageStep1", "LOC_SubmitFeedback",
                     "LOC_AutoRegistrationFailureErrorMsg2"},
         {}},
        {"1015 account signed in", 1015, {}, {}, {}, {"advisor@corvana.example"}, std::nullopt, {}},
        {"1015 no account", 1015, {}, {}, QVariantList{"a@corvana.example", "b@corvana.example", "c@corvana.example"}, {},
         QStringList{"LOC_SharedSettingsNimbraNotLoggedInSystemPreferenceMessage", "LOC_TSNimbraNotLoggedInMessage3",
                     "LOC_NimbraIdConfiguredMessage\na@corvana.example"},
         settings},
        {"1077 automatic", 1077, 1, {}, {}, {}, QStringList{"LOC_AutoRegistrationFailureErrorMessage", "LOC_SubmitFeedback"}, {}},
        {"1077 no list", 1077, {}, {}, {}, {}, std::nullopt, {}},
        {"1077 empty list", 1077, {}, QStringList{}, {}, {},
         QStringList{"LOC_NimbraNotMappedMessage LOC_NimbraNotMappedMessageStep1", "LOC_NimbraNotMappedMessageStep2",
                     "LOC_NimbraNotMappedMessageStep3"},
         QString()},
        {"1077 configured", 1077, {}, QStringList{"a@corvana.example"}, QVariantList{"a@corvana.example"}, {},
         QStringList{"LOC_SharedSettingsNimbraNotLoggedInSystemPreferenceMessage", "LOC_TSNimbraNotLoggedInMessage3",
                     "a@corvana.example"},
         settings},
        {"1077 configured, profile ids not texts", 1077, {}, QStringList{"a@corvana.example"}, QVariantList{1, 2}, {},
         std::nullopt, {}},
        {"11111", 11111, {}, {}, {}, {},
         QStringList{"LOC_AutoRegistrationFailureErrorMessage LOC_NimbraNotMappedMessageStep1", "LOC_SubmitFeedback"}, {}},
        {"other", 701, {}, {}, {}, {}, std::nullopt, {}},
    };
    prepareRequest();
    selection->setShareType(QStringLiteral("SST"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap advisor;
        if (c.profileIds.isValid())
            advisor.insert("NimbraIds", c.profileIds);
        setProfile(advisor);
        setAccounts(c.accounts);
        const auto text = selection->authorizationErrorText(c.code, c.autoLogin, c.configuredIds);
        ASSERT_EQ(text.has_value(), c.parts.has_value());
        if (!text)
            continue;
        qsizetype from = 0;
        for (const QString& part : *c.parts) {
            const qsizetype at = text->string().indexOf(part, from);
            EXPECT_GE(at, 0) << part.toStdString() << " in " << text->string().toStdString();
            from = at < 0 ? from : at + part.size();
        }
        if (c.link) {
            EXPECT_EQ(linkOf(*text).value_or(QString()), *c.link);
        }
    }

    // The screen-sharing wording of the same record.
    selection->setShareType(QStringLiteral("SSR"));
    setProfile({});
    const auto screenSharing = selection->authorizationErrorText(1008, std::nullopt, std::nullopt);
    ASSERT_TRUE(screenSharing);
    EXPECT_EQ(screenSharing->string(), "LOC_TSStandaloneModeTesseraPermissionMessage");
}

TEST_F(OSSelectionTest, TheLaunchScreensTableDiffersInItsOwnCells) {
    using namespace tessera::sharedsettings_errors;
    ErrorContext context;
    context.autoLogin = 1;
    context.feedbackLink = QStringLiteral("feedback://x");
    const auto launch = authorizationErrorData(ErrorTable::Launch, 1015, context);
    const auto selection = authorizationErrorData(ErrorTable::OSSelection, 1015, context);
    ASSERT_TRUE(launch && selection);
    EXPECT_EQ(launch->sharedSettingsPrefix, "LOC_AutoRegistrationFailureErrorMessage");
    EXPECT_FALSE(launch->sharedSettingsSuffix);
    EXPECT_EQ(selection->sharedSettingsPrefix, "LOC_AutoRegistrationFailureErrorMessage LOC_NimbraNotMappedMessageStep1");
    EXPECT_EQ(selection->sharedSettingsSuffix, "LOC_AutoRegistrationFailureErrorMsg2");
    EXPECT_EQ(launch->sharedSettingsHyperlink, (tessera::Hyperlink{"LOC_SubmitFeedback", "feedback://x"}));

    // A profile list that is not texts stops only the operating-system choice's text.
    context.autoLogin.reset();
    context.configuredIds = QStringList{"a@corvana.example"};
    context.profileNimbraIds = QVariantList{1};
    EXPECT_TRUE(authorizationErrorData(ErrorTable::Launch, 1077, context));
    EXPECT_FALSE(authorizationErrorData(ErrorTable::OSSelection, 1077, context));

    EXPECT_EQ(configuredIdNote(QVariantList{}), "\n\n");
    EXPECT_EQ(configuredIdNote(QVariantList{"first@corvana.example", "second@corvana.example"}),
              "\n\nLOC_NimbraIdConfiguredMessage\nfirst@corvana.example");
}

} // namespace
