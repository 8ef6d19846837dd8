#pragma once

#include "HerdrClient/Support/VelquinError.h"

#include <filesystem>
#include <string>

namespace velquin {

// A file could not be written. Carries the step that failed, the path it concerned and errno.
class FileError : public VelquinError {
public:
    enum class Kind {
        invalidPath,     // the path names no file (empty, or ends in a separator)
        createFolder,    // a missing parent folder could not be made (path is that folder)
        createTemporary, // the temporary file beside the target could not be made
        setMode,         // the temporary's mode could not be set
        write,           // writing or closing the temporary failed
        sync,            // flushing the temporary to disk failed
        rename,          // the temporary could not replace the target
        syncFolder,      // the target was replaced, but its folder could not be flushed
        followLink,      // the path is a symbolic link that leads nowhere (ENOENT) or in a loop (ELOOP)
    };

    FileError(Kind kind, std::filesystem::path path, int errorNumber);

    // errno's description, e.g. "Not a directory".
    std::string errorText() const;

    Kind kind;
    std::filesystem::path path;
    int errorNumber;
};

} // namespace velquin
