// What a turn into or out of full screen does. The style for a state is
// tested through the window's own name for it (AdvisorWindowPresentation_test).

#include "app/window/AdvisorPresentation.h"

#include <gtest/gtest.h>

namespace {

using tessera::AdvisorPresentation;

TEST(AdvisorPresentation, FullScreenClosesAShownDrawerAndTitlesTheMenuItemToLeave) {
    const struct {
        bool entering, drawerVisible;
        AdvisorPresentation::Turn turn;
    } rows[] = {
        {true, true, {true, true, QStringLiteral("LOC_TSSExitFullScreen")}},
        {true, false, {false, true, QStringLiteral("LOC_TSSExitFullScreen")}},
        // Leaving opens no drawer and leaves the pointer menu item as it is.
        {false, true, {false, false, QStringLiteral("LOC_TSSEnterFullScreen")}},
        {false, false, {false, false, QStringLiteral("LOC_TSSEnterFullScreen")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "entering " << row.entering << ", drawer " << row.drawerVisible);
        EXPECT_EQ(AdvisorPresentation::turn(row.entering, row.drawerVisible), row.turn);
    }
}

} // namespace
