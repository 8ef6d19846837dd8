#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velquin {

// Reads one file of a capture bundle or fixture whole. Only regular files are read, never more than
// a limit far above any screen. Failures are std::filesystem::filesystem_error with the path and an
// errno-style code (EINVAL for a file that is not regular, EFBIG over the limit); `kind` names the
// file in the message ("capture file", "fixture text", …).
std::string readToolingFile(const std::filesystem::path &path, std::string_view kind);

} // namespace velquin
