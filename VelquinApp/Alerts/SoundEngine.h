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
    // Plays the chime once at `volume` (0 to 1), whatever the preferences say.
    virtual void playChime(double volume) = 0;
    virtual bool doNotDisturbEnabled() const = 0;

    // The chime as the preferences allow it: nothing with the sound off, nothing during Do Not
    // Disturb while the user asks us to respect it (the probe is asked only then), nothing
    // without a chime; otherwise playChime(volume).
    void play(double volume);
};

} // namespace velquin
