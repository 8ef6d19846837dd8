#pragma once

#include <string>
#include <string_view>

namespace velquin {

// The text as one single-quoted POSIX shell word that the shell reads back unchanged: every "'"
// becomes "'\''". The empty text becomes "''".
std::string singleQuotedShellWord(std::string_view text);

} // namespace velquin
