#pragma once

#include "Platform/Desktop/ChimePlayback.h"
#include "Platform/Desktop/DoNotDisturbProbing.h"
#include "VelquinApp/Alerts/SoundEngine.h"

#include <memory>

namespace velquin {

// The sound engine over an injected chime player and Do Not Disturb probe. Main thread only.
class ChimeSoundEngine final : public SoundEngine {
public:
    // `settings` outlives the engine; a null playback is no chime, a null probe is never disturbed.
    ChimeSoundEngine(Settings *settings, std::shared_ptr<ChimePlayback> playback,
                     std::shared_ptr<DoNotDisturbProbing> doNotDisturb);

    Settings *settings() const override { return m_settings; }
    bool hasChime() const override;
    void playChime(double volume) override;
    bool doNotDisturbEnabled() const override;

private:
    Settings *m_settings;
    std::shared_ptr<ChimePlayback> m_playback;
    std::shared_ptr<DoNotDisturbProbing> m_doNotDisturb;
};

} // namespace velquin
