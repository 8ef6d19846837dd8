#pragma once

#include "HerdrClient/Support/Async/Task.h"

#include <string>
#include <utility>

namespace velquin {

// How one attempt to reach the desktop's screen saver ended.
struct ScreenSaverActivation {
    enum class Outcome {
        succeeded,
        // The session bus refused us access to the screen saver.
        denied,
        // No tool worked; `message` says why.
        failed,
    };

    Outcome outcome = Outcome::failed;
    // A sentence for the user; empty on success.
    std::string message;
    // On success, what answered: a tool's name ("xdg-screensaver") or the desktop's service.
    std::string answeredBy = {};

    static ScreenSaverActivation success(std::string answeredBy = {})
    {
        return {Outcome::succeeded, {}, std::move(answeredBy)};
    }

    friend bool operator==(const ScreenSaverActivation &, const ScreenSaverActivation &) = default;
};

// Starts the desktop's screen saver now, and checks whether that is possible at all. Main thread
// only; nothing here blocks it.
class ScreenSaverActivating {
public:
    virtual ~ScreenSaverActivating() = default;

    // Blanks the screen with the desktop's screen saver.
    [[nodiscard]] virtual Task<ScreenSaverActivation> activate() = 0;
    // Asks the same tools whether they answer, without starting the screen saver.
    [[nodiscard]] virtual Task<ScreenSaverActivation> probe() = 0;
    // Opens the screen saver's own settings; false when nothing could be opened.
    virtual bool openSettings() = 0;
};

} // namespace velquin
