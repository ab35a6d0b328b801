#include "app/diagnostics/TestingStatusPresenter.h"

#include "app/foundation/LocalizedText.h"
#include "app/logging/TSApplicationLine.h"
#include "platform/Value.h"


namespace tessera {
namespace {

constexpr const char* Testing = "TestingViewController";

QMap<QString, bool> layout(bool begin, bool progress, bool completed, bool scroll, bool bottom, bool canceled, bool cancelRequest) {
    return {{QStringLiteral("beginTestButton"), begin},   {QStringLiteral("progressView"), progress},
            {QStringLiteral("completedLabel"), completed}, {QStringLiteral("scrollView"), scroll},
            {QStringLiteral("bottomView"), bottom},        {QStringLiteral("canceledLabel"), canceled},
            {QStringLiteral("canceRequest"), cancelRequest}};
}

} // namespace

std::optional<QString> TestingStatusPresenter::speedText(const QVariantMap& status, bool withOK) {
    if (!status.contains(QStringLiteral("upload")) || !status.contains(QStringLiteral("download")))
        return std::nullopt;
    const float download = float(platform::doubleValue(status.value(QStringLiteral("download")))) * (1.0f / 1024.0f);
    const float upload = float(platform::doubleValue(status.value(QStringLiteral("upload")))) * (1.0f / 1024.0f);
    QString text = QStringLiteral("%1 %2 Mbps \n%3 %4 Mbps")
                       .arg(localizedText(QStringLiteral("LOC_DownloadSpeed")))
                       .arg(double(download), 0, 'f', 2)
                       .arg(localizedText(QStringLiteral("LOC_UploadSpeed")))
                       .arg(double(upload), 0, 'f', 2);
    if (withOK)
        text = localizedText(QStringLiteral("LOC_TSSOKTitle")) + QLatin1Char('\n') + text;
    return text;
}

int TestingStatusPresenter::incrementProgress() {
    percentage_ = nextPercentage(percentage_);
    return percentage_;
}

TestingViewChange TestingStatusPresenter::present(const QVariantMap& status) {
    TestingViewChange change;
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
    const QString verifying = localizedText(QStringLiteral("LOC_VerifyingProgress"));
    const QString ok = localizedText(QStringLiteral("LOC_TSSOKTitle"));
    const auto row = [&change](TestingRow which, int state, const QString& value, const QStringList& error) {
        change.row = std::make_pair(which, PXUIModel{state, value, error});
    };
    switch (*code) {
    case -1:
        change.shown = layout(true, false, false, false, false, false, false);
        change.emptyStatusLabels = true;
        break;
    case 0:
        change.shown = layout(false, true, false, true, false, false, false);
        change.hideRowIconsAndSpinners = true;
        change.emptyStatusLabels = true;
        break;
    case 1:
        change.shown = layout(true, false, false, false, false, true, false);
        change.canceledLabelText = localizedText(QStringLiteral("LOC_TestWasCanceled"));
        break;
    case 2:
    case 49:
        change.shown = layout(false, false, true, true, true, false, false);
        break;
    case 3:
        change.shown = layout(false, false, false, false, false, true, true);
        change.canceledLabelText = localizedText(QStringLiteral("LOC_CancelingLastRequest"));
        break;
    case 40:
        row(TestingRow::Installation, 3, verifying, {QString()});
        break;
    case 41:
        change.progress = incrementProgress();
        row(TestingRow::Installation, 1, ok, {QString()});
        break;
    case 42:
        change.progress = incrementProgress();
        change.enableReportIssue = true;
        row(TestingRow::Installation, 2, QString(),
            {localizedText(QStringLiteral("LOC_IssueDetected")), localizedText(QStringLiteral("LOC_TSAppMissing")), QStringLiteral("/User/Application"),
             localizedText(QStringLiteral("LOC_ClickLearnMoreAdd"))});
        change.alert = localizedText(QStringLiteral("LOC_InstallationIssueDetected"));
        break;
    case 43:
        row(TestingRow::Services, 3, verifying, {QString()});
        break;
    case 44:
        change.progress = incrementProgress();
        row(TestingRow::Services, 1, ok, {QString()});
        change.didShowIssueDetailButton = false;
        break;
    case 45: {
        change.progress = incrementProgress();
        QSet<QString> failed;
        QStringList titles;  // first appearance, for a steady sheet
        for (const QVariant& entry : status.value(QStringLiteral("testResult")).toList()) {
            const QVariantMap endpoint = entry.toMap();
            TS_LOG_INFO_IN(Testing, "Server Endpoint=%@, Connectivity Status=%@]",
                           platform::description(endpoint.value(QStringLiteral("values"))),
                           platform::description(endpoint.value(QStringLiteral("statusMessage"))));
            const QString title = endpoint.value(QStringLiteral("title")).toString();
            if (endpoint.value(QStringLiteral("statusMessage")).toString() == QLatin1String("Failure") && !failed.contains(title)) {
                failed.insert(title);
                titles.append(title);
            }
        }
        const qsizetype n = titles.size();
        change.enableReportIssue = true;
        change.didShowIssueDetailButton = true;
        row(TestingRow::Services, 2, QString(),
            {QStringLiteral("%1 %2\n%3").arg(localizedText(QStringLiteral("LOC_ACLIssueDetected"))).arg(n).arg(localizedText(QStringLiteral("LOC_ContactITMessage")))});
        const QString header = QStringLiteral("\n    %1 %2\n").arg(localizedText(QStringLiteral("LOC_ACLIssueDetected"))).arg(n);
        QString lines;
        for (const QString& title : titles)
            lines += QStringLiteral("    -%1\n").arg(localizedFormat(QStringLiteral("LOC_ServiceNotAvailable"), title));
        lines += QStringLiteral("\n    %1\n").arg(localizedText(QStringLiteral("LOC_ContactITMessage")));
        lines += QStringLiteral("\n    %1").arg(localizedText(QStringLiteral("LOC_IssueDetailViewFooter")));
        change.details = std::make_pair(header + QLatin1Char('\n'), lines);
        break;
    }
    case 46:
        row(TestingRow::Connectivity, 3, verifying, {QString()});
        break;
    case 47:
        change.progress = incrementProgress();
        row(TestingRow::Connectivity, 1, speedText(status, true).value_or(ok), {QString()});
        break;
    case 48:
        change.progress = incrementProgress();
        change.enableReportIssue = true;
        row(TestingRow::Connectivity, 2, QString(),
            {localizedText(QStringLiteral("LOC_IssueDetected")), localizedText(QStringLiteral("LOC_SpeedBelowMinRequr")), speedText(status, false).value_or(QString()),
             localizedText(QStringLiteral("LOC_ClickLearnMoreAdd"))});
        break;
    default:
        change.ignored = true;
        break;
    }
    return change;
}

} // namespace tessera
