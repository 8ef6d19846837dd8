/*
 * Pins down how a terminal screen is read as a prompt: single option lines first, then
 * descriptions, titles, whole option lists, preview boxes, the region of the latest prompt, its
 * body and its tab bar. Most checks call PromptClassifier's parsers without an object, on screens
 * built from lines with joinLines, and compare the result with a value made by a small builder
 * such as terminalOption or step. Screen text is matched by characters and columns, so the spaces
 * and code points in the literals are part of each case. Two table-driven suites print only their
 * case names. The last test alone builds a classifier and follows one call through the adapter
 * registry to an adapter that records what it received.
 */
#include "HerdrClient/Prompts/PromptClassifier.h"
#include "HerdrClient/Prompts/GenericScreenAdapter.h"

#include "support/PromptPrinting.h"
#include "support/ScreenFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace velquin;

namespace {

using Lines = std::vector<std::string>;
using ParsedOption = PromptClassifier::ParsedOption;

// A newline goes only between lines, so the text ends without one unless the last entry is empty:
// {"2. D", ""} gives "2. D\n". Region cases rely on this to show that a trailing blank line
// survives.
std::string joinLines(const Lines &lines)
{
    std::string text;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (index > 0)
            text += '\n';
        text += lines[index];
    }
    return text;
}

// Turns the table's C string into the std::string that GoogleTest wants from a name generator. The
// names become part of the test name, so they must be unique within a suite and hold only letters,
// digits and underscores.
std::string caseName(const char *name) { return name; }

// ---- option lines ------------------------------------------------------------------------

struct OptionLineCase {
    const char *name;
    std::string line;
    // Empty when the line must not be read as an option at all.
    std::optional<ParsedOption> expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as OptionLineCase. Failures then show the case name instead of a dump of the struct.
void PrintTo(const OptionLineCase &value, std::ostream *out) { *out << value.name; }

// Leaving out checked means the line shows no box, which is different from false, a box that is
// shown but not ticked.
ParsedOption parsed(std::int64_t number, std::string label, bool selected, std::optional<bool> checked = std::nullopt)
{
    return ParsedOption{.number = number, .label = std::move(label), .selected = selected, .checked = checked};
}

// Empty on purpose: it only binds the parameter type, so that TEST_P and the table below can refer
// to the same suite.
class ParseOptionLineTest : public ::testing::TestWithParam<OptionLineCase> {};

// Compares whole optionals, so a rejected line and a wrong field both fail through the one
// expectation.
TEST_P(ParseOptionLineTest, ReadsNumberLabelMarksAndCheckBox)
{
    EXPECT_EQ(PromptClassifier::parseOptionLine(GetParam().line), GetParam().expected);
}

// A single digit and a dot make an option, with or without a space after the dot, so "1.5 GB free"
// reads as option 1 labelled "5 GB free". A leading cursor or a trailing heavy check selects the
// row; a box sets checked, and content other than a check mark or x, as in "[ok]", counts as
// unticked. An unclosed "[x" stays in the label. The last Esc hint is cut with what follows it, so
// "Stop (esc) or (ESC) now" leaves "Stop (esc) or". If nothing remains for a label, as in "1.
// (esc)", the line is no option.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseOptionLineTest,
    ::testing::Values(OptionLineCase{"cursor", "\u276F 1. Yes", parsed(1, "Yes", true)},
                      OptionLineCase{"checkedBox", "  2. [x] Lint", parsed(2, "Lint", false, true)},
                      OptionLineCase{"uncheckedBox", "3. [ ] Tests", parsed(3, "Tests", false, false)},
                      OptionLineCase{"checkMarkInBox", "1. [\u2713] Done", parsed(1, "Done", false, true)},
                      OptionLineCase{"upperCaseX", "1. [X] Upper", parsed(1, "Upper", false, true)},
                      OptionLineCase{"otherBoxContent", "1. [ok] Other", parsed(1, "Other", false, false)},
                      OptionLineCase{"unclosedBox", "1. [x Unclosed", parsed(1, "[x Unclosed", false)},
                      OptionLineCase{"trailingHeavyCheck", "4. Sonnet \u2714", parsed(4, "Sonnet", true)},
                      OptionLineCase{"bothTrailingChecks", "4. Pick \u2713 \u2714", parsed(4, "Pick", true)},
                      OptionLineCase{"singleAngleQuote", "\u203A 2. No", parsed(2, "No", true)},
                      OptionLineCase{"greaterThan", "> 3. Maybe", parsed(3, "Maybe", true)},
                      OptionLineCase{"twoMarks", "\u276F \u203A 2. x", parsed(2, "x", true)},
                      OptionLineCase{"escHint", "1. Cancel (Esc)", parsed(1, "Cancel", false)},
                      OptionLineCase{"lastEscHint", "1. Stop (esc) or (ESC) now", parsed(1, "Stop (esc) or", false)},
                      OptionLineCase{"zero", "0. Zero", parsed(0, "Zero", false)},
                      OptionLineCase{"noSpaceAfterDot", "1.x", parsed(1, "x", false)},
                      OptionLineCase{"decimal", "1.5 GB free", parsed(1, "5 GB free", false)},
                      OptionLineCase{"tabIndented", "\t7. Tab", parsed(7, "Tab", false)},
                      OptionLineCase{"insideABox", " \u2502 \u276F 1. Yes      \u2502", parsed(1, "Yes", true)},
                      OptionLineCase{"insideAHeavyBox", "\u2503   2. No \u2503", parsed(2, "No", false)},
                      OptionLineCase{"emptyLabel", "1.", std::nullopt},
                      OptionLineCase{"onlyEscHint", "1. (esc)", std::nullopt},
                      OptionLineCase{"twoDigits", "10. Ten", std::nullopt},
                      OptionLineCase{"letter", "a. b", std::nullopt}, OptionLineCase{"noDot", "1 Yes", std::nullopt},
                      OptionLineCase{"digitWithMark", "1\u0301. x", std::nullopt},
                      OptionLineCase{"blank", "   ", std::nullopt}),
    [](const auto &info) { return caseName(info.param.name); });

TEST(PromptClassifierFooterTest, RecognisesFooterPhrasesInAnyCase)
{
    EXPECT_TRUE(PromptClassifier::isInteractionFooter("Enter to select \u00B7 \u2191/\u2193 to navigate"));
    EXPECT_TRUE(PromptClassifier::isInteractionFooter("ESC TO CANCEL"));
    EXPECT_TRUE(PromptClassifier::isInteractionFooter("esc to interrupt"));
    // Mentioning a key is not enough: the line needs one of the known footer phrases.
    EXPECT_FALSE(PromptClassifier::isInteractionFooter("Press enter"));
}

// ---- descriptions and titles ---------------------------------------------------------------

TEST(OptionDescriptionLinesTest, KeepsIndentedLinesAndInnerBlanks)
{
    // The blank between the two description lines is kept, while the blank before the footer is
    // dropped, so trailing blanks never reach the description.
    const Lines lines{"1. A", "   first", "", "   second", "", "Esc to cancel"};
    EXPECT_EQ(PromptClassifier::optionDescriptionLines(lines, 0), (Lines{"first", "", "second"}));
}

TEST(OptionDescriptionLinesTest, StopsAtUnindentedLinesOptionsAndFooters)
{
    // Once an unindented line ends the description, the indented "y" after it is not picked up
    // again.
    EXPECT_EQ(PromptClassifier::optionDescriptionLines({"1. A", "  x", "plain", "  y"}, 0), Lines{"x"});
    EXPECT_EQ(PromptClassifier::optionDescriptionLines({"1. A", "  x", "  2. B", "  y"}, 0), Lines{"x"});
    EXPECT_EQ(PromptClassifier::optionDescriptionLines({"1. A", "\tx", "  enter to select"}, 0), Lines{"x"});
    // One space is too little indentation for a description; two spaces or a tab are enough, as
    // the lines above show.
    EXPECT_EQ(PromptClassifier::optionDescriptionLines({"1. A", " one space"}, 0), Lines{});
    // The second argument is the index of the option's own line. Pointing at the last line, or
    // past the end as in the next check, gives an empty list and not an error.
    EXPECT_EQ(PromptClassifier::optionDescriptionLines({"1. A", "  x"}, 1), Lines{});
    EXPECT_EQ(PromptClassifier::optionDescriptionLines({"1. A"}, 5), Lines{});
}

TEST(OptionDescriptionLinesTest, EndsAtALineThatStartsWhereTheNumbersStand)
{
    // Option 2 squeezed until its number ran into its text is no description of option 1.
    const Lines lines{" \u276F 1. Yes", "   2Yes, don't ask again for", "     npm run lint", "   3. No"};
    EXPECT_EQ(PromptClassifier::optionDescriptionLines(lines, 0), Lines{});
    // Here the text starts in column 4, one past the digit in column 3, and that single column is
    // enough to make it a description.
    EXPECT_EQ(PromptClassifier::optionDescriptionLines({" \u276F 1. Yes", "    wrapped tail"}, 0),
              Lines{"wrapped tail"});
}

TEST(ShownOptionNumbersTest, ReadsEveryNumberOrNone)
{
    // The parser takes one text, so the lines are joined here to keep the cases readable.
    const auto numbers = [](const Lines &lines) { return PromptClassifier::shownOptionNumbers(joinLines(lines)); };
    using Numbers = std::optional<std::vector<std::int64_t>>;
    // "10 minutes" begins with digits but stands in column 5, past the numbers' column 2, so it is
    // description text and does not make the reading fail.
    EXPECT_EQ(numbers({"Pick?", "\u276F 1. A", "     10 minutes, described", "  2. B", "  3. C"}),
              (Numbers{{1, 2, 3}}));
    // Gaps are reported as shown; a numbered line that reads as no option hides a number, unless
    // it is the next option squeezed until its number ran into its text.
    EXPECT_EQ(numbers({"Pick?", "  1. A", "  3. C"}), (Numbers{{1, 3}}));
    // "2A" stands in the numbers' column and 2 is what follows 1, so it counts as a squeezed
    // option 2. In the next case "5A" stands in the same column, but 5 does not follow 1, so the
    // whole answer is empty and not a list with a hole in it.
    EXPECT_EQ(numbers({"Pick?", " \u276F 1. A", "   2A, squeezed", "   3. C"}), (Numbers{{1, 2, 3}}));
    EXPECT_EQ(numbers({"Pick?", " \u276F 1. A", "   5A, squeezed", "   3. C"}), std::nullopt);
    // Option lines carry one digit, so "10. Ten" cannot be read as an option. Returning {1, 2}
    // would hide that the screen shows more choices, hence no answer.
    EXPECT_EQ(numbers({"Pick?", "  1. A", "  2. B", "  10. Ten"}), std::nullopt);
    // Lines above the options and below their footer are not options.
    EXPECT_EQ(numbers({"3 files", "Pick?", "  1. A", "  2. B", "Esc to cancel", " 2 files changed"}),
              (Numbers{{1, 2}}));
}

TEST(QuestionTitleIndexTest, SkipsBlanksRulesAndTabBars)
{
    // From the option at index 6 the search climbs past a tab bar, three styles of rule and a
    // blank until it reaches "Title" at index 0. Very short rules count here, even one of two
    // dashes.
    const Lines lines{"Title",        "",    "\u2500\u2500\u2500\u2500",
                      "\u2014\u2014", "---", "\u2612 Scope  \u25A1 Tests  \u2714 Submit",
                      "1. Yes"};
    EXPECT_EQ(PromptClassifier::questionTitleIndex(lines, 6), 0u);
    // Index 0 has nothing above it, so there is no title.
    EXPECT_EQ(PromptClassifier::questionTitleIndex(lines, 0), std::nullopt);
    EXPECT_EQ(PromptClassifier::questionTitleIndex({"", "----", "1. Yes"}, 2), std::nullopt);
    // A line with a letter between its dashes is text and not a rule, so it can be a title.
    EXPECT_EQ(PromptClassifier::questionTitleIndex({"a", "- x -", "1. Yes"}, 2), 1u);
    EXPECT_EQ(PromptClassifier::questionTitleIndex({"Title", "\u2610 Scope  \u2714 Submit", "1. Yes"}, 2), 0u);
}

TEST(ParseQuestionTitleTest, TakesTheLineAboveTheFirstOption)
{
    // The title comes back trimmed, and the blank line between it and the options is skipped.
    // "Later?" is passed over because only the first option on the screen matters.
    EXPECT_EQ(
        PromptClassifier::parseQuestionTitle("  Do you want to proceed?  \n\n\u276F 1. Yes\n  2. No\nLater?\n1. Again"),
        "Do you want to proceed?");
    // With only a rule above the first option the answer is empty; the search does not move on to
    // "Q?" above the second one.
    EXPECT_EQ(PromptClassifier::parseQuestionTitle("\u2500\u2500\u2500\n1. Yes\nQ?\n2. No"), std::nullopt);
    EXPECT_EQ(PromptClassifier::parseQuestionTitle("no options here"), std::nullopt);
}

// ---- option lists and preview boxes --------------------------------------------------------

ParsedTerminalOption terminalOption(std::string label, bool selected = false,
                                    std::optional<std::string> description = std::nullopt,
                                    std::optional<bool> checked = std::nullopt, bool textEntry = false,
                                    bool submit = false)
{
    // With the defaults this is a plain row: not selected, no description, no box, neither a text
    // field nor a submit row. Expected values therefore name only what differs.
    return ParsedTerminalOption{.label = std::move(label),
                                .description = std::move(description),
                                .isSelected = selected,
                                .isChecked = checked,
                                .isTextEntry = textEntry,
                                .isSubmit = submit};
}

TEST(ParseNumberedOptionsTest, ReadsOptionsWithDescriptionsAndTextEntries)
{
    // The numbers jump from 5 to 7, and the list is still read to its end; the parsed options
    // carry no number, so a caller that needs it must use shownOptionNumbers. Two rows come out
    // selected, "Lint" by the cursor and "Later" by its trailing check, so selection is not
    // exclusive.
    const std::string region = joinLines({
        "Which checks?",
        "\u276F 1. [x] Lint",
        "     fast",
        "  2. [ ] Tests",
        "  3. Type something.",
        "  4. Chat about this",
        "  5. Done",
        "     submit",
        "  7. Later \u2714",
        "Enter to select",
    });
    // Only "Type something" opens a field: "Chat about this" is an answer like any other.
    EXPECT_EQ(PromptClassifier::parseNumberedOptions(region),
              (std::vector<ParsedTerminalOption>{
                  terminalOption("Lint", true, "fast", true),
                  terminalOption("Tests", false, std::nullopt, false),
                  terminalOption("Type something.", false, std::nullopt, std::nullopt, true),
                  terminalOption("Chat about this"),
                  terminalOption("Done", false, "submit"),
                  terminalOption("Later", true),
              }));
}

// Claude Code 2.1.347 ends a multi-select's list with a bare "Submit" row, indented like a
// description of the row above it.
TEST(ParseNumberedOptionsTest, ABareSubmitRowUnderBoxesIsTheirSubmit)
{
    // Keeps the screen fixed apart from the submit row, so the first two cases differ only in
    // whether the cursor stands on it.
    const auto boxes = [](const std::string &submitRow) {
        return joinLines({
            "  Which checks should run before a release?",
            "  \u276F 1. [ ] Lint",
            "           Style and static checks",
            "    2. [\u2714] Type something else",
            submitRow,
            "",
            "  \u2191/\u2193 to navigate \u00B7 space to toggle \u00B7 esc to cancel",
        });
    };
    // The indented "Submit" would normally become the description of the row above. Boxes on the
    // rows turn it into an option of its own, with isSubmit set and isChecked empty because it
    // shows no box. The third case has the same line without boxes and keeps it as a description.
    const struct {
        const char *name;
        std::string region;
        std::vector<ParsedTerminalOption> options;
    } cases[] = {
        {"under the boxes",
         boxes("       Submit"),
         {terminalOption("Lint", true, "Style and static checks", false),
          terminalOption("Type something else", false, std::nullopt, true, true),
          terminalOption("Submit", false, std::nullopt, std::nullopt, false, true)}},
        {"with the cursor on it",
         boxes("  \u276F    Submit"),
         {terminalOption("Lint", true, "Style and static checks", false),
          terminalOption("Type something else", false, std::nullopt, true, true),
          terminalOption("Submit", true, std::nullopt, std::nullopt, false, true)}},
        // Without boxes the same line is a description.
        {"under plain options",
         joinLines({"Q?", "  1. Yes", "  2. Done", "       Submit", "Enter to select"}),
         {terminalOption("Yes"), terminalOption("Done", false, "Submit")}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The width of 120 is far beyond the length of these rows, so none of them looks wrapped
        // and the line under "Lint" stays a description.
        EXPECT_EQ(PromptClassifier::parseNumberedOptions(testCase.region, 120), testCase.options);
    }
}

TEST(ParseNumberedOptionsTest, JoinsTheLinesALabelWrappedOntoAtThePanesEdge)
{
    // 40 columns: the first option's line is full, so "wrapped" could not have fitted on it.
    const std::string full = "  1. Yes, and always allow this tool for";
    // A line joins the label when its first word could not have fitted after the previous line.
    // After the full 40 columns "wrapped" cannot fit, so it joins; that line is only 17 columns
    // long, so "a" would have fitted and starts the description. "Yes, and always allow" ends at
    // column 26, and " it" would bring it to 29, so "it" is a description as well. The Esc hint is
    // removed after joining, or "(esc)" would stay in the label.
    const struct {
        const char *name;
        Lines lines;
        std::vector<ParsedTerminalOption> options;
    } cases[] = {
        {"wrapped label",
         {"Q?", full, "     wrapped tail", "  2. No"},
         {terminalOption("Yes, and always allow this tool for wrapped tail"), terminalOption("No")}},
        {"wrapped label, then its description",
         {"Q?", full, "     wrapped tail", "     a description", "  2. No"},
         {terminalOption("Yes, and always allow this tool for wrapped tail", false, "a description"),
          terminalOption("No")}},
        {"short label keeps its description",
         {"Q?", "  1. Yes", "     a description", "  2. No"},
         {terminalOption("Yes", false, "a description"), terminalOption("No")}},
        {"the next word would have fitted",
         {"Q?", "  1. Yes, and always allow", "     it"},
         {terminalOption("Yes, and always allow", false, "it")}},
        {"the key hint wrapped with the label",
         {"Q?", full, "     me (esc)"},
         {terminalOption("Yes, and always allow this tool for me")}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(PromptClassifier::parseNumberedOptions(joinLines(testCase.lines), 40), testCase.options);
    }
    // Without the pane's width every indented line is a description.
    EXPECT_EQ(PromptClassifier::parseNumberedOptions(joinLines({"Q?", full, "     wrapped tail"})),
              std::vector<ParsedTerminalOption>{
                  terminalOption("Yes, and always allow this tool for", false, "wrapped tail")});
}

TEST(ParseNumberedOptionsTest, ASqueezedRowIsARow)
{
    // At 60 columns Claude drops the dot of a long option: "2Yes, …" in the numbers' column.
    const std::string region = joinLines({"Do you want to proceed?", " \u276F 1. Yes",
                                          "   2Yes, don't ask again for npm run lint", "   3. No", "Esc to cancel"});
    EXPECT_EQ(PromptClassifier::parseNumberedOptions(region),
              (std::vector<ParsedTerminalOption>{terminalOption("Yes", true),
                                                 terminalOption("Yes, don't ask again for npm run lint"),
                                                 terminalOption("No")}));
    // A line with the wrong number, or indented past the numbers, stays out.
    EXPECT_EQ(PromptClassifier::parseNumberedOptions(joinLines({"Q?", "  1. Yes", "  4Ever", "  2. No"})).size(), 2u);
    // "2FA codes" has the right number but starts in column 5 where the digits stand in column 2,
    // so it describes option 1.
    EXPECT_EQ(PromptClassifier::parseNumberedOptions(joinLines({"Q?", "  1. Yes", "     2FA codes", "  2. No"})),
              (std::vector<ParsedTerminalOption>{terminalOption("Yes", false, "2FA codes"), terminalOption("No")}));
}

TEST(ParseNumberedOptionsTest, CrLfLinesAreOneLine)
{
    // The same text gives two options with bare line feeds and none with carriage returns before
    // them. A caller holding such text has to convert it first, or the prompt goes unnoticed;
    // latestInteractionRegion behaves the same way.
    EXPECT_EQ(PromptClassifier::parseNumberedOptions("Q?\r\n1. Yes\r\n2. No"), std::vector<ParsedTerminalOption>{});
    EXPECT_EQ(PromptClassifier::parseNumberedOptions("Q?\n1. Yes\n2. No").size(), 2u);
    EXPECT_EQ(PromptClassifier::latestInteractionRegion("Q?\r\n1. Yes\r\n2. No"), std::nullopt);
}

// A preview box whose top corner stands `column` characters into the first option line.
Lines previewScreen(int column, bool blankBox = false)
{
    // Both option texts are 10 characters long, so a gap of column - 10 puts the box's left edge
    // at the wanted column in each line. The column must be at least 10: a smaller one would go
    // negative and become a huge size in the cast.
    const std::string gap(static_cast<std::size_t>(column - 10), ' ');
    // Lines without option text need the full padding to keep the box's edge straight.
    const std::string pad(static_cast<std::size_t>(column), ' ');
    return Lines{
        "\u276F 1. Alpha" + gap + "\u250C\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2510",
        "  2. Beta " + gap + (blankBox ? "\u2502        \u2502" : "\u2502 one    \u2502"),
        pad + (blankBox ? "\u2502        \u2502" : "\u2502 two    \u2502"),
        pad + "\u2514\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2518",
        "Enter to select",
    };
}

TEST(PreviewColumnTest, BoxTwelveCharactersInIsCutOffAsPreview)
{
    // Twelve characters is the smallest offset at which the box counts as a separate column.
    // Together with the test at eleven this fixes the boundary from both sides.
    const std::string region = joinLines(previewScreen(12));
    EXPECT_EQ(PromptClassifier::parseNumberedOptions(region),
              (std::vector<ParsedTerminalOption>{terminalOption("Alpha", true), terminalOption("Beta")}));
    // Borders and the padding inside the box are gone, and the rows are joined with a newline.
    EXPECT_EQ(PromptClassifier::selectedChoicePreview(region), "one\ntwo");
}

TEST(PreviewColumnTest, BoxElevenCharactersInStaysInTheLabel)
{
    // One column less, and the corner and line characters are taken as part of the label, with no
    // preview to offer.
    const std::string region = joinLines(previewScreen(11));
    const auto options = PromptClassifier::parseNumberedOptions(region);
    // An ASSERT, because the next line indexes the vector and must not run on an empty one.
    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(options[0].label, "Alpha \u250C\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2510");
    EXPECT_EQ(PromptClassifier::selectedChoicePreview(region), std::nullopt);
}

TEST(PreviewColumnTest, BlankBoxGivesNoPreviewButStillCutsTheColumn)
{
    const auto layout = PromptClassifier::splitChoiceAndPreviewColumns(previewScreen(12, true));
    // The cut falls after 12 characters on every line, the footer included, so "Enter to select"
    // becomes "Enter to sel". It counts characters and not bytes, as the cursor sign takes three
    // bytes in UTF-8. The choice lines keep their trailing spaces.
    EXPECT_EQ(layout.choiceLines,
              (Lines{"\u276F 1. Alpha  ", "  2. Beta   ", std::string(12, ' '), std::string(12, ' '), "Enter to sel"}));
    // A box without text gives an empty optional and not a preview of blank lines.
    EXPECT_EQ(layout.previewLines, std::nullopt);
}

TEST(PreviewColumnTest, CleanBoxKeepsTheInsideOfTheFirstBox)
{
    // Reading starts at the top corner and stops at the bottom one, so "noise before" and "after"
    // stay out. In between only lines with a side border count: "stray" and the blank line are
    // dropped. A right border is not required, as "b" shows.
    EXPECT_EQ(PromptClassifier::cleanBoxPreview({
                  "noise before",
                  "\u256D\u2500\u2500\u256E",
                  "\u2502 a \u2502",
                  "stray",
                  "\u2503 b",
                  "",
                  "\u2570\u2500\u2500\u256F",
                  "\u2502 after \u2502",
              }),
              (Lines{"a", "b"}));
    // A box still open at the end of the input keeps what was read so far, which matters when the
    // screen cuts it off.
    EXPECT_EQ(PromptClassifier::cleanBoxPreview({"\u250F", "\u2502 open"}), Lines{"open"});
    // A side border with no top corner before it is outside any box.
    EXPECT_EQ(PromptClassifier::cleanBoxPreview({"\u2502 outside"}), Lines{});
}

// ---- prompt regions ----------------------------------------------------------------------

struct RegionCase {
    const char *name;
    Lines screen;
    // Empty when the screen must yield no prompt, which is different from a region holding no
    // lines.
    std::optional<Lines> region;
};

void PrintTo(const RegionCase &value, std::ostream *out) { *out << value.name; }

// Carries the parameter type for the region table and needs no set-up of its own.
class LatestInteractionRegionTest : public ::testing::TestWithParam<RegionCase> {};

TEST_P(LatestInteractionRegionTest, FindsWhereTheLatestPromptStarts)
{
    // Joins the expected lines in the same way as the screen, so the comparison also covers blank
    // lines and a trailing newline. The absent region stays absent and does not turn into an empty
    // string.
    const std::optional<std::string> expected =
        GetParam().region ? std::optional<std::string>(joinLines(*GetParam().region)) : std::nullopt;
    EXPECT_EQ(PromptClassifier::latestInteractionRegion(joinLines(GetParam().screen)), expected);
}

// Ten characters are long enough for a rule that can move the start of a region; the seven in
// "shortRuleIsNoRule" are not. Title search is less strict and skips shorter rules.
const std::string rule10 = "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500";
const std::string dashed10 = "\u254C\u254C\u254C\u254C\u254C\u254C\u254C\u254C\u254C\u254C";

// A region runs from its start to the end of the screen and needs an option 1 with a title above
// it. It normally starts at the title. A rule with text between it and the title moves the start
// to the line above the rule, or to the rule itself when it is the first line; blanks alone do
// not. With two dashed rules the start is two lines above the first, with one it is a single line
// above. A tab bar is included too, but not for "Do you want to go?", which starts at its own
// line.
INSTANTIATE_TEST_SUITE_P(
    Cases, LatestInteractionRegionTest,
    ::testing::Values(
        RegionCase{"permission",
                   {"old text", "Do you want to proceed?", "\u276F 1. Yes", "  2. No", "Esc to cancel"},
                   Lines{"Do you want to proceed?", "\u276F 1. Yes", "  2. No", "Esc to cancel"}},
        RegionCase{"laterListWins",
                   {"First?", "1. A", "2. B", "", "Second?", "1. C", "2. D", ""},
                   Lines{"Second?", "1. C", "2. D", ""}},
        RegionCase{"nothingAboveButRules", {"", rule10, "", "1. Yes", "2. No"}, std::nullopt},
        RegionCase{"noFirstOption", {"Pick", "2. B", "3. C"}, std::nullopt},
        RegionCase{"ruleWithTextBetween",
                   {"intro", "header line", rule10, "context", "Pick one", "1. A", "2. B"},
                   Lines{"header line", rule10, "context", "Pick one", "1. A", "2. B"}},
        RegionCase{"ruleWithBlanksBetween", {"intro", rule10, "", " ", "Pick one", "1. A"}, Lines{"Pick one", "1. A"}},
        RegionCase{
            "ruleOnFirstLine", {rule10, "context", "Pick one", "1. A"}, Lines{rule10, "context", "Pick one", "1. A"}},
        RegionCase{"shortRuleIsNoRule",
                   {"x", "\u2500\u2500\u2500\u2500\u2500\u2500\u2500", "y", "Title", "1. A"},
                   Lines{"Title", "1. A"}},
        RegionCase{"twoDashedRules",
                   {"a", "b", "Edit file", dashed10, " 12 -old", dashed10, "Do you want to make this edit?",
                    "\u276F 1. Yes", "2. No"},
                   Lines{"b", "Edit file", dashed10, " 12 -old", dashed10, "Do you want to make this edit?",
                         "\u276F 1. Yes", "2. No"}},
        RegionCase{"oneDashedRule",
                   {"a", "b", dashed10, "diff", "Do you want to make this edit?", "1. Yes"},
                   Lines{"b", dashed10, "diff", "Do you want to make this edit?", "1. Yes"}},
        RegionCase{"tabBar",
                   {"noise", "\u2190 \u2612 Scope  \u25A1 Tests  \u2714 Submit \u2192", "", "Which tests?",
                    "\u276F 1. Unit", "2. All"},
                   Lines{"\u2190 \u2612 Scope  \u25A1 Tests  \u2714 Submit \u2192", "", "Which tests?",
                         "\u276F 1. Unit", "2. All"}},
        // Current Claude versions draw an unanswered tab as U+2610.
        RegionCase{"ballotBoxTabBar",
                   {"noise", "\u2190 \u2610 Scope  \u2610 Tests  \u2714 Submit \u2192", "", "Which tests?",
                    "\u276F 1. Unit", "2. All"},
                   Lines{"\u2190 \u2610 Scope  \u2610 Tests  \u2714 Submit \u2192", "", "Which tests?",
                         "\u276F 1. Unit", "2. All"}},
        RegionCase{"permissionIgnoresTabBar",
                   {"\u25A1 A  \u2714 Submit", "text", "Do you want to go?", "1. Yes"},
                   Lines{"Do you want to go?", "1. Yes"}}),
    [](const auto &info) { return caseName(info.param.name); });

// ---- body ----------------------------------------------------------------------------------

TEST(InteractionBodyTest, KeepsMeaningfulLinesOnly)
{
    // Each line stands for one kind of input: styled text, a footer, a rule, an option, the title,
    // a tab bar, a key hint, and text ending in an ideographic space. Only the first and last are
    // body text in both checks, and they come out without escape codes or outer spaces.
    const std::string text = joinLines({
        "\x1B[1mPlan\x1B[0m the migration",
        "Enter to select \u00B7 \u2191/\u2193 to navigate",
        "\u2500\u2500\u2500\u2500",
        "1. Yes",
        "  Do you want to proceed?  ",
        "\u2612 Scope  \u2714 Submit",
        "Tab to amend",
        "   and keep the data\u3000",
    });
    // The title given here has no surrounding spaces while the screen line has, so the match is
    // made on trimmed text. Without a title, as in the next check, that line stays in the body.
    EXPECT_EQ(PromptClassifier::interactionBody(text, std::string("Do you want to proceed?")),
              "Plan the migration\nand keep the data");
    EXPECT_EQ(PromptClassifier::interactionBody(text, std::nullopt),
              "Plan the migration\nDo you want to proceed?\nand keep the data");
    // When filtering leaves nothing, the result is an empty optional, so callers need not test for
    // an empty string.
    EXPECT_EQ(PromptClassifier::interactionBody("----\n\n1. Yes\nEsc to cancel", std::nullopt), std::nullopt);
}

// ---- wizard tabs -------------------------------------------------------------------------

ParsedTerminalStep step(std::string label, bool answered, bool submit, bool current)
{
    // Written with named fields because three bools in a row are easy to swap; the calls below
    // pass them in the order answered, submit, current.
    return ParsedTerminalStep{
        .label = std::move(label), .isAnswered = answered, .isSubmit = submit, .isCurrent = current};
}

TEST(ParseWizardStepsTest, ReadsTabsWithTheirState)
{
    // The bar itself does not say which tab is open, so isCurrent comes from matching the label
    // passed in. The crossed box marks an answered tab. The check before "Submit" belongs to the
    // submit tab and does not make it answered, and the arrows at the ends are left out.
    EXPECT_EQ(PromptClassifier::parseWizardSteps("\u2190 \u2612 Scope  \u25A1 Tests  \u2714 Submit \u2192",
                                                 std::string("Tests")),
              (std::vector<ParsedTerminalStep>{step("Scope", true, false, false), step("Tests", false, false, true),
                                               step("Submit", false, true, false)}));
    // The bar need not be the first line, and escape codes or a carriage return inside it do not
    // reach the labels. With no label given, no step is current.
    EXPECT_EQ(PromptClassifier::parseWizardSteps("Question\n\x1B[1m\u2611 One\x1B[0m   \u25A1 Two\r  \u2714 Submit",
                                                 std::nullopt),
              (std::vector<ParsedTerminalStep>{step("One", true, false, false), step("Two", false, false, false),
                                               step("Submit", false, true, false)}));
}

TEST(ParseWizardStepsTest, TakesTheBallotBoxAsAnUnansweredTab)
{
    // Both boxes, U+25A1 and U+2610, mark an unanswered tab and stay out of the labels.
    EXPECT_EQ(PromptClassifier::parseWizardSteps("\u2190  \u2610 Scope  \u2610 Tests  \u2714 Submit  \u2192",
                                                 std::string("Scope")),
              (std::vector<ParsedTerminalStep>{step("Scope", false, false, true), step("Tests", false, false, false),
                                               step("Submit", false, true, false)}));
    // One bar may mix both kinds of empty box, and they mean the same.
    EXPECT_EQ(
        PromptClassifier::parseWizardSteps("\u2612 Scope  \u2610 Tests  \u25A1 Rollout  \u2714 Submit", std::nullopt),
        (std::vector<ParsedTerminalStep>{step("Scope", true, false, false), step("Tests", false, false, false),
                                         step("Rollout", false, false, false), step("Submit", false, true, false)}));
}

TEST(ParseWizardStepsTest, SkipsLinesWithTooFewTooManyOrUnreadableTabs)
{
    // Nine tabs including "Submit", one above the limit that the next string just meets.
    const std::string nine =
        "\u25A1 A  \u25A1 B  \u25A1 C  \u25A1 D  \u25A1 E  \u25A1 F  \u25A1 G  \u25A1 H  \u2714 Submit";
    const std::string eight = "\u25A1 A  \u25A1 B  \u25A1 C  \u25A1 D  \u25A1 E  \u25A1 F  \u25A1 G  \u2714 Submit";
    // Labels may be 40 characters long; at 41 the whole line is refused, not just the long tab.
    const std::string longLabel = "\u25A1 " + std::string(41, 'x') + "  \u2714 Submit";
    const std::string longestLabel = "\u25A1 " + std::string(40, 'x') + "  \u2714 Submit";
    // "Submit" alone is no wizard: at least one more tab is needed.
    EXPECT_TRUE(PromptClassifier::parseWizardSteps("\u25A1 Submit", std::nullopt).empty());
    EXPECT_TRUE(PromptClassifier::parseWizardSteps(nine, std::nullopt).empty());
    EXPECT_EQ(PromptClassifier::parseWizardSteps(eight, std::nullopt).size(), 8u);
    EXPECT_TRUE(PromptClassifier::parseWizardSteps(longLabel, std::nullopt).empty());
    EXPECT_EQ(PromptClassifier::parseWizardSteps(longestLabel, std::nullopt).size(), 2u);
    // A label without a letter is not readable as a tab, and in the next check the names have no
    // boxes or marks to show that they are tabs.
    EXPECT_TRUE(PromptClassifier::parseWizardSteps("\u25A1 123  \u2714 Submit", std::nullopt).empty());
    EXPECT_TRUE(PromptClassifier::parseWizardSteps("A  B  Submit", std::nullopt).empty());
    // A later tab bar is read when an earlier one gives up.
    EXPECT_EQ(PromptClassifier::parseWizardSteps(nine + "\n\u25A1 Q  \u2714 Submit", std::string("Q")),
              (std::vector<ParsedTerminalStep>{step("Q", false, false, true), step("Submit", false, true, false)}));
}

// Claude Code 2.1.347: "Ask", the question tabs (a check mark after an answered one) and
// "Submit", set apart by wide gaps and without boxes.
TEST(ParseWizardStepsTest, ReadsTodaysAskTabBar)
{
    // "Ask" opens the bar but is not a step. The check mark follows the label here, where the
    // boxed bars put their mark before it, and it makes "Region" answered without staying in its
    // label.
    EXPECT_EQ(PromptClassifier::parseWizardSteps("  Ask  Region \u2714   Traffic   Submit", std::string("Traffic")),
              (std::vector<ParsedTerminalStep>{step("Region", true, false, false), step("Traffic", false, false, true),
                                               step("Submit", false, true, false)}));
    EXPECT_TRUE(PromptClassifier::isTabBarLine("  Ask  Region   Traffic   Submit"));
    // Not a tab bar: no "Ask" first, no "Submit" last, or a sentence.
    EXPECT_FALSE(PromptClassifier::isTabBarLine("  Region   Traffic   Submit"));
    EXPECT_FALSE(PromptClassifier::isTabBarLine("  Ask  Region   Traffic"));
    EXPECT_FALSE(PromptClassifier::isTabBarLine("Ask them to Submit the form"));
    // The header is what follows the middle dot. In the next check there is no dot, so a sentence
    // starting with "Ask" gives no header.
    EXPECT_EQ(PromptClassifier::askHeader("  Ask \u00B7 Database"), "Database");
    EXPECT_EQ(PromptClassifier::askHeader("  Ask me anything"), std::nullopt);
}

TEST(HighlightedTabLabelTest, FindsTheFirstReverseVideoRunWithALetter)
{
    // The cases are written with a visible \e and decoded here, which keeps the colour codes
    // readable in the source.
    const auto label = [](const std::string &styled) {
        return PromptClassifier::highlightedTabLabel(test::decodeFixtureEscapes(styled));
    };
    // The 7 for reverse video is found beside another parameter in "1;7". "Ask" comes earlier but
    // is only bold, so it is not taken as the highlighted tab.
    EXPECT_EQ(label("  \\e[1mAsk\\e[0m  \\e[1;7m Region \\e[0m  Traffic   Submit"), "Region");
    EXPECT_EQ(label("\\e[7m Traffic \\e[27m"), "Traffic");
    // Palette colour 7 is a colour, not reverse video.
    EXPECT_EQ(label("\\e[38;5;7m Region \\e[0m"), std::nullopt);
    // The sevens are colour components here too, yet a label is found, because a true-colour
    // background is itself a highlight.
    EXPECT_EQ(label("\\e[48;2;7;7;7m Region \\e[0m"), "Region");
}

TEST(HighlightedTabLabelTest, FindsTheFirstTrueColourRunWithALetter)
{
    const auto label = [](const std::string &styled) {
        return PromptClassifier::highlightedTabLabel(test::decodeFixtureEscapes(styled));
    };
    // The box inside the run is stripped, so the label can be compared with those that
    // parseWizardSteps returns.
    EXPECT_EQ(label("  \\e[48;2;40;40;40m \u25A1 Tests \\e[0m"), "Tests");
    // The first coloured run holds only an arrow. Stopping there would give no label, so the
    // search goes on to the next run.
    EXPECT_EQ(label("\\e[48;2;1;2;3m\u203A\\e[0m \\e[48;2;1;2;3m Scope \\e[0m"), "Scope");
    // Nothing resets the colour, and the run simply lasts to the end of the text.
    EXPECT_EQ(label("\\e[48;2;9;9;9m\u00BB \u2714 Submit"), "Submit");
    // A foreground colour set first does not hide the background that follows it.
    EXPECT_EQ(label("  \\e[38;2;255;255;255m\\e[48;2;55;65;85m \u2610 Rollout \\e[0m"), "Rollout");
    // A background from the 256-colour palette is not taken as a highlight, unlike a true-colour
    // one.
    EXPECT_EQ(label("\\e[48;5;236m Tests \\e[0m"), std::nullopt);
    // A colour sequence cut off before its final "m" gives no label and must not be read past its
    // end.
    EXPECT_EQ(label("\\e[48;2;0;0;0"), std::nullopt);
    EXPECT_EQ(label("plain Tests"), std::nullopt);
}

// ---- the classifier value ----------------------------------------------------------------

// Records the input it was asked to parse.
class RecordingAdapter final : public ScreenAdapter {
public:
    // The test keeps the other reference to this slot. It needs one because the adapter is handed
    // to the registry as a shared pointer to const, leaving no other way to see what it recorded.
    explicit RecordingAdapter(std::shared_ptr<std::optional<ScreenAdapterInput>> seen) : seen_(std::move(seen)) {}
    const std::string &adapterID() const override { return id_; }
    const std::set<std::string> &agentIDs() const override { return names_; }
    // It is const, so it writes through the pointer and not to a member. Passing the input on to
    // GenericScreenAdapter gives the test a real result to check as well.
    PendingInteraction parse(const ScreenAdapterInput &input) const override
    {
        *seen_ = input;
        return GenericScreenAdapter().parse(input);
    }

private:
    std::shared_ptr<std::optional<ScreenAdapterInput>> seen_;
    // Both getters return references, so the values have to live in the adapter and cannot be
    // built inside the getters.
    std::string id_ = "recording";
    std::set<std::string> names_{"claude"};
};

TEST(PromptClassifierTest, ClassifiesThroughItsRegistry)
{
    // Starts as an empty optional, so a call that never reaches the adapter can be told from one
    // that passes empty fields.
    auto seen = std::make_shared<std::optional<ScreenAdapterInput>>();
    const PromptClassifier classifier(ScreenAdapterRegistry({std::make_shared<const RecordingAdapter>(seen)},
                                                            std::make_shared<GenericScreenAdapter>()));
    // Each argument has its own distinct value, so two swapped on the way to the adapter would
    // show up below.
    const PendingInteraction result = classifier.classifyInteraction("%1", std::string("claude"), "screen",
                                                                     std::string("styled"), 7u, std::string("Tests"));
    // Compares an optional with a plain value: if the adapter was never asked, the two are unequal
    // and the test fails without reading an absent input.
    EXPECT_EQ(*seen, (ScreenAdapterInput{.paneID = "%1",
                                         .agentID = "claude",
                                         .detectionText = "screen",
                                         .visibleANSIText = "styled",
                                         .paneRevision = 7u,
                                         .currentTabLabel = "Tests"}));
    // The body comes from the detection text "screen" and not from the styled text, which shows
    // that the adapter's result is handed back to the caller.
    EXPECT_EQ(result.body, "screen");
    EXPECT_EQ(classifier.registry().adapterID(std::string("claude")), "recording");
}

} // namespace
