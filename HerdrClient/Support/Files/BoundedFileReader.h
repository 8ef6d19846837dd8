#pragma once

#include "HerdrClient/Support/Files/FileAttributes.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace velquin {

struct BoundedReadOptions {
    // When false, a symbolic link as the last path component is refused (notRegularFile).
    bool followSymlinks = true;
};

// What reading a file that another program writes gave. Never an exception: readers of such
// files fall back to a defined value whatever they find.
struct BoundedFileRead {
    enum class Outcome {
        ok,             // bytes holds the whole file
        missing,        // no such file (or a path component is not a folder)
        notRegularFile, // a FIFO, device, socket, folder or refused symbolic link; nothing was read
        tooLarge,       // larger than the limit, before or while reading; bytes stays empty
        unreadable,     // any other failure; errorNumber says which
    };

    Outcome outcome = Outcome::missing;
    std::string bytes;
    int errorNumber = 0; // errno of the failure, 0 when there was none
    // From the same stat as the decision; absent when the file could not be examined.
    std::optional<FileAttributes> attributes;

    bool isOk() const { return outcome == Outcome::ok; }
};

// Reads a regular file of at most `maxBytes` bytes without ever blocking on what it finds: the
// path is examined before it is opened, opened with O_NONBLOCK, checked again with fstat, and at
// most maxBytes + 1 bytes are read so that a file growing meanwhile is still refused.
BoundedFileRead readBoundedFile(const std::filesystem::path &path, std::uint64_t maxBytes,
                                const BoundedReadOptions &options = {});

} // namespace velquin
