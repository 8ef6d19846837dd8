/*
 * Checks the single line of text that carries a user's answer back to the agent that escalated a
 * question. The line names the question, the worker's tab and its pane, then gives the answer. The
 * tests compare the whole line, so wording, spacing and the cleaning of each field are all fixed
 * together.
 */
#include "HerdrClient/State/EscalationAnswer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velquin {
namespace {

using namespace std::string_literals;

// A run of line breaks becomes one space, while ordinary spaces are kept: "hi \r\n there" has a
// space, a break and a space, and so comes out with three. Unicode spaces are trimmed from the
// ends of the answer as well. A missing tab is replaced by the pane id, but an empty tab is used
// as it is, which leaves two spaces after "worker". An empty answer still leaves the space after
// the colon.
TEST(EscalationAnswerTest, WellFormedInputGivesTheAnswerLine)
{
    const struct {
        const char *questionID;
        std::optional<std::string> tab;
        const char *pane;
        std::string answer;
        const char *expected;
    } cases[] = {
        {"q7", "db-migrate", "p3", "Yes,\n\nuse the staging copy ",
         "[velquin] Answer for escalated question q7 from worker db-migrate (p3): Yes, use the staging copy"},
        {"q", std::nullopt, "p2", "  hi \r\n there  ",
         "[velquin] Answer for escalated question q from worker p2 (p2): hi   there"},
        {"q", "", "p2", "ok", "[velquin] Answer for escalated question q from worker  (p2): ok"},
        {"q", "t", "p", "a\vb\fc\r\rd\u0085e\u2028f\u2029g",
         "[velquin] Answer for escalated question q from worker t (p): a b c d e f g"},
        {"q", "t", "p", "\u00A0\u3000Grüße, 日本 👍🏽\u2003",
         "[velquin] Answer for escalated question q from worker t (p): Grüße, 日本 👍🏽"},
        {"q", "t", "p", "\n\r\n", "[velquin] Answer for escalated question q from worker t (p): "},
        {"q", "t", "p", "", "[velquin] Answer for escalated question q from worker t (p): "},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.answer);
        EXPECT_EQ(EscalationAnswer::message(testCase.questionID, testCase.tab, testCase.pane, testCase.answer),
                  testCase.expected);
    }
}

// The line is typed into a terminal: no control character of any field may reach it.
TEST(EscalationAnswerTest, ControlCharactersBecomeSpaces)
{
    // The input fields are std::string so that a case can hold a NUL byte. The literal with \x7f
    // is split in two because the following "c" would otherwise be read as another hex digit.
    const struct {
        const char *what;
        std::string questionID;
        std::optional<std::string> tab;
        std::string pane;
        std::string answer;
        std::string expected;
    } cases[] = {
        {"escape sequence in the answer", "q", "t", "p", "yes\x1b[2J\x1b]0;x\x07 done",
         "[velquin] Answer for escalated question q from worker t (p): yes [2J ]0;x  done"},
        {"tab inside the answer", "q", "t", "p", "a\tb",
         "[velquin] Answer for escalated question q from worker t (p): a b"},
        {"control at the answer's end", "q", "t", "p", "ok\x1b",
         "[velquin] Answer for escalated question q from worker t (p): ok"},
        {"NUL, DEL and C1 in the answer", "q", "t", "p",
         "a\0b\x7f"s
         "c\u009b1m",
         "[velquin] Answer for escalated question q from worker t (p): a b c 1m"},
        {"line break in the question id", "q\n7", "t", "p", "ok",
         "[velquin] Answer for escalated question q 7 from worker t (p): ok"},
        {"escape in the tab", "q", "db\x1b[31m", "p", "ok",
         "[velquin] Answer for escalated question q from worker db [31m (p): ok"},
        {"carriage return in the pane, no tab", "q", std::nullopt, "p\r3", "ok",
         "[velquin] Answer for escalated question q from worker p 3 (p 3): ok"},
        {"C1 next line in the pane", "q", "t", "p\u00853", "ok",
         "[velquin] Answer for escalated question q from worker t (p 3): ok"},
        {"ill-formed bytes", "q\xff", "t", "p", "a\xc3",
         "[velquin] Answer for escalated question q\uFFFD from worker t (p): a\uFFFD"},
    };
    // Only the control character itself is replaced, so the printable rest of an escape sequence
    // stays as text: ESC followed by "[2J" becomes " [2J". Without a tab the pane id appears
    // twice, and both places must be cleaned.
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.what);
        EXPECT_EQ(EscalationAnswer::message(testCase.questionID, testCase.tab, testCase.pane, testCase.answer),
                  testCase.expected);
    }
}

} // namespace
} // namespace velquin
