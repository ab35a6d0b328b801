#pragma once

// The request window's second step: the customer's operating system on one of
// three tiles with the customer's device count, the devices of a Selfsure
// verified customer in a table, Back, and Connect. Connect checks the headset
// question, the identity accounts signed in here against the advisor's
// profile and the customer's account with the identity service, then builds
// the request details, runs the start operation (message "1000") and hands the
// new request to the main view controller; every failure ends in an alert of
// the request flow's error presenter.

#include "app/requestflow/RequestDetails.h"
#include "app/requestflow/RequestFlowApplication.h"
#include "app/requestflow/RequestFlowErrorAlerts.h"
#include "app/shareflows/CorvanaIDDetail.h"
#include "app/shareflows/Device.h"
#include "app/shareflows/SessionDetailKeys.h"
#include "platform/NotificationCenter.h"
#include "platform/WeakPtr.h"

#include <QVariantMap>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace tessera {

class TSOSSelectionViewControllerDelegate {
public:
    virtual ~TSOSSelectionViewControllerDelegate() = default;
    virtual void didPressBack() = 0;
    virtual void startScreenSharingSession(OS os) = 0;
};

class TSOSSelectionViewController : public QWidget {
public:
    static inline const QString Identifier = QStringLiteral("TSOSSelectionViewController");

    struct Tile {
        QFrame* view = nullptr;
        QPushButton* button = nullptr;
        QLabel* caption = nullptr;
        QLabel* deviceCount = nullptr;
        QLabel* image = nullptr;
    };

    explicit TSOSSelectionViewController(std::shared_ptr<RequestFlowApplication> application, QWidget* parent = nullptr);
    ~TSOSSelectionViewController() override;

    // --- what the request window sets ---------------------------------------
    TSOSSelectionViewControllerDelegate* delegate = nullptr;
    RequestWindowState* requestWindow = nullptr;
    std::optional<CorvanaIDDetail> corvanaIDDetail;
    std::vector<Device> devices;

    void setUpUI();
    void selectOS(OS os);

    // --- actions ------------------------------------------------------------
    void backButtonPressed();
    void connectButtonPressed();
    void iOSButtonClicked();
    void macOSButtonClicked();
    void visionOSButtonClicked();

    // --- state ----------------------------------------------------------------
    OS selectedOS() const { return selectedOS_; }
    bool visionOSEnabled() const { return visionOSEnabled_; }
    bool maskCustomerCorvanaID() const { return maskCustomerCorvanaID_; }
    const std::vector<Device>& sortedArray() const { return sortedArray_; }
    const std::optional<QString>& loggedInNimbraID() const { return loggedInNimbraID_; }

    // --- parts ------------------------------------------------------------------
    QLabel* lblOSSelectionTitle() const { return title_; }
    const Tile& tile(OS os) const;
    QTableWidget* deviceListTableView() const { return table_; }
    QWidget* selfsureScrollView() const;
    QProgressBar* progressIndicator() const { return progress_; }
    QWidget* signingProgressView() const { return signing_; }
    QPushButton* btnBack() const { return back_; }
    QPushButton* connectButton() const { return connect_; }
    RequestFlowErrorPresenter& errorPresenter() { return errors_; }

    // The Connect road after the headset question; its later steps, each
    // from where the one before ends.
    void identityAccountCheck();
    void verifyConnectionParametersAndCreateSession();
    void accountValid();
    void validateHelmswayCustomer(const QVariantMap& details);
    void initiateTSStartOperation(const QVariantMap& details);
    void startOperationCompleted(const QVariant& result, const platform::OptionalError& error, const QVariantMap& details);
    void addScreenSharingRequest(const QVariantMap& response, const QVariantMap& details);
    void processDetailsForSelfsure(const QVariantMap& returnParams);
    QVariantMap detailsForScreenSharingRequest(qint64 deviceCount);

    void startProgressIndicator();
    void stopProgressIndicator();
    void closeWindow();

private:
    const std::shared_ptr<RequestFlowApplication> application_;

    void buildInterface();
    void styleTiles();
    void showVisionOSWarningAlert();
    void showSelfsureDeviceList(bool shown);
    void reloadTable();

    QLabel* title_ = nullptr;
    Tile iOS_, macOS_, visionOS_;
    QFrame* tiles_ = nullptr;
    QTableWidget* table_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QWidget* signing_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* connect_ = nullptr;

    OS selectedOS_ = OS::iOS;
    bool visionOSEnabled_ = false;
    QVariantMap advisorProfile_;
    std::optional<QString> loggedInNimbraID_;
    std::vector<Device> sortedArray_;
    std::atomic<bool> maskCustomerCorvanaID_{true};
    platform::ObserverToken unmaskObserver_;
    RequestFlowErrorPresenter errors_;
    // It lives on the main queue: what comes back to it from elsewhere finds it there through this, or finds it gone.
    platform::WeakPtrFactory<TSOSSelectionViewController> weak_{this};
};

} // namespace tessera
