/*
 * Picks the start-up platform from environment variables alone, in a fixed order: a non-empty
 * QT_QPA_PLATFORM settles it before DISPLAY is looked at, and the Wayland check affects only the
 * notice, not the outcome.
 */
#include "VelquinApp/Shell/DisplaySelection.h"

namespace velquin {

namespace {

bool isSetAndNotEmpty(const SocketPath::Environment &environment, const char *name)
{
    // An empty value counts as unset: with no platform chosen, an empty DISPLAY gives noDisplay.
    const auto found = environment.find(name);
    return found != environment.end() && !found->second.empty();
}

bool isWaylandSession(const SocketPath::Environment &environment)
{
    if (isSetAndNotEmpty(environment, "WAYLAND_DISPLAY"))
        return true;
    const auto type = environment.find("XDG_SESSION_TYPE");
    return type != environment.end() && type->second == "wayland";
}

} // namespace

DisplaySelection DisplaySelection::decide(const SocketPath::Environment &environment)
{
    if (isSetAndNotEmpty(environment, "QT_QPA_PLATFORM"))
        return {Outcome::keepChosenPlatform, {}};
    if (!isSetAndNotEmpty(environment, "DISPLAY"))
        return {Outcome::noDisplay, noDisplaySentence};
    return {Outcome::useXcb, isWaylandSession(environment) ? waylandNotice : std::string()};
}

} // namespace velquin
