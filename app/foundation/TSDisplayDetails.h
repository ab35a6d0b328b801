#pragma once

// The advisor's screens described for the log: how many there are, the
// machine's model and a display's name, their frames and, with two screens,
// how they are arranged.
// Any thread calls it; its state is kept under its lock.

#include "platform/gui/Screens.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace tessera {

// Where the second screen of the system's list lies relative to the first.
enum class TSScreenAlignment : int {
    SecondOnRight = 0,
    SecondOnLeft = 1,
    SecondBelow = 2,
    SecondAbove = 3,
    Unknown = 4,
};
// None for a raw value outside 0 to 4.
std::optional<TSScreenAlignment> screenAlignmentFromRawValue(int rawValue);

class TSDisplayDetails {
public:
    static std::shared_ptr<TSDisplayDetails> displayDetails();
    // Replaces the shared instance with a fresh one (tests).
    static void resetDisplayDetailsForTesting();

    TSDisplayDetails();
    ~TSDisplayDetails();
    TSDisplayDetails(const TSDisplayDetails&) = delete;
    TSDisplayDetails& operator=(const TSDisplayDetails&) = delete;

    QString prefixString() const;
    void setPrefixString(const QString& prefix);
    // Unknown until screenIndexForScreen has found an arrangement.
    TSScreenAlignment screenAlignment() const;
    void setScreenAlignment(TSScreenAlignment alignment);

    // The system's current screens, read afresh.
    QList<platform::Screen> screens() const;

    // The description of the screens; with two screens the given screen must
    // be one of them and their arrangement known, else none.
    std::optional<QString> advisorDisplayDetails(const std::optional<platform::Screen>& screen) const;
    // The frames alone ("x_y_w_hXx_y_w_h"); "Not Available" without a screen.
    QString advisorScreenCoordinates(const std::optional<platform::Screen>& screen) const;
    // The screen's position among two screens (1 or 2), 0 when unknown; sets
    // the arrangement.
    int screenIndexForScreen(const std::optional<platform::Screen>& screen);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace tessera
