#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velquin {

class SessionDirectory;

// The names of the named local herdr sessions that run now, for the pin picker: the default
// session left out, sorted. Absent when herdr cannot be listed; the window then keeps the names it
// was opened with, and the diagnostics section tells what is wrong. Blocks: run it off the main
// thread.
std::optional<std::vector<std::string>> discoverLocalSessionNames(const SessionDirectory &directory);

// The same over herdr and ssh as found on this process's PATH now.
std::optional<std::vector<std::string>> discoverLocalSessionNames();

} // namespace velquin
