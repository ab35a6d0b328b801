// The console request's error catalogue: the text and buttons of each error,
// and the recovery of each button by error and host join.

#include "app/channels/operations/tests/OperationTestSupport.h"

#include "app/console/ConsoleErrors.h"
#include "app/foundation/LocalizedText.h"

namespace {

using namespace tessera::console;
using Action = Recovery::Action;

// Pairs each console error with what the user is shown and with what each button then does. The
// first test turns errors into presentations under one shared context and checks their text parts,
// links and button titles. The second derives the host's join state from its request details, then
// looks up the recovery by error code, join state and button tag. Both work on plain values,
// without a window.
class ConsoleErrorsTest : public operations_testing::OperationTest {};

TEST_F(ConsoleErrorsTest, EachErrorsTextAndButtons) {
    const ErrorTextContext context{"com.corvana.windlass://help", "https://download.example/console", "Quillet", "1.2", "1.3"};
    // Returns the first linked part, or an empty string if there is none, so a match with a
    // context address also proves that a link is present.
    const auto link = [](const ErrorPresentation& presentation) {
        for (const ErrorTextPart& part : presentation.parts)
            if (part.link)
                return *part.link;
        return QString();
    };
    EXPECT_EQ(link(presentationFor(consoleError(SessionFailed), context)), context.helpLink);
    EXPECT_EQ(link(presentationFor(consoleError(LicenseLimit), context)), context.helpLink);
    EXPECT_EQ(link(presentationFor(consoleError(NotInstalled), context)), context.downloadAddress);
    const ErrorPresentation mismatch = presentationFor(consoleError(VersionMismatch), context);
    EXPECT_TRUE(mismatch.needsConsoleDetails);
    // Both version strings from the context must be in the first part, in either order.
    EXPECT_TRUE(mismatch.parts.front().text.contains("1.2") && mismatch.parts.front().text.contains("1.3"));
    EXPECT_EQ(link(mismatch), context.downloadAddress);

    const ErrorPresentation chat = presentationFor(consoleError(ChatNotSent), context);
    EXPECT_EQ(chat.tryAgainTitle, tessera::localizedText("LOC_GoBackTitle"));
    EXPECT_TRUE(chat.parts.front().text.contains("Quillet"));
    EXPECT_EQ(presentationFor(consoleError(EmailNotSent), context).tryAgainTitle, tessera::localizedText("LOC_GoBackTitle"));
    EXPECT_TRUE(presentationFor(consoleError(SignInFailed), context).showsBothButtons);
    EXPECT_EQ(presentationFor(consoleError(SessionFailed), context).tryAgainTitle, tessera::localizedText("LOC_TSTryAgain"));

    // An error from a foreign domain is shown by its own description alone, as a single part
    // without a link.
    const ErrorPresentation other = presentationFor(platform::Error("elsewhere", 9, QStringLiteral("Something broke")), context);
    ASSERT_EQ(other.parts.size(), 1u);
    EXPECT_EQ(other.parts.front(), (ErrorTextPart{"Something broke", std::nullopt}));

    // Console errors do not share one domain: the sign-in failure carries a different one from the
    // missing installation.
    EXPECT_EQ(consoleError(NotInstalled).domain(), "com.corvana.Halyard");
    EXPECT_EQ(consoleError(SignInFailed).domain(), "serverResponseErrorDomain");
}

TEST_F(ConsoleErrorsTest, TheRecoveryOfEachButton) {
    EXPECT_EQ(joinStateOf({}), JoinState::NotAsked);
    // The flag alone does not decide: with YES, type RA gives Pending while TS gives OtherType.
    EXPECT_EQ(joinStateOf({{"JOIN_SS_FLAG", "YES"}, {"SS_TYPE", "RA"}}), JoinState::Pending);
    EXPECT_EQ(joinStateOf({{"JOIN_SS_FLAG", "YES"}, {"SS_TYPE", "TS"}}), JoinState::OtherType);

    struct Case {
        qint64 code;
        JoinState join;
        int tag;
        Recovery recovery;
    };
    // The two flags in a Recovery follow the error code and stay the same whatever the tag or join
    // state; only the action changes. Close closes the window even for the unknown code 9 or with
    // a join pending. For SessionFailed, Try Again gives NewKey when no join was asked and Join
    // when one is pending, but VersionMismatch goes to its check despite a pending join. Tag 7
    // belongs to neither button, so the action is Nothing.
    const std::vector<Case> cases{
        {SessionFailed, JoinState::NotAsked, TryAgainTag, {true, true, Action::NewKey}},
        {SessionFailed, JoinState::Pending, TryAgainTag, {true, true, Action::Join}},
        {LicenseLimit, JoinState::OtherType, TryAgainTag, {true, true, Action::Nothing}},
        {SessionFailed, JoinState::Pending, CloseTag, {true, true, Action::CloseWindow}},
        {NotInstalled, JoinState::NotAsked, TryAgainTag, {true, true, Action::InstallationCheck}},
        {VersionMismatch, JoinState::Pending, TryAgainTag, {true, true, Action::VersionCheck}},
        {ChatNotSent, JoinState::NotAsked, TryAgainTag, {true, false, Action::BackToKeyPanel}},
        {EmailNotSent, JoinState::NotAsked, CloseTag, {true, false, Action::CloseWindow}},
        {SignInFailed, JoinState::NotAsked, TryAgainTag, {true, false, Action::SignInAgain}},
        {9, JoinState::NotAsked, TryAgainTag, {false, false, Action::Nothing}},
        {9, JoinState::NotAsked, CloseTag, {false, false, Action::CloseWindow}},
        {SessionFailed, JoinState::NotAsked, 7, {true, true, Action::Nothing}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(recoveryFor(c.code, c.join, c.tag), c.recovery) << c.code << " tag " << c.tag;
}

} // namespace
