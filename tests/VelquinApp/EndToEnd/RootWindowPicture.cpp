/*
 * Fetches the root window's pixels in one request and copies them row by row into an image that
 * owns its memory. Each check that fails returns a null image before any pixel is read.
 */
#include "VelquinApp/EndToEnd/RootWindowPicture.h"

#include "Platform/X11/X11Connection.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace velquin::test {

QImage RootWindowPicture::grab(X11Connection &x11)
{
    xcb_connection_t *c = x11.connection();
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (screen == nullptr || screen->root_depth != 24)
        return {};
    const int width = screen->width_in_pixels;
    const int height = screen->height_in_pixels;
    const std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, x11.root(), 0, 0, static_cast<uint16_t>(width),
                                          static_cast<uint16_t>(height), ~0u),
                            nullptr),
        &std::free);
    if (!reply)
        return {};
    const int length = xcb_get_image_data_length(reply.get());
    const int stride = width * 4;
    // At 800 by 600 a row takes 3200 bytes and the picture 1920000; with a shorter reply the copy
    // would read past its end.
    if (length < stride * height)
        return {};
    // 24-bit colour in 32-bit little-endian pixels is blue, green, red, pad: Qt's RGB32.
    QImage image(width, height, QImage::Format_RGB32);
    // Points into the reply, so it is valid only until this function returns.
    const uint8_t *data = xcb_get_image_data(reply.get());
    for (int row = 0; row < height; ++row)
        std::memcpy(image.scanLine(row), data + static_cast<std::ptrdiff_t>(row) * stride, static_cast<size_t>(stride));
    return image;
}

} // namespace velquin::test
