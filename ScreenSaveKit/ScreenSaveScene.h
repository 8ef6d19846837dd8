#pragma once

#include "HerdrClient/Support/Async/Clock.h"
#include "ScreenSaveKit/ScreenSaveConfiguration.h"
#include "ScreenSaveKit/ScreenSaveSnapshot.h"

#include <QRectF>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

class QPainter;

namespace velquin {

// The style switch: the configured style's backdrop in its own palette, then the dashboard over it.
struct ScreenSaveScene {
    const ScreenSaveSnapshot &snapshot;
    const ScreenSaveConfiguration &configuration;
    TimePoint now;
    const std::optional<std::string> &displayID;
    std::int64_t screenIndex = 0;
    std::int64_t screenCount = 1;
    bool reduceMotion = false;
    // Where the wallpaper copies live.
    std::filesystem::path supportDirectory;

    void paint(QPainter &painter, const QRectF &bounds) const;
};

} // namespace velquin
