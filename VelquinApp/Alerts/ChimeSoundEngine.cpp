#include "VelquinApp/Alerts/ChimeSoundEngine.h"

#include <utility>

namespace velquin {

ChimeSoundEngine::ChimeSoundEngine(Settings *settings, std::shared_ptr<ChimePlayback> playback,
                                   std::shared_ptr<DoNotDisturbProbing> doNotDisturb)
    : m_settings(settings), m_playback(std::move(playback)), m_doNotDisturb(std::move(doNotDisturb))
{
}

bool ChimeSoundEngine::hasChime() const { return m_playback && m_playback->hasSound(); }

void ChimeSoundEngine::playChime(double volume)
{
    if (m_playback)
        m_playback->play(volume);
}

bool ChimeSoundEngine::doNotDisturbEnabled() const { return m_doNotDisturb && m_doNotDisturb->doNotDisturbEnabled(); }

} // namespace velquin
