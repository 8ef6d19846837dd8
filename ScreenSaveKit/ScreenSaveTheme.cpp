#include "ScreenSaveKit/ScreenSaveTheme.h"

#include <algorithm>

namespace velquin {

const ScreenSaveTheme &ScreenSaveTheme::classic()
{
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

ScreenSaveColor ScreenSaveTheme::statusColor(ScreenSaveStatus status) const
{
    switch (status) {
    case ScreenSaveStatus::blocked: return blocked;
    case ScreenSaveStatus::working: return working;
    case ScreenSaveStatus::done: return done;
    case ScreenSaveStatus::idle: return idle;
    case ScreenSaveStatus::unknown: return idle.withOpacity(0.62);
    }
    return idle.withOpacity(0.62);
}

ScreenSaveStatus overallStatus(const std::vector<ScreenSaveAgentSnapshot> &agents)
{
    ScreenSaveStatus most = ScreenSaveStatus::unknown;
    for (const ScreenSaveAgentSnapshot &agent : agents)
        most = std::min(most, agent.status); // declaration order is urgency, most urgent first
    return most;
}

} // namespace velquin
