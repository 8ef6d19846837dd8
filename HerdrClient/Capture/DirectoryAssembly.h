#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace velquin {

// Moves a finished directory into place. The system one uses renameat2; tests inject failures.
// Both operations throw std::filesystem::filesystem_error and leave both paths as they were when
// they fail.
class DirectoryMover {
public:
    virtual ~DirectoryMover() = default;
    // Renames `from` to `to`; fails with EEXIST when anything (an empty directory too) is at `to`.
    virtual void moveWithoutReplacing(const std::filesystem::path &from, const std::filesystem::path &to) = 0;
    // Swaps the two entries at once; both must exist.
    virtual void exchange(const std::filesystem::path &first, const std::filesystem::path &second) = 0;
};

class SystemDirectoryMover : public DirectoryMover {
public:
    void moveWithoutReplacing(const std::filesystem::path &from, const std::filesystem::path &to) override;
    void exchange(const std::filesystem::path &first, const std::filesystem::path &second) override;

    // One shared instance; the mover holds no state.
    static std::shared_ptr<DirectoryMover> shared();
};

// One file of an assembled directory: a plain name (no separator) and its exact bytes.
struct AssembledFile {
    std::string name;
    std::string bytes;
};

struct DirectoryAssemblyOptions {
    enum class Existing {
        refuse,   // an entry at the final path fails the move with EEXIST and is left untouched
        exchange, // an entry at the final path is swapped out atomically, then removed
    };

    Existing existing = Existing::refuse;
    // Applied exactly, whatever the umask. While files are written the directory is 0700.
    mode_t directoryMode = 0755;
    mode_t fileMode = 0644;

    // Recordings of screens may hold code, paths and tokens: the user's alone.
    static DirectoryAssemblyOptions privateData(Existing existing)
    {
        return {.existing = existing, .directoryMode = 0700, .fileMode = 0600};
    }
};

// The hidden sibling a directory is assembled in: "." + the final name cut short (at a character
// boundary) + "~" + 8 random characters from A-Z and 0-9, fresh each call. It is never longer than
// the final name (nor than NAME_MAX), so every final name that fits can be assembled; below 10
// bytes it is "." and up to 8 random characters (at least 1).
std::filesystem::path temporaryAssemblyPath(const std::filesystem::path &finalPath);

// Builds the directory `finalPath` so that readers of the final name see it complete or not at all:
// makes the hidden sibling (a single mkdir, under a new name when one is taken; the parent must
// exist), writes each file in order atomically, then moves the sibling to `finalPath`. With Existing::exchange and an
// entry already at `finalPath`, the two are exchanged atomically and only then is the old entry (now at the hidden
// name) removed, so a failure never loses both; a failure to remove that leftover is ignored. Any failure after the
// sibling was made removes it (ignoring errors of that removal) and rethrows the error unchanged:
// std::filesystem::filesystem_error for directory operations, FileError for file writes. Returns `finalPath`.
std::filesystem::path assembleDirectory(const std::filesystem::path &finalPath, const std::vector<AssembledFile> &files,
                                        const DirectoryAssemblyOptions &options, DirectoryMover &mover);
std::filesystem::path assembleDirectory(const std::filesystem::path &finalPath, const std::vector<AssembledFile> &files,
                                        const DirectoryAssemblyOptions &options);

} // namespace velquin
