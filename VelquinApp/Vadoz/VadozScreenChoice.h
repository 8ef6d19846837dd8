#pragma once

#include "HerdrClient/Actions/TerminalProfile.h"
#include "Platform/Desktop/DesktopWindowLocating.h"
#include "Platform/Desktop/ScreenProviding.h"
#include "VelquinApp/Settings/DisplayPlacement.h"
#include "VelquinApp/WidgetKit/VadozScreenMetrics.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace velquin {

// Which screen shows the vadoz. Screens are indexes into the list the screen provider gave, whose
// order breaks ties; none only when there is no screen at all.
namespace VadozScreenChoice {

using ScreenNumber = std::optional<std::string>;

VadozScreenMetrics metrics(const ScreenDescription &screen);

// The screen holding the largest part of `frame`; none when it lies on no screen.
std::optional<std::size_t> screenContainingWindow(const std::vector<ScreenDescription> &screens, const QRectF &frame);
// The screen of the focused window, else the first (primary) screen.
std::optional<std::size_t> mainScreen(const std::vector<ScreenDescription> &screens,
                                      const std::optional<QRect> &activeWindowFrame);
// The screen of the terminal's topmost ordinary window larger than 1 x 1. A terminal is any process
// with a window whose class or instance name a profile lists, or whose class name is a profile's
// app name; every window of such a process counts.
std::optional<std::size_t> terminalScreen(const std::vector<ScreenDescription> &screens,
                                          const std::vector<TerminalProfile> &profiles,
                                          const std::vector<DesktopWindow> &windowsFrontToBack);

struct Desktop {
    std::vector<ScreenDescription> screens;
    std::optional<QRect> activeWindowFrame;
    // Read only for the terminal placement.
    std::vector<DesktopWindow> windowsFrontToBack;
};
std::optional<std::size_t> preferredScreen(DisplayPlacement placement, const Desktop &desktop,
                                           const std::vector<TerminalProfile> &profiles);

// The first screen with that number; none for a missing number.
std::optional<std::size_t> screenNumbered(const std::vector<ScreenDescription> &screens, const ScreenNumber &number);

} // namespace VadozScreenChoice

// The one-second wait before the panel follows a newly preferred screen.
class VadozScreenAdoption {
public:
    using Instant = std::chrono::steady_clock::time_point;
    static constexpr std::chrono::seconds settleTime{1};

    explicit VadozScreenAdoption(VadozScreenChoice::ScreenNumber current) : m_current(std::move(current)) {}

    const VadozScreenChoice::ScreenNumber &current() const { return m_current; }
    bool hasPending() const { return m_pendingSince.has_value(); }

    // One check with the screen preferred now; true when it has just become the current one.
    bool screenSelectionMayHaveChanged(const VadozScreenChoice::ScreenNumber &preferred, Instant now);
    // A reconfiguration of the screens: no wait.
    void adoptImmediately(const VadozScreenChoice::ScreenNumber &preferred);

private:
    VadozScreenChoice::ScreenNumber m_current;
    VadozScreenChoice::ScreenNumber m_pending;
    std::optional<Instant> m_pendingSince;
};

} // namespace velquin
