// The self-test page's status codes as view changes: layouts, rows, the
// progress counter, the services details and the speed texts.

#include "app/diagnostics/TestingStatusPresenter.h"
#include "app/foundation/LocalizedText.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using tessera::PXUIModel;
using tessera::TestingRow;
using tessera::TestingStatusPresenter;

// Holds the presenter whose progress count runs on from one present() call to the next within a
// test, and the text lookup that its results are built with.
class TestingStatusTest : public ::testing::Test {
protected:
    // Two keys need real formats because the presenter fills in values; a bare key has no
    // placeholder to take them.
    void SetUp() override { tessera::setLocalizedTextLookupForTesting([](const QString& key) {
            // The formats as the table has them; every other text is its key.
            if (key == QLatin1String("LOC_ServiceNotAvailable"))
                return QStringLiteral("%@ cannot be reached");
            // In a format string %% prints one percent sign, so 33 would read "33% complete".
            if (key == QLatin1String("LOC_CompletedProgress"))
                return QStringLiteral("%ld%% complete");
            return key;
        }); }
    // The lookup outlives the fixture, so it has to be cleared for the tests that follow.
    void TearDown() override { tessera::setLocalizedTextLookupForTesting(nullptr); }
    TestingStatusPresenter presenter;
};

TEST_F(TestingStatusTest, LayoutCodes) {
    // Codes 1 and 3 both show the canceled label but with different texts, so the text travels
    // with the change; for the other layouts it must stay unset.
    const struct {
        QVariant status;
        QStringList shown;
        std::optional<QString> canceled;
    } cases[] = {
        {-1, {"beginTestButton"}, {}},
        {"0", {"progressView", "scrollView"}, {}},
        {1, {"beginTestButton", "canceledLabel"}, QStringLiteral("LOC_TestWasCanceled")},
        {2, {"completedLabel", "scrollView", "bottomView"}, {}},
        {49, {"completedLabel", "scrollView", "bottomView"}, {}},
        {3, {"canceledLabel", "canceRequest"}, QStringLiteral("LOC_CancelingLastRequest")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status.toString().toStdString());
        const auto change = presenter.present({{"status", c.status}});
        QStringList shown;
        for (auto it = change.shown.cbegin(); it != change.shown.cend(); ++it)
            if (it.value())
                shown << it.key();
        QStringList expected = c.shown;
        std::sort(expected.begin(), expected.end());
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown, expected);
        // Each layout names all seven views, the hidden ones with false, so nothing from the
        // previous layout can stay visible.
        EXPECT_EQ(change.shown.size(), 7);
        EXPECT_EQ(change.canceledLabelText, c.canceled);
    }
    EXPECT_TRUE(presenter.present({{"status", "fail"}}).clearUI);
    EXPECT_TRUE(presenter.present({{"status", 50}}).ignored);
    EXPECT_TRUE(presenter.present({{"status", "soon"}}).ignored);
    // Converting NaN or 1e300 to an int is undefined in C++, so such values must be turned away
    // before any cast. A whole double such as 2.0 is still accepted as code 2.
    EXPECT_TRUE(presenter.present({{"status", std::nan("")}}).ignored);
    EXPECT_TRUE(presenter.present({{"status", 1e300}}).ignored);
    EXPECT_EQ(presenter.present({{"status", 2.0}}).shown.value("completedLabel"), true);
}

TEST_F(TestingStatusTest, RowsAndTheProgressOfAWholeTest) {
    auto change = presenter.present({{"status", 40}});
    EXPECT_EQ(change.row->second, (PXUIModel{3, "LOC_VerifyingProgress", {""}}));
    // A running row is no result, so the counter isn't touched until 41 arrives.
    EXPECT_FALSE(change.progress);
    change = presenter.present({{"status", 41}});
    EXPECT_EQ(change.row->first, TestingRow::Installation);
    EXPECT_EQ(change.row->second.state, 1);
    EXPECT_EQ(change.progress, 33);

    // Three results, but one distinct failing service: Mail fails twice and is counted and listed
    // once, and Files succeeded. Hence the 1 in the row text and the single "-Mail" line in the
    // details.
    change = presenter.present(
        {{"status", 45},
         {"testResult", QVariantList{QVariantMap{{"title", "Mail"}, {"statusMessage", "Failure"}, {"values", "mail.example:443"}},
                                     QVariantMap{{"title", "Files"}, {"statusMessage", "Success"}},
                                     QVariantMap{{"title", "Mail"}, {"statusMessage", "Failure"}}}}});
    EXPECT_EQ(change.progress, 66);
    EXPECT_TRUE(change.enableReportIssue);
    EXPECT_EQ(change.didShowIssueDetailButton, true);
    EXPECT_EQ(change.row->second.statusText(), "LOC_ACLIssueDetected 1\nLOC_ContactITMessage");
    ASSERT_TRUE(change.details);
    EXPECT_EQ(change.details->first, "\n    LOC_ACLIssueDetected 1\n\n");
    EXPECT_EQ(change.details->second, "    -Mail cannot be reached\n\n    LOC_ContactITMessage\n\n    LOC_IssueDetailViewFooter");

    // Speeds are divided by 1024: 10240 reads 10.00 Mbps and 5120 reads 5.00.
    change = presenter.present({{"status", 47}, {"download", 10240}, {"upload", 5120}});
    EXPECT_EQ(change.progress, 100);
    EXPECT_EQ(change.row->second.value, "LOC_TSSOKTitle\nLOC_DownloadSpeed 10.00 Mbps \nLOC_UploadSpeed 5.00 Mbps");
    // With one speed absent, neither is shown.
    EXPECT_EQ(presenter.present({{"status", 47}, {"download", 10240}}).row->second.value, "LOC_TSSOKTitle");
    EXPECT_EQ(presenter.percentage(), 100) << "a fourth result stays at 100";

    change = presenter.present({{"status", 48}});
    // This status carries no speeds, and the third text is empty; the list still has four entries.
    EXPECT_EQ(change.row->second.error, (QStringList{"LOC_IssueDetected", "LOC_SpeedBelowMinRequr", "", "LOC_ClickLearnMoreAdd"}));
    change = presenter.present({{"status", 42}});
    EXPECT_EQ(change.alert, QStringLiteral("LOC_InstallationIssueDetected"));
    // For this row statusText() joins the error texts with spaces.
    EXPECT_EQ(change.row->second.statusText(), "LOC_IssueDetected LOC_TSAppMissing /User/Application LOC_ClickLearnMoreAdd");

    // A services failure without results counts none.
    presenter.reset();
    // After the reset this is the first result again, so the counter reads 33, and an absent
    // "testResult" counts as no failing services.
    change = presenter.present({{"status", 45}});
    EXPECT_EQ(change.row->second.statusText(), "LOC_ACLIssueDetected 0\nLOC_ContactITMessage");
    EXPECT_EQ(change.progress, 33);
}

} // namespace
