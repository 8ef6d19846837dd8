#include "HerdrClient/Actions/TerminalActivator.h"

#include <algorithm>
#include <utility>

namespace velquin {

TerminalActivator::Selection::Selection(Kind kind, std::vector<TerminalProfile> profiles)
    : m_kind(kind), m_profiles(std::move(profiles))
{
}

TerminalActivator::Selection TerminalActivator::Selection::automatic(std::vector<TerminalProfile> profiles)
{
    return {Kind::automatic, std::move(profiles)};
}

TerminalActivator::Selection TerminalActivator::Selection::preferred(TerminalProfile profile)
{
    return {Kind::preferred, {std::move(profile)}};
}

TerminalActivator::TerminalActivator(Selection selection, std::shared_ptr<RunningTerminalWindows> windows,
                                     std::shared_ptr<TerminalWindowActivating> activator,
                                     std::shared_ptr<TerminalCommandLaunching> launcher)
    : m_selection(std::move(selection)), m_windows(std::move(windows)), m_activator(std::move(activator)),
      m_launcher(std::move(launcher))
{
}

std::optional<TerminalProfile> TerminalActivator::matchingProfile(const RunningTerminalWindow &window,
                                                                  const std::vector<TerminalProfile> &profiles)
{
    for (const TerminalProfile &profile : profiles) {
        const auto &classes = profile.windowClasses;
        const auto known = [&](const std::string &name) {
            return !name.empty() && std::find(classes.begin(), classes.end(), name) != classes.end();
        };
        if (known(window.className) || known(window.instanceName))
            return profile;
        if (!window.className.empty() && window.className == profile.appName)
            return profile;
    }
    return std::nullopt;
}

std::vector<TerminalActivator::RunningCandidate>
TerminalActivator::runningCandidates(const std::vector<TerminalProfile> &profiles) const
{
    // A running application is a process, not a window: the windows of one process make one
    // candidate (its first window), or a user with two windows of one terminal would always be asked
    // to choose between it and itself. Windows whose process is unknown count on their own.
    // The process is represented by its active window when it has it, so it still counts as in front.
    const std::optional<std::uint32_t> active = m_windows->activeWindow();
    std::vector<RunningCandidate> candidates;
    for (RunningTerminalWindow &window : m_windows->runningWindows()) {
        const auto sameProcess = std::find_if(candidates.begin(), candidates.end(), [&](const RunningCandidate &c) {
            return window.processID && c.window.processID == window.processID;
        });
        if (sameProcess != candidates.end()) {
            if (active == window.windowID)
                sameProcess->window = std::move(window);
            continue;
        }
        if (std::optional<TerminalProfile> profile = matchingProfile(window, profiles))
            candidates.push_back({std::move(window), std::move(*profile)});
    }
    return candidates;
}

TerminalPresentation TerminalActivator::launch(const TerminalProfile &profile) const
{
    for (const std::vector<std::string> &command : profile.launchCommands) {
        if (command.empty() || command.front().empty())
            continue;
        if (m_launcher->launch(command))
            return TerminalPresentation::presented(profile.displayName);
    }
    return TerminalPresentation::unavailable(TerminalPresentationFailure::applicationUnavailable(profile.displayName));
}

// Bringing an existing window forward is the whole job: no second copy of the app is started, even
// when the window system refuses.
TerminalPresentation TerminalActivator::activate(const RunningCandidate &candidate) const
{
    if (m_activator->activate(candidate.window.windowID))
        return TerminalPresentation::presented(candidate.profile.displayName);
    return TerminalPresentation::unavailable(
        TerminalPresentationFailure::applicationUnavailable(candidate.profile.displayName));
}

TerminalPresentation TerminalActivator::present()
{
    if (m_selection.kind() == Selection::Kind::preferred) {
        const TerminalProfile &profile = m_selection.profiles().front();
        const std::vector<RunningCandidate> candidates = runningCandidates({profile});
        if (candidates.empty())
            return launch(profile);
        return activate(candidates.front());
    }

    const std::vector<RunningCandidate> candidates = runningCandidates(m_selection.profiles());
    if (candidates.empty())
        return TerminalPresentation::unavailable(TerminalPresentationFailure::noSupportedTerminalRunning());
    if (const std::optional<std::uint32_t> active = m_windows->activeWindow()) {
        const auto frontmost = std::find_if(candidates.begin(), candidates.end(), [&](const RunningCandidate &c) {
            return c.window.windowID == *active;
        });
        if (frontmost != candidates.end())
            return activate(*frontmost);
    }
    if (candidates.size() == 1)
        return activate(candidates.front());
    std::vector<std::string> names;
    for (const RunningCandidate &candidate : candidates)
        names.push_back(candidate.profile.displayName);
    return TerminalPresentation::unavailable(TerminalPresentationFailure::ambiguous(std::move(names)));
}

} // namespace velquin
