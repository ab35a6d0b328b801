// The request flow's error alerts: the alert each error asks for, the
// message that wins over an error, the linked text and where it shows.

#include "app/channels/operations/tests/OperationTestSupport.h"

#include "app/foundation/LocalizedText.h"
#include "app/requestflow/RequestFlowErrorAlerts.h"
#include "app/shell/TSSAppDelegate.h"
#include "platform/LocalIdentityMessaging.h"
#include "testing/Waiting.h"

#include <QUrl>
#include <QWidget>

namespace {

using namespace operations_testing;
using tessera::RequestFlowErrorAlert;
using tessera::RequestFlowErrorContext;
using Kind = RequestFlowErrorAlert::Kind;

QString text(const char* key) {
    return tessera::localizedText(QLatin1String(key));
}

class RequestFlowErrorAlertsTest : public OperationTest {};

TEST_F(RequestFlowErrorAlertsTest, TheAlertOfEachError) {
    const RequestFlowErrorContext plain;
    RequestFlowErrorContext autoLogin;
    autoLogin.advisorProfile = {{"autoLogin", 1}, {"NimbraIds", QStringList{"a@corvana.example", "b@corvana.example"}}};
    RequestFlowErrorContext retail = autoLogin;
    retail.retailUnit = true;
    RequestFlowErrorContext signedInBefore;
    signedInBefore.loggedInNimbraID = QStringLiteral("a@corvana.example");
    signedInBefore.advisorProfile = {{"NimbraIds", QStringList{"a@corvana.example"}}};

    struct Case {
        const char* name;
        platform::Error error;
        RequestFlowErrorContext context;
        Kind kind;
        QString title;
    };
    const auto error = [](const char* domain, qint64 code, QVariantMap info = {}) { return platform::Error(QLatin1String(domain), code, info); };
    const Case cases[] = {
        {"1090 with a text description", error("TWSResponse", 1090, {{platform::Error::LocalizedDescriptionKey, "Reconnect failed"}}), plain,
         Kind::LinkedAlert, QStringLiteral("Reconnect failed")},
        {"1090 with a description that is not text", error("TWSResponse", 1090, {{platform::Error::LocalizedDescriptionKey, 5}}), plain,
         Kind::None, QString()},
        {"1090 without a description", error("TWSResponse", 1090), plain, Kind::DefaultError, text("LOC_SessionCreationFailedTitle")},
        {"1072", error("TWSResponse", 1072), plain, Kind::Sheet, text("LOC_SessionCreationFailedTitle")},
        {"1015, automatic registration, retail", error("com.corvana.Halyard", 1015), retail, Kind::Sheet,
         text("LOC_LumenorAutoRegistrationFailureErrorMsgTitle")},
        {"1015, automatic registration", error("com.corvana.Halyard", 1015), autoLogin, Kind::DefaultError,
         text("LOC_AutoRegistrationFailureErrorMsgTitle")},
        {"1015, first Connect", error("com.corvana.Halyard", 1015), plain, Kind::None, QString()},
        {"1015, a later Connect", error("com.corvana.Halyard", 1015), signedInBefore, Kind::LinkedAlert,
         text("LOC_TSNimbraNotLoggedInMessage1")},
        {"500", error("TWSResponse", 500), plain, Kind::DefaultError, text("LOC_SessionCreationFailedTitle")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RequestFlowErrorAlert alert = tessera::alertForRequestFlowError(c.error, c.context);
        EXPECT_EQ(alert.kind, c.kind);
        EXPECT_EQ(alert.title, c.title);
    }
    const RequestFlowErrorAlert settings = tessera::alertForRequestFlowError(error("com.corvana.Halyard", 1015), signedInBefore);
    // The link opens the account file with the desktop's handler of files.
    EXPECT_EQ(QUrl(settings.linkAddress).scheme(), "file");
    EXPECT_EQ(QUrl(settings.linkAddress).toLocalFile(), platform::LocalIdentityMessaging::defaultPath());
    EXPECT_EQ(settings.suffix, QStringLiteral("\n\n") + text("LOC_NimbraIdConfiguredMessage") + QStringLiteral("\na@corvana.example"));
    EXPECT_EQ(tessera::alertForRequestFlowError(error("TWSResponse", 500), plain).linkKey, QStringLiteral("TICKET_SUBMIT_URL"));
}

TEST_F(RequestFlowErrorAlertsTest, AMessageWinsAndTheAlertShowsOnTheWindowOrAlone) {
    signIn({{"advisorRoleDesc", "Senior Advisor"}});
    tessera::TSSAppDelegate::setWindlassLaunchURL(QStringLiteral("com.corvana.windlass://Tessera?TSVersion=%@&TSJobRole=%@"));
    QWidget window;
    bool onWindow = true;
    int stops = 0;
    std::vector<std::pair<QString, QString>> sheets;
    tessera::RequestFlowErrorPresenter presenter;
    presenter.stopProgressIndicator = [&] { ++stops; };
    presenter.showErrorSheet = [&](const QString& title, const QString& message) { sheets.emplace_back(title, message); };
    presenter.window = [&]() -> QWidget* { return onWindow ? &window : nullptr; };

    presenter.displayError(platform::Error(QStringLiteral("TWSResponse"), 1072), QStringLiteral("The customer left."));
    presenter.displayError(std::nullopt, std::nullopt);
    ASSERT_TRUE(testing_support::waitUntil([&] { return stops == 2; }));
    onWindow = false;
    presenter.displayError(platform::Error(QStringLiteral("TWSResponse"), 500), std::nullopt);
    ASSERT_TRUE(testing_support::waitUntil([&] { return stops == 3; }));
    ASSERT_TRUE(testing_support::waitUntil([&] { return alerts->shown().size() == 2; }));
    EXPECT_TRUE(sheets.empty()) << "the message wins over the error";
    EXPECT_EQ(alerts->shown()[0].alert.messageText, QStringLiteral("The customer left."));
    EXPECT_TRUE(alerts->shown()[0].sheet) << "a sheet on the screen's window";
    const platform::Alert failed = alerts->shown()[1].alert;
    EXPECT_FALSE(alerts->shown()[1].sheet) << "without a window, on its own";
    EXPECT_EQ(failed.alertStyle, platform::AlertStyle::Critical);
    ASSERT_TRUE(failed.accessoryText);
    EXPECT_TRUE(failed.accessoryText->toHtml(QStringLiteral("#0000ff")).contains(QStringLiteral("TSJobRole=Senior%20Advisor"))) << "the ticket link";
}

} // namespace
