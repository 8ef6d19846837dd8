/*
 * Turns the two texts of the add form into a host to store or a sentence that says why not. The
 * target is judged before the session, and the search for a duplicate comes last, so the first
 * problem found is the one told. An empty target ends the check with neither host nor problem,
 * even when a session was typed.
 */
#include "VelquinApp/SettingsWindow/RemoteHostDraft.h"

#include "HerdrClient/Sessions/SSHTarget.h"
#include "HerdrClient/Support/Text/Trimming.h"

#include <algorithm>

namespace velquin {

namespace {

bool isNameCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

// Needs a non-empty target, since front() is undefined on an empty string; check() returns earlier
// for one. The precise sentences come first, and the general one covers whatever else SSHTarget
// refuses.
std::optional<std::string> targetProblem(const std::string &target)
{
    if (target.front() == '-')
        return "An SSH target can't start with \"-\".";
    if (SSHTarget::containsSpaceOrControl(target))
        return "An SSH target can't contain spaces or control characters.";
    if (target.find('/') != std::string::npos)
        return "An SSH target can't contain \"/\".";
    if (!SSHTarget::isValid(target))
        return "That SSH target can't be used.";
    return std::nullopt;
}

} // namespace

bool RemoteHostDraft::isValidSessionName(std::string_view name)
{
    return !name.empty() && name.front() != '-' && std::all_of(name.begin(), name.end(), isNameCharacter);
}

bool RemoteHostDraft::isValidTarget(std::string_view target)
{
    return SSHTarget::isValid(target) && target.find('/') == std::string_view::npos;
}

RemoteHostDraft RemoteHostDraft::check(std::string_view targetText, std::string_view sessionText,
                                       const std::vector<RemoteHostConfiguration> &existing)
{
    const std::string target = text::trimmedSpaceTab(targetText);
    const std::string session = text::trimmedSpaceTab(sessionText);
    if (target.empty())
        return {};
    if (std::optional<std::string> problem = targetProblem(target))
        return {std::nullopt, std::move(problem)};
    if (!session.empty() && !isValidSessionName(session))
        return {std::nullopt, "A session name may hold only letters, digits, \".\", \"_\" and \"-\", and can't "
                              "start with \"-\"."};
    // A blank session is kept as nullopt, not as an empty string, so the comparison below sees one
    // form of "no session".
    RemoteHostConfiguration host{target, session.empty() ? std::nullopt : std::optional<std::string>(session)};
    if (std::find(existing.begin(), existing.end(), host) != existing.end())
        return {std::nullopt, host.id() + " is already in the list."};
    return {std::move(host), std::nullopt};
}

} // namespace velquin
