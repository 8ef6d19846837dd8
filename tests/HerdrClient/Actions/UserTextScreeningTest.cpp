/*
 * Runs a table of texts through holdsKeyPressControls, which must refuse control characters that a
 * terminal could take as key presses and let other text through, ill-formed bytes included.
 */
#include "HerdrClient/Actions/UserTextScreening.h"

#include <gtest/gtest.h>

#include <string>

namespace velquin {
namespace {

struct ScreeningCase {
    const char *name;
    std::string text;
    bool refused;
};

// UTF-8 writes C1 controls as c2 80 to c2 9f, so c2 a0 is the first pair past them. The nul row
// gives its length, since a bare literal would stop at the nul, and "A" stands apart because \x9bA
// would read as one escape.
const ScreeningCase screeningCases[] = {
    {"plain", "fix the tests", false},
    {"empty", "", false},
    {"tab and line feed", "one\ttwo\nthree", false},
    {"space and tilde", " ~", false},
    {"no-break space and emoji", "caf\xc3\xa9\xc2\xa0\xf0\x9f\x91\x8d", false},
    {"ill-formed bytes", "\xff\xfe", false},
    {"escape", "\x1b[A", true},
    {"interrupt", "stop\x03", true},
    {"carriage return", "yes\r", true},
    {"nul", std::string("a\0b", 3), true},
    {"delete", "\x7f", true},
    {"C1 next line", "a\xc2\x85", true},
    {"C1 control sequence introducer",
     "\xc2\x9b"
     "A",
     true},
    {"first code point past C1", "\xc2\xa0", false},
};

TEST(UserTextScreening, RefusesControlsThatActAsKeyPresses)
{
    for (const auto &testCase : screeningCases)
        EXPECT_EQ(holdsKeyPressControls(testCase.text), testCase.refused) << testCase.name;
    EXPECT_TRUE(keyPressControlsRefusal.ends_with("Nothing was sent."));
}

} // namespace
} // namespace velquin
