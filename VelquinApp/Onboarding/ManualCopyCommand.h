#pragma once

#include <string>
#include <string_view>

namespace velquin {

// The command a user runs when Velquin cannot write pi's extensions folder: copies the shipped
// extension file there. The source path is one single-quoted POSIX shell word, so blanks and quotes
// in it stay one argument; "~" is left bare for the shell to expand. One line, no line feed.
std::string manualCopyCommand(std::string_view bundledPath);

} // namespace velquin
