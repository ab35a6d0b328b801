// The result table as plain values: rows of categories and settings, toggling,
// the keyboard, changed marks across requests, row presentation and links.

#include "app/sharedsettings/window/SharedSettingsResultTable.h"

#include "app/foundation/LocalizedText.h"
#include "app/foundation/SharedSettingsLocalizations.h"

#include <gtest/gtest.h>

namespace tessera {
namespace {

// The tests feed lists of settings to the result table and to the free functions around it, and
// compare the plain values that come back, with no widget involved. A table is filled by show,
// which groups the settings under category headers; toggles and keys then change its collapsed
// categories and its selection, and row lookups reflect that state. Change marks depend on a
// values object that the caller keeps from one result to the next, so the order of those calls
// matters. Row presentation, article rules and links are worked out from their arguments.
SettingItem item(const QString& key, const QString& category, const QVariant& value = true, const QVariantMap& article = {}) {
    return SettingItem{key, value, category, article, false};
}

// Categories A (three settings) and B (one).
QList<SettingItem> sixRows() {
    // b1 stands between A's settings, so a table that only started a new group at each change of
    // category would show three groups instead of two.
    return {item("a1", "A"), item("a2", "A", false), item("b1", "B"), item("a3", "A")};
}

TEST(ResultTableTest, LaysOutHeadersAndSettingsAndFindsEachRow) {
    SharedSettingsResultTable table;
    // Before the first show there are no rows, so even row 0 gives the default position.
    EXPECT_EQ(table.rowPosition(0), (ResultRowPosition{}));
    table.show(sixRows());

    ASSERT_EQ(table.groups().size(), 2);
    EXPECT_EQ(table.groups()[0].category, "A");
    // Headers are not counted here: 3 + 1 settings plus two headers make the six rows below.
    EXPECT_EQ(table.visibleCounts(), (QList<qsizetype>{3, 1}));
    EXPECT_EQ(table.rowCount(), 6);

    // Each position holds the category index, whether the row is a header, and the row at which
    // that category ends. A takes its header and three settings, 0 + 1 + 3 = 4; B adds its header
    // and one setting, 4 + 1 + 1 = 6.
    const QList<ResultRowPosition> expected = {
        {0, true, 4}, {0, false, 4}, {0, false, 4}, {0, false, 4}, {1, true, 6}, {1, false, 6},
        {2, true, 6},  // one past the last row
        {},            // beyond it
    };
    for (qsizetype row = 0; row < expected.size(); ++row)
        EXPECT_EQ(table.rowPosition(row), expected[row]) << "row " << row;
    EXPECT_EQ(table.rowPosition(-1), (ResultRowPosition{}));

    EXPECT_EQ(table.settingAt(3)->key, "a3");
    EXPECT_EQ(table.settingAt(5)->key, "b1");
    // Headers have no setting, and neither does row 6, although rowPosition still gives that row a
    // position.
    EXPECT_FALSE(table.settingAt(0));
    EXPECT_FALSE(table.settingAt(6));
}

TEST(ResultTableTest, CollapsingAndExpandingChangeTheRows) {
    SharedSettingsResultTable table;
    table.show(sixRows());
    // The call returns the new state: false for collapsed, true for expanded.
    EXPECT_EQ(table.toggleCategory(0), false);
    EXPECT_EQ(table.rowCount(), 3);
    // A now takes only row 0, so header B moves up to row 1 and its category ends at 1 + 1 + 1 =
    // 3.
    EXPECT_EQ(table.rowPosition(1), (ResultRowPosition{1, true, 3}));
    EXPECT_EQ(table.settingAt(2)->key, "b1");
    EXPECT_EQ(table.toggleCategory(0), true);
    EXPECT_EQ(table.rowCount(), 6);
    // With two categories, index 2 is one past the last and -1 lies before the first.
    EXPECT_FALSE(table.toggleCategory(2));
    EXPECT_FALSE(table.toggleCategory(-1));
}

TEST(ResultTableTest, ANewResultShowsOnlyItsOwnCategories) {
    SharedSettingsResultTable table;
    table.show(sixRows());
    // B is collapsed here because it comes back in the next result, where the old collapsed state
    // must not hide its setting.
    table.toggleCategory(1);
    // Categories are ordered by first appearance, so C leads, and c2 joins it although b1 stands
    // between.
    table.show({item("c1", "C"), item("b1", "B"), item("c2", "C")});
    ASSERT_EQ(table.groups().size(), 2);
    EXPECT_EQ(table.groups()[0].category, "C");
    EXPECT_EQ(table.groups()[1].category, "B");
    // Every category starts expanded again.
    EXPECT_EQ(table.visibleCounts(), (QList<qsizetype>{2, 1}));
}

TEST(ResultTableTest, KeysMoveTheSelectionToggleHeadersAndAskForArticles) {
    // The steps run against one table, each starting from the selection and the collapsed
    // categories the step before left. A step added or moved therefore shifts what the later ones
    // must expect.
    struct Step {
        int key;
        bool option;
        bool focus;
        // -1 stands for no selection.
        qsizetype selectedAfter;
        bool consumed;
        // The index of the category, not the row: with A collapsed, header B is in row 1 and
        // happens to be category 1 as well.
        std::optional<qsizetype> toggled;
        qsizetype rowsAfter;
    };
    // The row counts follow the toggles: collapsing A takes 6 to 3, collapsing B takes 3 to 2, and
    // expanding B brings back 3. Left and Right both toggle, so Left collapses B and later expands
    // it again.
    const QList<Step> steps = {
        {resultkeys::Up, false, true, -1, true, {}, 6},    // nothing selected: up does nothing
        {resultkeys::Down, false, true, 0, true, {}, 6},   // down selects the first row
        {resultkeys::Up, true, true, 5, true, {}, 6},      // Option wraps to the last
        {resultkeys::Down, false, true, 5, true, {}, 6},   // no further without Option
        {resultkeys::Down, true, true, 0, true, {}, 6},    // Option wraps to the top
        {resultkeys::Up, true, false, 0, false, {}, 6},    // another view has the focus
        {resultkeys::Right, false, true, 0, true, 0, 3},   // a header toggles
        {resultkeys::Down, false, true, 1, true, {}, 3},
        {resultkeys::Left, false, true, 1, true, 1, 2},    // header B: collapses
        {resultkeys::Down, false, true, 1, true, {}, 2},   // the last row is 1 now
        {resultkeys::Left, false, true, 1, true, 1, 3},    // expands B
        {resultkeys::Down, false, true, 2, true, {}, 3},
        {resultkeys::Left, false, true, 2, true, {}, 3},   // a setting row: nothing
        {36, false, true, 2, false, {}, 3},                // another key passes
    };
    SharedSettingsResultTable table;
    table.show(sixRows());
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        // handleKey moves the selection and toggles the category itself; the outcome only reports
        // what it did.
        const auto outcome = table.handleKey(step.key, step.option, step.focus);
        EXPECT_EQ(outcome.consumed, step.consumed) << "step " << i;
        EXPECT_EQ(table.selectedRow(), step.selectedAfter) << "step " << i;
        EXPECT_EQ(outcome.toggledCategory, step.toggled) << "step " << i;
        EXPECT_EQ(table.rowCount(), step.rowsAfter) << "step " << i;
    }

    const auto space = table.handleKey(resultkeys::Space, false, true);
    EXPECT_TRUE(space.consumed);
    // The selection is still on b1 in row 2. b1 has no article, yet its row is reported: the table
    // passes on the wish, and whether an article applies is decided elsewhere.
    EXPECT_EQ(space.articleRow, 2);
    EXPECT_FALSE(table.handleKey(resultkeys::Space, false, false).consumed);

    SharedSettingsResultTable empty;
    // An empty table still consumes the key, but there is no row to select and no header to
    // toggle.
    EXPECT_TRUE(empty.handleKey(resultkeys::Down, false, true).consumed);
    EXPECT_EQ(empty.selectedRow(), -1);
    EXPECT_FALSE(empty.handleKey(resultkeys::Right, false, true).toggledCategory);
}

TEST(ResultTableTest, MarksSettingsThatChangedSinceTheResultBeforeByKey) {
    // The memory between the three requests; each call below both reads and updates it.
    SharedSettingsWindowValues values;
    const QList<SettingItem> first = {item("wifi", "A", true), item("dnd", "A", false), item("text", "B", QStringLiteral("x"))};
    auto shown = itemsWithChangedMarks(values, first);
    EXPECT_TRUE(std::none_of(shown.cbegin(), shown.cend(), [](const SettingItem& i) { return i.newValue; }));

    // Asked again: wifi went off; a new setting comes first, moving the rest.
    values.isResendRequested = true;
    // "new" has no earlier value and stays unmarked, wifi went from true to false and is marked,
    // and dnd only moved. The text went from "x" to "y" and is still unmarked.
    const QList<SettingItem> second = {item("new", "A", true), item("wifi", "A", false), item("dnd", "A", false), item("text", "B", QStringLiteral("y"))};
    shown = itemsWithChangedMarks(values, second);
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ((QList<bool>{shown[0].newValue, shown[1].newValue, shown[2].newValue, shown[3].newValue}),
              (QList<bool>{false, true, false, false}));

    // A third request compares with the second result, not the first.
    const QList<SettingItem> third = {item("wifi", "A", false), item("dnd", "A", true)};
    shown = itemsWithChangedMarks(values, third);
    EXPECT_FALSE(shown[0].newValue);
    EXPECT_TRUE(shown[1].newValue);
    // The second result, with its four settings, has become the previous one, and the third is
    // stored with its marks.
    EXPECT_EQ(values.previousSettingItems.size(), 4);
    EXPECT_EQ(values.currentSettingItems, shown);
}

TEST(ResultTableTest, ArticlesApplyToTheStateTheyName) {
    // The status is passed as a QVariant so that a number can be tried where a text belongs.
    const auto withStatus = [](const QVariant& value, const QVariant& status) {
        return item("k", "A", value, {{"articleStatus", status}, {"articleLink", "https://x/a"}});
    };
    EXPECT_TRUE(articleApplies(withStatus(true, "ANY")));
    EXPECT_TRUE(articleApplies(withStatus(false, "ANY")));
    EXPECT_TRUE(articleApplies(withStatus(false, "OFF")));
    EXPECT_FALSE(articleApplies(withStatus(true, "OFF")));
    EXPECT_TRUE(articleApplies(withStatus(true, "ON")));
    EXPECT_TRUE(articleApplies(withStatus(QStringLiteral("text"), "OFF")));  // not on counts as off
    // A status that is a number matches no state, even for a setting that is on.
    EXPECT_FALSE(articleApplies(withStatus(true, 1)));
    EXPECT_FALSE(articleApplies(item("k", "A")));
}

TEST(ResultTableTest, RowsShowStatusMarksIssuesAndScreenReaderLabels) {
    // The title is looked up through localizedText instead of being written out, so the test holds
    // for whichever text the key has.
    SettingItem on = item("kSS_SSiOSDoNotDisturb_Enabled_Key", "A", true, {{"articleStatus", "ON"}});
    on.newValue = true;
    const QString title = localizedText(on.key);

    IssueHighlightObject issue;
    issue.issueName = QStringLiteral("Focus blocks calls");
    // The matching key comes second, so the whole list has to be searched.
    issue.highlightSettingsKey = QList<HighlightSettingObject>{{QStringLiteral("other")}, {on.key}};

    const auto row = presentSettingRow(on, issue, false);
    EXPECT_EQ(row.title, title);
    EXPECT_TRUE(row.changeMarkerShown);
    EXPECT_EQ(row.statusText, SharedSettingsLocalizations::SharedSettingsOn());
    EXPECT_EQ(row.statusColor, QColor(0, 125, 27));
    // The direction follows from the value now shown: a setting that is on can only have changed
    // from off to on.
    EXPECT_EQ(row.changeMarkerToolTip, SharedSettingsLocalizations::SSTVisualiserForUpdateSettingsOffToOn());
    EXPECT_EQ(row.statusAccessibilityLabel, "Status for " + title + ", " + SharedSettingsLocalizations::SharedSettingsOn());
    EXPECT_TRUE(row.articleButtonShown);
    EXPECT_TRUE(row.issueIconShown);
    EXPECT_EQ(row.issueIconAccessibilityLabel, "Focus blocks calls");

    const SettingItem off = item("other-key", "A", false);
    issue.issueName.reset();
    const auto offRow = presentSettingRow(off, issue, true);
    EXPECT_FALSE(offRow.changeMarkerShown);
    EXPECT_EQ(offRow.statusColor, QColor(136, 136, 136));
    // The tooltip is filled from the value even though the marker itself is hidden.
    EXPECT_EQ(offRow.changeMarkerToolTip, SharedSettingsLocalizations::SSTVisualiserForUpdateSettingsOnToOff());
    EXPECT_FALSE(offRow.statusIsAccessibilityElement);
    EXPECT_TRUE(offRow.statusAccessibilityLabel.isEmpty());
    EXPECT_FALSE(offRow.articleButtonShown);
    EXPECT_FALSE(offRow.issueIconShown);

    // An issue that names no settings marks none, even the one it matched before.
    issue.highlightSettingsKey = QList<HighlightSettingObject>{};
    EXPECT_FALSE(presentSettingRow(on, issue, false).issueIconShown);
    // The number 3 is neither on nor off, so there is no status text; having no issue at all is
    // allowed too.
    EXPECT_FALSE(presentSettingRow(item("k", "A", 3), std::nullopt, false).statusText);

    // The chevron follows the visible count, not the size of the group: B holds one setting here,
    // but its count of 0 means collapsed.
    const auto header = presentHeaderRow(1, {{"A", QList<SettingItem>{}}, {"B", QList<SettingItem>{off}}}, {0, 0});
    EXPECT_EQ(header.title, "B");
    EXPECT_EQ(header.symbol, "chevron.forward");
    EXPECT_EQ(header.accessibilityValue, 0);
    // The reverse case: B's list is empty, but its count of 1 makes it expanded.
    EXPECT_EQ(presentHeaderRow(1, {{"A", {}}, {"B", {}}}, {0, 1}).symbol, "chevron.down");
}

TEST(ResultTableTest, LinksOpenOnlyInTheHostApplication) {
    struct Case {
        QString link;
        QString host;
        QString expected;  // empty: refused
    };
    // "com.corvana.bastion" becomes the short scheme "bastion", while the other identifier is used
    // whole, in lower case. " Bastion T Beta\n" loses its blanks and its line break as well and
    // becomes "bastiontbeta". Whatever scheme the link had is replaced, so a mailto link keeps its
    // address behind the new one.
    const QList<Case> cases = {
        {"https://help.example/article?id=4", "com.corvana.bastion", "bastion://help.example/article?id=4"},
        {"https://help.example/a", "com.corvana.BastionT", "com.corvana.bastiont://help.example/a"},  // schemes are kept in lower case
        {"https://help.example/a", " Bastion T Beta\n", "bastiontbeta://help.example/a"},
        {"https://help.example/a", "", "bastion://help.example/a"},
        {"not a url at all", "com.corvana.bastion", ""},
        {"", "com.corvana.bastion", ""},
        {"mailto:someone@example.com", "com.corvana.bastion", "bastion:someone@example.com"},
    };
    for (const Case& c : cases) {
        const auto openable = openableLink(c.link, c.host);
        if (c.expected.isEmpty()) {
            EXPECT_FALSE(openable.url) << c.link.toStdString() << " / " << c.host.toStdString();
            // A refusal has to say why, not merely leave the URL out.
            EXPECT_FALSE(openable.refusal.isEmpty());
        } else {
            // Stops before the dereference below if no URL came back.
            ASSERT_TRUE(openable.url) << c.link.toStdString() << " / " << c.host.toStdString();
            EXPECT_EQ(openable.url->toString(), c.expected);
        }
    }
}

} // namespace
} // namespace tessera
