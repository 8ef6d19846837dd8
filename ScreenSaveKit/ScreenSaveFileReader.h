#pragma once

#include "ScreenSaveKit/ScreenSaveConfiguration.h"
#include "ScreenSaveKit/ScreenSaveSnapshot.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace velquin {

// One of the screen-saver files, read again only when a stat shows it was replaced or changed
// (device, inode, size, modification and change time): hosts ask every second, and most seconds one
// stat is the whole cost. Never throws; never writes.
class ScreenSaveFileReader {
public:
    // Larger files are refused: the application writes a few kilobytes.
    static constexpr std::uint64_t maximumBytes = 4 * 1024 * 1024;

    explicit ScreenSaveFileReader(std::filesystem::path path);

    const std::filesystem::path &path() const { return m_path; }
    // Looks at the file again; true when what it holds (or whether it can be read) changed.
    bool refresh();
    // The bytes of the last read, or nothing when the file is missing, too large or unreadable.
    const std::optional<std::string> &bytes() const { return m_bytes; }

private:
    struct Stamp {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modified = 0;
        std::int64_t changed = 0;
        friend bool operator==(const Stamp &, const Stamp &) = default;
    };

    std::filesystem::path m_path;
    std::optional<Stamp> m_stamp;
    bool m_read = false;
    std::optional<std::string> m_bytes;
};

// The file's content decoded, or nothing when it is not JSON or not a file of that kind.
std::optional<ScreenSaveSnapshot> decodeScreenSaveSnapshot(const std::string &bytes);
std::optional<ScreenSaveConfiguration> decodeScreenSaveConfiguration(const std::string &bytes);

} // namespace velquin
