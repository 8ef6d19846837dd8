/*
 * Pins down how screen fixtures become terminal text, once through the file loader and once by
 * calling the decoder on literals. The loaded text is compared whole, so ordinary backslashes and
 * the trailing blank lines count too.
 */
#include "support/ScreenFixture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using velquin::test::decodeFixtureEscapes;
using velquin::test::loadScreenFixture;

namespace {

TEST(ScreenFixtureTest, DecodesOnlyTheThreeEscapesAndKeepsTheLastByte)
{
    EXPECT_EQ(loadScreenFixture("screens/generic/shell-styled.txt"),
              "\x1B[1m$ printf \"a\\n\" > C:\\temp\x1B[0m\n"
              "   Compiling velquin v0.1.0\n"
              "\x1B]8;;https://example.com\x1B\\docs\x1B]8;;\x1B\\ ready\n"
              "\n"
              "\n");
}

TEST(ScreenFixtureTest, DecodesEscapesLeftToRight)
{
    EXPECT_EQ(decodeFixtureEscapes("\\e\\a\\\\e\\x\\"), "\x1B\x07\\e\\x\\");
    EXPECT_EQ(decodeFixtureEscapes(""), "");
}

TEST(ScreenFixtureTest, MissingFileNamesItsPath)
{
    try {
        loadScreenFixture("screens/none/missing.txt");
        FAIL() << "no error";
    } catch (const std::runtime_error &error) {
        EXPECT_NE(std::string(error.what()).find("screens/none/missing.txt"), std::string::npos);
    }
}

} // namespace
