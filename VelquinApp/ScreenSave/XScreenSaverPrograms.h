#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velquin {

// The `programs:` list of xscreensaver's preferences file (~/.xscreensaver): one resource whose
// value runs over many lines, each ending in a backslash, one screen saver per line
// (`[-] [GL:] ["Title"] command \n\`). Edits touch that list only: every other byte stays.
namespace XScreenSaverPrograms {

// `program` as the command of an entry, written as xscreensaver writes its own: the bare path. Its
// settings program takes the text up to the first space as the program and looks for that file
// (a quoted path is "Not Installed" there), and its daemon runs a command without shell characters
// directly, split at white space. None when the path is not absolute or holds what either would
// read differently: white space, a control character, a quote, a backslash or a shell character.
std::optional<std::string> command(std::string_view program);

// The command an older Velquin wrote for `program` (the path in single quotes), which xscreensaver's
// settings list as not installed; `add` rewrites it.
std::string legacyCommand(std::string_view program);

// Whether the list has an entry, on or off, that runs `command`.
bool lists(std::string_view file, std::string_view command);

enum class Edit {
    added,
    // An entry of ours in the older, quoted form now runs `command`.
    replaced,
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
// entries before it (which the file's `selected:` counts by) stay. An entry running `legacy` (when
// given) is rewritten in place to run `command` instead.
Result add(std::string_view file, std::string_view title, std::string_view command,
           std::optional<std::string_view> legacy = std::nullopt);

} // namespace XScreenSaverPrograms

} // namespace velquin
