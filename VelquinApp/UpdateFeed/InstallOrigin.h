#pragma once

#include "HerdrClient/Protocol/SocketPath.h"

#include <filesystem>
#include <vector>

namespace velquin {

// How this copy of the application came to be installed.
enum class InstallOrigin { homebrew, manual, development };

namespace InstallOrigins {
// A build that knows its source folder, or was built from changed sources, is a development build;
// otherwise a Homebrew cask folder under one of the prefixes makes it a Homebrew install.
InstallOrigin resolve(bool developmentBuild, const SocketPath::Environment &environment);
// HOMEBREW_PREFIX first when set and not already listed, then /opt/homebrew and /usr/local.
std::vector<std::filesystem::path> defaultHomebrewPrefixes(const SocketPath::Environment &environment);
} // namespace InstallOrigins

} // namespace velquin
