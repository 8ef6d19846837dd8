#pragma once

#include <QImage>
#include <QString>

#include <functional>

namespace velquin {

// Pictures that depend only on a frame's size and colours (washes, vignettes, shadows, a still
// wallpaper backdrop), made once and reused by every later frame. Process-wide, bounded in bytes,
// the least recently used going first; safe to call from any thread.
class ScreenSaveImageCache {
public:
    static constexpr qsizetype maximumBytes = 160LL * 1024 * 1024;

    // The image made for `key`, made now by `make` when it is not kept. The key must name every input
    // of `make`.
    static QImage image(const QString &key, const std::function<QImage()> &make);
};

} // namespace velquin
