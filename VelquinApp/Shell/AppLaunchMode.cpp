/*
 * Decides from the argument vector which of three modes a run takes. The self-test request is
 * tried first, then the screen save, by program name or first argument; whatever matches neither
 * falls through to the normal mode. Only the self-test mode carries a result path.
 */
#include "VelquinApp/Shell/AppLaunchMode.h"

#include "HerdrClient/Support/Text/CaseMapping.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace velquin {

namespace {

// The last component of a path as a file name: trailing slashes do not count.
std::string lastPathComponent(std::string_view path)
{
    // Stopping at one character keeps a root path intact: "///" shrinks to "/", which is then
    // returned whole instead of as an empty name.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    if (path == "/")
        return std::string(path);
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::optional<std::string> selfTestResultPath(const std::vector<std::string> &rest)
{
    if (rest.empty() || rest.front() != "selftest")
        return std::nullopt;
    if (std::find(rest.begin(), rest.end(), "--prompt") == rest.end())
        return std::nullopt;
    const auto result = std::find(rest.begin(), rest.end(), "--result");
    // The order matters: std::next may only be taken once the search is known not to have hit the
    // end. A trailing "--result" with no value yields no path, so the run is not a self-test.
    if (result == rest.end() || std::next(result) == rest.end())
        return std::nullopt;
    return *std::next(result);
}

} // namespace

AppLaunchMode::AppLaunchMode(Kind kind, std::string resultPath) : m_kind(kind), m_resultPath(std::move(resultPath)) {}

AppLaunchMode AppLaunchMode::selfTestPrompt(std::string resultPath)
{
    return AppLaunchMode(Kind::selfTestPrompt, std::move(resultPath));
}

AppLaunchMode AppLaunchMode::normal() { return AppLaunchMode(Kind::normal, {}); }

AppLaunchMode AppLaunchMode::screenSave() { return AppLaunchMode(Kind::screenSave, {}); }

AppLaunchMode AppLaunchMode::fromArguments(const std::vector<std::string> &arguments)
{
    if (arguments.empty())
        return normal();
    // Skipping element 0 relies on the empty check above.
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    if (std::optional<std::string> resultPath = selfTestResultPath(rest))
        return selfTestPrompt(std::move(*resultPath));
    // Lowercasing makes "/opt/ScreenSave" match "screensave"; the self-test words above are
    // compared case-sensitively.
    const std::string executable = text::lowercased(lastPathComponent(arguments.front()));
    const std::string first = rest.empty() ? std::string() : text::lowercased(rest.front());
    if (executable == "screensave" || first == "screensave" || first == "--screensave")
        return screenSave();
    return normal();
}

} // namespace velquin
