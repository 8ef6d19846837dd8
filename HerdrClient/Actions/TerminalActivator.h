#pragma once

#include "HerdrClient/Actions/RunningTerminalWindow.h"
#include "HerdrClient/Actions/RunningTerminalWindows.h"
#include "HerdrClient/Actions/TerminalCommandLaunching.h"
#include "HerdrClient/Actions/TerminalPresenting.h"
#include "HerdrClient/Actions/TerminalProfile.h"
#include "HerdrClient/Actions/TerminalWindowActivating.h"

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace velquin {

class Sleeper;

// Brings the user's terminal app to the front: activates a running window of it, or, for a preferred
// app with no window, starts it through its own command and waits for its window. Decides only
// when the choice is clear. A value: copies share the window system, launcher and sleeper.
class TerminalActivator final : public TerminalPresenting {
public:
    // Which terminal to bring forward.
    class Selection {
    public:
        enum class Kind { automatic, preferred };

        // Whichever of these apps runs; never starts one.
        static Selection automatic(std::vector<TerminalProfile> profiles);
        // Always this app; started when none of its windows exists.
        static Selection preferred(TerminalProfile profile);

        Kind kind() const { return m_kind; }
        // automatic: the list; preferred: the one profile.
        const std::vector<TerminalProfile> &profiles() const { return m_profiles; }

        friend bool operator==(const Selection &, const Selection &) = default;

    private:
        Selection(Kind kind, std::vector<TerminalProfile> profiles);

        Kind m_kind;
        std::vector<TerminalProfile> m_profiles;
    };

    // A running window that matches a profile.
    struct RunningCandidate {
        RunningTerminalWindow window;
        TerminalProfile profile;
        friend bool operator==(const RunningCandidate &, const RunningCandidate &) = default;
    };

    // How long a started app has to show a window, and how often the window list is read meanwhile.
    static constexpr std::chrono::milliseconds launchWindowWait{5000};
    static constexpr std::chrono::milliseconds launchWindowPoll{100};

    // None of the services may be null. A null `sleeper` means real time (TimerSleeper).
    TerminalActivator(Selection selection, std::shared_ptr<RunningTerminalWindows> windows,
                      std::shared_ptr<TerminalWindowActivating> activator,
                      std::shared_ptr<TerminalCommandLaunching> launcher, std::shared_ptr<Sleeper> sleeper = nullptr);

    [[nodiscard]] Task<TerminalPresentation> present() override;

    // The first profile (in list order) a window matches: its class name, else its instance name,
    // equals one of the profile's window classes, or else its class name equals the profile's app
    // name. Exact and case-sensitive.
    static std::optional<TerminalProfile> matchingProfile(const RunningTerminalWindow &window,
                                                          const std::vector<TerminalProfile> &profiles);
    // Matching windows in the window system's order; windows matching no profile are skipped.
    std::vector<RunningCandidate> runningCandidates(const std::vector<TerminalProfile> &profiles) const;
    // Tries the profile's commands in order until one starts; the app is presented once a window of
    // the started process, or one matching the profile, is listed within launchWindowWait.
    [[nodiscard]] Task<TerminalPresentation> launch(TerminalProfile profile) const;

    const Selection &selection() const { return m_selection; }

private:
    // What the coroutines copy into their frames, so this value may go away while they wait.
    struct Services {
        std::shared_ptr<RunningTerminalWindows> windows;
        std::shared_ptr<TerminalWindowActivating> activator;
        std::shared_ptr<TerminalCommandLaunching> launcher;
        std::shared_ptr<Sleeper> sleeper;
    };

    [[nodiscard]] static Task<TerminalPresentation> presentWith(Selection selection, Services services);
    [[nodiscard]] static Task<TerminalPresentation> launchWith(TerminalProfile profile, Services services);
    [[nodiscard]] static Task<bool> windowAppears(TerminalProfile profile, std::int64_t processID, Services services);
    static std::vector<RunningCandidate> candidatesIn(RunningTerminalWindows &windows,
                                                      const std::vector<TerminalProfile> &profiles);
    static TerminalPresentation activate(TerminalWindowActivating &activator, const RunningCandidate &candidate);

    Selection m_selection;
    Services m_services;
};

} // namespace velquin
