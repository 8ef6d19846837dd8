#pragma once

#include "HerdrClient/Support/Files/FileError.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace velquin {

struct AtomicWriteOptions {
    // Applied exactly, whatever the process umask.
    mode_t fileMode = 0644;
    // When set, missing parent folders are created with exactly this mode; existing ones are left
    // as they are. When unset, a missing folder is an error.
    std::optional<mode_t> missingFolderMode;
    // When `path` is a symbolic link (a dotfile manager's, say), the link stays and its final
    // target gets the new content, written atomically beside that target. A link that leads
    // nowhere or in a loop throws FileError (followLink) and nothing is written. When unset, a
    // link is replaced by the new file like any other name.
    bool followLinks = false;
    // When false, a file that appeared at `path` meanwhile is never replaced: the rename fails with
    // FileError (rename, EEXIST) and the temporary is removed.
    bool replaceExisting = true;
    // When the name written (a link's final target when links are followed) is a regular file
    // already, its permission bits (0777) are kept in place of `fileMode`: a mode the person chose
    // survives the rewrite.
    bool keepExistingMode = false;

    // Settings, caches and other data of the user's alone: file 0600, new folders 0700.
    static AtomicWriteOptions privateData() { return {.fileMode = 0600, .missingFolderMode = 0700}; }
};

// Replaces the file at `path` with `bytes` so that a reader sees either the old content or the
// new, never a part: the bytes go to a hidden temporary beside the target (".<name>.tmp-<random>",
// a name no reader loads), are flushed to disk, renamed over the target, and the folder is flushed.
// Throws FileError. On any failure before the rename the temporary is removed and the old file is
// left untouched; a syncFolder failure means the content was replaced but may not be durable yet.
// A file-size limit (RLIMIT_FSIZE) ends the write with EFBIG, never the process with SIGXFSZ:
// that signal is held back from the writing thread while it writes.
void writeFileAtomically(const std::filesystem::path &path, std::string_view bytes,
                         const AtomicWriteOptions &options = {});

// The name a write through `path` lands on: `path` when it is no symbolic link (or nothing is
// there), else the final target of its chain of links, each relative target read from its link's
// folder. Throws FileError (followLink: ENOENT when the chain ends at nothing, ELOOP for a loop or
// more than 40 links).
std::filesystem::path finalLinkTarget(const std::filesystem::path &path);

// Creates `folder` and every missing parent with exactly `mode`, whatever the umask; folders that
// exist are left as they are. Throws FileError (createFolder, with the folder that failed; ENOTDIR
// when something else stands at its name). Each folder made here is appended to `made` (outermost
// first) as soon as it exists, so a caller can take back exactly its own folders, also after a throw.
void createMissingFolders(const std::filesystem::path &folder, mode_t mode,
                          std::vector<std::filesystem::path> *made = nullptr);

} // namespace velquin
