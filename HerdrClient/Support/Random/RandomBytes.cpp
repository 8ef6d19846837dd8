/*
 * Fills a buffer from the kernel, tops up what is left from the library's device, and draws 16
 * such bytes to print a UUID.
 */
#include "HerdrClient/Support/Random/RandomBytes.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <random>

namespace velquin {

void fillRandomBytes(std::span<unsigned char> bytes)
{
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        // A signal may interrupt the call before it delivers anything, so it is retried; other
        // errors end the loop.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        // The kernel may deliver fewer bytes than asked, so the next call resumes after them.
        filled += static_cast<std::size_t>(got);
    }
    if (filled < bytes.size()) {
        // The kernel's source refused; the library's device reads the same pool another way.
        std::random_device device;
        for (std::size_t i = filled; i < bytes.size(); ++i)
            bytes[i] = static_cast<unsigned char>(device());
    }
}

std::string randomUUIDText()
{
    std::array<unsigned char, 16> bytes{};
    fillRandomBytes(bytes);
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // variant 10xx

    constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        // Hyphens before bytes 4, 6, 8 and 10 give groups of 8-4-4-4-12 digits.
        if (index == 4 || index == 6 || index == 8 || index == 10)
            text += '-';
        text += digits[bytes[index] >> 4];
        text += digits[bytes[index] & 0x0F];
    }
    return text;
}

} // namespace velquin
