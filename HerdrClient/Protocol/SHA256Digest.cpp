/*
 * Computes the SHA-256 digest of a message in memory, as raw bytes or as hexadecimal text. digest
 * starts from initialHash and passes the message block by block through compress, which folds each
 * block into the eight running words; the padded tail goes last. The working state is local to
 * each call, so concurrent calls share only constants. hex merely formats what digest returns.
 */
#include "HerdrClient/Protocol/SHA256Digest.h"

#include <cstring>

namespace velquin::SHA256Digest {

namespace {

// Round t of compress adds entry t, so the order matters as much as the values.
constexpr std::array<std::uint32_t, 64> roundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr std::array<std::uint32_t, 8> initialHash = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

constexpr std::size_t blockSize = 64;

// count must lie between 1 and 31, since 0 would shift by the full 32 bits, which is undefined.
// For example, rotating 1 right by 2 gives 0x40000000.
constexpr std::uint32_t rotateRight(std::uint32_t value, int count)
{
    return (value >> count) | (value << (32 - count));
}

// Shifting single bytes makes the result independent of the machine's byte order and of alignment:
// bytes 61 62 63 80 give 0x61626380.
std::uint32_t readBigEndian(const unsigned char *bytes)
{
    return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) |
           std::uint32_t(bytes[3]);
}

// Reads exactly 64 bytes from block. The additions are meant to wrap modulo 2^32, which unsigned
// arithmetic guarantees.
void compress(std::array<std::uint32_t, 8> &hash, const unsigned char *block)
{
    std::array<std::uint32_t, 64> schedule;
    for (std::size_t t = 0; t < 16; ++t)
        schedule[t] = readBigEndian(block + 4 * t);
    // Each word builds on those 2, 7, 15 and 16 places back, so the schedule must be filled in
    // ascending order; word 16 reaches back to word 0.
    for (std::size_t t = 16; t < 64; ++t) {
        const std::uint32_t w15 = schedule[t - 15];
        const std::uint32_t w2 = schedule[t - 2];
        const std::uint32_t sigma0 = rotateRight(w15, 7) ^ rotateRight(w15, 18) ^ (w15 >> 3);
        const std::uint32_t sigma1 = rotateRight(w2, 17) ^ rotateRight(w2, 19) ^ (w2 >> 10);
        schedule[t] = sigma1 + schedule[t - 7] + sigma0 + schedule[t - 16];
    }

    std::uint32_t a = hash[0], b = hash[1], c = hash[2], d = hash[3];
    std::uint32_t e = hash[4], f = hash[5], g = hash[6], h = hash[7];
    for (std::size_t t = 0; t < 64; ++t) {
        const std::uint32_t bigSigma1 = rotateRight(e, 6) ^ rotateRight(e, 11) ^ rotateRight(e, 25);
        const std::uint32_t choice = (e & f) ^ (~e & g);
        const std::uint32_t t1 = h + bigSigma1 + choice + roundConstants[t] + schedule[t];
        const std::uint32_t bigSigma0 = rotateRight(a, 2) ^ rotateRight(a, 13) ^ rotateRight(a, 22);
        const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const std::uint32_t t2 = bigSigma0 + majority;
        // The assignments run from h down to a so that each variable takes its neighbour's old
        // value; t1 and t2 were computed before anything moved.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // Added to the previous hash, not stored over it, so every earlier block keeps influencing the
    // result.
    hash[0] += a;
    hash[1] += b;
    hash[2] += c;
    hash[3] += d;
    hash[4] += e;
    hash[5] += f;
    hash[6] += g;
    hash[7] += h;
}

} // namespace

Digest digest(std::string_view bytes) noexcept
{
    std::array<std::uint32_t, 8> hash = initialHash;
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    const std::size_t length = bytes.size();

    // Whole blocks straight from the input; only the tail and the padding are copied.
    const std::size_t wholeBlocks = length / blockSize;
    for (std::size_t block = 0; block < wholeBlocks; ++block)
        compress(hash, data + block * blockSize);

    // Tail, 0x80, zeros up to 56 mod 64, then the bit length big-endian: one or two blocks.
    std::array<unsigned char, 2 * blockSize> tail{};
    const std::size_t tailLength = length - wholeBlocks * blockSize;
    // An empty view may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (tailLength > 0)
        std::memcpy(tail.data(), data + wholeBlocks * blockSize, tailLength);
    tail[tailLength] = 0x80;
    // The 0x80 byte and the eight length bytes need 9 bytes: a tail of 55 fills one block exactly
    // (55 + 9 = 64), while a tail of 56 needs a second.
    const std::size_t paddedTail = tailLength < 56 ? blockSize : 2 * blockSize;
    const std::uint64_t bitLength = static_cast<std::uint64_t>(length) * 8;
    // Filled from the last byte backwards, lowest byte first: a 3-byte message has bit length 24,
    // so byte 63 becomes 24 and bytes 56 to 62 stay zero.
    for (std::size_t i = 0; i < 8; ++i)
        tail[paddedTail - 1 - i] = static_cast<unsigned char>(bitLength >> (8 * i));
    for (std::size_t offset = 0; offset < paddedTail; offset += blockSize)
        compress(hash, tail.data() + offset);

    Digest result;
    // Each word is written high byte first; hash[1] fills bytes 4 to 7.
    for (std::size_t word = 0; word < hash.size(); ++word)
        for (std::size_t i = 0; i < 4; ++i)
            result[4 * word + i] = static_cast<std::uint8_t>(hash[word] >> (24 - 8 * i));
    return result;
}

std::string hex(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    const Digest value = digest(bytes);
    std::string text;
    text.reserve(2 * value.size());
    for (std::uint8_t byte : value) {
        // The high half goes first and a zero half is still written, so byte 0x0a becomes "0a" and
        // the length never varies.
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0f]);
    }
    return text;
}

} // namespace velquin::SHA256Digest
