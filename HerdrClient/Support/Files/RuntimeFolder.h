#pragma once

#include "HerdrClient/Support/VelquinError.h"

#include <optional>
#include <string>

namespace velquin {

// The private runtime folder could not be made or is not ours alone.
class RuntimeFolderError : public VelquinError {
public:
    enum class Kind {
        create,   // mkdir failed for another reason than the folder being there
        open,     // the path could not be opened as a folder (a symbolic link among others)
        notOwned, // the folder belongs to another user
        setMode,  // the folder's mode could not be narrowed to 0700
    };

    RuntimeFolderError(Kind kind, std::string path, int errorNumber);

    Kind kind;
    std::string path;
    int errorNumber; // errno; 0 for notOwned
};

// Where sockets and control paths live that no other local user may reach: a folder of ours with
// mode 0700, "$XDG_RUNTIME_DIR/velquin" or, without that variable, "/tmp/velquin-<uid>".
namespace RuntimeFolder {

// The folder's path. `xdgRuntimeDir` counts only when it is an absolute path (the XDG rule);
// otherwise the folder is "velquin-<effective uid>" inside `fallbackBase`.
std::string location(const std::optional<std::string> &xdgRuntimeDir, const std::string &fallbackBase = "/tmp");

// Creates `folder` with mode 0700 when it is missing (its parent must exist), then checks through
// a descriptor opened without following links that it is a folder owned by the effective user,
// and narrows its mode to 0700 when it is wider. Returns `folder`. Throws RuntimeFolderError.
std::string ensure(const std::string &folder);

// Where the folder goes, and why a set XDG_RUNTIME_DIR was passed over.
struct Choice {
    std::string folder;
    // One sentence when XDG_RUNTIME_DIR was set but is no folder of ours that only we can write
    // to (missing, not a folder, another user's, writable by others, relative); empty otherwise.
    std::string notice;
};

// location(xdgRuntimeDir, fallbackBase) when xdgRuntimeDir names an existing folder of ours that
// no one else can write to; otherwise the folder under `fallbackBase`, as for an unset variable,
// with the notice saying why. Looks at the file system, never changes it.
Choice choose(const std::optional<std::string> &xdgRuntimeDir, const std::string &fallbackBase = "/tmp");

// ensure(choose(XDG_RUNTIME_DIR of the process environment).folder). The first notice of the
// process goes to standard error, once.
std::string ensureForProcess();

} // namespace RuntimeFolder

} // namespace velquin
