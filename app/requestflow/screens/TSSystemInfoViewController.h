#pragma once

// The chooser of a customer's system report: a two-level check tree of report
// sections in three groups (Hardware, Network, Software) read from the
// bundle's "SystemInfoMapping" table, in a small utility panel of its own.
// Run asks the session for the report of the checked sections; the state
// callback hears requested, received (with the report) or failed, and a
// failure offers the request again.

#include "app/views/TSSummaryParentCellView.h"
#include "platform/NotificationCenter.h"
#include "platform/WeakPtr.h"

#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace tessera {

class TSEscWindowController;
class TSKeyPanel;

class TSSystemInfoViewController : public TSSystemInfoChooser, public std::enable_shared_from_this<TSSystemInfoViewController> {
public:
    enum SystemInfoRequestState : quint64 { requested = 0, received = 1, failed = 2 };
    static inline const QStringList Keys{QStringLiteral("Hardware"), QStringLiteral("Network"), QStringLiteral("Software")};

    TSSystemInfoViewController();
    ~TSSystemInfoViewController() override;

    // Makes the system-report cells use this chooser.
    static void install();
    // The bundle's table; none when it is missing or not a dictionary.
    static std::optional<QVariantMap> loadSystemInfoMapping();

    void setActiveSession(std::shared_ptr<TSScreenSharingSession> session) override { activeSession_ = session; }
    void showPopup(QWidget* anchor, StateHandler handler) override;
    QString getSystemReportCall() const override;

    void onRunSelect();
    void onResetSelect();
    bool selectedItemsExists() const;
    // A node's check box: group `group`, item `item` (none: the group's own).
    void setState(int group, std::optional<int> item, const QVariant& state);
    QVariant state(int group, std::optional<int> item) const;

    // --- parts ------------------------------------------------------------------
    QWidget* view() const { return view_.get(); }
    QTreeWidget* systemInfoOutlineView() const { return tree_; }
    QPushButton* runButton() const { return run_; }
    TSKeyPanel* panel() const { return panel_; }

private:
    struct Group {
        QVariantMap node;
        std::vector<QVariantMap> items;
    };
    void buildCheckTree();
    void stateChanged(int group, std::optional<int> item);
    void syncTree();
    void refreshChecks();
    void closePanel();
    void handleReportResult(const QVariant& info, const platform::OptionalError& error);
    void showRequestErrorAlert(const platform::Error& error);

    std::unique_ptr<QWidget> view_;
    QTreeWidget* tree_ = nullptr;
    QPushButton* run_ = nullptr;
    TSKeyPanel* panel_ = nullptr;
    TSEscWindowController* nonModalWindowController_ = nullptr;  // the panel's child
    std::weak_ptr<TSScreenSharingSession> activeSession_;
    std::vector<Group> content_;
    StateHandler prefStatepBlock_;
    std::vector<platform::ObserverToken> observers_;
    bool syncing_ = false;
    // It lives on the main queue: what comes back to it from elsewhere finds it there through this, or finds it gone.
    platform::WeakPtrFactory<TSSystemInfoViewController> weak_{this};
};

} // namespace tessera
