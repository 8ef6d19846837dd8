#pragma once

namespace velquin {

class Settings;

// Plays the alert chime.
class SoundEngine {
public:
    virtual ~SoundEngine() = default;

    // The preferences it answers to (soundEnabled, respectDND); not owned, may be null.
    virtual Settings *settings() const = 0;
    // False when the chime could not be loaded.
    virtual bool hasChime() const = 0;
    // Plays the chime once at `volume` (0 to 1).
    virtual void playChime(double volume) = 0;
    virtual bool doNotDisturbEnabled() const = 0;
};

} // namespace velquin
