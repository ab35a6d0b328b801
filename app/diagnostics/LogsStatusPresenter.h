#pragma once

// The log collection page's status codes as view changes: the page's layout
// for -1, 0, 1, 2 and 29, one row's state for 20 to 28 with the progress after
// each result, the system diagnostic to start (21, 22), the profile alert
// (22) and the application logs' completion (24, 25). The page applies what
// comes out on the main queue; the completion flags live there too.

#include "app/diagnostics/PXStatus.h"

#include <QMap>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace tessera {

enum class LogsRow { LoggingProfile, TesseraLogs, SysDiagnose };

struct LogsViewChange {
    bool clearUI = false;                    // back to the start view, rows untouched
    QMap<QString, bool> shown;               // layout elements by outlet name
    bool hideRowIconsAndSpinners = false;    // with the status labels emptied
    std::optional<std::pair<LogsRow, PXUIModel>> row;
    std::optional<int> progress;             // the bar after a result
    bool startSysDiagnose = false;           // before the row is set
    std::optional<QString> alert;            // after the row: a critical modal alert's message
    bool tesseraLogsFinished = false;        // 24, 25: then the completion check
    bool ignored = false;
};

class LogsStatusPresenter {
public:
    void reset() { percentage_ = 0; }
    int percentage() const { return percentage_; }
    LogsViewChange present(const QVariantMap& status);

    // "Collected" with the size in megabytes (of 1,000,000 bytes): two
    // decimals for the application logs, the whole number with at least two
    // digits for the system diagnostic. Without a size: "Collected" alone.
    static QString sizeText(const QVariantMap& status, LogsRow row);

private:
    int percentage_ = 0;
};

// What the diagnostics tool's output says about its system diagnostic.
struct SysDiagnoseOutcome {
    bool collected = false;
    QString path;            // with every white space and line break removed
    bool alreadyInFlight = false;
};
SysDiagnoseOutcome parseSysDiagnoseOutput(const QString& output);

} // namespace tessera
