#include "ScreenSaveKit/ScreenSaveDisplayID.h"

#include <cstdint>

namespace velquin {

namespace {

// 32-bit FNV-1a: fixed for good, since both programs and files written earlier rely on it.
void mix(std::uint32_t &hash, std::string_view bytes)
{
    for (const char byte : bytes) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 16777619u;
    }
}

} // namespace

std::optional<std::string> screenSaveDisplayID(std::string_view outputName, std::string_view serialNumber)
{
    if (outputName.empty())
        return std::nullopt;
    std::uint32_t hash = 2166136261u;
    mix(hash, outputName);
    if (!serialNumber.empty()) {
        // A separator no output name holds, so "A"+"BC" and "AB"+"C" differ.
        mix(hash, std::string_view("\0", 1));
        mix(hash, serialNumber);
    }
    return std::to_string(hash);
}

} // namespace velquin
