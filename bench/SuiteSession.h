#pragma once

// What the benches of the running suite share: the simulated customer's plain
// desktop, the automatic mask's alert line as the X server shows it, and a
// session of the customer started from the host until its desktop shows in
// the advisor window.

#include "testing/acceptance/AcceptanceSuite.h"
#include "testing/acceptance/AdvisorScreen.h"

#include <QColor>
#include <QImage>

#include <chrono>
#include <cstdio>
#include <optional>

namespace bench {

// The simulated customer's plain desktop.
inline const QColor Desktop(0x2a, 0x6f, 0x97);
inline const QString DesktopCommand = QStringLiteral("fill #2a6f97");

// The automatic mask's alert line, across the window under the toolbar.
inline bool showsAlertLine(const QImage& picture) {
    if (picture.height() < 130)
        return false;
    return acceptance::shareOfColour(picture.copy(0, 50, picture.width(), 80), QColor::fromRgbF(0.92f, 0.30f, 0.23f)) > 0.01;
}

// Starts a session of the customer and waits until its window shows the
// plain desktop; nothing (and a line on standard error) when it never does.
inline std::optional<acceptance::XWindow> startSessionShowingDesktop(acceptance::Suite& suite, const acceptance::AdvisorScreen& screen,
                                                                     qint64 pid) {
    suite.host().start(acceptance::Customer);
    const auto window = screen.waitForWindow(pid, acceptance::MaskedCustomer);
    if (!window || !screen.waitForPicture(*window, [](const QImage& picture) {
            return acceptance::shareOfColour(picture, Desktop) > 0.2;
        })) {
        std::fprintf(stderr, "the customer's desktop never showed\n%s\n", qPrintable(suite.transcript()));
        return std::nullopt;
    }
    return window;
}

} // namespace bench
