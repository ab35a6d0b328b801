#pragma once

// The message composer of one screen-sharing session: a text, a link or
// clipboard text for the customer's device, checked by the web service for
// flagged content before it goes. The draft lives in the session's user
// information ("MessageListTemp"), so every composer of the session shows
// the same one. Main thread; observations of the session that arrive on
// other threads move there.

#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <vector>
#include "platform/Mutex.h"
#include "platform/WeakPtr.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace platform::ui {
class SegmentedControl;
}

namespace tessera {

class TSScreenSharingSession;

class TSMessageDelegate {
public:
    virtual ~TSMessageDelegate() = default;
    virtual void handleSendMessageEvent() {}
    virtual void handleCancelMessageEvent() {}
};

class TSMessageHandler {
public:
    static constexpr int CancelTag = 100;

    TSMessageHandler();
    ~TSMessageHandler();
    TSMessageHandler(const TSMessageHandler&) = delete;
    TSMessageHandler& operator=(const TSMessageHandler&) = delete;

    QWidget* view() const { return view_; }
    QLineEdit* textMessage() const { return textMessage_; }
    platform::ui::SegmentedControl* segmentURLMessage() const { return segmentURLMessage_; }
    QPushButton* sendButton() const { return sendButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QLabel* charCountLabel() const { return charCountLabel_; }

    std::shared_ptr<TSScreenSharingSession> session() const;
    // Moves the composer to the session (its draft, pause and throttle).
    void setSession(const std::shared_ptr<TSScreenSharingSession>& session);
    void setMessageDelegate(std::weak_ptr<TSMessageDelegate> delegate) { messageDelegate_ = std::move(delegate); }

    int segmentSelectionIndex() const { return segmentSelectionIndex_; }
    qsizetype charCount() const { return charCount_; }
    bool charCountIsRed() const { return charCountRed_; }

    void viewWillAppear();
    // Send (the Send button or Return) or cancel (the button tagged 100).
    void onSendMessage(QObject* sender);
    void onSemgementSelect(int segment);
    // What typing into the field does.
    void controlTextDidChange();
    // Return in the field.
    void insertNewline();

    void updateTextField();
    void updateCharCount();
    void updateTempListToSession();
    void segmentUIHandler();
    void defaultSegmentSelect();
    void segmentTextFieldPlaceholder();
    // The alert of a flagged message; the message goes only when the advisor
    // confirms, and otherwise returns to the draft.
    void showAlertForSpam(const QVariantMap& notice);

    // The organisation's domain and home page for links of training sessions
    // (settings "TSTrainingLinkDomain", "TSTrainingLinkHomePage").
    static QString trainingLinkDomain();
    static QString trainingLinkHomePage();

private:
    void observe(const std::shared_ptr<TSScreenSharingSession>& session) TESSERA_REQUIRES(sessionMutex_);
    void stopObserving() TESSERA_REQUIRES(sessionMutex_);
    void onMain(std::function<void()> work);
    bool validateSendMessage(QObject* sender) const;
    QString currentTypeWord() const;
    void returnToDraft(const QString& text, int kind);
    void tellSend();
    void tellCancel();

    QPointer<QWidget> view_;
    QLineEdit* textMessage_ = nullptr;
    platform::ui::SegmentedControl* segmentURLMessage_ = nullptr;
    QPushButton* sendButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QLabel* charCountLabel_ = nullptr;

    // setSession is serialised: the session and what observes it change together.
    mutable platform::Mutex sessionMutex_;
    std::weak_ptr<TSScreenSharingSession> session_ TESSERA_GUARDED_BY(sessionMutex_);
    std::vector<quint64> draftObservers_ TESSERA_GUARDED_BY(sessionMutex_);
    quint64 blockedObserver_ TESSERA_GUARDED_BY(sessionMutex_) = 0;
    std::weak_ptr<TSMessageDelegate> messageDelegate_;

    int segmentSelectionIndex_ = 0;
    qsizetype charCount_ = 200;
    bool charCountRed_ = false;
    bool isEnterPress_ = false;
    bool isKeyboardEnter_ = false;
    // It lives on the main queue: what comes back to it from elsewhere finds it there through this, or finds it gone.
    platform::WeakPtrFactory<TSMessageHandler> weak_{this};
};

} // namespace tessera
