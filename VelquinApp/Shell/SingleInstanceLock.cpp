/*
 * Holds the lock through one open descriptor, which has a single owner: moving hands it over and
 * leaves -1 behind, and closing it releases the lock. The file stays on disk afterwards, so its
 * mere presence means nothing.
 */
#include "VelquinApp/Shell/SingleInstanceLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace velquin {

std::optional<SingleInstanceLock> SingleInstanceLock::acquire(const std::filesystem::path &folder)
{
    const std::filesystem::path path = folder / fileName;
    // Close-on-exec matters because flock belongs to the open file description: a program started
    // from here would otherwise inherit it and could keep the lock after this process ends.
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0)
        throw std::system_error(errno, std::generic_category(), "cannot open " + path.string());
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, since close() may overwrite errno.
        const int error = errno;
        ::close(descriptor);
        if (error == EWOULDBLOCK)
            return std::nullopt;
        throw std::system_error(error, std::generic_category(), "cannot lock " + path.string());
    }
    return SingleInstanceLock(descriptor);
}

SingleInstanceLock::SingleInstanceLock(SingleInstanceLock &&other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1))
{
}

SingleInstanceLock &SingleInstanceLock::operator=(SingleInstanceLock &&other) noexcept
{
    if (this != &other) {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = std::exchange(other.m_descriptor, -1);
    }
    return *this;
}

SingleInstanceLock::~SingleInstanceLock()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

} // namespace velquin
