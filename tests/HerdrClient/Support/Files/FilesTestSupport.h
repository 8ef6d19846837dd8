/*
 * Gives the file tests a scratch folder, a scoped umask and helpers that write, read and inspect
 * files through the standard library and stat.
 */
#pragma once

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <sys/stat.h>

namespace velquin::fileTests {

// Named for these tests' folders.
class TemporaryFolder : public test::TemporaryFolder {
public:
    TemporaryFolder() : test::TemporaryFolder("velquin-files") {}
};

// Sets the process umask for one test and puts the old one back.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : m_previous(::umask(mask)) {}
    // The umask belongs to the whole process, and a copy would put the old one back a second time,
    // at the end of its own life.
    UmaskScope(const UmaskScope &) = delete;
    UmaskScope &operator=(const UmaskScope &) = delete;
    ~UmaskScope() { ::umask(m_previous); }

private:
    mode_t m_previous;
};

inline void writePlainFile(const std::filesystem::path &path, const std::string &bytes)
{
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state too, so this one check covers opening and
    // writing.
    if (!stream)
        throw std::runtime_error("could not write " + path.string());
}

inline std::string readPlainFile(const std::filesystem::path &path)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

inline mode_t permissionBits(const std::filesystem::path &path)
{
    struct stat status {};
    // Follows symbolic links. A result of 0 means either a failed stat or a mode without any bits.
    if (::stat(path.c_str(), &status) != 0)
        return 0;
    // Drops the file type: 0100644 becomes 0644.
    return status.st_mode & 07777;
}

// Every entry below a folder with the content of its regular files ("<folder>" for folders).
inline std::map<std::string, std::string> folderContents(const std::filesystem::path &root)
{
    std::map<std::string, std::string> contents;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string relative = std::filesystem::relative(entry.path(), root).string();
        contents[relative] = entry.is_directory() ? std::string("<folder>") : readPlainFile(entry.path());
    }
    return contents;
}

} // namespace velquin::fileTests
