/*
 * Decides what the menu may offer, as functions that read a State snapshot and change nothing in
 * it. validate() maps an action to its rule and often joins several of the smaller rules, while
 * menuWillOpen() collects the changes a menu needs as it opens and leaves applying them to its
 * caller. Missing data mostly refuses: without a front window, a request or a configuration value,
 * a rule that depends on it answers false. The front window's facts are read only after a check
 * that there is a front window or that it is of a given kind.
 */
#include "app/shell/MenuRules.h"

#include "platform/Value.h"

namespace tessera::menu {

namespace {

// A missing configuration value counts as false, so features behind such a switch are off until
// the configuration arrives.
bool configTrue(const State& state, const QString& name) {
    const auto value = state.configValue(name);
    return value && platform::boolValue(*value);
}

// A profile that is missing or is no map comes back as an empty map, so callers can look up keys
// without checking first.
QVariantMap profile(const State& state, const char* name) {
    return state.advisorInfo.value(QLatin1String(name)).toMap();
}

bool frontRequestIsOutpost(const State& state) {
    return state.front && state.front->request
           && platform::stringValue(state.front->request->value(QStringLiteral("ssType"))) == QLatin1String("RA");
}

bool requestFlag(const State& state, const char* key) {
    return state.front && state.front->request && platform::boolValue(state.front->request->value(QLatin1String(key)));
}

// A rule that decides only whether the item is enabled.
StandaloneRule enabledWhen(bool enabled) {
    return {enabled, std::nullopt};
}

} // namespace

// There are three outcomes. A restriction returns at once with the standalone flag unset, so it
// says nothing about standalone access. Any later refusal sets the flag to false, and passing
// every check sets both members to true. For example, a profile that grants standaloneAccess still
// yields false while appState is 1.
StandaloneRule newScreenSharingWindowRule(const State& state) {
    if (state.screenSharingRestricted)
        return {};
    StandaloneRule rule;
    rule.standaloneAccess = false;
    if (state.liveMonitoring || state.trainingRunning)
        return rule;
    const QVariant screenSharing = state.advisorInfo.value(QStringLiteral("screenSharingProfile"));
    if (!screenSharing.isValid() || !platform::boolValue(screenSharing.toMap().value(QStringLiteral("standaloneAccess"))))
        return rule;
    if (state.appState != 0)
        return rule;
    rule.enabled = true;
    rule.standaloneAccess = true;
    return rule;
}

// Builds on the new-window rule, so the shared-settings item that uses it also inherits the live
// monitoring, training, profile and appState conditions. Full screen refuses only for a front
// window that is exactly Classic; having no front window does not refuse.
bool enableDisableMenuItemForWindowFullScreen(const State& state) {
    if (!newScreenSharingWindowRule(state).enabled)
        return false;
    return !(state.frontIsExactly(AdvisorWindowKind::Classic) && state.front->facts.fullScreen);
}

// sharedSettingsRestrictedFlag is a separate field from sharedSettingsRestricted, which validate()
// tests beside this rule; either one refuses the item.
bool enableDisableNewSharedSettingsWindowMenuItem(const State& state) {
    return state.sharedSettingsStandaloneAccess && state.sharedSettingsAccess && !state.sharedSettingsRestrictedFlag;
}

bool enableDisableNewProductMenuItem(const State& state) {
    if (state.liveMonitoring && state.trainingRunning)
        return false;
    if (!state.frontIs(AdvisorWindowKind::Classic))
        return false;
    // A missing limit refuses here, unlike a missing MAX_REQUESTS in validate(), which leaves the
    // windows unlimited.
    const auto limit = state.configValue(QStringLiteral("MAX_SESSION_COUNT"));
    if (!limit)
        return false;
    // The limit holds at or above its value; one of 0 or less never holds.
    const qint64 maximum = platform::integerValue(*limit);
    // With no session running the item is refused whatever the limit. With a limit of 3, one or
    // two sessions pass and three refuse; with a limit of 0, any count above zero passes.
    const int sessions = state.front->facts.sessionCount;
    if (sessions == 0 || (maximum > 0 && sessions >= maximum))
        return false;
    if (requestFlag(state, "isClickedOnContinueSessionForTimerAlert"))
        return false;
    return !requestFlag(state, "isTrainingSession");
}

bool enableDisableCaptureScreenShotMenuItem(const State& state) {
    if (!state.frontIs(AdvisorWindowKind::Classic) || !configTrue(state, QStringLiteral("ENABLE_SCREENSHOT_MODE")))
        return false;
    const WindowMenuFacts& facts = state.front->facts;
    // Without an active session the lookups run on an empty map, and the decision rests on the
    // window's own facts.
    const QVariantMap session = facts.activeSessionInfo.value_or(QVariantMap());
    if (platform::boolValue(session.value(QStringLiteral("visionOSDevice")))
        && !platform::boolValue(state.advisorInfo.value(QStringLiteral("visionOSRecordingEnabled"))))
        return false;
    return state.listedWindows > 0 && !facts.screenShotButtonSelected && facts.activeViewConnected
           && !platform::boolValue(session.value(QStringLiteral("sessionPaused")));
}

bool enableDisableJoinTesseraSessionMenuItem(const State& state) {
    return state.joinTessera;
}

bool enableDisableJoinOutpostSessionMenuItem(const State& state) {
    return state.joinOutpost;
}

bool enableDisableTrainingModeMenuItem(const State& state) {
    return !state.userRestricted && state.standalone && state.trainingAccess;
}

// The session must carry sessionResumeProgress and it must be true; an absent key refuses just as
// false does. validate() additionally requires the configuration switch checked by the next rule.
bool enableDisablePauseResumeMenuItem(const State& state) {
    if (!state.frontIs(AdvisorWindowKind::Classic))
        return false;
    const WindowMenuFacts& facts = state.front->facts;
    if (!facts.activeSessionInfo || !facts.activeViewSupportsAskToResume || !facts.activeViewSupportsPause)
        return false;
    const auto progress = facts.activeSessionInfo->constFind(QStringLiteral("sessionResumeProgress"));
    if (progress == facts.activeSessionInfo->constEnd() || !facts.activeViewExists || !facts.activeViewConnected)
        return false;
    return platform::boolValue(*progress);
}

bool enableDisablePauseResumeMenuItemBasedOnTWSResponse(const State& state) {
    return state.front && configTrue(state, QStringLiteral("TS_ENABLE_PAUSE_RESUME"));
}

// Shared by the two closing actions in validate() and by the restricted steps of menuWillOpen(),
// so a change here reaches all three. A request window counts only when its ssType is "RA".
bool enableDisableEndCurrentSessionMenuItem(const State& state) {
    return state.frontIsExactly(AdvisorWindowKind::Classic)
           || (state.frontIsExactly(AdvisorWindowKind::Request) && frontRequestIsOutpost(state));
}

bool enableDisableCloseWindowMenuItem(const State& state) {
    return state.front && state.listedWindows > 0;
}

// messageAccess is the first gate and nothing gets past it. After that, an open messages window is
// enough by itself, even with no front window or connected session.
bool enableDisableMessagesMenuItemBasedOnTWSResponse(const State& state) {
    if (!platform::boolValue(profile(state, "tesseraProfile").value(QStringLiteral("messageAccess"))))
        return false;
    if (state.front && configTrue(state, QStringLiteral("TS_ENABLE_MESSAGES")) && state.frontIsExactly(AdvisorWindowKind::Classic)
        && state.front->facts.anySessionConnected)
        return true;
    return state.messagesWindowOpen;
}

bool enableDisableViewMenuItems(const State& state) {
    if (state.appState == 1 || state.appState == 2 || !state.front)
        return false;
    if (state.frontIs(AdvisorWindowKind::Request))
        return true;
    if (state.frontIs(AdvisorWindowKind::Classic))
        return !state.front->facts.screenShotButtonSelected;
    return false;
}

// The result carries a standalone flag only for NewWindow; the other actions go through
// enabledWhen(), which leaves it unset so that validating them does not touch standalone access.
StandaloneRule validate(Action action, const State& state) {
    switch (action) {
    case Action::NewWindow: {
        // The order matters: the standalone flag is left by the rule only
        // when the restriction lets it run.
        if (state.screenSharingRestricted)
            return {};
        StandaloneRule rule = newScreenSharingWindowRule(state);
        if (!rule.enabled)
            return rule;
        // These conditions change only enabled. The standalone flag keeps the true it got from the
        // rule, so standalone access can be granted while the item itself is disabled.
        rule.enabled = !state.maxRequestConstraint && enableDisableMenuItemForWindowFullScreen(state) && state.appState == 0
                       && state.standalone;
        if (rule.enabled) {
            // "MAX_REQUESTS" holds at or above its value.
            if (const auto limit = state.configValue(QStringLiteral("MAX_REQUESTS"))) {
                // With a limit of 5, four windows leave the item enabled and five disable it; a
                // limit of 0 or less is no limit.
                const qint64 maximum = platform::integerValue(*limit);
                rule.enabled = !(maximum > 0 && state.advisorAndRequestWindows >= maximum);
            }
        }
        return rule;
    }
    case Action::NewSharedSettingsWindow:
        return enabledWhen(!state.sharedSettingsRestricted && enableDisableNewSharedSettingsWindowMenuItem(state)
                           && !state.maxRequestConstraint && enableDisableMenuItemForWindowFullScreen(state));
    case Action::NewMacSession:
    case Action::NewiOSSession:
    case Action::NewVisionOSSession:
        // The second rule adds what the first leaves out: appState 1 or 2 refuses, and so does a
        // selected screenshot button.
        return enabledWhen(enableDisableNewProductMenuItem(state) && enableDisableViewMenuItems(state));
    case Action::CaptureScreenShot:
        return enabledWhen(enableDisableCaptureScreenShotMenuItem(state));
    case Action::JoinSession:
        return enabledWhen(enableDisableJoinTesseraSessionMenuItem(state));
    case Action::ShowTraining:
        return enabledWhen(enableDisableTrainingModeMenuItem(state));
    case Action::PauseResume:
        return enabledWhen(enableDisablePauseResumeMenuItem(state) && enableDisablePauseResumeMenuItemBasedOnTWSResponse(state));
    case Action::CloseRequestWindow:
    case Action::CloseAllActiveSessionsAndWindow:
        return enabledWhen(enableDisableEndCurrentSessionMenuItem(state));
    case Action::LaunchPlexaOrWindlass:
    case Action::Other:
        return enabledWhen(true);
    }
    return enabledWhen(true);
}

MenuWillOpen menuWillOpen(const State& state) {
    MenuWillOpen effects;
    effects.show201 = state.sharedSettingsDisplayMenu;
    effects.show901 = platform::boolValue(state.advisorInfo.value(QStringLiteral("visionOSEnabled")));
    effects.check613 = state.debugProfileInstalled;
    // A restriction counts only together with its own share type. If just screen sharing is
    // restricted and shareType is "SST", the restricted steps stay empty and the first three
    // effects are all the caller gets.
    const bool restricted = (state.screenSharingRestricted && state.shareType == QLatin1String("SSR"))
                            || (state.sharedSettingsRestricted && state.shareType == QLatin1String("SST"));
    if (!restricted)
        return effects;
    MenuWillOpen::Restricted steps;
    steps.hide904 = state.samlUser;
    // With no listed window the field keeps its default, which differs from an answer of false by
    // the rule.
    if (state.listedWindows > 0)
        steps.enable300 = enableDisableEndCurrentSessionMenuItem(state);
    // A front window that is not Classic gets neither choice, and devicesItem keeps its default.
    if (!state.front)
        steps.devicesItem = MenuWillOpen::Restricted::DevicesItem::Retitle;
    else if (state.frontIs(AdvisorWindowKind::Classic))
        steps.devicesItem = MenuWillOpen::Restricted::DevicesItem::ValidateByWindow;
    effects.restricted = steps;
    return effects;
}

// The version bound is inclusive: 101199 refuses and 101200 passes, provided iOSSupport is not
// zero.
bool isAddiOSDeviceSupported(const State& state) {
    const qint64 support = platform::integerValue(profile(state, "tesseraProfile").value(QStringLiteral("iOSSupport")));
    return support != 0 && state.osVersion >= 101200;
}

bool hideOutpostAccountItems(const State& state) {
    return state.samlUser;
}

bool hideFeedback(const State& state) {
    return state.retailUnit;
}

} // namespace tessera::menu
