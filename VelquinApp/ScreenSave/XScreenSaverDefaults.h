#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velquin {

// xscreensaver's defaults (its app-defaults file, X resource syntax) turned into the ~/.xscreensaver
// its settings program writes for someone who never changed a setting.
namespace XScreenSaverDefaults {

// The preferences file from `appDefaults`, read from `source`: each preference xscreensaver saves
// that the defaults set, in its order and its layout (tabs to its columns, the blank lines between
// its groups), and the whole programs list, every entry kept in order, on or off, with its visual
// and title, laid out and wrapped as xscreensaver lays out its entries. A preference the defaults
// leave unset, or set to a value that would need escaping, is left out, so xscreensaver reads it as
// before. None when the defaults hold no programs list.
std::optional<std::string> preferencesFile(std::string_view appDefaults, std::string_view source);

} // namespace XScreenSaverDefaults

} // namespace velquin
