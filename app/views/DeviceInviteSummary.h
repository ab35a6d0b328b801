#pragma once

// What the device-invite progress panel of a session says, as plain
// functions of the session's counts: how many devices were found, how many
// received the invitation, and why the others did not answer.

#include <QString>
#include <QVariantMap>

#include <optional>

namespace tessera {

// The per-state device counts of a session's "deviceState" (absent: 0).
struct DeviceStateCounts {
    qint64 noWiFi = 0;
    qint64 doNotDisturb = 0;
    qint64 displaySleep = 0;
    qint64 alreadyInSession = 0;
    qint64 ignored = 0;
    qint64 pendingInvite = 0;
    qint64 restricted = 0;
    qint64 inviteAccepted = 0;
    qint64 tcAccepted = 0;

    static DeviceStateCounts fromDeviceState(const QVariantMap& deviceState);
};

// The devices-found text: none found (with the kind of device), one, or many.
QString deviceCountMessage(qint64 count, bool iOSSession);
// The invitation text for the devices found and those that received it; the
// localization decides the order of the two counts.
QString deviceReceivedInvitationMessage(qint64 total, qint64 received, const QString& preferredLocalization);

struct DeviceSummary {
    QString finalDeviceStatus;
    // Set when devices already in a session lower the received count.
    std::optional<QString> deviceValidation;
    std::optional<qint64> receivedForTitle;
    bool termsAccepted = false;
};

// Why devices did not answer: the unreachable ones, then each reason with
// its count, acceptance last. Without a device state only the unreachable
// line.
DeviceSummary deviceSummary(qint64 deviceCount, qint64 received, const std::optional<QVariantMap>& deviceState,
                            const QString& preferredLocalization);

// The text under the panel.
QString deviceSummaryText(const QString& deviceFound, const QString& deviceValidation, const QString& finalDeviceStatus);

} // namespace tessera
