#pragma once

// The Resources and Feedback pages of the diagnostics window: lists of links
// that the local diagnostics agent supplies. A resource opens as it comes, or
// in the host application through its lane's scheme; a feedback link opens
// with the advisor's details filled in. Only web links and the host
// application's own open.
//
// It belongs to the main queue (the main thread), as its widgets do.

#include "app/diagnostics/ResourceLinks.h"
#include "platform/WeakPtr.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QListWidget;

namespace tessera {

class ArticlesPage : public QWidget {
public:
    const QList<ArticleEntry>& resources() const { return resources_; }
    const std::optional<QString>& helpLink() const { return helpLink_; }
    QListWidget* tableView() const { return tblView_; }
    void learnMore();

protected:
    // `request` is 8 (resources) or 16 (feedback); the error lines name the page.
    ArticlesPage(const char* name, qint64 request, const char* errorLine, const char* failLine);
    void getMetadata();
    virtual void reloadData() = 0;

    const platform::SequenceChecker mainQueue_{platform::Queue::main()};
    QList<ArticleEntry> resources_;
    std::optional<QString> helpLink_;
    QListWidget* tblView_ = nullptr;

private:
    const qint64 request_;
    const char* const errorLine_;
    const char* const failLine_;
};

class ResourcesViewController : public ArticlesPage {
public:
    ResourcesViewController();
    const QString& bastionLane() const { return bastionLane_; }
    // Opens the article of the selected row.
    void tableViewSelectionDidChange();

protected:
    void showEvent(QShowEvent* event) override;
    void reloadData() override;

private:
    QString bastionLane_;
};

class FeedbackViewController : public ArticlesPage {
public:
    FeedbackViewController();
    // Opens the link of the row whose button was pressed.
    void articleAction(int row);

protected:
    void reloadData() override;
};

} // namespace tessera
