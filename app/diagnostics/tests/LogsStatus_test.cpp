// The log collection page's status codes as view changes, the size texts,
// the diagnostics tool's output, and the Resources and Feedback pages' titles
// and links.

#include "app/diagnostics/LogsStatusPresenter.h"
#include "app/diagnostics/ResourceLinks.h"
#include "app/foundation/LocalizedText.h"

#include <gtest/gtest.h>

namespace {

using namespace tessera;

// Every localized text reads as its own key here, so the expectations don't depend on a
// translation table. The lookup is shared by the whole test program, so TearDown() has to clear it
// or later tests would inherit it. GoogleTest builds a new fixture for each test, which also gives
// each one a presenter with no results counted.
class LogsStatusTest : public ::testing::Test {
protected:
    void SetUp() override { setLocalizedTextLookupForTesting([](const QString& key) { return key; }); }
    void TearDown() override { setLocalizedTextLookupForTesting(nullptr); }
    LogsStatusPresenter presenter;
};

// Reduces a change to the keys mapped to true; a key mapped to false means a hidden view and is
// skipped. Sorting makes the result independent of the map's order, so the expected list must be
// sorted too.
QStringList shownOf(const LogsViewChange& change) {
    QStringList shown;
    for (auto it = change.shown.begin(); it != change.shown.end(); ++it)
        if (it.value())
            shown.append(it.key());
    shown.sort();
    return shown;
}

TEST_F(LogsStatusTest, LayoutCodes) {
    // The second case passes its code as text: "0" has to work like a number. Codes 2 and 29 give
    // the same layout, one arriving as a status and the other raised by the page itself when both
    // collections have ended.
    const struct {
        QVariant status;
        QStringList shown;
    } cases[] = {
        {-1, {"collectLogs"}},
        {"0", {"progressView", "scrollView"}},
        {1, {"canceledLabel", "collectLogs"}},
        {2, {"completedLabel", "scrollView", "submitLogsButton"}},
        {29, {"completedLabel", "scrollView", "submitLogsButton"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status.toString().toStdString());
        const LogsViewChange change = presenter.present({{"status", c.status}});
        QStringList expected = c.shown;
        expected.sort();
        EXPECT_EQ(shownOf(change), expected);
        // A layout code carries no row model, so the page's apply() skips applyUI() for it.
        EXPECT_FALSE(change.row);
    }
    EXPECT_TRUE(presenter.present({{"status", 0}}).hideRowIconsAndSpinners);
    EXPECT_TRUE(presenter.present({{"status", "fail"}}).clearUI);
    // Unknown values are ignored, not treated as a failure: 3 and 19 fall between the layout codes
    // and the row codes, 30 lies past 29, and the last two are a text that is no number and an
    // invalid value.
    for (const QVariant& other : {QVariant(3), QVariant(30), QVariant(19), QVariant("twenty"), QVariant()})
        EXPECT_TRUE(presenter.present({{"status", other}}).ignored) << other.toString().toStdString();
}

TEST_F(LogsStatusTest, RowCodesSetTheirRowAndCountEachResultOnce) {
    const QStringList one{QString()};
    // Codes come in threes for each row: running (state 3), done (state 1) and failed (state 2,
    // with error texts in place of a value). Only done and failed count as a step. The profile's
    // failure, 22, starts the diagnostic just as 21 does, so a missing profile doesn't end the
    // collection; it is also the one code with an alert. Both 24 and 25 finish the Tessera logs.
    const struct {
        int code;
        LogsRow row;
        PXUIModel model;
        bool step;
        bool startsDiagnostic;
        bool logsFinished;
        bool alert;
    } cases[] = {
        {20, LogsRow::LoggingProfile, {3, "LOC_InstallingProgress", one}, false, false, false, false},
        {21, LogsRow::LoggingProfile, {1, "LOC_Installed", one}, true, true, false, false},
        {22, LogsRow::LoggingProfile, {2, "", {"LOC_IssueDetected", "LOC_UnableToInstallProfile", "LOC_ClickLearnMoreAdd"}}, true, true, false,
         true},
        {23, LogsRow::TesseraLogs, {3, "LOC_CollectingProgress", one}, false, false, false, false},
        {24, LogsRow::TesseraLogs, {1, "LOC_Collected", one}, true, false, true, false},
        {25, LogsRow::TesseraLogs, {2, "", {"LOC_IssueDetected", "LOC_UnableToGatherTSLogs", "LOC_ClickLearnMoreAdd"}}, true, false, true, false},
        {26, LogsRow::SysDiagnose, {3, "LOC_CollectingProgress", one}, false, false, false, false},
        {27, LogsRow::SysDiagnose, {1, "LOC_Collected", one}, true, false, false, false},
        {28, LogsRow::SysDiagnose, {2, "", {"LOC_IssueDetected", "LOC_UnableToGatherSysDLogs", "LOC_ClickLearnMoreAdd"}}, true, false, false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Without the reset, results of earlier cases would still be counted in the presenter.
        presenter.reset();
        const LogsViewChange change = presenter.present({{"status", c.code}});
        // An ASSERT, because the next lines dereference the row and would be undefined on an empty
        // optional.
        ASSERT_TRUE(change.row);
        EXPECT_EQ(change.row->first, c.row);
        EXPECT_EQ(change.row->second, c.model);
        EXPECT_EQ(change.progress.has_value(), c.step);
        EXPECT_EQ(change.startSysDiagnose, c.startsDiagnostic);
        EXPECT_EQ(change.tesseraLogsFinished, c.logsFinished);
        EXPECT_EQ(change.alert.has_value(), c.alert);
    }
    presenter.reset();
    QList<int> progress;
    // Three results make a whole collection, so the counter goes 33, 66, 100. The 28 is a second
    // result for the diagnostic row and must not push it past 100.
    for (int code : {21, 24, 27, 28})
        progress.append(*presenter.present({{"status", code}}).progress);
    EXPECT_EQ(progress, (QList<int>{33, 66, 100, 100}));
    // The in-flight text comes as a fourth error.
    const auto withError = presenter.present({{"status", 28}, {"error", "LOC_SysdiagnoseInProgress"}});
    // The page puts this text under "error" when the tool's output says a diagnostic is already in
    // flight.
    EXPECT_EQ(withError.row->second.error.last(), QStringLiteral("LOC_SysdiagnoseInProgress"));
}

TEST_F(LogsStatusTest, SizeTexts) {
    // A megabyte is 1,000,000 bytes here: 2500000 gives 2.50. Tessera logs keep two decimals,
    // while the diagnostic's size is cut to whole megabytes, so 5900000 gives 5 and not 6.
    // Infinity has no integer value and reads as 0.
    const struct {
        QVariant size;
        LogsRow row;
        const char* expected;
    } cases[] = {
        {2500000, LogsRow::TesseraLogs, "LOC_Collected\nLOC_TesseraLogSize 2.50 MB"},
        {5900000, LogsRow::SysDiagnose, "LOC_Collected\nLOC_SysDiagnoseLogSize 5 MB"},
        {0, LogsRow::SysDiagnose, "LOC_Collected\nLOC_SysDiagnoseLogSize 0 MB"},
        {123456789, LogsRow::SysDiagnose, "LOC_Collected\nLOC_SysDiagnoseLogSize 123 MB"},
        {std::numeric_limits<double>::infinity(), LogsRow::SysDiagnose, "LOC_Collected\nLOC_SysDiagnoseLogSize 0 MB"},
        {QVariant(), LogsRow::TesseraLogs, "LOC_Collected"},
    };
    for (const auto& c : cases) {
        QVariantMap status;
        // An invalid size stands for a status without "fileSize", which must leave out the size
        // line altogether instead of showing 0 MB.
        if (c.size.isValid())
            status.insert("fileSize", c.size);
        EXPECT_EQ(LogsStatusPresenter::sizeText(status, c.row), QString::fromUtf8(c.expected));
    }
}

TEST(SysDiagnoseOutput, TheMarkerLineGivesThePathAndOtherwiseWhy) {
    // Only the line with "Collected Successfully: File:" counts as success; the start line alone
    // doesn't. The path ends before the line break. Empty output is a plain failure, and the
    // in-flight flag is set only by the tool's own message.
    const struct {
        const char* output;
        bool collected;
        const char* path;
        bool inFlight;
    } cases[] = {
        {"Sysdiagnose Collection:Start\nsysdiagnose Collected Successfully: File: /var/tmp/sysdiagnose_1.zip\n", true,
         "/var/tmp/sysdiagnose_1.zip", false},
        {"sysdiagnose Collected Successfully: File: /var/tmp/a b.zip", true, "/var/tmp/ab.zip", false},
        {"error: sysdiagnose already in flight\n", false, "", true},
        {"", false, "", false},
        {"Sysdiagnose Collection:Start\n", false, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const SysDiagnoseOutcome outcome = parseSysDiagnoseOutput(QString::fromUtf8(c.output));
        EXPECT_EQ(outcome.collected, c.collected);
        EXPECT_EQ(outcome.path, QString::fromUtf8(c.path));
        EXPECT_EQ(outcome.alreadyInFlight, c.inFlight);
    }
}

TEST_F(LogsStatusTest, ResourceAndFeedbackTitles) {
    // Resource titles match in lower and in upper case, and an unknown title comes back unchanged.
    EXPECT_EQ(resourceTitleText("tessera/outpost cantor"), QStringLiteral("LOC_TesseraOutpostCantor"));
    EXPECT_EQ(resourceTitleText("KB0013 - GETTING HELP WITH TESSERA"), QStringLiteral("LOC_TesseraHelp"));
    EXPECT_EQ(resourceTitleText("Something else"), QStringLiteral("Something else"));
    EXPECT_EQ(feedbackTitleText("Report Issue - Submit a Deskwise Ticket"), QStringLiteral("LOC_ReportIsuse"));
    // Feedback titles are compared with their case: the same words in lower case find no entry and
    // are shown as they came.
    EXPECT_EQ(feedbackTitleText("report issue - submit a deskwise ticket"), QStringLiteral("report issue - submit a deskwise ticket"));
    EXPECT_EQ(feedbackTitleText("Provide feedback on Murmur"), QStringLiteral("LOC_SubmitIdea"));
}

TEST(ResourceLinks, LanesAndTheSchemeRewrite) {
    // The lane is what follows the space: "Bastion T" gives "T". Without a space, or without a
    // host name, it falls back to "Bastion".
    EXPECT_EQ(laneFromHostApplication(std::nullopt), QStringLiteral("Bastion"));
    EXPECT_EQ(laneFromHostApplication(QStringLiteral("Bastion")), QStringLiteral("Bastion"));
    EXPECT_EQ(laneFromHostApplication(QStringLiteral("Bastion T")), QStringLiteral("T"));
    EXPECT_EQ(laneFromHostApplication(QStringLiteral("BastionT")), QStringLiteral("Bastion"));
    const QString link = QStringLiteral("https://kb.example/article/2");
    // Row 0 keeps its web link even in lane T, and lane "Bastion" keeps it for other rows. Only
    // the scheme changes otherwise; the path stays.
    EXPECT_EQ(resourceLinkToOpen(link, 0, QStringLiteral("T")), QUrl(link));
    EXPECT_EQ(resourceLinkToOpen(link, 1, QStringLiteral("Bastion")), QUrl(link));
    EXPECT_EQ(resourceLinkToOpen(link, 1, QStringLiteral("T")).scheme().toLower(), QStringLiteral("quillett"));
    EXPECT_EQ(resourceLinkToOpen(link, 1, QStringLiteral("T")).path(), QStringLiteral("/article/2"));
    const QList<ArticleEntry> entries = articleEntries(QVariantList{
        QVariantMap{{"configTitle", "A"}, {"configLink", "https://a"}}, QVariantMap{{"configTitle", 7}}, QVariant("not a dictionary")});
    // Malformed entries still take a place in the list, with empty fields, so row numbers keep
    // matching the supplied order.
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries.at(0).link, QStringLiteral("https://a"));
    EXPECT_TRUE(entries.at(1).title.isEmpty());
}

} // namespace
