#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string_view>

namespace velquin {

// The writes the pi extension installer makes in pi's extensions folder, behind one small
// interface so that tests (which run as root) can make any of them fail. Each throws FileError.
class PiExtensionFileOperations {
public:
    virtual ~PiExtensionFileOperations() = default;

    // Creates `folder` and its missing parents with `mode`; existing folders are left as they are.
    virtual void createFolders(const std::filesystem::path &folder, mode_t mode) = 0;
    // Writes `bytes` to `path` through a hidden temporary that is created exclusively without
    // following links, flushed and renamed. Without `replaceExisting` a file that appeared at
    // `path` meanwhile stays, and the write fails with EEXIST.
    virtual void writeFile(const std::filesystem::path &path, std::string_view bytes, mode_t mode,
                           bool replaceExisting) = 0;
    // Replaces `path` with a symbolic link to `target`, atomically.
    virtual void writeLink(const std::filesystem::path &path, const std::filesystem::path &target) = 0;
    // Renames `from` to `to`; without `replaceExisting` never over an existing name (EEXIST).
    virtual void rename(const std::filesystem::path &from, const std::filesystem::path &to, bool replaceExisting) = 0;
    // Removes the name `path`: a link itself, never its target.
    virtual void remove(const std::filesystem::path &path) = 0;

    // The real file system.
    static std::shared_ptr<PiExtensionFileOperations> system();
};

} // namespace velquin
