#pragma once

#include "HerdrClient/Protocol/SocketPath.h"

#include <string>
#include <string_view>

namespace velquin::OnboardingPaths {

// Overrides the home folder under which pi's folder is found.
inline constexpr std::string_view piHomeKey = "VELQUIN_PI_HOME";

// VELQUIN_PI_HOME when set and not empty, else the user's home folder.
std::string appHome(const SocketPath::Environment &environment);

// The herdr socket the client library would reach: HERDR_SOCKET_PATH, then HERDR_SESSION, then
// the default socket. A HERDR_SESSION the library refuses gives the default socket.
std::string herdrSocketPath(const SocketPath::Environment &environment);

// `text` with a leading "<folder>/" written as "~/", trying `piHome` and then `realHome`; the
// first match wins. A text equal to a folder itself stays as it is.
std::string abbreviatingHome(std::string_view text, std::string_view piHome, std::string_view realHome);

} // namespace velquin::OnboardingPaths
