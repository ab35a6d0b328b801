#pragma once

// What the log says about the advisor's displays: the machine's hardware
// model and the product name of a connected display, each reduced to ASCII
// letters and digits. Neither depends on a particular screen.

#include <QString>

#include <optional>

namespace tessera {

struct NSScreenDisplayInfo {
    // The filtered hardware model; "NotAvailable" when it is unknown.
    static QString getModelIdentifier();
    // The filtered product name of the last display that reports one;
    // "NotAvailable" when none does.
    static QString getDisplayName();
    // The text with every character other than ASCII letters and digits
    // removed; "NotAvailable" for none.
    static QString removeSepcialCharatersFrom(const std::optional<QString>& text);
};

} // namespace tessera
