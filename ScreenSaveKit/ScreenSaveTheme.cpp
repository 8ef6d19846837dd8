/*
 * Holds the three fixed palettes and the two rules that lead from agents to a colour. The urgency
 * rule reduces a list of agents to one status, and the palette lookup turns a status into a
 * colour. Each palette is built on first use and handed out by reference, so views share one
 * unchanging copy.
 */
#include "ScreenSaveKit/ScreenSaveTheme.h"

#include <algorithm>

namespace velquin {

const ScreenSaveTheme &ScreenSaveTheme::classic()
{
    // Opacity is left out of the entries, so each takes the default of 1. A function-local static
    // is initialised once, even when threads race for it.
    static const ScreenSaveTheme theme{
        .surface = {17, 15, 13},
        .elevated = {29, 26, 22},
        .hairline = {53, 50, 46},
        .primaryText = {240, 238, 233},
        .secondaryText = {149, 146, 141},
        .working = {214, 162, 10},
        .blocked = {251, 131, 113},
        .done = {90, 197, 118},
        .idle = {116, 113, 108},
    };
    return theme;
}

const ScreenSaveTheme &ScreenSaveTheme::aurora()
{
    static const ScreenSaveTheme theme{
        .surface = {6, 16, 31},
        .elevated = {13, 25, 41},
        .hairline = {58, 88, 112},
        .primaryText = {237, 248, 255},
        .secondaryText = {145, 170, 187},
        .working = {93, 228, 199},
        .blocked = {255, 155, 120},
        .done = {114, 229, 165},
        .idle = {113, 136, 154},
    };
    return theme;
}

const ScreenSaveTheme &ScreenSaveTheme::wallpaper()
{
    static const ScreenSaveTheme theme{
        .surface = {7, 11, 16},
        .elevated = {17, 25, 35},
        .hairline = {90, 102, 114},
        .primaryText = {244, 247, 249},
        .secondaryText = {169, 178, 187},
        .working = {241, 199, 91},
        .blocked = {255, 148, 125},
        .done = {105, 216, 146},
        .idle = {140, 150, 159},
    };
    return theme;
}

ScreenSaveColor ScreenSaveTheme::statusColor(ScreenSaveStatus status) const
{
    switch (status) {
    case ScreenSaveStatus::blocked: return blocked;
    case ScreenSaveStatus::working: return working;
    case ScreenSaveStatus::done: return done;
    case ScreenSaveStatus::idle: return idle;
    // The idle entries above are opaque, so unknown comes out at opacity 0.62.
    case ScreenSaveStatus::unknown: return idle.withOpacity(0.62);
    }
    return idle.withOpacity(0.62);
}

ScreenSaveStatus overallStatus(const std::vector<ScreenSaveAgentSnapshot> &agents)
{
    // Starting from the least urgent status means an agent can only raise the urgency: done,
    // blocked and idle give blocked, and an empty list stays unknown.
    ScreenSaveStatus most = ScreenSaveStatus::unknown;
    for (const ScreenSaveAgentSnapshot &agent : agents)
        most = std::min(most, agent.status); // declaration order is urgency, most urgent first
    return most;
}

} // namespace velquin
