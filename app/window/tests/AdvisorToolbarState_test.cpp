// What the toolbars' controls are enabled, checked, titled and told for a
// state, and the state's guards over a real slider.

#include "app/window/AdvisorToolbarState.h"

#include <QSlider>

#include <gtest/gtest.h>

#include <vector>

namespace {

using tessera::AdvisorToolbarState;

TEST(AdvisorToolbarState, ThePointerMenuItemIsEnabledForAConnectedRunningSessionOfTheActiveWindowAwayFromAHeadset) {
    // The title offers what a choice would do next: with the pointer selected it reads off,
    // otherwise on.
    const std::optional<QString> off = QStringLiteral("LOC_PointerOff");
    const std::optional<QString> on = QStringLiteral("LOC_PointerOn");
    const struct {
        bool headset, active, connected, paused, selected;
        // The expected menu holds whether the item is enabled and its title. An empty title means
        // that the present one is left alone, which is not the same as an empty text.
        AdvisorToolbarState::PointerMenu menu;
    } rows[] = {
        {false, true, true, false, false, {true, on}},
        {false, true, true, false, true, {true, off}},
        // A headset in front, or a paused session, keeps the title but not the item.
        {true, true, true, false, true, {false, off}},
        {false, true, true, true, false, {false, on}},
        // Without a connected session of the active window the title stays.
        {false, true, false, false, true, {false, std::nullopt}},
        {false, false, true, false, true, {false, std::nullopt}},
    };
    // The rows split the conditions in two: active and connected decide whether there is a title
    // at all, while the headset and the pause only switch the item off.
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.headset << row.active << row.connected << row.paused << row.selected);
        EXPECT_EQ(AdvisorToolbarState::pointerMenu(row.headset, row.active, row.connected, row.paused, row.selected), row.menu);
    }
    // Either condition alone is enough for a white arrow; the arrow is grey only when both are
    // false.
    EXPECT_TRUE(AdvisorToolbarState::arrowIsWhite(true, false));
    EXPECT_TRUE(AdvisorToolbarState::arrowIsWhite(false, true));
    EXPECT_FALSE(AdvisorToolbarState::arrowIsWhite(false, false)) << "grey in light mode with the pointer off";
}

TEST(AdvisorToolbarState, AClickOnScalingTurnsItTheOtherWayAndReportsWhichWay) {
    const struct {
        // This is the button's state before the click. Pressed, it comes out unpressed and reports
        // 2029, "Scaled Display Off"; unpressed, it comes out pressed and reports 2028.
        bool pressed;
        bool viewScales;
        qint64 eventId;
        const char* message;
        const char* telemetryId;
    } rows[] = {
        {true, true, 2029, "Scaled Display Off", "TSSAdvisorWindowController.Scaling_Disabled"},
        {false, false, 2028, "Scaled Display On", "TSSAdvisorWindowController.Scaling_Enabled"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pressed);
        const AdvisorToolbarState::Zoom zoom = AdvisorToolbarState::zoom(row.pressed);
        EXPECT_EQ(zoom.viewScales, row.viewScales);
        EXPECT_EQ(zoom.scalePressedAfter, !row.pressed);
        EXPECT_EQ(zoom.eventId, row.eventId);
        // The messages are C strings, so they are compared by their characters; a plain equality
        // would compare the pointers.
        EXPECT_STREQ(zoom.eventMessage, row.message);
        EXPECT_STREQ(zoom.telemetryId, row.telemetryId);
    }
}

TEST(AdvisorToolbarState, TheQualityItemAtTheSlidersPositionIsCheckedForAComputersConnectedSession) {
    const struct {
        // The tags run along with the slider: 811 belongs to position 0 and 814 to position 3, so
        // 812 at position 0 stays unchecked. The last two rows repeat the matching pair and spoil
        // one condition each, a handheld device and a missing connection.
        int tag, position;
        bool handheld, connected, checked;
    } rows[] = {
        {811, 0, false, true, true},  {814, 3, false, true, true},  {812, 0, false, true, false},
        {811, 0, true, true, false},  {811, 0, false, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.tag << " at " << row.position);
        EXPECT_EQ(AdvisorToolbarState::qualityItemChecked(row.tag, row.position, row.handheld, row.connected), row.checked);
    }
    // One state goes through all four positions, so the mark for the lowest quality has to be
    // cleared again when the slider leaves 0.
    AdvisorToolbarState state;
    const struct {
        int value;
        bool min, max;
    } ends[] = {{0, true, false}, {1, false, false}, {2, false, false}, {3, false, true}};
    for (const auto& end : ends) {
        state.noteSliderValue(end.value);
        EXPECT_EQ(state.isMinQuality(), end.min) << end.value;
        EXPECT_EQ(state.isMaxQuality(), end.max) << end.value;
    }
}

TEST(AdvisorToolbarState, TheServersSwitchesAreEachTheirOwnAndSayWhyOnTheirControl) {
    using Feature = AdvisorToolbarState::ServerFeature;
    using Explained = AdvisorToolbarState::Explained;
    const struct {
        Feature feature;
        // The control that gets the explanation when the feature is off. The pointer's colour and
        // direction has none, so its absence is not explained anywhere.
        std::optional<Explained> whenOff;
    } rows[] = {{Feature::Messages, Explained::MessageToolTip},
                {Feature::PointerColorDirection, std::nullopt},
                {Feature::PauseResume, Explained::PauseResumeToolTip}};
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.feature));
        EXPECT_EQ(AdvisorToolbarState::explainedOn(row.feature, true), std::nullopt);
        EXPECT_EQ(AdvisorToolbarState::explainedOn(row.feature, false), row.whenOff);
        // A fresh state for each row has exactly one switch turned off. The loop after it shows
        // that the others are still on, which also means that all three start as allowed.
        AdvisorToolbarState state;
        state.setServerFeature(row.feature, false);
        for (const auto& other : rows)
            EXPECT_EQ(state.serverFeature(other.feature), other.feature != row.feature) << int(other.feature);
    }

    // The pause texts' tool tip reaches the button only while the server allows the pause.
    AdvisorToolbarState state;
    const QString key = QStringLiteral("LOC_PauseResumeToolTip");
    EXPECT_EQ(state.pauseResumeToolTip(key), key);
    // Without a text there is nothing to pass on even while the pause is allowed, so callers must
    // expect an empty result in both cases.
    EXPECT_EQ(state.pauseResumeToolTip(std::nullopt), std::nullopt);
    state.setServerFeature(Feature::PauseResume, false);
    EXPECT_EQ(state.pauseResumeToolTip(key), std::nullopt);
}

TEST(AdvisorToolbarState, ThePointerMenuItemComesOnWithAConnectedSessionOnceTheServerAllowsItAndStaysOn) {
    AdvisorToolbarState state;
    state.setServerFeature(AdvisorToolbarState::ServerFeature::PointerColorDirection, false);
    // The connected session is noted while the server forbids the item, and it is not remembered:
    // allowing the item later does not enable it until a session is noted again.
    state.notePointerMenuItem(true);
    EXPECT_FALSE(state.isPointerMenuItemEnabled());
    state.setServerFeature(AdvisorToolbarState::ServerFeature::PointerColorDirection, true);
    state.notePointerMenuItem(false);
    EXPECT_FALSE(state.isPointerMenuItemEnabled());
    state.notePointerMenuItem(true);
    EXPECT_TRUE(state.isPointerMenuItemEnabled());
    // Once on, the item is not switched off by a session that is no longer connected.
    state.notePointerMenuItem(false);
    EXPECT_TRUE(state.isPointerMenuItemEnabled());
}

TEST(AdvisorToolbarState, TheSlidersMoveByCodeIsNotTakenForTheAdvisorsAndPuttingBackASessionsPointerSendsNothing) {
    AdvisorToolbarState state;
    QSlider slider;
    // The slider starts at 0, so the moves to 1 and then to 2 are both real changes. Qt sends
    // valueChanged only when the value differs.
    slider.setRange(0, 3);
    std::vector<int> byAdvisor;
    // The handler runs inside setValue, so it sees the state as it is during the move. That is why
    // the move by code is passed in as a function: the mark has to stand around it.
    QObject::connect(&slider, &QSlider::valueChanged, [&](int value) {
        if (state.isSliderMovedByAdvisor())
            byAdvisor.push_back(value);
    });
    state.moveSliderByCode([&] { slider.setValue(1); });
    // The mark is down again after the call, so this move counts as the advisor's. Of the values 1
    // and 2 only 2 is recorded.
    slider.setValue(2);
    EXPECT_EQ(byAdvisor, std::vector<int>{2});

    std::vector<bool> sends;
    // Choices are held back only while the given function runs. The second entry, taken after it,
    // shows that they are sent again.
    state.putBackSessionPointer([&] { sends.push_back(state.sendsPointerChoices()); });
    sends.push_back(state.sendsPointerChoices());
    EXPECT_EQ(sends, (std::vector<bool>{false, true}));
}

TEST(AdvisorToolbarState, OnlyTheWindowsOwnHandheldToolbarIsTheHandheldOne) {
    AdvisorToolbarState state;
    state.toolbarNumber = 42;
    // The identifier is the name, an underscore and the window's number, which keeps the toolbars
    // of several windows apart.
    EXPECT_EQ(AdvisorToolbarState::toolbarIdentifier(QStringLiteral("iOSDeviceSessionToobarIdentifier"), 42),
              QStringLiteral("iOSDeviceSessionToobarIdentifier_42"));
    EXPECT_TRUE(state.isHandheldToolbar(QStringLiteral("iOSDeviceSessionToobarIdentifier_42")));
    EXPECT_FALSE(state.isHandheldToolbar(QStringLiteral("macOSDeviceSessionToobarIdentifier_42")));
    // "_421" begins with "_42", so this identifier would pass a comparison of the beginning only.
    // The whole text has to match.
    EXPECT_FALSE(state.isHandheldToolbar(QStringLiteral("iOSDeviceSessionToobarIdentifier_421")));

    // An open drawer gets the texts that hide it and a closed one those that show it. The text for
    // the products comes first, the one for the devices second.
    EXPECT_EQ(AdvisorToolbarState::drawerTexts(true),
              (AdvisorToolbarState::DrawerTexts{QStringLiteral("LOC_HideProducts"), QStringLiteral("LOC_HideDevices")}));
    EXPECT_EQ(AdvisorToolbarState::drawerTexts(false),
              (AdvisorToolbarState::DrawerTexts{QStringLiteral("LOC_ShowProducts"), QStringLiteral("LOC_ShowDevices")}));
}

} // namespace
