#pragma once

// The request window's left panel: the customer's account identifier typed
// (checked while typing, cut at 100 characters), verified with the identity
// service, the customer's devices counted, and the filled customer handed to
// the request window; then shown masked and read-only, with an unmask item.
// A customer Selfsure verified shows masked with a verified label and is
// verified at once.

#include "app/shareflows/CorvanaIDDetail.h"
#include "platform/Queue.h"
#include "platform/WeakPtr.h"

#include <QWidget>

#include <memory>

class QLabel;
class QMenu;
class QProgressBar;
class QToolButton;

namespace tessera {

class CustomTextFieldView;

// The request window's side of the panel.
class TSLeftPanelViewControllerDelegate {
public:
    virtual ~TSLeftPanelViewControllerDelegate() = default;
    virtual void corvanaIDValidated(const CorvanaIDDetail& detail) = 0;
    // The window's own copy of the customer, and its first screen again.
    virtual void setCustomerDetail(const CorvanaIDDetail& detail) = 0;
    virtual void showInitialView() = 0;
    virtual void setIsMenuOpen(bool open) = 0;
};

class TSLeftPanelViewController : public QWidget {
public:
    static inline const QString Identifier = QStringLiteral("TSLeftPanelViewController");
    static constexpr int MaximumLength = 100;
    static constexpr platform::Queue::Duration AnnouncementDelay = std::chrono::milliseconds(100);

    explicit TSLeftPanelViewController(QWidget* parent = nullptr);
    ~TSLeftPanelViewController() override;

    TSLeftPanelViewControllerDelegate* delegate = nullptr;
    CorvanaIDDetail corvanaIDDetail;
    // Where the announcement waits its 0.1 s (the main queue).
    void setAnnouncementQueueForTesting(platform::QueuePtr queue);

    // --- what the request window calls --------------------------------------
    void showUnValidatedView();
    void makeUIEnable(bool enable);
    void applySelfsureState();
    void hideLeftView();
    void unhideLeftView();

    // --- the field and the menus --------------------------------------------
    void textDidChange();
    void textDidEndEditing();
    void returnPressed();
    void verifyInputClicked();
    void moreButtonPressed(int selectedIndex);
    void menuWillOpen();
    void menuDidClose();

    // --- parts ----------------------------------------------------------------
    CustomTextFieldView* customerCorvanaID() const { return field_; }
    QWidget* selfsureView() const { return selfsureView_; }
    QWidget* nonEditableView() const { return nonEditableView_; }
    QLabel* nonEditableCorvanaID() const { return nonEditableId_; }
    QLabel* selfsureVerifiedLabel() const { return verifiedLabel_; }
    QLabel* verifyLabel() const { return verifyLabel_; }
    QWidget* moreButtonView() const { return moreButtonView_; }
    QMenu* moreMenu() const { return moreMenu_; }
    QMenu* unmaskMenu() const { return unmaskMenu_; }
    QToolButton* unmaskIdButton() const { return unmaskButton_; }
    QLabel* imgViewRedIcon() const { return redIcon_; }
    QWidget* progressView() const { return progressView_; }

    // The first `MaximumLength` user-perceived characters of the text.
    static QString cutToMaximumLength(const QString& text);

private:
    class FieldDelegate;
    void buildInterface();
    void showSelfsureView();
    void showNonSelfsureView();
    void updateVerifyButton();
    void showErrorInTextField();
    void showProgress();
    void hideProgress();
    void corvanaIDValidateSuccessfully();
    void onMain(std::function<void()> work);

    CustomTextFieldView* field_ = nullptr;
    QWidget* selfsureView_ = nullptr;
    QLabel* lblConnectTo_ = nullptr;
    QLabel* verifyLabel_ = nullptr;
    QLabel* verifiedLabel_ = nullptr;
    QLabel* redIcon_ = nullptr;
    QWidget* moreButtonView_ = nullptr;
    QToolButton* moreButton_ = nullptr;
    QMenu* moreMenu_ = nullptr;
    QWidget* nonEditableView_ = nullptr;
    QLabel* nonEditableId_ = nullptr;
    QToolButton* unmaskButton_ = nullptr;
    QMenu* unmaskMenu_ = nullptr;
    QWidget* progressView_ = nullptr;
    QProgressBar* progressIndicator_ = nullptr;

    std::shared_ptr<FieldDelegate> fieldDelegate_;
    platform::QueuePtr announcementQueue_;
    // It lives on the main queue: what comes back to it from elsewhere finds it there through this, or finds it gone.
    platform::WeakPtrFactory<TSLeftPanelViewController> weak_{this};
};

} // namespace tessera
