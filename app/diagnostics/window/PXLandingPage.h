#pragma once

// The diagnostics window: the list of its four pages (Testing, Logs,
// Feedback, Resources) beside the chosen page, and the advisor's name. The
// pages live as long as the window, so each keeps its state while another is
// shown. Closing the window asks the local diagnostics agent to stop
// self-tests and then log collection.
//
// It belongs to the main queue (the main thread), as its widgets do.

#include "platform/WeakPtr.h"

#include <QWidget>

#include <functional>

class QLabel;
class QListWidget;
class QSplitter;

namespace tessera {

class FeedbackViewController;
class LogsViewController;
class ResourcesViewController;
class TestingViewController;

class PXLandingPage : public QWidget {
public:
    // `didClose` runs once the window has closed (the application forgets it).
    explicit PXLandingPage(std::function<void(PXLandingPage*)> didClose = nullptr);
    ~PXLandingPage() override;

    TestingViewController* testingController() const { return testingController_; }
    LogsViewController* logsViewController() const { return logsViewController_; }
    FeedbackViewController* feedbackViewController() const { return feedbackViewController_; }
    ResourcesViewController* resourcesViewController() const { return resourcesViewController_; }
    QListWidget* outLineView() const { return outLineView_; }
    QLabel* loginNameView() const { return loginNameView_; }
    // The page shown now.
    QWidget* currentPage() const;
    void selectPage(int row);

protected:
    void closeEvent(QCloseEvent* event) override;
    // A new palette (the desktop turned dark or light) recolours the list.
    void changeEvent(QEvent* event) override;

private:
    const platform::SequenceChecker mainQueue_{platform::Queue::main()};
    void outlineViewSelectionDidChange();

    std::function<void(PXLandingPage*)> didClose_;
    QSplitter* splitView_ = nullptr;
    QListWidget* outLineView_ = nullptr;
    QLabel* loginNameView_ = nullptr;
    TestingViewController* testingController_ = nullptr;
    LogsViewController* logsViewController_ = nullptr;
    FeedbackViewController* feedbackViewController_ = nullptr;
    ResourcesViewController* resourcesViewController_ = nullptr;
    bool closed_ = false;
};

} // namespace tessera
