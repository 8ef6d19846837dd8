/*
 * Checks the SHA-256 digest, as hex text and as raw bytes, against two references: the standard
 * test vectors and the sha256sum program. The vectors need nothing but the code under test, while
 * the comparisons with the program need it to be installed and able to start. When it cannot run,
 * the helper returns an error message in place of a digest, so the comparison fails and prints the
 * reason.
 */
#include "HerdrClient/Protocol/SHA256Digest.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include <string>
#include <vector>

using namespace velquin;

namespace {

// The digest has 32 bytes and each takes two digits, hence 64 characters. A failed ASSERT leaves
// only this helper, so the calling test carries on.
void expectLowercaseHex(const std::string &text)
{
    ASSERT_EQ(text.size(), 64u) << text;
    for (char c : text)
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << "unexpected '" << c << "' in " << text;
}

// The reference: coreutils' sha256sum, run as a real child (argument vector, no shell) reading
// the bytes from its standard input.
std::string sha256sumOf(const std::string &bytes)
{
    QProcess process;
    process.setProgram(QStringLiteral("sha256sum"));
    process.setArguments(QStringList{QStringLiteral("-b"), QStringLiteral("-")});
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(10'000))
        return "sha256sum did not start: " + process.errorString().toStdString();
    // The length is passed explicitly because the data may hold NUL bytes, which would end a C
    // string early.
    process.write(bytes.data(), static_cast<qint64>(bytes.size()));
    // Closing the channel gives the child its end of input. Without this it would go on reading
    // and the wait below would run into its timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(30'000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return "sha256sum failed: " + process.readAllStandardError().toStdString();
    // The tool prints the digest first and then the input's name, so the first 64 characters are
    // the digest.
    return process.readAllStandardOutput().left(64).toStdString();
}

std::string patternedBytes(std::size_t length)
{
    // Every byte value shows up, NUL and bytes above 0x7f included.
    std::string bytes(length, '\0');
    // 167 is odd and so shares no factor with 256, which means 256 consecutive indexes give 256
    // different bytes, starting 13, 180, 91. Shorter inputs hold only part of that range.
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>((i * 167 + 13) & 0xff);
    return bytes;
}

} // namespace

TEST(SHA256DigestTest, MatchesTheStandardTestVectors)
{
    struct Vector {
        const char *name;
        std::string message;
        const char *expected;
    };
    const std::vector<Vector> vectors = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"896 bits",
         "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrst"
         "nopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {"one million a", std::string(1'000'000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto &vector : vectors) {
        SCOPED_TRACE(vector.name);
        const std::string hex = SHA256Digest::hex(vector.message);
        EXPECT_EQ(hex, vector.expected);
        expectLowercaseHex(hex);
    }
}

TEST(SHA256DigestTest, DigestHoldsTheBytesThatHexSpellsInOrder)
{
    const SHA256Digest::Digest digest = SHA256Digest::digest("abc");
    EXPECT_EQ(digest.front(), 0xba);
    EXPECT_EQ(digest[1], 0x78);
    EXPECT_EQ(digest[30], 0x15);
    EXPECT_EQ(digest.back(), 0xad);
}

// Padding adds one byte and an eight-byte length. So 119 bytes fill two blocks exactly (119 + 1 +
// 8 = 128) and 120 need a third.
TEST(SHA256DigestTest, AgreesWithSha256sumAcrossBlockBoundaries)
{
    // 55 bytes pad into one block; 56 to 63 need a second block for the length; 64 fill one exactly.
    const std::vector<std::size_t> lengths = {1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 4099};
    for (std::size_t length : lengths) {
        SCOPED_TRACE("length " + std::to_string(length));
        const std::string bytes = patternedBytes(length);
        const std::string hex = SHA256Digest::hex(bytes);
        EXPECT_EQ(hex, sha256sumOf(bytes));
        expectLowercaseHex(hex);
    }
}

TEST(SHA256DigestTest, HashesTextAsItsUTF8Bytes)
{
    // Hex escapes fix the bytes whatever the source encoding; the text holds sequences of two,
    // three and four bytes.
    const std::string text = "caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x90\x91";
    EXPECT_EQ(SHA256Digest::hex(text), sha256sumOf(text));
}
