#pragma once

// The messages popover of an advisor window: a composer for the active tab's
// session and a button that opens the messages window. It closes once a
// message is handed over, on cancel, and when the session is paused or
// resumed. Main thread.

#include <QPointer>

#include <memory>

class QDialog;
class QObject;
class QPushButton;
class QWidget;

namespace platform::ui {
class Popover;
}

namespace tessera {

class TSMessageHandler;
class TSScreenSharingSession;

class TSMessagesPopoverDelegate {
public:
    virtual ~TSMessagesPopoverDelegate() = default;
    virtual void showAllMessages() = 0;
};

class TSMessagesPopoverVC {
public:
    TSMessagesPopoverVC();
    ~TSMessagesPopoverVC();
    TSMessagesPopoverVC(const TSMessagesPopoverVC&) = delete;
    TSMessagesPopoverVC& operator=(const TSMessagesPopoverVC&) = delete;

    QWidget* view() const { return view_; }
    TSMessageHandler* messageHandler() const { return messageHandler_.get(); }
    QPushButton* seeAllMessagesBtn() const { return seeAllMessagesBtn_; }

    void setDelegate(std::weak_ptr<TSMessagesPopoverDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<TSScreenSharingSession> session() const { return session_; }
    void setSession(std::shared_ptr<TSScreenSharingSession> session);

    // A view presents the popover against its bottom edge; a menu item, over
    // the session's screen as a sheet. Nothing while it is shown.
    void showPopoverWithSender(QObject* sender);
    bool isPresented() const;
    void dismiss();
    void seeAllMessagesClicked();

private:
    class Closer;

    QPointer<QWidget> view_;
    std::unique_ptr<TSMessageHandler> messageHandler_;
    QPushButton* seeAllMessagesBtn_ = nullptr;
    std::shared_ptr<Closer> closer_;
    std::weak_ptr<TSMessagesPopoverDelegate> delegate_;
    std::shared_ptr<TSScreenSharingSession> session_;
    QPointer<platform::ui::Popover> popover_;
    QPointer<QDialog> sheet_;
};

} // namespace tessera
