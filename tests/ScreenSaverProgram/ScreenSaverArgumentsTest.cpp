/*
 * Checks how command-line words and an optional environment value are turned into the window to
 * draw in. A single table drives the parser, and each row names its case so that a failure can be
 * traced. Rows that expect an error are checked for a message, the others for target and window.
 */
#include "ScreenSaverProgram/ScreenSaverArguments.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velquin {
namespace {

using Target = ScreenSaverArguments::Target;

TEST(ScreenSaverArguments, PicksTheWindowAsScreenSaversNameIt)
{
    struct Case {
        const char *name;
        std::vector<std::string> words;
        // Keeps an unset variable apart from an empty one, although the parser is expected to
        // treat both as no window given.
        std::optional<std::string> environment;
        Target target;
        std::uint32_t window;
        bool error;
    };
    // The rows fix the precedence: an explicit -window-id beats the environment, which beats
    // -root, and with none of them the program uses its own window. IDs may be hex or decimal, so
    // 4194305 equals 0x400001. Zero is refused as an ID, and 0x100000000 is one more than 32 bits
    // can hold.
    for (const Case &c : {
             Case{"nothing: a window of its own", {}, std::nullopt, Target::ownWindow, 0, false},
             Case{"-root", {"-root"}, std::nullopt, Target::root, 0, false},
             Case{"--root", {"--root"}, std::nullopt, Target::root, 0, false},
             Case{"the environment's window", {}, "0x1a00003", Target::window, 0x1a00003, false},
             Case{"the environment wins over -root", {"-root"}, "0x400001", Target::window, 0x400001, false},
             Case{"an empty variable counts as none", {"-root"}, "", Target::root, 0, false},
             Case{"-window-id in hex", {"-window-id", "0x2E00007"}, std::nullopt, Target::window, 0x2e00007, false},
             Case{"-window-id in decimal", {"-window-id", "4194305"}, std::nullopt, Target::window, 4194305, false},
             Case{"-window-id= form", {"--window-id=0x10"}, std::nullopt, Target::window, 0x10, false},
             Case{"-window-id wins over the environment", {"-window-id", "0x20"}, "0x30", Target::window, 0x20, false},
             Case{"other screen savers' words are ignored",
                  {"-fps", "-install", "-root"},
                  std::nullopt,
                  Target::root,
                  0,
                  false},
             Case{"-window-id without an id", {"-window-id"}, std::nullopt, Target::ownWindow, 0, true},
             Case{"-window-id with a word", {"-window-id", "root"}, std::nullopt, Target::ownWindow, 0, true},
             Case{"a broken environment", {}, "0xZZ", Target::ownWindow, 0, true},
             Case{"window zero", {"-window-id", "0"}, std::nullopt, Target::ownWindow, 0, true},
             Case{"beyond 32 bits", {"-window-id", "0x100000000"}, std::nullopt, Target::ownWindow, 0, true},
         }) {
        const ScreenSaverArguments parsed = ScreenSaverArguments::parse(c.words, c.environment);
        EXPECT_EQ(parsed.error.has_value(), c.error) << c.name;
        if (c.error) {
            // The wording stays free, but a message has to end as a sentence does.
            EXPECT_TRUE(parsed.error->ends_with(".")) << c.name << ": " << *parsed.error;
            // After an error the target and window are not compared, so the values in those rows
            // are mere fillers.
            continue;
        }
        EXPECT_EQ(parsed.target, c.target) << c.name;
        EXPECT_EQ(parsed.window, c.window) << c.name;
    }
}

} // namespace
} // namespace velquin
