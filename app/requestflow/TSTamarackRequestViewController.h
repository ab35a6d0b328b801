#pragma once

// The sheet with which an advisor looks a customer up (by phone number,
// account identifier or directory identifier), asks for or revokes the
// customer's consent with a reason, and then views the customer's devices.
// It drives the customer lookup and consent client.

#include "platform/Error.h"
#include "platform/WeakPtr.h"

#include <QVariant>
#include <QVariantMap>
#include <QWidget>

#include <memory>
#include <optional>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QTextEdit;

namespace tessera {

class TSTamarackHandler;

// The app type of the interface's bindings: nothing stays nothing, a number
// is true when it is not zero, anything else is true.
struct TSTamarackAPPTypeTransform {
    static QVariant transformedValue(const QVariant& value);
};

class TSTamarackRequestViewController : public QWidget {
public:
    static inline const QString Identifier = QStringLiteral("TSTamarackRequestViewController");
    static constexpr qint32 NoConsentType = 3;

    explicit TSTamarackRequestViewController(QWidget* parent = nullptr);
    ~TSTamarackRequestViewController() override;

    void setHandlerForTesting(std::shared_ptr<TSTamarackHandler> handler);

    // --- actions (by the sender's tag) ------------------------------------------
    void onLookupType(int tag);
    void onAPPType(int tag);
    void onConsentType(int tag);
    void onSelectLookup();
    void onSelectConcent();
    void onSelectDeviceInfo();
    void onClickDeviceInfoPopover(int index);
    void cancel();
    // Shows the icon of the device model; an unknown model changes nothing.
    void setDeviceImage(const QString& modelCode);

    qint32 lookupType() const { return lookupType_; }
    qint32 appType() const { return appType_; }
    qint32 concentType() const { return concentType_; }
    const QVariantMap& customerInfo() const { return customerInfo_; }
    const QVariantMap& consentInfo() const { return consentInfo_; }
    const QVariantMap& selectedDeviceInfo() const { return selectedDeviceInfo_; }
    const QVariantList& deviceInfo() const { return deviceInfo_; }
    const platform::OptionalError& error() const { return error_; }

    // --- parts ------------------------------------------------------------------
    QWidget* viewInitiate() const { return initiate_; }
    QWidget* viewLookup() const { return lookup_; }
    QWidget* viewConsent() const { return consent_; }
    QWidget* viewDeviceInfo() const { return devices_; }
    QWidget* viewError() const { return errorView_; }
    QLineEdit* advisorDetails() const { return advisorDetails_; }
    QLabel* advisorDetailsHeader() const { return advisorDetailsHeader_; }
    QLineEdit* caseId() const { return caseId_; }
    QLabel* consentedImageView() const { return consentedImage_; }
    QTextEdit* reasonOfConsent() const { return reason_; }
    QComboBox* deviceInfoPopover() const { return devicePopover_; }
    QLabel* deviceInfoImage() const { return deviceImage_; }
    QLabel* errorMessage() const { return errorMessage_; }

private:
    enum class Panel { Lookup, Error, Consent, Devices };
    void buildInterface();
    void showPanel(Panel panel);
    std::shared_ptr<TSTamarackHandler> handler() const;

    QWidget* initiate_ = nullptr;
    QWidget* lookup_ = nullptr;
    QWidget* consent_ = nullptr;
    QWidget* devices_ = nullptr;
    QWidget* errorView_ = nullptr;
    QLineEdit* advisorDetails_ = nullptr;
    QLabel* advisorDetailsHeader_ = nullptr;
    QLineEdit* caseId_ = nullptr;
    QLabel* customerName_ = nullptr;
    QLabel* consentedImage_ = nullptr;
    QLabel* consentStatus_ = nullptr;
    QTextEdit* reason_ = nullptr;
    QComboBox* devicePopover_ = nullptr;
    QLabel* deviceImage_ = nullptr;
    QLabel* errorMessage_ = nullptr;

    std::shared_ptr<TSTamarackHandler> handler_;
    qint32 lookupType_ = 0;
    qint32 appType_ = 1;
    qint32 concentType_ = NoConsentType;
    QVariantMap customerInfo_;
    QVariantMap consentInfo_;
    QVariantMap selectedDeviceInfo_;
    QVariantList deviceInfo_;
    platform::OptionalError error_;
    // It lives on the main queue: what comes back to it from elsewhere finds it there through this, or finds it gone.
    platform::WeakPtrFactory<TSTamarackRequestViewController> weak_{this};
};

} // namespace tessera
