#pragma once

// The view model behind one shared-settings window: the advisor's sign-in to
// the shared-settings service (api "5001") and sign-out ("5002"), the
// window's request model from the host's details or standalone ones, the
// window's long poll, and the customer values the window's screens share.
// The screens themselves come with the shared-settings window.

#include "app/sharedsettings/data/SettingItem.h"
#include "app/sharedsettings/data/TSBaseViewModel.h"
#include "app/sharedsettings/engine/SharedSettingsApplication.h"
#include "platform/Error.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace tessera {

class SSTLintelChannel;

// The customer values of one window: the customer's system as its settings
// reported it, its serial number, whether the advisor asked for the settings
// again, and the lists the result screen compares.
struct SharedSettingsWindowValues {
    QString customerOSVersion;
    bool isMacOSCustomer = true;
    QString customerSerialNumber;
    bool isResendRequested = false;
    QList<SettingItem> previousSettingItems;
    QList<SettingItem> currentSettingItems;
};

class SharedSettingsWindowViewModel : public TSBaseViewModel {
public:
    // A sign-in the service refused: empty domain, code 7890.
    static constexpr qint64 SignInRefusedCode = 7890;
    static platform::Error signInRefusedError();

    // The push channel reads the application's environment number.
    explicit SharedSettingsWindowViewModel(std::shared_ptr<const SharedSettingsApplication> application);
    ~SharedSettingsWindowViewModel() override;

    bool isUserLoggedIn() const { return isUserLoggedIn_; }
    void setIsUserLoggedIn(bool loggedIn) { isUserLoggedIn_ = loggedIn; }
    bool isCorvanaIDVerified() const { return isCorvanaIDVerified_; }
    void setIsCorvanaIDVerified(bool verified) { isCorvanaIDVerified_ = verified; }
    SSTLintelChannel& longPoling() { return *longPoling_; }

    // Signs the advisor in. The completion runs once, on the channel's reply
    // thread: with no error, the channel's error, or 7890 when the reply
    // holds no shared-settings id. Without the advisor's ids, an active
    // session or channel 0 nothing is sent and it runs with error 7890 at once.
    void executeSharedSettingsAuthLoginAPI(std::function<void(const platform::OptionalError&)> completion);
    // Signs the advisor out; a successful sign-out stops the long poll.
    void executeSharedSettingLogoutAPI();
    // The window's request model, from the host's details or, without them,
    // standalone ones; it replaces the one before, with a new advisor record.
    void createSessionRequest(const std::optional<QVariantMap>& infoDict);
    void setSelectedModelIndex(qsizetype index);
    void startLongPolingAPI();
    void stopLongPoling();
    // A blank "fromId" of the user session becomes the machine's cloud account.
    void updateFromId();

    // --- the window's customer values --------------------------------------
    SharedSettingsWindowValues& values() { return values_; }
    const SharedSettingsWindowValues& values() const { return values_; }
    // A customer's settings arrived: their "OSVersion" and "SerialNumber", and
    // whether the active session is an iOS one; a new serial number forgets
    // the resend request and both lists.
    void recordCustomerSettings(const QVariantMap& settings);
    // The customer's system for this window's catalogue.
    CustomerSystem customerSystem() const { return {values_.customerOSVersion, values_.isMacOSCustomer}; }

    // The sign-in request's "inputParams" (tests); none without the ids.
    std::optional<QVariantMap> signInPayload() const;

private:
    std::shared_ptr<SSTLintelChannel> longPoling_;
    bool isUserLoggedIn_ = false;
    bool isCorvanaIDVerified_ = false;
    SharedSettingsWindowValues values_;
};

} // namespace tessera
