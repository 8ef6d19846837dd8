#pragma once

#include <filesystem>
#include <optional>

namespace velquin {

// One running application per user: an exclusive lock on a file in the private runtime folder,
// held for the life of this object (the kernel drops it when the process ends, however it ends).
class SingleInstanceLock {
public:
    static constexpr const char *fileName = "velquin.lock";

    // The lock, or none when another process holds it. Throws std::system_error when the file
    // cannot be opened or locked for another reason.
    static std::optional<SingleInstanceLock> acquire(const std::filesystem::path &folder);

    SingleInstanceLock(SingleInstanceLock &&other) noexcept;
    SingleInstanceLock &operator=(SingleInstanceLock &&other) noexcept;
    SingleInstanceLock(const SingleInstanceLock &) = delete;
    SingleInstanceLock &operator=(const SingleInstanceLock &) = delete;
    ~SingleInstanceLock();

private:
    explicit SingleInstanceLock(int descriptor) : m_descriptor(descriptor) {}
    int m_descriptor = -1;
};

} // namespace velquin
