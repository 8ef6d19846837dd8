#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velquin {

// The `programs:` list of xscreensaver's preferences file (~/.xscreensaver): one resource whose
// value runs over many lines, each ending in a backslash, one screen saver per line
// (`[-] [GL:] ["Title"] command \n\`). Edits touch that list only: every other byte stays.
namespace XScreenSaverPrograms {

// `program` as a command xscreensaver hands to /bin/sh: the path in single quotes. None when the
// path holds a character the preferences file or the quotes could not carry (a quote, a
// backslash, a control character) or is not absolute.
std::optional<std::string> command(std::string_view program);

// Whether the list has an entry, on or off, that runs `command`.
bool lists(std::string_view file, std::string_view command);

enum class Edit {
    added,
    // An entry runs it already: the file is left as it is.
    alreadyListed,
    // The file has no programs list to add to.
    noList,
};

struct Result {
    Edit edit = Edit::noList;
    // The whole new file when `edit` is `added`.
    std::string file;
};

// Adds an entry titled `title` running `command` as the list's last line, so the positions of the
// entries before it (which the file's `selected:` counts by) stay.
Result add(std::string_view file, std::string_view title, std::string_view command);

} // namespace XScreenSaverPrograms

} // namespace velquin
