#pragma once

#include "HerdrClient/Protocol/SocketPath.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velquin {

class CommandRunning;

// The comparison of the person's extension file with the shipped one. Its files live in a private
// folder of their own inside Velquin's runtime folder: the folder 0700 under a name nobody could
// have planted, each file 0600, created exclusively and never through a link.
namespace OnboardingComparison {

inline constexpr std::string_view folderPrefix = "extension-comparison-";
inline constexpr std::string_view appCopyName = "velquin-signal.app-copy.ts";
inline constexpr std::string_view outputName = "velquin-signal.diff";

struct Result {
    // What the viewer shows: the comparison, or a sentence when there is none.
    std::string text;
    // The private folder holding the app copy and the comparison output, when one was made.
    std::optional<std::string> folder;
};

// Blocks (a child process and file writes): runs `diffProgram` with "-u", `personsFile` and the
// app copy of `bundled`, within `timeLimit`, and writes its output beside the copy. Never throws.
Result compare(CommandRunning &runner, const std::string &diffProgram, const std::string &personsFile,
               std::string_view bundled, const std::string &runtimeFolder, std::chrono::milliseconds timeLimit,
               std::size_t shownBytes) noexcept;

// `output` whole when it fits in `shownBytes`, else cut after the last line end that fits, with a
// closing line that says so.
std::string shownText(std::string_view output, std::size_t shownBytes);

// The runtime folder the comparison folders go in: XDG_RUNTIME_DIR's "velquin", else the private
// folder under /tmp. Not created here.
std::string runtimeFolderFor(const SocketPath::Environment &environment);

// Removes a comparison folder with its two files; anything else in it keeps it. Never throws.
void discard(const std::optional<std::string> &folder) noexcept;

} // namespace OnboardingComparison

} // namespace velquin
