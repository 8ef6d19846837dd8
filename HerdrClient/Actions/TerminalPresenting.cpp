/*
 * Builds the result values for presenting a terminal. The constructors are private, so the
 * factories decide which fields go with which kind, and a failure value is wrapped by unavailable
 * to become an outcome.
 */
#include "HerdrClient/Actions/TerminalPresenting.h"

#include <algorithm>
#include <utility>

namespace velquin {

TerminalPresentationFailure::TerminalPresentationFailure(Kind kind, std::vector<std::string> appNames,
                                                         std::string appName)
    : m_kind(kind), m_appNames(std::move(appNames)), m_appName(std::move(appName))
{
}

TerminalPresentationFailure TerminalPresentationFailure::ambiguous(std::vector<std::string> appNames)
{
    // Sorting must come first, since std::unique drops only adjacent repeats: kitty, XTerm, kitty
    // sorts to XTerm, kitty, kitty and ends as XTerm, kitty. It also makes failures with the same
    // names in another order compare equal.
    std::sort(appNames.begin(), appNames.end());
    appNames.erase(std::unique(appNames.begin(), appNames.end()), appNames.end());
    return {Kind::ambiguous, std::move(appNames), {}};
}

TerminalPresentationFailure TerminalPresentationFailure::applicationUnavailable(std::string appName)
{
    return {Kind::applicationUnavailable, {}, std::move(appName)};
}

TerminalPresentationFailure TerminalPresentationFailure::noSupportedTerminalRunning()
{
    return {Kind::noSupportedTerminalRunning, {}, {}};
}

TerminalPresentation::TerminalPresentation(Kind kind, std::string appName,
                                           std::optional<TerminalPresentationFailure> failure)
    : m_kind(kind), m_appName(std::move(appName)), m_failure(std::move(failure))
{
}

TerminalPresentation TerminalPresentation::presented(std::string appName)
{
    return {Kind::presented, std::move(appName), std::nullopt};
}

TerminalPresentation TerminalPresentation::unavailable(TerminalPresentationFailure failure)
{
    // The app name stays empty here; a name, if there is one, is inside the failure.
    return {Kind::unavailable, {}, std::move(failure)};
}

} // namespace velquin
