#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace velquin {

// Parsing JSON costs tens of bytes of memory per byte of input, so the tooling reads no file much
// beyond what it ever writes: metadata stays well under a megabyte, a screen's text far under 16.
inline constexpr std::uint64_t maxToolingMetadataBytes = 1024 * 1024;
inline constexpr std::uint64_t maxToolingScreenBytes = 16 * 1024 * 1024;

// Reads one file of a capture bundle or fixture whole. Only regular files of at most `maxBytes`
// are read. Failures are std::filesystem::filesystem_error with the path and an errno-style code
// (EINVAL for a file that is not regular, EFBIG over the limit); `kind` names the file in the
// message ("capture file", "fixture text", …).
std::string readToolingFile(const std::filesystem::path &path, std::string_view kind, std::uint64_t maxBytes);

} // namespace velquin
