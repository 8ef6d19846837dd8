#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sys/stat.h>

namespace velquin {

// Size and modification time of a file, as one stat call saw them.
struct FileAttributes {
    std::uint64_t size = 0;
    std::chrono::system_clock::time_point modificationTime;
    bool isRegular = false;

    // The modification time as seconds since 1970, fractions kept.
    double modificationSecondsSince1970() const;

    static FileAttributes fromStat(const struct stat &status);

    friend bool operator==(const FileAttributes &, const FileAttributes &) = default;
};

// The attributes of the file at `path` (symbolic links followed), or nothing when it cannot be
// examined (missing, no permission). Opens nothing, so it never blocks on a FIFO or a device.
std::optional<FileAttributes> fileAttributes(const std::filesystem::path &path);

} // namespace velquin
