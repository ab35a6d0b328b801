/*
 * Turns a session's counts into the lines of the panel. deviceSummary reads the state map into
 * DeviceStateCounts, works out how many devices no count explains, and appends one line for each
 * reason that occurred. When some devices are already in a session it also rebuilds the invitation
 * text with a lowered count through deviceReceivedInvitationMessage. deviceSummaryText finally
 * joins the pieces. Nothing is kept between calls.
 */
#include "app/views/DeviceInviteSummary.h"

#include "app/foundation/LocalizedText.h"
#include "app/foundation/SharedSettingsLocalizations.h"
#include "platform/Value.h"

namespace tessera {

namespace {

// "%@\n  %@": the text so far, a line break, two blanks and the line.
void appendLine(QString& status, const QString& line) {
    // The break comes first, so a line added to an empty status still starts with a line break.
    status = status + QStringLiteral("\n  ") + line;
}

} // namespace

DeviceStateCounts DeviceStateCounts::fromDeviceState(const QVariantMap& deviceState) {
    const auto count = [&deviceState](const char* key) { return platform::integerValue(deviceState.value(QString::fromLatin1(key))); };
    DeviceStateCounts counts;
    counts.noWiFi = count("Ignore_NoWiFi");
    counts.doNotDisturb = count("Ignore_DoNotDisturb");
    counts.displaySleep = count("Ignore_DoNotDisturb_DisplaySleep");
    counts.alreadyInSession = count("Ignore_AlreadyInSession");
    counts.ignored = count("InviteIgnored");
    counts.pendingInvite = count("Ignore_PendingInvite");
    counts.restricted = count("Ignore_ScreenSharingRestricted");
    counts.inviteAccepted = count("InviteAccepted");
    counts.tcAccepted = count("TCAccepted");
    return counts;
}

QString deviceCountMessage(qint64 count, bool iOSSession) {
    // Zero has a text of its own: the line for the kind of device, a carriage return between
    // blanks, and a general hint.
    if (count == 0)
        return (iOSSession ? SharedSettingsLocalizations::NoiOSDeviceFound() : SharedSettingsLocalizations::NomacOSDeviceFound()) +
               QStringLiteral(" \r ") + SharedSettingsLocalizations::NoDeviceAssociated();
    if (count == 1)
        return iOSSession ? formattedText(SharedSettingsLocalizations::iOSDeviceFound(), qint64(1)) : formattedText(SharedSettingsLocalizations::macOSDeviceFound(), qint64(1));
    return iOSSession ? formattedText(SharedSettingsLocalizations::iOSDevicesFound(), count) : formattedText(SharedSettingsLocalizations::macOSDevicesFound(), count);
}

QString deviceReceivedInvitationMessage(qint64 total, qint64 received, const QString& preferredLocalization) {
    if (received == 0)
        return formattedText(SharedSettingsLocalizations::AllDeviceValidationFailed());
    // A total of -1 is taken as 0. Since received is not 0 here, the comparison below then returns
    // the empty text.
    if (total == -1)
        total = 0;
    // Compared as unsigned numbers, as the counts are.
    if (quint64(total) < quint64(received))
        return QStringLiteral("");
    // The two numbers are filled in by position. With 5 found and 3 received, these two
    // localizations get 5 then 3, the others 3 then 5. The match is exact, so a longer code with a
    // region falls to the other order.
    if (preferredLocalization == QLatin1String("zh-Hans") || preferredLocalization == QLatin1String("ja"))
        return formattedText(SharedSettingsLocalizations::DeviceInvitation(), total, received);
    return formattedText(SharedSettingsLocalizations::DeviceInvitation(), received, total);
}

DeviceSummary deviceSummary(qint64 deviceCount, qint64 received, const std::optional<QVariantMap>& deviceState,
                            const QString& preferredLocalization) {
    DeviceSummary summary;
    const qint64 n = deviceCount;
    // Without a state no reason is known, so every device that did not receive the invitation
    // counts as unreachable: 5 found and 3 received gives 2.
    if (!deviceState) {
        if (n > 0 && n - received > 0)
            appendLine(summary.finalDeviceStatus, formattedText(SharedSettingsLocalizations::UnreachableDevice(), n - received));
        return summary;
    }
    const DeviceStateCounts counts = DeviceStateCounts::fromDeviceState(*deviceState);
    if (n > 0) {
        // What remains after the received devices and those with a known reason. With 10 found, 4
        // received, 2 without WiFi and 1 ignored, 3 are unreachable. The accepted counts are not
        // subtracted. A result of 0 or less adds no line.
        const qint64 unreachable = n - received -
                                   (counts.noWiFi + counts.doNotDisturb + counts.displaySleep + counts.alreadyInSession +
                                    counts.ignored + counts.pendingInvite + counts.restricted);
        if (unreachable > 0)
            appendLine(summary.finalDeviceStatus, formattedText(SharedSettingsLocalizations::UnreachableDevice(), unreachable));
    }
    using Texts = SharedSettingsLocalizations;
    // The array order is the order on the panel. All the texts are formatted here, and the loop
    // drops those whose count is not positive. Devices already in a session have no line; they act
    // on the invitation text further down.
    const std::pair<qint64, QString> reasons[] = {
        {counts.ignored, formattedText(Texts::InviteIgnored(), counts.ignored)},
        {counts.noWiFi, formattedText(Texts::NotConnectedToWiFi(), counts.noWiFi)},
        {counts.doNotDisturb, formattedText(Texts::DoNotDisturbOn(), counts.doNotDisturb)},
        {counts.displaySleep, formattedText(Texts::SleepModeOn(), counts.displaySleep)},
        {counts.pendingInvite, formattedText(Texts::PendingInvite(), counts.pendingInvite)},
        {counts.restricted, formattedText(Texts::ScreenSharingRestrictedOn(), counts.restricted)},
    };
    for (const auto& [count, line] : reasons) {
        if (count <= 0)
            continue;
        // The first reason goes in without break or indent when no unreachable line came before
        // it; later ones are appended below.
        if (summary.finalDeviceStatus.isEmpty())
            summary.finalDeviceStatus = line;
        else
            appendLine(summary.finalDeviceStatus, line);
    }
    // The acceptance lines carry no number, so one device or several give the same text.
    if (counts.inviteAccepted > 0)
        appendLine(summary.finalDeviceStatus, SharedSettingsLocalizations::InviteAccepted());
    if (counts.tcAccepted > 0) {
        summary.termsAccepted = true;
        appendLine(summary.finalDeviceStatus, SharedSettingsLocalizations::TCAccepted());
    }
    if (counts.alreadyInSession > 0) {
        // With 5 received and 3 already in a session, 2 count as reached. The floor of 0 makes the
        // invitation text take its branch for none received instead of seeing a negative number.
        const qint64 reached = std::max<qint64>(received - counts.alreadyInSession, 0);
        summary.deviceValidation = deviceReceivedInvitationMessage(n, reached, preferredLocalization);
        // Stays unset unless a device is already in a session, so a caller can tell a lowered
        // count of 0 from no change.
        summary.receivedForTitle = reached;
    }
    return summary;
}

QString deviceSummaryText(const QString& deviceFound, const QString& deviceValidation, const QString& finalDeviceStatus) {
    // An empty validation text is left out together with its separator, which avoids a blank line
    // in the middle.
    if (!deviceValidation.isEmpty())
        return deviceFound + QLatin1Char('\r') + deviceValidation + QLatin1Char('\r') + finalDeviceStatus;
    return deviceFound + QLatin1Char('\r') + finalDeviceStatus;
}

} // namespace tessera
