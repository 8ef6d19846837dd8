#pragma once

#include <QImage>
#include <QSize>

#include <filesystem>

namespace velquin {

// The process's decoded wallpaper copies, so a frame drawn every second neither decodes a JPEG nor
// scales it again. A picture is known by its path and its file's modification time and size: a new
// copy under the same name is read again. Safe to call from any thread.
class ScreenSaveWallpaperPictures {
public:
    static constexpr std::uint64_t maximumFileBytes = 64 * 1024 * 1024;

    // The picture at `path` filled into `size` (cropped at the edges, never letterboxed), enlarged by
    // a hair and softened, ready to draw at 1:1; a null image when the file is missing, not a regular
    // file, too large or not a picture.
    static QImage prepared(const std::filesystem::path &path, QSize size);
};

} // namespace velquin
