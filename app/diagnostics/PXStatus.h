#pragma once

// What the Testing and Logs pages share when they read the agent's status
// dictionaries: the row model, the status code and the progress counter.

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace tessera {

// The state of one step row: 1 done, 2 failed, 3 in progress; any other
// state shows only the status label.
struct PXUIModel {
    int state = 0;
    QString value;
    QStringList error;
    // The status label's text for the state: the value, or the errors joined by one blank.
    QString statusText() const;
    friend bool operator==(const PXUIModel&, const PXUIModel&) = default;
};

// Whether "status" is the text "fail".
bool isFailStatus(const QVariant& status);
// "status" as the pages read it: a number or a decimal text; none otherwise
// (a real that is not finite is no code, a huge one saturates).
std::optional<qint64> statusCode(const QVariant& status);
// The counter after one more result: +33 while at most 99, 99 shown as 100.
int nextPercentage(int percentage);

} // namespace tessera
