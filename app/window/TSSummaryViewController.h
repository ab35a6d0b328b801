#pragma once

// The sessions side panel of an advisor window: one row per session of the
// window's request, in the request's order. The selected row is expanded
// with the session's system-report control; the others show their header.
// The panel's add-device button carries the new-session menu; its info
// button the details of the request. Main thread.

#include "app/views/TSNewSessionMenu.h"
#include "app/window/AdvisorWindowApplication.h"
#include "platform/WeakPtr.h"

#include <QPointer>
#include <QToolButton>
#include <QVariantList>
#include <QWidget>

#include <memory>
#include <vector>

class QVBoxLayout;

namespace tessera {

class TSScreenSharingRequest;
class TSSessionInfoViewController;
class TSSummaryParentCellView;
class TSUserSession;

// What the panel reports to its advisor window.
class TSProductsViewControllerDelegate {
public:
    virtual ~TSProductsViewControllerDelegate() = default;
    virtual void didClickRemoveProductButton() {}
    virtual void didSelectProductAt(qint64 /*row*/) {}
    virtual void didClickAddProduct(const QVariantMap& /*kinds*/) {}
};

class TSSummaryViewController : public TSNewSessionMenuDelegate {
public:
    static constexpr int UnselectedRowHeight = 77;
    static constexpr int SelectedRowHeight = 315;

    // The panel of a window of that application (AdvisorWindowApplication.h),
    // each of its parts required (std::invalid_argument otherwise).
    explicit TSSummaryViewController(AdvisorWindowApplication application);
    ~TSSummaryViewController() override;
    TSSummaryViewController(const TSSummaryViewController&) = delete;
    TSSummaryViewController& operator=(const TSSummaryViewController&) = delete;

    QWidget* view() const { return view_; }
    // The rows, one widget a session, each in the accessibility tree with
    // its controls (a table's index widgets are not).
    QWidget* summaryTableView() const { return rows_; }
    int rowCount() const;
    TSSummaryParentCellView* cellAt(int row) const;
    QToolButton* addButtonPopup() const { return addButtonPopup_; }
    QToolButton* infoButton() const { return infoButton_; }
    TSNewSessionMenu* newSessionMenu() const { return menu_; }

    TSProductsViewControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(TSProductsViewControllerDelegate* delegate) { delegate_ = delegate; }
    std::shared_ptr<TSScreenSharingRequest> currentRequest() const { return currentRequest_; }
    void setCurrentRequest(std::shared_ptr<TSScreenSharingRequest> request);
    quint64 selectedIndex() const { return selectedIndex_; }
    TSSummaryParentCellView* selectedCell() const { return selectedCell_; }
    TSSessionInfoViewController* sessionInfoViewController() const { return sessionInfo_.get(); }
    bool showSystemReport = true;
    quint64 maxSessions = 3;
    bool isPreferenceEnabled = true;

    // The list's data source and delegate.
    int numberOfRows() const;
    // The configured cell of a row; none outside the request's sessions.
    TSSummaryParentCellView* viewForRow(int row);
    int heightOfRow(int row) const;
    void tableViewSelectionDidChange(int row);
    // Every row configured again, now.
    void reloadData();

    // The newest session selected; the selected one's removal (the row above
    // becomes selected, its report file goes); the rows again on the next
    // turn of the main queue.
    void addSessionView();
    void removeSessionView();
    void reload();
    // The report shortcut: the selected row asks for the system report.
    void initiateTheInfoRequest();
    void sessionInfoClicked(QWidget* sender);
    // A row's close button (its object name is the row).
    void sessionCloseClicked(const QString& identifier);
    // What the advisor window observes for the panel: "isConnected",
    // "appState", "iosDevice" (the object is the session's information).
    void observeValueForKeyPath(const QString& keyPath, const QVariant& object);

    // The new-session menu's questions and choice.
    bool isMenuItemEnabled(QAction* item) override;
    bool isMenuItemHidden(QAction* item) override;
    void didClickMenuItem(QAction* item) override;

    // The masked customer identifier of a session, from the advisor's
    // window list; empty when none is found.
    QString maskedCustomerID(const QString& sessionId) const;
    static QStringList customerCorvanaIDs(const QVariantList& sessionArray, const QString& sessionId);

    // The server's "SHOW_SYSTEM_REPORT" (true unless a number says no).
    void applyShowSystemReport(const QVariant& value);

private:
    void viewDidLoad();
    void configure(TSSummaryParentCellView* cell, int row);
    const AdvisorWindowApplication application_;
    QPointer<QWidget> view_;
    QWidget* rows_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QToolButton* addButtonPopup_ = nullptr;
    QToolButton* infoButton_ = nullptr;
    TSNewSessionMenu* menu_ = nullptr;
    TSProductsViewControllerDelegate* delegate_ = nullptr;
    std::shared_ptr<TSScreenSharingRequest> currentRequest_;
    quint64 selectedIndex_ = 0;
    TSSummaryParentCellView* selectedCell_ = nullptr;
    std::unique_ptr<TSSessionInfoViewController> sessionInfo_;
    std::vector<QPointer<TSSummaryParentCellView>> cellCollection_;
    std::weak_ptr<TSUserSession> userSession_;
    quint64 offlineObserver_ = 0;
    // It lives on the main queue: what comes back to it from elsewhere finds it there through this, or finds it gone.
    platform::WeakPtrFactory<TSSummaryViewController> weak_{this};
};

} // namespace tessera
