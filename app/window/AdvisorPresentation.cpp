/*
 * Works out the window's style and the effects of a full-screen turn from the arguments alone, so
 * equal inputs give equal answers.
 */
#include "app/window/AdvisorPresentation.h"

#include "app/window/MaskPresenter.h"

namespace tessera {

namespace {

constexpr int Resizable = MaskPresenter::Resizable;
constexpr int FullScreenBit = 0x4000;

} // namespace

int AdvisorPresentation::styleMask(int savedMask, bool connected, bool fullScreen) {
    // Resizable goes even if savedMask had it, so leaving full screen has to start from savedMask
    // again.
    if (fullScreen)
        return (savedMask & ~(Resizable | FullScreenBit)) | FullScreenBit;
    return connected ? savedMask | Resizable : savedMask & ~Resizable;
}

AdvisorPresentation::Turn AdvisorPresentation::turn(bool entering, bool drawerVisible) {
    if (entering)
        return {drawerVisible, true, QStringLiteral("LOC_TSSExitFullScreen")};
    return {false, false, QStringLiteral("LOC_TSSEnterFullScreen")};
}

} // namespace tessera
