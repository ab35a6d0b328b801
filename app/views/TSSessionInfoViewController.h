#pragma once

// The details of the current session's request, in a popover of the
// sessions summary: the request's fields, how the application was launched
// and, during supervisor live monitoring, the monitoring text in the advisor
// label. Main thread.

#include <QString>

#include <memory>
#include <optional>

class QFormLayout;
class QLabel;
class QWidget;

namespace platform::ui {
class Popover;
}

namespace tessera {

class TSScreenSharingRequest;

class TSSessionInfoViewController {
public:
    static inline const QString NibName = QStringLiteral("TSSessionInfoViewController");

    TSSessionInfoViewController();
    ~TSSessionInfoViewController();
    TSSessionInfoViewController(const TSSessionInfoViewController&) = delete;
    TSSessionInfoViewController& operator=(const TSSessionInfoViewController&) = delete;

    std::shared_ptr<TSScreenSharingRequest> activeRequest() const { return activeRequest_; }
    void setActiveRequest(std::shared_ptr<TSScreenSharingRequest> request);
    // The main view controller's launch origin; none when it has none.
    static std::optional<QString> origination();
    QLabel* advisorLabel() const { return advisorLabel_; }
    // The detail rows as shown: label and value.
    QList<std::pair<QString, QString>> details() const;

    // Shown as a popover under the sender, unless it is shown already.
    void showPopoverFromSender(QWidget* sender);
    bool isPresented() const;
    platform::ui::Popover* popover() const { return popover_.get(); }

private:
    void refresh();
    std::unique_ptr<platform::ui::Popover> popover_;
    std::shared_ptr<TSScreenSharingRequest> activeRequest_;
    QLabel* advisorLabel_;
    QFormLayout* form_;
};

} // namespace tessera
