#include "HerdrClient/Capture/DirectoryAssembly.h"

#include "HerdrClient/Support/Files/AtomicFileWriter.h"
#include "HerdrClient/Support/Text/UTF8.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <string_view>
#include <sys/stat.h>
#include <system_error>

namespace velquin {

namespace {

[[noreturn]] void throwErrno(const char *what, const std::filesystem::path &first,
                             const std::filesystem::path &second = {})
{
    const std::error_code code(errno, std::generic_category());
    if (second.empty())
        throw std::filesystem::filesystem_error(what, first, code);
    throw std::filesystem::filesystem_error(what, first, second, code);
}

void renameWithFlags(const std::filesystem::path &from, const std::filesystem::path &to, unsigned int flags,
                     const char *what)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags) != 0)
        throwErrno(what, from, to);
}

bool entryExists(const std::filesystem::path &path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

bool isPlainFileName(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

constexpr std::size_t randomSuffixLength = 8;
constexpr int maxTemporaryAttempts = 16;

std::string randomSuffix(std::size_t length)
{
    static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device device;
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
        text += alphabet[device() % alphabet.size()];
    return text;
}

// The longest start of `text` of at most `maxBytes` bytes that ends on a character boundary.
std::string_view prefixWithin(std::string_view text, std::size_t maxBytes)
{
    std::size_t end = 0;
    while (end < text.size()) {
        const std::size_t next = end + text::decodeCodePoint(text, end).length;
        if (next > maxBytes)
            break;
        end = next;
    }
    return text.substr(0, end);
}

void removeQuietly(const std::filesystem::path &path)
{
    std::error_code ignored;
    ::chmod(path.c_str(), 0700); // a read-only mode asked for must not keep its files in
    std::filesystem::remove_all(path, ignored);
}

} // namespace

void SystemDirectoryMover::moveWithoutReplacing(const std::filesystem::path &from, const std::filesystem::path &to)
{
    // A plain rename would silently replace an empty directory at `to`.
    renameWithFlags(from, to, RENAME_NOREPLACE, "Cannot move directory into place");
}

void SystemDirectoryMover::exchange(const std::filesystem::path &first, const std::filesystem::path &second)
{
    renameWithFlags(first, second, RENAME_EXCHANGE, "Cannot exchange directories");
}

std::shared_ptr<DirectoryMover> SystemDirectoryMover::shared()
{
    static const std::shared_ptr<DirectoryMover> mover = std::make_shared<SystemDirectoryMover>();
    return mover;
}

std::filesystem::path temporaryAssemblyPath(const std::filesystem::path &finalPath)
{
    // A pane id long enough to fill NAME_MAX still names a bundle; its hidden sibling must fit too.
    const std::string finalName = finalPath.filename().string();
    const std::size_t budget = std::min<std::size_t>(finalName.size(), NAME_MAX);
    const std::size_t overhead = 1 + 1 + randomSuffixLength; // ".", "~", the suffix
    std::string name = ".";
    if (budget > overhead) {
        name += prefixWithin(finalName, budget - overhead);
        name += '~';
        name += randomSuffix(randomSuffixLength);
    } else {
        name += randomSuffix(std::clamp<std::size_t>(budget, 2, randomSuffixLength + 1) - 1);
    }
    return finalPath.parent_path() / name;
}

std::filesystem::path assembleDirectory(const std::filesystem::path &finalPath, const std::vector<AssembledFile> &files,
                                        const DirectoryAssemblyOptions &options, DirectoryMover &mover)
{
    // Private while it fills; the mode asked for is applied just before the move. The random part
    // is short, so a name already taken is simply drawn again.
    std::filesystem::path temporary = temporaryAssemblyPath(finalPath);
    for (int attempt = 1; ::mkdir(temporary.c_str(), 0700) != 0; ++attempt) {
        if (errno != EEXIST || attempt == maxTemporaryAttempts)
            throwErrno("Cannot create directory", temporary);
        temporary = temporaryAssemblyPath(finalPath);
    }

    try {
        const AtomicWriteOptions fileOptions{.fileMode = options.fileMode, .missingFolderMode = std::nullopt};
        for (const AssembledFile &file : files) {
            if (!isPlainFileName(file.name)) {
                errno = EINVAL;
                throwErrno("Not a plain file name", temporary / file.name);
            }
            writeFileAtomically(temporary / file.name, file.bytes, fileOptions);
        }
        if (::chmod(temporary.c_str(), options.directoryMode) != 0)
            throwErrno("Cannot set directory mode", temporary);

        if (options.existing == DirectoryAssemblyOptions::Existing::exchange && entryExists(finalPath)) {
            // The old entry is only removed once the new one stands at the final name.
            mover.exchange(temporary, finalPath);
            removeQuietly(temporary);
        } else {
            mover.moveWithoutReplacing(temporary, finalPath);
        }
    } catch (...) {
        removeQuietly(temporary);
        throw;
    }
    return finalPath;
}

std::filesystem::path assembleDirectory(const std::filesystem::path &finalPath, const std::vector<AssembledFile> &files,
                                        const DirectoryAssemblyOptions &options)
{
    return assembleDirectory(finalPath, files, options, *SystemDirectoryMover::shared());
}

} // namespace velquin
