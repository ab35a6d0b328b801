// The customer's system-report chooser: the check tree from a table in the
// bundle, the run button that follows it, a run through a connected session
// with its states, the declined and unanswered requests with their retry,
// the reset to the table's defaults, and the panel's life.

#include "testing/Screenshots.h"
#include "app/session/tests/SessionTestSupport.h"

#include "app/NativeBridge/widgets/TSKeyPanel.h"
#include "app/foundation/LocalizedText.h"
#include "app/requestflow/screens/TSSystemInfoViewController.h"
#include "platform/PropertyList.h"
#include "testing/Waiting.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>

namespace {

using namespace session_testing;
using namespace std::chrono_literals;
using operations_testing::number;
using tessera::TSSystemInfoViewController;
using testing_support::waitUntil;

QVariantMap item(const char* name, bool on, const char* value, bool enable = true) {
    QVariantMap item{{"name", name}, {"state", on}, {"enable", enable}};
    if (value)
        item.insert("value", value);
    return item;
}

class SystemReportTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        signIn();
        writeTable({{"Hardware", QVariantList{item("Overview", true, "A"), item("Memory", true, nullptr), item("USB", false, "X")}},
                    {"Network", QVariantList{item("Wi-Fi", true, "B")}},
                    {"Software", QVariantList{item("Apps", false, "S"), item("Overview", true, "T", false)}}});
        chooser = std::make_shared<TSSystemInfoViewController>();
    }
    void TearDown() override {
        chooser.reset();
        SessionTest::TearDown();
    }
    void writeTable(const QVariantMap& table) {
        const QString path = bundleDir.filePath(QStringLiteral("Tessera.app/Contents/Resources/SystemInfoMapping.plist"));
        ASSERT_TRUE(platform::writePropertyListFile(path, table, platform::PlistFormat::Xml));
    }
    void show() {
        chooser->showPopup(nullptr, [this](quint64 state, const std::optional<QVariantMap>& info) {
            std::lock_guard lock(statesMutex);
            states.emplace_back(state, info);
        });
    }
    std::vector<quint64> stateList() {
        std::lock_guard lock(statesMutex);
        std::vector<quint64> list;
        for (const auto& state : states)
            list.push_back(state.first);
        return list;
    }
    std::shared_ptr<TSScreenSharingSession> connectedSession() {
        auto session = makeSession({{SessionInfoKey::iOSSession, QStringLiteral("NO")}});
        session->startWithOptions({}, nullptr);
        loadConfiguration(standardConfiguration());
        view->connected = true;
        return session;
    }
    static QVariantMap answer(const QVariant& results, bool declined = false) {
        QVariantMap answer{{"SenderToken", number(1)}, {"UserDeclinedFlag", number(declined ? 1 : 0)}};
        if (results.isValid())
            answer.insert("Results", results);
        return answer;
    }
    QStringList requests() const { return view->calls.filter(QStringLiteral("requestSystemInfo:")); }

    std::shared_ptr<TSSystemInfoViewController> chooser;
    std::mutex statesMutex;
    std::vector<std::pair<quint64, std::optional<QVariantMap>>> states;
};

TEST_F(SystemReportTest, TheTreeAndTheRunButtonFollowTheCheckBoxes) {
    EXPECT_EQ(chooser->systemInfoOutlineView()->topLevelItemCount(), 3);
    EXPECT_EQ(chooser->state(0, std::nullopt), QStringLiteral("YES")) << "a group holds the text until its first change";
    EXPECT_EQ(chooser->getSystemReportCall(), QStringLiteral("A  B T")) << "an item without a value takes part as empty text";

    // A group's box turns its items off; the run button follows the tree.
    chooser->setState(0, std::nullopt, false);
    EXPECT_FALSE(chooser->state(0, 0).toBool());
    EXPECT_FALSE(chooser->state(0, 1).toBool());
    EXPECT_TRUE(chooser->runButton()->isEnabled());
    chooser->setState(1, 0, false);
    chooser->setState(2, 1, false);
    EXPECT_FALSE(chooser->runButton()->isEnabled());
    EXPECT_EQ(chooser->runButton()->toolTip(), tessera::localizedText("LOC_kTSSSectionsToInclude"));
    EXPECT_TRUE(chooser->state(1, std::nullopt).isValid() && chooser->state(1, std::nullopt) == QStringLiteral("YES"))
        << "turning a group's last item off leaves the group's box as it was";
    chooser->setState(2, 0, true);
    EXPECT_TRUE(chooser->runButton()->isEnabled());
    EXPECT_EQ(chooser->runButton()->toolTip(), tessera::localizedText("LOC_TSRunReport"));
    EXPECT_EQ(chooser->getSystemReportCall(), QStringLiteral("A  B T")) << "the defaults, whatever the boxes";

    // A click on a box goes the same way.
    QTreeWidgetItem* usb = chooser->systemInfoOutlineView()->topLevelItem(0)->child(2);
    usb->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(chooser->state(0, 2).toBool());

    // Reset: the table's defaults again.
    chooser->onResetSelect();
    EXPECT_EQ(chooser->state(0, std::nullopt), true);
    EXPECT_TRUE(chooser->state(0, 0).toBool());
    EXPECT_FALSE(chooser->state(0, 2).toBool());
    EXPECT_FALSE(chooser->state(2, 0).toBool());
}

TEST_F(SystemReportTest, ARunAsksTheSessionAndReportsWhatComes) {
    auto session = connectedSession();
    chooser->setActiveSession(session);
    show();
    ASSERT_TRUE(chooser->panel());
    EXPECT_EQ(chooser->panel()->styleMask(), tessera::TSKeyPanel::UtilityWindowMask);
    testing_support::saveScreenshot(chooser->panel(), QStringLiteral("system-report/panel"));
    chooser->onRunSelect();
    EXPECT_EQ(stateList(), std::vector<quint64>{TSSystemInfoViewController::requested});
    EXPECT_EQ(requests(), QStringList{QStringLiteral("requestSystemInfo:1:A  B T:1")});
    EXPECT_FALSE(chooser->panel()) << "a run closes the panel";
    session->systemInfoRequestCompleted(answer(QVariantMap{{"SPHardwareDataType", "x"}}));
    ASSERT_TRUE(waitUntil([&] { return stateList().size() == 2; }));
    EXPECT_EQ(stateList().back(), TSSystemInfoViewController::received);

    // Declined: failed, then the alert whose first button asks again.
    show();
    alerts->answerNextWith(platform::AlertFirstButtonReturn);
    chooser->onRunSelect();
    session->systemInfoRequestCompleted(answer(QVariant(), true));
    ASSERT_TRUE(waitUntil([&] { return requests().size() == 3; }));
    EXPECT_EQ(alerts->shown().front().alert.messageText, tessera::localizedText("LOC_TSAccessDenied"));
    ASSERT_EQ(alerts->shown().front().alert.buttonTitles.size(), 2u);
    EXPECT_EQ(alerts->shown().front().alert.buttonTitles.front(), tessera::localizedText("LOC_TSResend"));
    const auto list = stateList();
    EXPECT_EQ(std::vector<quint64>(list.begin() + 2, list.end()),
              (std::vector<quint64>{TSSystemInfoViewController::requested, TSSystemInfoViewController::failed,
                                    TSSystemInfoViewController::requested}));

    // No answer in time: the no-response texts.
    alerts->clear();
    alerts->answerNextWith(platform::AlertSecondButtonReturn);
    mainQueue->advance(10min);
    ASSERT_TRUE(waitUntil([&] { return !alerts->shown().empty(); }));
    EXPECT_EQ(alerts->shown().front().alert.messageText, tessera::localizedText("LOC_TSNoResponseTitle"));
    EXPECT_EQ(alerts->shown().front().alert.buttonTitles.front(), tessera::localizedText("LOC_TSTryAgain"));
}

TEST_F(SystemReportTest, NothingCheckedAsksForASectionAndSendsNothing) {
    show();
    for (int group = 0; group < 3; ++group)
        chooser->setState(group, std::nullopt, false);
    chooser->onRunSelect();
    ASSERT_EQ(alerts->shown().size(), 1u);
    EXPECT_EQ(alerts->shown().front().alert.messageText, tessera::localizedText("LOC_TSSSelectGetSystemReport"));
    EXPECT_TRUE(stateList().empty());
    EXPECT_TRUE(chooser->panel()) << "the panel stays";

    // Escape or Ctrl+. closes the panel; the next showing brings the same one back.
    tessera::TSKeyPanel* panel = chooser->panel();
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Escape, Qt::NoModifier}, std::pair{Qt::Key_Period, Qt::ControlModifier}}) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(chooser->systemInfoOutlineView(), &press);
        QApplication::sendEvent(chooser->systemInfoOutlineView(), &release);
        EXPECT_TRUE(waitUntil([&] { return !panel->isVisible(); })) << key;
        show();
        EXPECT_EQ(chooser->panel(), panel);
        EXPECT_TRUE(panel->isVisible());
    }
}

TEST_F(SystemReportTest, WithoutATableThereIsNoTree) {
    writeTable({});
    QFile::remove(bundleDir.filePath(QStringLiteral("Tessera.app/Contents/Resources/SystemInfoMapping.plist")));
    const auto bare = std::make_shared<TSSystemInfoViewController>();
    EXPECT_EQ(bare->systemInfoOutlineView()->topLevelItemCount(), 0);
    EXPECT_EQ(bare->getSystemReportCall(), QString());
    EXPECT_FALSE(bare->selectedItemsExists());
    bare->onResetSelect();
}

} // namespace
