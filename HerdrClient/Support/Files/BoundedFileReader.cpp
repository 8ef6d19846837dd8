/*
 * Reads a regular file into memory under a byte limit and returns what happened as a value. The
 * path is examined, opened without blocking, and the open descriptor is examined again, because
 * the name may lead to something else by then. Early exits go through two helpers, one for failed
 * system calls and one for files turned away by rule. Data is gathered in chunks until end of file
 * or one byte past the limit.
 */
#include "HerdrClient/Support/Files/BoundedFileReader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace velquin {

namespace {

using Outcome = BoundedFileRead::Outcome;

// ENOTDIR counts as missing too: when "a" is a plain file, nothing can exist at "a/b".
BoundedFileRead failure(int error)
{
    BoundedFileRead result;
    result.outcome = (error == ENOENT || error == ENOTDIR) ? Outcome::missing : Outcome::unreadable;
    result.errorNumber = error;
    return result;
}

// The errorNumber stays 0 here, and the attributes tell the caller what was turned away.
BoundedFileRead refusal(Outcome outcome, const struct stat &status)
{
    BoundedFileRead result;
    result.outcome = outcome;
    result.attributes = FileAttributes::fromStat(status);
    return result;
}

// Not copyable, since two owners would close the same descriptor number twice.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

BoundedFileRead readBoundedFile(const std::filesystem::path &path, std::uint64_t maxBytes,
                                const BoundedReadOptions &options)
{
    // Look before opening: opening some devices has effects of its own, so anything but a
    // regular file is refused from its stat alone.
    struct stat status {};
    const int statResult = options.followSymlinks ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status);
    if (statResult != 0)
        return failure(errno);
    if (!S_ISREG(status.st_mode))
        return refusal(Outcome::notRegularFile, status);

    // Without O_NONBLOCK, a FIFO put at this name after the stat would hold the open until a
    // writer came.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    if (!options.followSymlinks)
        flags |= O_NOFOLLOW;
    int fd = -1;
    do
        fd = ::open(path.c_str(), flags);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Replaced since the stat: a link refused by O_NOFOLLOW, or a socket (ENXIO).
        if (errno == ELOOP && !options.followSymlinks)
            return refusal(Outcome::notRegularFile, status);
        if (errno == ENXIO)
            return refusal(Outcome::notRegularFile, status);
        return failure(errno);
    }
    Descriptor descriptor(fd);

    // The decision rests on what was actually opened.
    if (::fstat(fd, &status) != 0)
        return failure(errno);
    if (!S_ISREG(status.st_mode))
        return refusal(Outcome::notRegularFile, status);
    const std::uint64_t size = status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
    if (size > maxBytes)
        return refusal(Outcome::tooLarge, status);

    // The extra byte tells a full file from an oversized one: with a limit of 10, up to 11 bytes
    // are read, and the 11th means tooLarge. At the largest 64-bit value, adding one would wrap to
    // 0 and nothing would be read.
    const std::uint64_t readLimit = maxBytes == std::numeric_limits<std::uint64_t>::max() ? maxBytes : maxBytes + 1;
    BoundedFileRead result;
    result.attributes = FileAttributes::fromStat(status);
    // The size only guides the reservation; files under /proc report 0 and still have content, so
    // the loop relies on end of file.
    result.bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size + 1, readLimit)));
    std::array<char, 64 * 1024> buffer;
    while (result.bytes.size() < readLimit) {
        const std::uint64_t wanted = std::min<std::uint64_t>(buffer.size(), readLimit - result.bytes.size());
        const ssize_t count = ::read(fd, buffer.data(), static_cast<std::size_t>(wanted));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            result.errorNumber = errno;
            // Drops what was read so far, so a failed read never hands out part of a file.
            result.bytes.clear();
            result.outcome = Outcome::unreadable;
            return result;
        }
        if (count == 0)
            break;
        result.bytes.append(buffer.data(), static_cast<std::size_t>(count));
    }
    if (result.bytes.size() > maxBytes) {
        // The attributes stay as fstat gave them, so their size can be within the limit although
        // the outcome is tooLarge.
        result.bytes.clear();
        result.outcome = Outcome::tooLarge;
        return result;
    }
    result.outcome = Outcome::ok;
    return result;
}

} // namespace velquin
