#include "HerdrClient/Support/Files/AtomicFileWriter.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace velquin {

namespace {

constexpr std::size_t nameMax = NAME_MAX;
constexpr std::size_t randomSuffixLength = 12;
constexpr std::string_view temporaryMarker = ".tmp-";

bool isDirectory(const std::filesystem::path &path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string randomSuffix()
{
    static constexpr char digits[] = "0123456789abcdef";
    std::random_device device;
    std::uint64_t value = (std::uint64_t(device()) << 32) | device();
    std::string text;
    for (std::size_t i = 0; i < randomSuffixLength; ++i, value >>= 4)
        text.push_back(digits[value & 0x0f]);
    return text;
}

// Hidden, and ends in random hex rather than the target's extension, so that no reader watching
// the folder loads it. A long target name is shortened so the temporary still fits NAME_MAX.
std::string temporaryName(const std::string &fileName)
{
    const std::size_t room = nameMax - 1 - temporaryMarker.size() - randomSuffixLength;
    return "." + fileName.substr(0, std::min(fileName.size(), room)) + std::string(temporaryMarker) + randomSuffix();
}

// Owns the temporary until it has been renamed: closes and removes it on every early exit.
class Temporary {
public:
    Temporary(const std::filesystem::path &folder, const std::string &fileName, const std::filesystem::path &target)
    {
        for (int attempt = 0; attempt < 16; ++attempt) {
            m_path = folder / temporaryName(fileName);
            m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (m_fd >= 0)
                return;
            if (errno != EEXIST)
                break;
        }
        throw FileError(FileError::Kind::createTemporary, target, errno);
    }
    Temporary(const Temporary &) = delete;
    Temporary &operator=(const Temporary &) = delete;
    ~Temporary()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_renamed)
            ::unlink(m_path.c_str());
    }

    int fd() const { return m_fd; }
    const std::filesystem::path &path() const { return m_path; }

    // Returns errno of a failed close, 0 on success.
    int close()
    {
        const int result = ::close(m_fd);
        m_fd = -1;
        return result == 0 ? 0 : errno;
    }
    void markRenamed() { m_renamed = true; }

private:
    std::filesystem::path m_path;
    int m_fd = -1;
    bool m_renamed = false;
};

void writeAll(int fd, std::string_view bytes, const std::filesystem::path &target)
{
    constexpr std::size_t chunk = std::size_t(1) << 30;
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), std::min(bytes.size(), chunk));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw FileError(FileError::Kind::write, target, errno);
        }
        if (written == 0)
            throw FileError(FileError::Kind::write, target, EIO);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Holds SIGXFSZ back from this thread while it writes, so that a file-size limit ends the write
// with EFBIG instead of ending the process; the application ignores the signal anyway, this keeps
// every other caller (tools, tests, a thread of a library) safe as well. A signal raised by the
// write is taken out of the queue again; one that was already waiting is left alone.
class FileSizeSignalHold {
public:
    FileSizeSignalHold()
    {
        sigemptyset(&m_signal);
        sigaddset(&m_signal, SIGXFSZ);
        m_held = ::pthread_sigmask(SIG_BLOCK, &m_signal, &m_previous) == 0;
        sigset_t pending;
        m_wasPending = m_held && ::sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1;
    }
    FileSizeSignalHold(const FileSizeSignalHold &) = delete;
    FileSizeSignalHold &operator=(const FileSizeSignalHold &) = delete;
    ~FileSizeSignalHold()
    {
        if (!m_held)
            return;
        sigset_t pending;
        if (!m_wasPending && ::sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1) {
            const timespec now{};
            ::sigtimedwait(&m_signal, nullptr, &now);
        }
        ::pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }

private:
    sigset_t m_signal{};
    sigset_t m_previous{};
    bool m_held = false;
    bool m_wasPending = false;
};

void syncFolder(const std::filesystem::path &folder, const std::filesystem::path &target)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw FileError(FileError::Kind::syncFolder, target, errno);
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    // Some file systems cannot flush a folder at all; nothing more can be done there.
    if (result != 0 && error != EINVAL)
        throw FileError(FileError::Kind::syncFolder, target, error);
}

} // namespace

std::filesystem::path finalLinkTarget(const std::filesystem::path &path)
{
    // As many links as the kernel follows in one lookup.
    constexpr int maxLinks = 40;
    std::filesystem::path current = path;
    for (int followed = 0;; ++followed) {
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0) {
            if (errno == ENOENT && followed > 0)
                throw FileError(FileError::Kind::followLink, path, ENOENT);
            return current;
        }
        if (!S_ISLNK(status.st_mode))
            return current;
        if (followed == maxLinks)
            throw FileError(FileError::Kind::followLink, path, ELOOP);
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(current, error);
        if (error)
            throw FileError(FileError::Kind::followLink, path, error.value());
        // Joined without normalising: the kernel reads "folder/../x" through the real folder,
        // exactly as it reads the link itself.
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
}

void createMissingFolders(const std::filesystem::path &folder, mode_t mode, std::vector<std::filesystem::path> *made)
{
    std::filesystem::path prefix;
    for (const auto &component : folder) {
        prefix /= component;
        if (component == prefix.root_path() || component.empty() || isDirectory(prefix))
            continue;
        if (::mkdir(prefix.c_str(), mode) == 0) {
            if (made != nullptr)
                made->push_back(prefix);
            // mkdir honours the umask; the mode asked for is applied exactly.
            if (::chmod(prefix.c_str(), mode) != 0)
                throw FileError(FileError::Kind::createFolder, prefix, errno);
            continue;
        }
        const int error = errno;
        if (error == EEXIST && isDirectory(prefix))
            continue; // made by someone else meanwhile
        throw FileError(FileError::Kind::createFolder, prefix, error == EEXIST ? ENOTDIR : error);
    }
}

void writeFileAtomically(const std::filesystem::path &requested, std::string_view bytes,
                         const AtomicWriteOptions &options)
{
    if (!requested.has_filename())
        throw FileError(FileError::Kind::invalidPath, requested, EISDIR);
    if (options.missingFolderMode) {
        const std::filesystem::path requestedFolder =
            requested.has_parent_path() ? requested.parent_path() : std::filesystem::path(".");
        createMissingFolders(requestedFolder, *options.missingFolderMode);
    }
    // The temporary goes beside the name that is replaced, so the rename stays in one folder.
    const std::filesystem::path path = options.followLinks ? finalLinkTarget(requested) : requested;
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    const FileSizeSignalHold holdFileSizeSignal;

    mode_t mode = options.fileMode;
    if (struct stat existing{};
        options.keepExistingMode && ::lstat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        mode = existing.st_mode & 0777;

    Temporary temporary(folder, path.filename().string(), path);
    if (::fchmod(temporary.fd(), mode) != 0)
        throw FileError(FileError::Kind::setMode, path, errno);
    writeAll(temporary.fd(), bytes, path);
    if (::fsync(temporary.fd()) != 0)
        throw FileError(FileError::Kind::sync, path, errno);
    if (const int error = temporary.close(); error != 0)
        throw FileError(FileError::Kind::write, path, error);
    const int renamed = options.replaceExisting
                            ? ::rename(temporary.path().c_str(), path.c_str())
                            : ::renameat2(AT_FDCWD, temporary.path().c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
    if (renamed != 0)
        throw FileError(FileError::Kind::rename, path, errno);
    temporary.markRenamed();
    syncFolder(folder, path);
}

} // namespace velquin
