#pragma once

#include "HerdrClient/Actions/RunningTerminalWindow.h"
#include "HerdrClient/Actions/RunningTerminalWindows.h"
#include "HerdrClient/Actions/TerminalCommandLaunching.h"
#include "HerdrClient/Actions/TerminalPresenting.h"
#include "HerdrClient/Actions/TerminalProfile.h"
#include "HerdrClient/Actions/TerminalWindowActivating.h"

#include <memory>
#include <optional>
#include <vector>

namespace velquin {

// Brings the user's terminal app to the front: activates a running window of it, or, for a preferred
// app with no window, starts it through its own command. Decides only when the choice is clear.
// A value: copies share the window system and launcher.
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

    // None of the services may be null.
    TerminalActivator(Selection selection, std::shared_ptr<RunningTerminalWindows> windows,
                      std::shared_ptr<TerminalWindowActivating> activator,
                      std::shared_ptr<TerminalCommandLaunching> launcher);

    TerminalPresentation present() override;

    // The first profile (in list order) a window matches: its class name, else its instance name,
    // equals one of the profile's window classes, or else its class name equals the profile's app
    // name. Exact and case-sensitive.
    static std::optional<TerminalProfile> matchingProfile(const RunningTerminalWindow &window,
                                                          const std::vector<TerminalProfile> &profiles);
    // Matching windows in the window system's order; windows matching no profile are skipped.
    std::vector<RunningCandidate> runningCandidates(const std::vector<TerminalProfile> &profiles) const;
    // Tries the profile's commands in order; the first that starts presents the app.
    TerminalPresentation launch(const TerminalProfile &profile) const;

    const Selection &selection() const { return m_selection; }

private:
    TerminalPresentation activate(const RunningCandidate &candidate) const;

    Selection m_selection;
    std::shared_ptr<RunningTerminalWindows> m_windows;
    std::shared_ptr<TerminalWindowActivating> m_activator;
    std::shared_ptr<TerminalCommandLaunching> m_launcher;
};

} // namespace velquin
