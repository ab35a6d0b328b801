#pragma once

// An application for a window or its side panel without the shell: the
// window list, the main menu, the settings, the actions, the joins, the
// training coordinator and live monitoring record what they are asked and
// answer what the test sets. The list behaves as the shell's does where a
// window's close could go wrong: a window that leaves it is no longer in
// front, finishes once, and no longer counts as showing a request.

#include "app/channels/operations/OperationNeighbours.h"
#include "app/signin/SignInNeighbours.h"
#include "app/window/AdvisorWindowApplication.h"
#include "app/views/TSBaseAdvisorWindowController.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace window_testing {

class FakeWindowList final : public tessera::AdvisorWindowList {
public:
    using Window = std::shared_ptr<tessera::TSBaseAdvisorWindowController>;

    // Lists a window; the one in front is held weakly, as the shell holds it.
    void add(const Window& window) { listed.push_back(window); }
    void setActive(const Window& window) { active = window; }

    Window activeWindow() const override { return active.lock(); }
    void removeWindow(const Window& window) override {
        ++removals;
        if (window && active.lock() == window)
            active.reset();
        const bool wasListed = std::erase(listed, window) > 0;
        if (wasListed && window)
            window->finish();
    }
    std::size_t windowCount() const override { return listed.size(); }
    bool anyWindowShowsARequest() const override {
        return std::any_of(listed.begin(), listed.end(), [](const Window& window) { return window->requestSession() != nullptr; });
    }

    std::vector<Window> listed;
    std::weak_ptr<tessera::TSBaseAdvisorWindowController> active;
    int removals = 0;
};

class FakeMenu final : public tessera::ApplicationMenu {
public:
    void setAppMenuState(int state) override { states.append(state); }
    void updateMenuItemNewWindow(bool enable) override { newWindowItem.append(enable); }
    void attachTo(QWidget* window) override { attachedTo.append(window); }

    QList<int> states;
    QList<bool> newWindowItem;
    QList<QWidget*> attachedTo;
};

// Any thread reads the settings: one lock guards them.
class FakeSettings final : public tessera::AdvisorApplicationSettings {
    template <typename Call>
    auto locked(Call call) const {
        std::lock_guard lock(mutex_);
        return call();
    }
    mutable std::mutex mutex_;

public:
    bool isReachable() const override { return locked([&] { return reachable; }); }
    bool isOstromReachable() const override { return locked([&] { return ostromReachable; }); }
    bool enableProductIconOnMainWindow() const override { return locked([&] { return productIcon; }); }
    void setEnableProductIconOnMainWindow(bool enable) override { locked([&] { productIcon = enable; }); }
    void setConnectingToVisionPro(bool connecting) override { locked([&] { connectingToVisionPro.append(connecting); }); }
    std::optional<QString> preference(tessera::AdvisorPreference key) const override {
        return locked([&]() -> std::optional<QString> {
            const auto found = preferences.find(key);
            return found == preferences.end() ? std::nullopt : std::optional<QString>(*found);
        });
    }

    // Set by the test before the window asks; read after it has.
    bool reachable = true;
    bool ostromReachable = true;
    bool productIcon = false;
    QList<bool> connectingToVisionPro;
    QMap<tessera::AdvisorPreference, QString> preferences;
};

// The notifications the window shows.
class FakeActions final : public tessera::ApplicationActions {
public:
    void showOSNotification(const QString& title, const QString& message) override { notifications.append({title, message}); }
    QList<QPair<QString, QString>> notifications;
};

// The interactions whose pending and stored joins the window gives up.
class FakeJoins final : public tessera::JoinBookkeeping {
public:
    void removePendingScreenSharingDictWithInteractionId(const QString& interactionId) override {
        removedPending.append(interactionId);
    }
    void removeJoinScreenSharingWithInteractionId(const QString& interactionId) override { removedJoins.append(interactionId); }
    QStringList removedPending;
    QStringList removedJoins;
};

class FakeTraining final : public tessera::TrainingCoordinator {
public:
    bool isTrainingSession() override { return trainingSession; }
    bool trainingSession = false;
};

// Any thread may ask whether a supervisor monitors.
class FakeLiveMonitoring final : public tessera::LiveMonitoringSignIn {
public:
    bool isLiveMonitoringInProgress() const override { return inProgress; }
    std::atomic<bool> inProgress{false};
};

// All the parts, a fresh ApplicationMode among them (online, host-started).
struct FakeAdvisorWindowApplication {
    std::shared_ptr<tessera::ApplicationMode> mode = std::make_shared<tessera::ApplicationMode>();
    std::shared_ptr<FakeWindowList> windows = std::make_shared<FakeWindowList>();
    std::shared_ptr<FakeMenu> menu = std::make_shared<FakeMenu>();
    std::shared_ptr<FakeSettings> settings = std::make_shared<FakeSettings>();
    std::shared_ptr<FakeActions> actions = std::make_shared<FakeActions>();
    std::shared_ptr<FakeJoins> joins = std::make_shared<FakeJoins>();
    std::shared_ptr<FakeTraining> training = std::make_shared<FakeTraining>();
    std::shared_ptr<FakeLiveMonitoring> liveMonitoring = std::make_shared<FakeLiveMonitoring>();

    tessera::AdvisorWindowApplication application() const {
        return {mode, windows, menu, settings, actions, joins, training, liveMonitoring};
    }
};

} // namespace window_testing
