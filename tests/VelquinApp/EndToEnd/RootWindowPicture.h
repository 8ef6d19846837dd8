#pragma once

#include <QImage>

namespace velquin {
class X11Connection;
}

namespace velquin::test {

// What the X server shows: the root window's pixels with every mapped window in them, as a person
// would see the screen.
struct RootWindowPicture {
    RootWindowPicture() = delete;

    // A null image when the server does not hand the pixels over or uses a layout other than 24-bit
    // colour in 32-bit pixels (what Xvfb's "-screen 0 WxHx24" gives).
    static QImage grab(X11Connection &x11);
};

} // namespace velquin::test
