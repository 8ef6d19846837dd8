#include "HerdrClient/Actions/TerminalActivator.h"

#include "HerdrClient/Support/Async/Sleeper.h"

#include <algorithm>
#include <stop_token>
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
                                     std::shared_ptr<TerminalCommandLaunching> launcher,
                                     std::shared_ptr<Sleeper> sleeper)
    : m_selection(std::move(selection)), m_services{std::move(windows), std::move(activator), std::move(launcher),
                                                    sleeper ? std::move(sleeper) : std::make_shared<TimerSleeper>()}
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
    return candidatesIn(*m_services.windows, profiles);
}

std::vector<TerminalActivator::RunningCandidate>
TerminalActivator::candidatesIn(RunningTerminalWindows &windows, const std::vector<TerminalProfile> &profiles)
{
    // A running application is a process, not a window: the windows of one process make one
    // candidate (its first window), or a user with two windows of one terminal would always be asked
    // to choose between it and itself. Windows whose process is unknown count on their own.
    // The process is represented by its active window when it has it, so it still counts as in front.
    const std::optional<std::uint32_t> active = windows.activeWindow();
    std::vector<RunningCandidate> candidates;
    for (RunningTerminalWindow &window : windows.runningWindows()) {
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

Task<TerminalPresentation> TerminalActivator::launch(TerminalProfile profile) const
{
    return launchWith(std::move(profile), m_services);
}

Task<TerminalPresentation> TerminalActivator::launchWith(TerminalProfile profile, Services services)
{
    for (const std::vector<std::string> &command : profile.launchCommands) {
        if (command.empty() || command.front().empty())
            continue;
        const std::optional<std::int64_t> processID = services.launcher->launch(command);
        if (!processID)
            continue;
        Task<bool> waiting = windowAppears(profile, *processID, services);
        const bool appeared = co_await waiting;
        if (appeared)
            co_return TerminalPresentation::presented(profile.displayName);
        // It started but shows nothing: another command would only risk a second copy.
        break;
    }
    co_return TerminalPresentation::unavailable(
        TerminalPresentationFailure::applicationUnavailable(profile.displayName));
}

// A launcher may hand the window to a process of its own (a terminal server), so a window that
// matches the profile counts as well as one of the started process.
Task<bool> TerminalActivator::windowAppears(TerminalProfile profile, std::int64_t processID, Services services)
{
    const std::vector<TerminalProfile> only{profile};
    const auto polls = launchWindowWait / launchWindowPoll;
    for (auto poll = decltype(polls){0};; ++poll) {
        for (const RunningTerminalWindow &window : services.windows->runningWindows()) {
            if (window.processID == processID || matchingProfile(window, only))
                co_return true;
        }
        if (poll >= polls)
            co_return false;
        Task<bool> pausing = services.sleeper->sleep(launchWindowPoll, std::stop_token{});
        co_await pausing;
    }
}

// Bringing an existing window forward is the whole job: no second copy of the app is started, even
// when the window system refuses.
TerminalPresentation TerminalActivator::activate(TerminalWindowActivating &activator, const RunningCandidate &candidate)
{
    if (activator.activate(candidate.window.windowID))
        return TerminalPresentation::presented(candidate.profile.displayName);
    return TerminalPresentation::unavailable(
        TerminalPresentationFailure::applicationUnavailable(candidate.profile.displayName));
}

Task<TerminalPresentation> TerminalActivator::present() { return presentWith(m_selection, m_services); }

Task<TerminalPresentation> TerminalActivator::presentWith(Selection selection, Services services)
{
    if (selection.kind() == Selection::Kind::preferred) {
        const TerminalProfile profile = selection.profiles().front();
        const std::vector<RunningCandidate> candidates = candidatesIn(*services.windows, {profile});
        if (!candidates.empty())
            co_return activate(*services.activator, candidates.front());
        Task<TerminalPresentation> launching = launchWith(profile, services);
        TerminalPresentation launched = co_await launching;
        co_return launched;
    }

    const std::vector<RunningCandidate> candidates = candidatesIn(*services.windows, selection.profiles());
    if (candidates.empty())
        co_return TerminalPresentation::unavailable(TerminalPresentationFailure::noSupportedTerminalRunning());
    if (const std::optional<std::uint32_t> active = services.windows->activeWindow()) {
        const auto frontmost = std::find_if(candidates.begin(), candidates.end(),
                                            [&](const RunningCandidate &c) { return c.window.windowID == *active; });
        if (frontmost != candidates.end())
            co_return activate(*services.activator, *frontmost);
    }
    if (candidates.size() == 1)
        co_return activate(*services.activator, candidates.front());
    std::vector<std::string> names;
    for (const RunningCandidate &candidate : candidates)
        names.push_back(candidate.profile.displayName);
    co_return TerminalPresentation::unavailable(TerminalPresentationFailure::ambiguous(std::move(names)));
}

} // namespace velquin
