#pragma once

// The customer a screen-sharing request is for: the account identifier, the
// host's interaction and case, whether Selfsure verified the customer, the
// advisor's access flags, and per operating system the customer's device
// count and the last validation's result. Plain values, copied on every
// hand-over.

#include <QString>

#include <optional>

namespace tessera {

struct Devices {
    qint64 iOS = 0;
    qint64 macOS = 0;
    qint64 visionOS = 0;

    friend bool operator==(const Devices&, const Devices&) = default;
};

struct VerifiedOS {
    std::optional<bool> iOS;
    std::optional<bool> macOS;
    std::optional<bool> visionOS;

    // Known only with all three results; valid when one of them is.
    bool isKnown() const { return iOS && macOS && visionOS; }

    friend bool operator==(const VerifiedOS&, const VerifiedOS&) = default;
};

// For the log: "iOS: true, macOS: false, visionOS: nil"; "nil" when unchecked.
QString description(const std::optional<VerifiedOS>& verified);

// Posted when the advisor unmasks the customer's identifier: the Selfsure
// details then record it unmasked.
inline const QString DoNotMaskCustomerCorvanaIDNotification = QStringLiteral("doNotMaskCustomerCorvanaID");

struct CorvanaIDDetail {
    QString customerCorvanaId = QStringLiteral("");
    QString interactionId = QStringLiteral("");
    QString caseId = QStringLiteral("");
    bool isSelfsureVerified = false;
    bool iOSAccess = false;
    bool macOSAccess = true;
    bool selfsureAccess = false;
    std::optional<Devices> devices = Devices();
    std::optional<VerifiedOS> verifiedOS;

    // The identifier as it may be shown: masked, as every screen shows a
    // customer's identifier.
    QString getMaskCorvanaID() const;

    friend bool operator==(const CorvanaIDDetail&, const CorvanaIDDetail&) = default;
};

} // namespace tessera
