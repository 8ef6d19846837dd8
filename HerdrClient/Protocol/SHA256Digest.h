#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace velquin {

// SHA-256 (FIPS 180-4) over a whole message held in memory. Our own code: the client library
// links no cryptography library. Text is hashed as its UTF-8 bytes.
namespace SHA256Digest {

using Digest = std::array<std::uint8_t, 32>;

// The 32-byte digest of the bytes.
Digest digest(std::string_view bytes) noexcept;

// The digest as 64 lowercase hexadecimal characters, digest order, no separators.
std::string hex(std::string_view bytes);

} // namespace SHA256Digest

} // namespace velquin
