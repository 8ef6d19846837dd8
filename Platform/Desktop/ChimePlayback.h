#pragma once

namespace velquin {

// The chime, loaded once, and the device that plays it. Never reports an error: without a sound
// or an audio device nothing is heard.
class ChimePlayback {
public:
    virtual ~ChimePlayback() = default;

    // False when the chime is missing or could not be decoded.
    virtual bool hasSound() const = 0;
    // Starts the one chime at `volume` (0 to 1); returns at once.
    virtual void play(double volume) = 0;
};

} // namespace velquin
