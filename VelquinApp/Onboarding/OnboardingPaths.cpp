/*
 * Picks the home folder and herdr socket path from an environment map, and shortens paths that lie
 * under a home folder.
 */
#include "VelquinApp/Onboarding/OnboardingPaths.h"

namespace velquin::OnboardingPaths {

std::string appHome(const SocketPath::Environment &environment)
{
    const auto found = environment.find(piHomeKey);
    if (found != environment.end() && !found->second.empty())
        return found->second;
    return SocketPath::homeFolder();
}

std::string herdrSocketPath(const SocketPath::Environment &environment)
{
    try {
        return SocketPath::resolve(std::nullopt, environment);
    } catch (const SocketPathError &) {
        return SocketPath::defaultPath();
    }
}

std::string abbreviatingHome(std::string_view text, std::string_view piHome, std::string_view realHome)
{
    for (const std::string_view folder : {piHome, realHome}) {
        if (folder.empty())
            continue;
        // The size test keeps the index in range. With folder /home/u, "/home/u/x" becomes "~/x",
        // while "/home/user2/x" has no slash after the prefix and stays whole.
        if (text.size() > folder.size() && text.substr(0, folder.size()) == folder && text[folder.size()] == '/')
            return "~" + std::string(text.substr(folder.size()));
    }
    return std::string(text);
}

} // namespace velquin::OnboardingPaths
