#pragma once

// The console request in the request window, in two halves: on the left the
// case-id panel (the case id shown or typed, Connect and Cancel), on the
// right the console request controller. The container passes the request
// controller's wishes to the panel and the panel's Connect and Cancel back.
// (The request controller itself is still to come: until it is there the
// request window shows its plain console page, not this container.)
//
// It belongs to the main queue (the main thread), as its widgets do.

#include "app/console/ConsoleApplication.h"
#include "app/requestflow/RequestDetails.h"
#include "platform/WeakPtr.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tessera {

// What the request controller asks of the case-id panel.
class OutpostRequestDelegate {
public:
    virtual ~OutpostRequestDelegate() = default;
    virtual void hideQuilletCaseId(bool hidden) = 0;
    virtual void updateCaseIdField(const QString& text) = 0;
    virtual void hideCaseIdField(bool hidden) = 0;
    virtual void enableConnectButton(bool enabled) = 0;
    virtual void hideCustomerCaseId(bool hidden) = 0;
    virtual void updateCustomerCaseId(const QString& text) = 0;
    virtual void hideInfoMessage(bool hidden) = 0;
    virtual std::optional<QString> getCustomerCaseId() = 0;
    virtual void showFolderViewOnLeftSide(bool shown) = 0;
};

// What the case-id panel asks of its container.
class CaseIdOutpostDelegate {
public:
    virtual ~CaseIdOutpostDelegate() = default;
    virtual void connectSession() = 0;
    virtual void cancelSession() = 0;
    virtual bool isStandaloneAccessFromQUILLET() = 0;
    virtual bool isTrainingSessionInitiated() = 0;
};

// The console request controller as the container sees it.
class OutpostRequestController {
public:
    virtual ~OutpostRequestController() = default;
    virtual QWidget* view() = 0;
    virtual void setOutpostRequestDelegate(OutpostRequestDelegate* delegate) = 0;
    virtual void showOutpostScreenSharingRequestView(const QString& caseId) = 0;
    virtual void connectOutpostSession() = 0;
    virtual void cancelSession() = 0;
    virtual bool isStandaloneSessionFromQuillet() = 0;
    virtual bool isTrainingSessionInitiated() = 0;
};

// The case id is typed by the advisor (else the host supplies it).
bool isCaseIdAdvisorEntered(bool standalone, bool standaloneAccess, bool standaloneFromHost, bool training);
// Decimal digits only, at most 20 of them.
QString filteredCaseId(const QString& text);

class TSCaseIDOutpostViewController : public QWidget {
public:
    static constexpr int AdvisorEnteredHeight = 20;
    static constexpr int HostSuppliedHeight = 100;

    explicit TSCaseIDOutpostViewController(std::shared_ptr<const ConsoleApplication> application, QWidget* parent = nullptr);

    CaseIdOutpostDelegate* caseIdDelegate = nullptr;
    RequestWindowState* requestWindow = nullptr;

    // The layout for the request window's case (when the panel shows).
    void chooseLayout();
    void cancel();
    void connect();
    void hideQuilletCaseId(bool hidden);
    void updateCaseIdField(const QString& value);
    void hideInfoMessage(bool hidden);
    void enableConectButton(bool enabled);
    void hideCustomerCaseId(bool hidden);
    void updateCustomerCaseID(const QString& value);
    void makeCustomerCaseFirstResponder();
    void hideCaseIdField(bool hidden);
    QString getCustomerCaseId() const;
    void showFolderView(bool shown);
    // The typed case id changed.
    void customerCaseIdChanged();

    QLabel* quilletCaseIdField() const { return quilletCaseId_; }
    QLabel* infoMessageField() const { return infoMessage_; }
    QPushButton* connectButton() const { return connect_; }
    QLineEdit* customerCaseId() const { return customerCaseId_; }
    QLabel* caseIdLabelFiled() const { return caseIdLabel_; }
    QWidget* caseIdView() const { return caseIdView_; }
    QWidget* folderView() const { return folderView_; }
    QLabel* folderViewCaseIdLabel() const { return folderLabel_; }
    int buttonHeight() const { return buttonHeight_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    const platform::SequenceChecker mainQueue_{platform::Queue::main()};
    bool advisorEntered(bool standaloneFromHost, bool training) const;

    const std::shared_ptr<const ConsoleApplication> application_;

    QLabel* quilletCaseId_ = nullptr;
    QLabel* infoMessage_ = nullptr;
    QPushButton* connect_ = nullptr;
    QLineEdit* customerCaseId_ = nullptr;
    QLabel* caseIdLabel_ = nullptr;
    QWidget* caseIdView_ = nullptr;
    QWidget* folderView_ = nullptr;
    QLabel* folderLabel_ = nullptr;
    int buttonHeight_ = AdvisorEnteredHeight;
};

class TSSOutpostViewController : public QWidget, public OutpostRequestDelegate, public CaseIdOutpostDelegate {
public:
    static inline const QString Identifier = QStringLiteral("TSSOutpostViewController");

    explicit TSSOutpostViewController(std::shared_ptr<const ConsoleApplication> application, QWidget* parent = nullptr);

    // The halves ("LeftController", "RightController").
    TSCaseIDOutpostViewController* leftOutpostViewController() const { return left_; }
    OutpostRequestController* outpostRequestViewController() const { return right_; }
    // The controller's view goes into the right half (the container owns the
    // view from then on); the controller itself stays its owner's.
    void setOutpostRequestViewController(OutpostRequestController* controller);

    QVariantMap QuilletInfoDictionary;
    void showOutpostScreenSharingRequestView(const QString& caseId);

    void hideQuilletCaseId(bool hidden) override;
    void updateCaseIdField(const QString& text) override;
    void hideCaseIdField(bool hidden) override;
    void enableConnectButton(bool enabled) override;
    void hideCustomerCaseId(bool hidden) override;
    void updateCustomerCaseId(const QString& text) override;
    void hideInfoMessage(bool hidden) override;
    std::optional<QString> getCustomerCaseId() override;
    void showFolderViewOnLeftSide(bool shown) override;

    void connectSession() override;
    void cancelSession() override;
    bool isStandaloneAccessFromQUILLET() override;
    bool isTrainingSessionInitiated() override;

private:
    const platform::SequenceChecker mainQueue_{platform::Queue::main()};
    TSCaseIDOutpostViewController* left_ = nullptr;
    OutpostRequestController* right_ = nullptr;
    QWidget* rightContainer_ = nullptr;
};

} // namespace tessera
