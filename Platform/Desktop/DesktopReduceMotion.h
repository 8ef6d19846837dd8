#pragma once

#include "Platform/Desktop/ReduceMotionPreference.h"
#include "ScreenSaveKit/DesktopMotionSetting.h"

#include <optional>

namespace velquin {

// The application's reduce-motion preference: the desktop's setting as the shared reader takes it
// (VELQUIN_REDUCE_MOTION=1, else the desktop portal), the same reader the screen-saver program uses.
class DesktopReduceMotion final : public ReduceMotionPreference {
public:
    DesktopReduceMotion();

    bool reduceMotion() const override { return m_setting.reduceMotion(); }
    void setChangedHandler(std::function<void()> handler) override { m_setting.setChangedHandler(std::move(handler)); }

    // The environment's answer alone; none when it leaves the choice to the desktop.
    static std::optional<bool> fromEnvironment(const char *value)
    {
        return DesktopMotionSetting::fromEnvironment(value);
    }

private:
    DesktopMotionSetting m_setting;
};

} // namespace velquin
