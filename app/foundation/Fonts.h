#pragma once

// The two fonts that the newer views share, each made once on first use.

class QFont;

namespace tessera {

struct Fonts {
    Fonts() = delete;

    // The system font at 13 points: text fields, labels and text measurements.
    static const QFont& system();
    // The menu font at 14 points: the result list of the shared-settings screens.
    static const QFont& menu();
};

} // namespace tessera
