#pragma once

// The self-test page's status codes as view changes: the page's layout for
// the codes that set it, one row's state for the codes of the three checks,
// the progress after each result, the issue report and the details of
// failed services. The page applies what comes out on the main queue.

#include "app/diagnostics/PXStatus.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace tessera {

enum class TestingRow { Installation, Services, Connectivity };

struct TestingViewChange {
    bool clearUI = false;                          // back to the start view, rows untouched
    QMap<QString, bool> shown;                     // layout elements by outlet name
    std::optional<QString> canceledLabelText;
    bool emptyStatusLabels = false;
    bool hideRowIconsAndSpinners = false;
    std::optional<std::pair<TestingRow, PXUIModel>> row;
    std::optional<int> progress;                   // the bar after a result
    bool enableReportIssue = false;
    std::optional<bool> didShowIssueDetailButton;
    std::optional<QString> alert;                  // a critical modal alert's message
    // The issue-details sheet's text: a bold header, then the plain lines.
    std::optional<std::pair<QString, QString>> details;
    bool ignored = false;
};

class TestingStatusPresenter {
public:
    // The counter back to 0 (a new test).
    void reset() { percentage_ = 0; }
    int percentage() const { return percentage_; }
    TestingViewChange present(const QVariantMap& status);

    // "%@\n%@ %.2f Mbps \n%@ %.2f Mbps" (with the OK text first) or without it;
    // none without both speeds.
    static std::optional<QString> speedText(const QVariantMap& status, bool withOK);

private:
    int incrementProgress();
    int percentage_ = 0;
};

} // namespace tessera
