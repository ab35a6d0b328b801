#pragma once

// The last screen of a shared-settings window: the customer's settings as a
// table grouped by category, one collapsible header per category, the
// settings changed since the advisor asked before marked, the known issue the
// settings point to with its legend, help articles and the product
// visualizer's link opened in the host application, the keyboard over the
// table, and the request sent again. The table's logic is
// SharedSettingsResultTable; each element carries its outlet's name.
//
// It belongs to the main queue (the main thread), as its widgets do.

#include "app/sharedsettings/data/IssueModels.h"
#include "app/sharedsettings/data/IssuesManager.h"
#include "app/sharedsettings/engine/SharedSettingsResultViewModel.h"
#include "app/sharedsettings/window/SharedSettingsLeftPannelViewController.h"
#include "app/sharedsettings/window/SharedSettingsResultTable.h"
#include "app/sharedsettings/window/SharedSettingsScreen.h"
#include "platform/WeakPtr.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>

namespace tessera {

class SharedSettingsResultDelegate {
public:
    virtual ~SharedSettingsResultDelegate() = default;
    virtual void resendRequestClicked() = 0;
};

// What the result screen asks of its window's controller.
class SharedSettingsResultWindow {
public:
    virtual ~SharedSettingsResultWindow() = default;
    // The window's customer values: the lists the changed marks compare.
    virtual SharedSettingsWindowValues& windowValues() = 0;
    // The window's left panel; none while it is not built.
    virtual SharedSettingsLeftPannelViewController* leftPanel() = 0;
};

class SharedSettingsResultViewController : public SharedSettingsScreen,
                                           public OpenVisualizerDelegate,
                                           public std::enable_shared_from_this<SharedSettingsResultViewController> {
public:
    static constexpr int ProductVisualizerEvent = 7041;
    static constexpr std::chrono::milliseconds AnnouncementDelay{750};

    static std::shared_ptr<SharedSettingsResultViewController> create();
    ~SharedSettingsResultViewController() override;
    SharedSettingsResultViewController(const SharedSettingsResultViewController&) = delete;
    SharedSettingsResultViewController& operator=(const SharedSettingsResultViewController&) = delete;

    SharedSettingsResultViewModel& sharedSettingsResultViewModel() { return *viewModel_; }
    std::shared_ptr<SharedSettingsResultViewModel> viewModelPointer() const { return viewModel_; }
    IssuesManager& issueManagerClass() { return *issueManager_; }
    std::weak_ptr<SharedSettingsResultDelegate> delegate;
    std::weak_ptr<SharedSettingsResultWindow> windowController;

    QTableWidget* tblViewSettings() const;
    const SharedSettingsResultTable& table() const { return table_; }
    // The widget of a table row: a header or a setting row.
    QWidget* rowWidget(int row) const;
    std::optional<QUrl> updatedVisualizerLink() const { return updatedVisualizerLink_; }
    void setUpdatedVisualizerLink(const std::optional<QUrl>& link) { updatedVisualizerLink_ = link; }
    QString hostApplicationBundleIdentifier() const { return hostApplicationBundleIdentifier_; }

    void viewDidLoad();
    // Each time the result shows: the known issue and the visualizer, then
    // the table.
    void viewWillAppear();
    void viewDidAppear();
    void setupView();
    void highlightIssueAndVisualizer();
    void handleIssuesReply(const std::optional<IssuesServerObject>& reply);
    void applyIssueHighlight();
    void applyVisualizerLink();
    void openVisualizer() override;
    void keyDownSpaceEventForArticleLink(int cellTag);
    void buttonClicked(int row);
    void btnResendRequestClicked();
    void setLegendHidden(bool hidden);
    // A key pressed while the screen shows: whether it was taken.
    bool handleKeyDown(int keyCode, bool optionDown);
    void setVoiceOverEnabled(bool enabled);

private:
    const platform::SequenceChecker mainQueue_{platform::Queue::main()};
    SharedSettingsResultViewController();
    void build();
    void reloadTable();
    void selectHighlightedRow();
    void toggleCategory(qsizetype index);
    // After a category opened or closed: the announcement, the rows, the selection.
    void categoryToggled(bool expanded);
    bool openLink(const QString& link, const char* refusedLog, const char* updatedLog);

    std::shared_ptr<SharedSettingsResultViewModel> viewModel_;
    std::shared_ptr<IssuesManager> issueManager_;
    QObject* keyFilter_ = nullptr;
    SharedSettingsResultTable table_;
    std::optional<QUrl> updatedVisualizerLink_;
    QString hostApplicationBundleIdentifier_;
    double settingsStatusLabelMaxWidth_ = 0;
    bool isVoiceOverEnabled_ = false;
};

} // namespace tessera
