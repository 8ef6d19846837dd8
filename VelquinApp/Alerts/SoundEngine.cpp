#include "VelquinApp/Alerts/SoundEngine.h"

#include "VelquinApp/Settings/Settings.h"

namespace velquin {

void SoundEngine::play(double volume)
{
    const Settings *preferences = settings();
    if (!preferences || !preferences->soundEnabled())
        return;
    if (preferences->respectDND() && doNotDisturbEnabled())
        return;
    if (!hasChime())
        return;
    playChime(volume);
}

} // namespace velquin
