/*
 * Picks the screen for the vadoz and decides when a new pick takes effect. The choice is made by
 * free functions that work only on the lists handed to them: the placement selects a rule, and a
 * rule that finds nothing falls back to the focused window's screen, then to the first one. The
 * adoption object remembers the screen in use, and its caller has to ask repeatedly, since time is
 * compared only when a check comes in.
 */
#include "VelquinApp/Vadoz/VadozScreenChoice.h"

#include <algorithm>
#include <set>

namespace velquin {
namespace VadozScreenChoice {

VadozScreenMetrics metrics(const ScreenDescription &screen)
{
    return {screen.frame, screen.visibleFrame, screen.safeAreaTop, screen.auxiliaryTopLeftArea,
            screen.auxiliaryTopRightArea};
}

// A window with 600 x 500 on screen 0 and 400 x 500 on screen 1 gives 0. One that overlaps no
// screen leaves the best area at 0 and gives none.
std::optional<std::size_t> screenContainingWindow(const std::vector<ScreenDescription> &screens, const QRectF &frame)
{
    std::optional<std::size_t> best;
    double bestArea = 0;
    for (std::size_t index = 0; index < screens.size(); ++index) {
        const QRectF overlap = screens[index].frame.intersected(frame);
        const double area = overlap.isValid() ? overlap.width() * overlap.height() : 0;
        // Strictly larger: on a tie the earlier screen keeps the lead.
        if (area > bestArea) {
            bestArea = area;
            best = index;
        }
    }
    return best;
}

std::optional<std::size_t> mainScreen(const std::vector<ScreenDescription> &screens,
                                      const std::optional<QRect> &activeWindowFrame)
{
    if (screens.empty())
        return std::nullopt;
    if (activeWindowFrame) {
        if (const auto found = screenContainingWindow(screens, QRectF(*activeWindowFrame)))
            return found;
    }
    return 0;
}

namespace {

bool isTerminalWindow(const DesktopWindow &window, const std::vector<TerminalProfile> &profiles)
{
    for (const TerminalProfile &profile : profiles) {
        const auto &classes = profile.windowClasses;
        const bool listed = std::find(classes.begin(), classes.end(), window.className) != classes.end() ||
                            std::find(classes.begin(), classes.end(), window.instanceName) != classes.end();
        // An empty app name would otherwise match windows whose class name is empty.
        const bool named = !profile.appName.empty() && profile.appName == window.className;
        if (listed || named)
            return true;
    }
    return false;
}

} // namespace

std::optional<std::size_t> terminalScreen(const std::vector<ScreenDescription> &screens,
                                          const std::vector<TerminalProfile> &profiles,
                                          const std::vector<DesktopWindow> &windowsFrontToBack)
{
    // The processes are collected before the search, since a terminal's front window may carry a
    // class no profile lists and be recognised only through a later window of the same process.
    std::set<std::uint32_t> terminalProcesses;
    for (const DesktopWindow &window : windowsFrontToBack) {
        if (window.pid && isTerminalWindow(window, profiles))
            terminalProcesses.insert(*window.pid);
    }
    for (const DesktopWindow &window : windowsFrontToBack) {
        const bool ofTerminal =
            window.pid ? terminalProcesses.contains(*window.pid) : isTerminalWindow(window, profiles);
        if (!ofTerminal || !window.isNormal || window.frame.width() <= 1 || window.frame.height() <= 1)
            continue;
        // The first fitting window decides, even when it lies on no screen; the search does not go
        // on to the next one.
        return screenContainingWindow(screens, QRectF(window.frame));
    }
    return std::nullopt;
}

std::optional<std::size_t> preferredScreen(DisplayPlacement placement, const Desktop &desktop,
                                           const std::vector<TerminalProfile> &profiles)
{
    const auto fallback = mainScreen(desktop.screens, desktop.activeWindowFrame);
    switch (placement) {
    case DisplayPlacement::vadozDisplay:
        for (std::size_t index = 0; index < desktop.screens.size(); ++index) {
            if (desktop.screens[index].safeAreaTop > 0)
                return index;
        }
        return fallback;
    case DisplayPlacement::activeDisplay: return fallback;
    case DisplayPlacement::terminalDisplay:
        if (const auto found = terminalScreen(desktop.screens, profiles, desktop.windowsFrontToBack))
            return found;
        return fallback;
    }
    return fallback;
}

std::optional<std::size_t> screenNumbered(const std::vector<ScreenDescription> &screens, const ScreenNumber &number)
{
    // Without this test a missing number would equal that of a screen that has none.
    if (!number)
        return std::nullopt;
    for (std::size_t index = 0; index < screens.size(); ++index) {
        if (screens[index].number == number)
            return index;
    }
    return std::nullopt;
}

} // namespace VadozScreenChoice

bool VadozScreenAdoption::screenSelectionMayHaveChanged(const VadozScreenChoice::ScreenNumber &preferred, Instant now)
{
    // Going back to the current screen drops the wait, so a short visit elsewhere moves nothing.
    if (preferred == m_current) {
        m_pending.reset();
        m_pendingSince.reset();
        return false;
    }
    // The time tells whether a wait is running, as a missing number is itself a valid candidate.
    // Another candidate restarts the clock: B seen at 0 s and C at 0.8 s lets C in at 1.8 s at the
    // earliest.
    if (!m_pendingSince || preferred != m_pending) {
        m_pending = preferred;
        m_pendingSince = now;
        return false;
    }
    if (now - *m_pendingSince < settleTime)
        return false;
    m_current = preferred;
    m_pending.reset();
    m_pendingSince.reset();
    return true;
}

void VadozScreenAdoption::adoptImmediately(const VadozScreenChoice::ScreenNumber &preferred)
{
    m_current = preferred;
    m_pending.reset();
    m_pendingSince.reset();
}

} // namespace velquin
