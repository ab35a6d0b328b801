#include "app/diagnostics/LogsStatusPresenter.h"

#include "app/foundation/LocalizedText.h"
#include "app/foundation/NSStringTSString.h"

#include "platform/Value.h"

#include <cmath>

namespace tessera {
namespace {

QMap<QString, bool> logsLayout(bool collect, bool progress, bool completed, bool scroll, bool submit, bool canceled) {
    return {{QStringLiteral("collectLogs"), collect},   {QStringLiteral("progressView"), progress},
            {QStringLiteral("completedLabel"), completed}, {QStringLiteral("scrollView"), scroll},
            {QStringLiteral("submitLogsButton"), submit}, {QStringLiteral("canceledLabel"), canceled},
            {QStringLiteral("cancelRequest"), false}};
}

const QString SuccessMarker = QStringLiteral("sysdiagnose Collected Successfully: File: ");

} // namespace

QString LogsStatusPresenter::sizeText(const QVariantMap& status, LogsRow row) {
    const QString collected = localizedText(QStringLiteral("LOC_Collected"));
    if (!status.contains(QStringLiteral("fileSize")))
        return collected;
    const float megabytes = float(platform::doubleValue(status.value(QStringLiteral("fileSize")))) / 1000000.0f;
    if (row == LogsRow::TesseraLogs)
        return QStringLiteral("%1\n%2 %3 MB").arg(collected, localizedText(QStringLiteral("LOC_TesseraLogSize"))).arg(double(megabytes), 0, 'f', 2);
    // Truncated to whole megabytes; a size that does not fit counts as none.
    const double whole = std::isfinite(megabytes) ? std::trunc(double(megabytes)) : 0.0;
    const qint64 value = whole >= -1e15 && whole <= 1e15 ? qint64(whole) : 0;
    return QStringLiteral("%1\n%2 %3 MB").arg(collected, localizedText(QStringLiteral("LOC_SysDiagnoseLogSize"))).arg(value);
}

LogsViewChange LogsStatusPresenter::present(const QVariantMap& status) {
    LogsViewChange change;
    const QVariant raw = status.value(QStringLiteral("status"));
    if (isFailStatus(raw)) {
        change.clearUI = true;
        return change;
    }
    const auto code = statusCode(raw);
    if (!code) {
        change.ignored = true;
        return change;
    }
    const auto row = [&change](LogsRow which, int state, const QString& value, const QStringList& error) {
        change.row = std::make_pair(which, PXUIModel{state, value, error});
    };
    const auto step = [&change, this] {
        percentage_ = nextPercentage(percentage_);
        change.progress = percentage_;
    };
    switch (*code) {
    case -1:
        change.shown = logsLayout(true, false, false, false, false, false);
        break;
    case 0:
        change.shown = logsLayout(false, true, false, true, false, false);
        change.hideRowIconsAndSpinners = true;
        break;
    case 1:
        change.shown = logsLayout(true, false, false, false, false, true);
        break;
    case 2:
    case 29:
        change.shown = logsLayout(false, false, true, true, true, false);
        break;
    case 20:
        row(LogsRow::LoggingProfile, 3, localizedText(QStringLiteral("LOC_InstallingProgress")), {QString()});
        break;
    case 21:
        step();
        change.startSysDiagnose = true;
        row(LogsRow::LoggingProfile, 1, localizedText(QStringLiteral("LOC_Installed")), {QString()});
        break;
    case 22:
        step();
        change.startSysDiagnose = true;
        row(LogsRow::LoggingProfile, 2, QString(),
            {localizedText(QStringLiteral("LOC_IssueDetected")), localizedText(QStringLiteral("LOC_UnableToInstallProfile")), localizedText(QStringLiteral("LOC_ClickLearnMoreAdd"))});
        change.alert = localizedText(QStringLiteral("LOC_ProfileIssueDetected"));
        break;
    case 23:
        row(LogsRow::TesseraLogs, 3, localizedText(QStringLiteral("LOC_CollectingProgress")), {QString()});
        break;
    case 24:
        step();
        change.tesseraLogsFinished = true;
        row(LogsRow::TesseraLogs, 1, sizeText(status, LogsRow::TesseraLogs), {QString()});
        break;
    case 25:
        step();
        change.tesseraLogsFinished = true;
        row(LogsRow::TesseraLogs, 2, QString(),
            {localizedText(QStringLiteral("LOC_IssueDetected")), localizedText(QStringLiteral("LOC_UnableToGatherTSLogs")), localizedText(QStringLiteral("LOC_ClickLearnMoreAdd"))});
        break;
    case 26:
        row(LogsRow::SysDiagnose, 3, localizedText(QStringLiteral("LOC_CollectingProgress")), {QString()});
        break;
    case 27:
        step();
        row(LogsRow::SysDiagnose, 1, sizeText(status, LogsRow::SysDiagnose), {QString()});
        break;
    case 28: {
        step();
        QStringList errors{localizedText(QStringLiteral("LOC_IssueDetected")), localizedText(QStringLiteral("LOC_UnableToGatherSysDLogs")), localizedText(QStringLiteral("LOC_ClickLearnMoreAdd"))};
        if (status.contains(QStringLiteral("error")))
            errors.append(status.value(QStringLiteral("error")).toString());
        row(LogsRow::SysDiagnose, 2, QString(), errors);
        break;
    }
    default:
        change.ignored = true;
        break;
    }
    return change;
}

SysDiagnoseOutcome parseSysDiagnoseOutput(const QString& output) {
    SysDiagnoseOutcome outcome;
    const qsizetype at = output.indexOf(SuccessMarker);
    if (at >= 0) {
        outcome.collected = true;
        outcome.path = NSStringTSString::removeWhitespaceAndNewlineCharacterSet(output.mid(at + SuccessMarker.size()));
        return outcome;
    }
    outcome.alreadyInFlight = output.contains(QLatin1String("sysdiagnose already in flight"));
    return outcome;
}

} // namespace tessera
