#include "ScreenSaverProgram/ScreenSaverSurface.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

namespace velquin {
namespace {

using Input = ScreenSaveDismissal::Input;

TEST(ScreenSaverSurfaceInput, KeysButtonsAndMotionMeetTheDismissalRule)
{
    // 50 is a shift key on this made-up keyboard.
    const std::vector<std::uint8_t> modifiers{50, 37};
    struct Case {
        std::uint8_t type;
        std::uint8_t detail;
        Input input;
    };
    for (const Case &c : {Case{XCB_KEY_PRESS, 38, Input::press}, Case{XCB_KEY_PRESS, 50, Input::other},
                          Case{XCB_KEY_RELEASE, 38, Input::other}, Case{XCB_BUTTON_PRESS, 1, Input::press},
                          Case{XCB_BUTTON_PRESS, 5, Input::press}, Case{XCB_BUTTON_RELEASE, 1, Input::other},
                          Case{XCB_MOTION_NOTIFY, 0, Input::movement}, Case{XCB_EXPOSE, 0, Input::other},
                          // A synthetic event carries the high bit; it is the same input.
                          Case{static_cast<std::uint8_t>(XCB_KEY_PRESS | 0x80), 38, Input::press}})
        EXPECT_EQ(ScreenSaverSurface::input(c.type, c.detail, modifiers), c.input)
            << int(c.type) << " " << int(c.detail);
}

} // namespace
} // namespace velquin
