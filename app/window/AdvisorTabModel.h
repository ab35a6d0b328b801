#pragma once

// The tabs of an advisor window: one view controller per customer session, in
// tab order, the selected one, and the session switcher's items that mirror
// them. Main thread only.

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace tessera {

class ScreenSharingSession;
class TSScreenSharingRequest;
class TSScreenSharingSession;
class TSSAdvisorViewController;

class AdvisorTabModel {
public:
    using Tab = std::shared_ptr<TSSAdvisorViewController>;
    // selectedSession when no tab is selected (all bits set).
    static constexpr quint64 NoSelection = ~quint64(0);

    // An item of the session switcher: the customer's identifier, masked,
    // the device model, and the tab's session.
    struct OverlayItem {
        QString sessionTitle;
        QString sessionIcon;
        std::weak_ptr<TSScreenSharingSession> session;
    };

    const std::vector<Tab>& tabs() const { return tabs_; }
    std::size_t count() const { return tabs_.size(); }
    quint64 selectedSession() const { return selected_; }
    void setSelectedSession(quint64 index) { selected_ = index; }

    // The selected tab, none when the selection is outside the tabs.
    Tab selectedTab() const;
    std::shared_ptr<TSScreenSharingSession> selectedSessionObject() const;
    // The tab of that very session object.
    Tab tabForSession(const ScreenSharingSession* session) const;
    // The first session whose "sessionId", as a number, is the identifier.
    std::shared_ptr<TSScreenSharingSession> findSessionWithSessionID(qint64 sessionId) const;

    // Puts a tab in place of the tab of the same session and answers the one
    // it replaced; otherwise appends it, selects it and adds its item.
    Tab add(const Tab& tab);
    // Takes the selected tab out (with its item) and selects the one to its
    // left, or the first; none when no tab is selected.
    Tab removeSelected();
    void clear();

    const std::vector<OverlayItem>& overlayItems() const { return overlay_; }
    static OverlayItem overlayItemFor(const std::shared_ptr<TSScreenSharingSession>& session);
    // Rebuilds the item of a session whose device model changed, when the
    // session is one of the request's; answers whether it did.
    bool replaceOverlayItem(const std::shared_ptr<TSScreenSharingSession>& session,
                            const std::shared_ptr<TSScreenSharingRequest>& request);
    // The session switcher's selection.
    std::optional<std::size_t> overlaySelection() const { return overlaySelection_; }
    void setOverlaySelection(std::optional<std::size_t> index) { overlaySelection_ = index; }
    // The item after the selected one, the first after the last.
    std::size_t nextOverlayIndex() const;

private:
    std::vector<Tab> tabs_;
    quint64 selected_ = NoSelection;
    std::vector<OverlayItem> overlay_;
    std::optional<std::size_t> overlaySelection_;
};

} // namespace tessera
