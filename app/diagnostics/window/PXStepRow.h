#pragma once

// One step row of the Testing and Logs pages (a title, a status icon, a
// spinner and a status label) and how a row model shows on it.

#include "app/diagnostics/PXStatus.h"

#include <QPointer>

class QGridLayout;
class QLabel;
class QProgressBar;
class QWidget;

namespace tessera {

struct PXStepRow {
    QPointer<QLabel> titleLabel;
    QPointer<QLabel> statusIcon;
    QPointer<QProgressBar> indicator;
    QPointer<QLabel> statusLabel;

    // The row's four views under the parent, named "<prefix>TitleLabel",
    // "<prefix>StatusIcon", "<prefix>Indicator" and "<prefix>StatusLabel",
    // placed on the grid's line.
    static PXStepRow make(QWidget* parent, QGridLayout* grid, int line, const char* prefix, const QString& title);
};

// Shows the model on the row, on the main queue (any thread):
// 1 done: the check image and the value; 2 failed: the error image and the
// errors joined by one blank; 3 in progress: the spinner and the value, title
// and status in grey; any other state: only the status label made visible.
void setUI(const PXStepRow& row, const PXUIModel& model);
// The same, on the calling (main) thread.
void applyUI(const PXStepRow& row, const PXUIModel& model);

// What an icon shows now: "pxChecked", "pxError" or empty.
QString statusImageName(const QLabel* icon);

} // namespace tessera
