/*
 * Feeds captured pi terminal screens to PiScreenAdapter and compares the PendingInteraction it
 * returns with an expected one, written out in full or checked field by field. Screens come from
 * fixture files or are built from lists of lines; piInput wraps the text as adapter input and
 * parsed reads it. Baseline prompts such as deployPrompt are changed in step with their screen, so
 * that a case differs from its baseline only where the screen does. Screens that merely resemble a
 * pi dialog must come back equal to GenericScreenAdapter's reading. Several tests also pass the
 * parsed prompt to InteractionResponsePlanner to check the keys and text that would answer it, and
 * the last ones call the adapter's static helpers directly.
 */
#include "HerdrClient/Prompts/PiScreenAdapter.h"

#include "HerdrClient/Interaction/InteractionPlanningError.h"
#include "HerdrClient/Interaction/InteractionResponsePlanner.h"
#include "HerdrClient/Prompts/GenericScreenAdapter.h"
#include "HerdrClient/Prompts/PromptClassifier.h"
#include "support/ScreenFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velquin {
namespace {

using Kind = InteractionChoiceKind;
using Capability = InteractionCapability;

// The pane ID and the revision go in through piInput and must come out unchanged in the expected
// prompts.
constexpr const char *paneID = "w1:t1:p2";
// Unsigned, as the adapter input takes it. The evidence holds a signed revision, so piEvidence
// casts it, which is lossless for 42; values that do not fit have their own test further down.
constexpr std::uint64_t revision = 42;

// The count is of pieces and not of bytes: a piece may be a character that takes several bytes in
// UTF-8. A count of zero gives an empty string.
std::string repeated(const std::string &piece, std::size_t count)
{
    std::string result;
    for (std::size_t index = 0; index < count; ++index)
        result += piece;
    return result;
}

// The horizontal line that pi draws above and below a dialog, 80 columns wide. It must stay above
// the block constants that copy it: objects at namespace scope are initialised in the order of
// their definitions, so a block defined earlier would copy a string that is not built yet.
const std::string rule = repeated("\u2500", 80);

std::string fixture(const std::string &name) { return test::loadScreenFixture("screens/pi/" + name); }

// Newlines stand only between the lines, so {"a", "b"} gives "a\nb" and an expected block ends
// with its footer and not with a line end. An empty list gives an empty string.
std::string joinedLines(const std::vector<std::string> &lines)
{
    std::string result;
    for (std::size_t index = 0; index < lines.size(); ++index)
        result += (index == 0 ? "" : "\n") + lines[index];
    return result;
}

// The text with its one occurrence of `from` replaced; fails the test when it is not there.
std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    // This finds the first occurrence and does not check that there is no second, so a pattern
    // must be long enough to be unique. The tab bar test relies on it to fill two equal
    // placeholders one after the other.
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << "missing: " << from;
    // EXPECT_NE records a failure and lets the function go on, so this check is still needed:
    // std::string::replace throws when it is given npos as its position. The text is then returned
    // as it came.
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// Without the second argument the adapter gets the plain text alone, as if no styled capture
// existed. The tab label is left empty; the one test about it sets the field itself.
ScreenAdapterInput piInput(std::string detectionText, std::optional<std::string> visibleANSIText = std::nullopt)
{
    return ScreenAdapterInput{
        .paneID = paneID,
        .agentID = "pi",
        .detectionText = std::move(detectionText),
        .visibleANSIText = std::move(visibleANSIText),
        .paneRevision = revision,
        .currentTabLabel = std::nullopt,
    };
}

// A new adapter is made for each call, so when two readings agree, this cannot come from something
// an instance remembered.
PendingInteraction parsed(const ScreenAdapterInput &input) { return PiScreenAdapter().parse(input); }

// The shortcut keys are left empty on purpose of comparison: a prompt that offered the row numbers
// as shortcuts would not equal the expected one.
InteractionChoice choice(Kind kind, std::string label, std::optional<std::string> description = std::nullopt,
                         std::optional<std::string> draft = std::nullopt)
{
    return InteractionChoice{.kind = kind,
                             .label = std::move(label),
                             .description = std::move(description),
                             .shortcutKeys = {},
                             .draft = std::move(draft)};
}

// The free-text row keeps this label even where typed text has taken its place on the screen. A
// row that shows "3. use the blue cluster" is expected as "Type something." with the draft "use
// the blue cluster".
InteractionChoice typeSomething(std::optional<std::string> draft = std::nullopt)
{
    return choice(Kind::textEntry, "Type something.", std::nullopt, std::move(draft));
}

InteractionStep step(std::string label, bool isAnswered = false, bool isSubmit = false)
{
    return InteractionStep{.label = std::move(label), .isAnswered = isAnswered, .isSubmit = isSubmit};
}

// The mechanism follows from the cursor. With a known row the way to another row can be counted in
// arrow presses; without one there is nothing to count from, so the expected mechanism is
// ambiguous. Both indices count from zero.
InteractionPresentation presentation(std::optional<std::int64_t> cursor,
                                     std::optional<std::int64_t> activeStep = std::nullopt)
{
    // This is the one place that ties the cursor to the mechanism for the expected prompts, so a
    // change to that rule in the adapter has to be made here too.
    return InteractionPresentation(cursor, {}, activeStep,
                                   cursor ? InteractionMechanism::arrowNavigate : InteractionMechanism::ambiguous,
                                   std::nullopt);
}

// Exact confidence and the provider "pi-screen" mark a reading by the pi adapter itself; the
// generic reading has other values in both fields. The block is the dialog's own text and leaves
// out what the agent wrote above the upper rule.
InteractionEvidence piEvidence(std::string block)
{
    return InteractionEvidence{.source = InteractionSourceKind::screen,
                               .providerID = "pi-screen",
                               .agentID = "pi",
                               .paneRevision = static_cast<std::int64_t>(revision),
                               .confidence = InteractionConfidence::exact,
                               .capturedText = std::move(block)};
}

// The lines of question-header.txt from the upper rule through the footer.
const std::vector<std::string> deployBlock = {
    rule,
    "Deploy",
    "",
    "Which target?",
    "",
    "\u276F 1. Staging",
    "   safe default",
    "  2. Production",
    "  3. Type something.",
    rule,
    "Enter to select \u00B7 Esc to cancel",
};

// The full reading of question-header.txt, built anew on each call so that a test can change its
// copy. The first paragraph, "Deploy", becomes the header and the second the title. The context
// comes from above the upper rule and is therefore missing from the captured block. The free-text
// row brings enterText among the capabilities.
PendingInteraction deployPrompt()
{
    return PendingInteraction{
        .paneID = paneID,
        .interactionID = std::nullopt,
        .kind = InteractionKind::question,
        .title = "Which target?",
        .header = "Deploy",
        .body = std::nullopt,
        .progress = std::nullopt,
        .choices = {choice(Kind::option, "Staging", "safe default"), choice(Kind::option, "Production"),
                    typeSomething()},
        .steps = {},
        .presentation = presentation(0),
        .capabilities = {Capability::selectOne, Capability::deny, Capability::enterText},
        .evidence = piEvidence(joinedLines(deployBlock)),
        .contentEvidence = std::nullopt,
        .userPromptContext = "Looked at the deploy scripts and the staging config first.",
        .safetyState = InteractionSafetyState::fresh,
    };
}

// The adapter's ID is the same text that its readings carry as evidence.providerID, by which later
// tests tell them from generic ones.
TEST(PiScreenAdapter, IsThePiScreenAdapterForPi)
{
    const PiScreenAdapter adapter;
    EXPECT_EQ(adapter.adapterID(), "pi-screen");
    EXPECT_EQ(adapter.agentIDs(), (std::set<std::string>{"pi"}));
}

TEST(PiScreenAdapter, ReadsAQuestionWithItsHeadingOptionsAndTheWorkAbove)
{
    EXPECT_EQ(parsed(piInput(fixture("question-header.txt"))), deployPrompt());
}

TEST(PiScreenAdapter, ReadsWrappedQuestionsOptionsAndRecommendedLabels)
{
    // Wrapped rows are joined with one space. Both long options go on five columns in, yet they
    // are split differently: below the first, all rows are description, even though the sentence
    // seems to run on from the label. Below the second, the row that ends in "(Recommended)" still
    // belongs to the label and only the row after it is description. The blank line before the
    // third option ends nothing.
    const PendingInteraction expected{
        .paneID = paneID,
        .interactionID = std::nullopt,
        .kind = InteractionKind::question,
        .title = "The orders table has 4.2 million rows and the new column needs a default. How "
                 "should the migration run?",
        .header = "Database migration",
        .body = std::nullopt,
        .progress = std::nullopt,
        .choices =
            {
                choice(Kind::option, "Backfill in batches of 10 000 rows while the service keeps serving",
                       "traffic, then add the NOT NULL constraint once every row is filled in "
                       "(about 40 minutes)"),
                choice(Kind::option, "Keep the current layout and migrate later (Recommended)",
                       "nothing changes until the next release window"),
                typeSomething(),
            },
        .steps = {},
        .presentation = presentation(1),
        .capabilities = {Capability::selectOne, Capability::deny, Capability::enterText},
        .evidence = piEvidence(joinedLines({
            rule,
            "Database migration",
            "",
            "The orders table has 4.2 million rows and the new column needs a default. How",
            "should the migration run?",
            "",
            "  1. Backfill in batches of 10 000 rows while the service keeps serving",
            "     traffic, then add the NOT NULL constraint once every row is filled in",
            "     (about 40 minutes)",
            "\u276F 2. Keep the current layout and",
            "     migrate later (Recommended)",
            "     nothing changes until the next release window",
            "",
            "  3. Type something.",
            rule,
            "Enter to select \u00B7 \u2191\u2193 navigate \u00B7 Esc to cancel",
        })),
        .contentEvidence = std::nullopt,
        // The nearer paragraph ends with ":" and so introduces rather than reports.
        .userPromptContext = "I compared both schemas and the migration plan needs one decision "
                             "from you before I write the scripts. The orders table is the only "
                             "one affected.",
        .safetyState = InteractionSafetyState::fresh,
    };
    EXPECT_EQ(parsed(piInput(fixture("question-wrapped.txt"))), expected);
}

TEST(PiScreenAdapter, TheLastOptionOfAQuestionIsTheFreeTextRowWithWhatIsTyped)
{
    // Each case swaps the free-text row for another form of it. Typed text on the line below, or
    // wrapped onto it, is joined into one draft; a check mark at the end and zero-width spaces
    // around the text are removed. When nothing is left, as with a lone check mark, or when the
    // row shows just its own label, there is no draft at all and not an empty one.
    const struct {
        const char *name;
        std::string from;
        std::string to;
        std::optional<std::string> draft;
    } cases[] = {
        {"typed into the label", "  3. Type something.", "  3. use the blue cluster", "use the blue cluster"},
        {"typed on the line below", "  3. Type something.", "  3. Type something.\n   blue cluster", "blue cluster"},
        {"wrapped typing", "  3. Type something.", "  3. use the blue cluster\n   in eu-west",
         "use the blue cluster in eu-west"},
        {"check mark dropped", "  3. Type something.", "  3. use the blue cluster \u2714", "use the blue cluster"},
        {"only a check mark", "  3. Type something.", "  3. \u2714", std::nullopt},
        {"format characters trimmed", "  3. Type something.", "  3. \u200Bblue\u200B", "blue"},
        {"sentinel label kept out", "  3. Type something.", "\u276F 3. Type something.", std::nullopt},
    };
    const std::string screen = fixture("question-header.txt");
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        PendingInteraction expected = deployPrompt();
        // Typed text changes the draft of the last choice and leaves its label alone.
        expected.choices.back().draft = testCase.draft;
        // The same replacement is made in the captured text, because the evidence keeps the row as
        // it was drawn: the check mark and the zero-width spaces that the draft loses are still
        // expected here.
        expected.evidence.capturedText = replaced(*expected.evidence.capturedText, testCase.from, testCase.to);
        // Just one case starts with the cursor mark. Its screen then has two marks, on the first
        // row and on the third, and the lower one gives the cursor, index 2.
        if (testCase.to.starts_with("\u276F"))
            expected.presentation = presentation(2);
        const PendingInteraction actual = parsed(piInput(replaced(screen, testCase.from, testCase.to)));
        EXPECT_EQ(actual, expected);
        // The fingerprint sees typed text and nothing of where the cursor stands.
        EXPECT_EQ(actual.fingerprint() == deployPrompt().fingerprint(), !testCase.draft.has_value());
    }
}

TEST(PiScreenAdapter, OnlyTheLastCursorMarkCountsAndWithoutOneTheMechanismIsAmbiguous)
{
    const std::string screen = fixture("question-header.txt");
    // Cursor values are row indices from zero, so "Production" is 1. With two marks the lower one
    // wins, and a mark that touches the number still counts. A different arrow character is not a
    // mark.
    const struct {
        const char *name;
        std::string staging;
        std::string production;
        std::optional<std::int64_t> cursor;
    } cases[] = {
        {"no mark", "  1. Staging", "  2. Production", std::nullopt},
        {"two marks", "\u276F 1. Staging", "\u276F 2. Production", 1},
        {"mark without a space", "  1. Staging", "\u276F2. Production", 1},
        {"other marks are no cursor", "  1. Staging", "  \u203A 2. Production", std::nullopt},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The inner call rewrites the first option and the outer call the second. The captured
        // text below goes through the same two replacements, which keeps the expected evidence
        // equal to the screen.
        const std::string shown =
            replaced(replaced(screen, "\u276F 1. Staging", testCase.staging), "  2. Production", testCase.production);
        PendingInteraction expected = deployPrompt();
        expected.presentation = presentation(testCase.cursor);
        expected.evidence.capturedText =
            replaced(replaced(*expected.evidence.capturedText, "\u276F 1. Staging", testCase.staging),
                     "  2. Production", testCase.production);
        // The row is not added to the description "safe default" either. It stands only two
        // columns in, like the stray line that the parsePicker test at the end expects to be
        // dropped.
        if (testCase.production.starts_with("  \u203A")) {
            // Not an option line: "Production" is gone and "Staging" is the only option.
            expected.choices = {choice(Kind::option, "Staging", "safe default"), typeSomething()};
        }
        const PendingInteraction actual = parsed(piInput(shown));
        EXPECT_EQ(actual, expected);
    }
}

// A picker with a tab bar: a filled square is an answered question, an empty square an open one,
// and the check mark is the submit tab, as the steps of the expected prompt below show.
const std::vector<std::string> wizardQuestionBlock = {
    rule,
    " \u2190 \u25A0 Scope  \u25A1 Tests  \u2713 Submit \u2192",
    "",
    "Testing",
    "",
    "Which tests should run before merging?",
    "",
    "\u276F 1. Unit tests only",
    "  2. Unit and integration tests",
    "     slower, about 6 minutes",
    "  3. Type something.",
    rule,
    "Enter to select \u00B7 Tab/\u2190\u2192 switch question \u00B7 Esc to cancel",
};

// Only the active tab depends on styling, so it is the parameter. The total is 2 because the
// submit tab is no question, and one is unanswered because "Tests" has an empty square; both can
// be counted on the plain text. With activeStep 1 the current question is 1 + 1 = 2; without it
// the current question stays unset while the counts remain.
PendingInteraction wizardQuestionPrompt(std::optional<std::int64_t> activeStep)
{
    return PendingInteraction{
        .paneID = paneID,
        .interactionID = std::nullopt,
        .kind = InteractionKind::question,
        // With a tab bar no paragraph is taken as a heading.
        .title = "Testing\nWhich tests should run before merging?",
        .header = std::nullopt,
        .body = std::nullopt,
        .progress =
            InteractionProgress{.current = activeStep ? std::optional<std::int64_t>(*activeStep + 1) : std::nullopt,
                                .total = 2,
                                .unanswered = 1},
        .choices = {choice(Kind::option, "Unit tests only"),
                    choice(Kind::option, "Unit and integration tests", "slower, about 6 minutes"), typeSomething()},
        .steps = {step("Scope", true), step("Tests"), step("Submit", false, true)},
        .presentation = presentation(0, activeStep),
        .capabilities = {Capability::selectOne, Capability::deny, Capability::enterText, Capability::navigateSteps},
        .evidence = piEvidence(joinedLines(wizardQuestionBlock)),
        .contentEvidence = std::nullopt,
        .userPromptContext = "Read through the service layout; two choices shape the change.",
        .safetyState = InteractionSafetyState::fresh,
    };
}

TEST(PiScreenAdapter, ReadsAWizardQuestionWithTheHighlightedTabFromTheStyledScreen)
{
    const std::string plain = fixture("wizard-question.txt");
    const std::string styled = fixture("wizard-question.ansi.txt");
    // The styled capture is the same screen.
    ASSERT_EQ(PromptClassifier::stripAnsi(styled), plain);

    // The highlighted tab is "Tests", the second in the bar, so index 1.
    EXPECT_EQ(parsed(piInput(plain, styled)), wizardQuestionPrompt(1));
    // Only the styled screen tells the current tab; the reported tab label is not consulted.
    EXPECT_EQ(parsed(piInput(plain)), wizardQuestionPrompt(std::nullopt));
    ScreenAdapterInput labelled = piInput(plain);
    labelled.currentTabLabel = "Tests";
    EXPECT_EQ(parsed(labelled), wizardQuestionPrompt(std::nullopt));
}

TEST(PiScreenAdapter, ReadsTheReviewOfAnsweredQuestions)
{
    const std::string plain = fixture("wizard-review.txt");
    const std::string styled = fixture("wizard-review.ansi.txt");
    // As for the question above, the styled capture must differ from the plain one by its escape
    // codes alone.
    ASSERT_EQ(PromptClassifier::stripAnsi(styled), plain);

    // Each question and its answer become one body line of the form "question: answer", without
    // the bullet and the arrow. The submit tab is the active step, index 2, but the progress stops
    // at 2 of 2: index plus one would give 3, more than there are questions. The two options get
    // the kinds submit and cancel in place of option, and with no free-text row there is no
    // enterText.
    const PendingInteraction expected{
        .paneID = paneID,
        .interactionID = std::nullopt,
        .kind = InteractionKind::reviewSubmit,
        .title = "Ready to submit your answers?",
        .header = std::nullopt,
        .body = "Which part of the service should change?: The billing API only\n"
                "Which tests should run before merging?: Unit and integration tests",
        .progress = InteractionProgress{.current = 2, .total = 2, .unanswered = 0},
        .choices = {choice(Kind::submit, "Submit answers"), choice(Kind::cancel, "Cancel")},
        .steps = {step("Scope", true), step("Tests", true), step("Submit", false, true)},
        .presentation = presentation(0, 2),
        .capabilities = {Capability::selectOne, Capability::deny, Capability::navigateSteps},
        .evidence = piEvidence(joinedLines({
            rule,
            " \u2190 \u25A0 Scope  \u25A0 Tests  \u2713 Submit \u2192",
            "",
            "Review your answers",
            "",
            " \u25CF Which part of the service should change?",
            "   \u2192 The billing API only",
            " \u25CF Which tests should run before merging?",
            "   \u2192 Unit and integration tests",
            rule,
            "Ready to submit your answers?",
            "",
            "\u276F 1. Submit answers",
            "  2. Cancel",
            "Enter to select \u00B7 Esc to cancel",
        })),
        .contentEvidence = std::nullopt,
        .userPromptContext = "Read through the service layout; two choices shape the change.",
        .safetyState = InteractionSafetyState::fresh,
    };
    EXPECT_EQ(parsed(piInput(plain, styled)), expected);
}

// This review lacks the "Review your answers" line, has an open question, and has its cursor on
// "Cancel". The warning takes the place of the ready line below the lower rule.
const std::vector<std::string> incompleteReviewBlock = {
    rule,
    " \u2190 \u25A0 Scope  \u25A1 Tests  \u25A0 Rollout  \u2713 Submit \u2192",
    "",
    " \u25CF Which part of the service should change?",
    "   \u2192 The billing API only",
    " \u25CF Which environments get the change first?",
    "   \u2192 Staging",
    "   \u2192 Canary hosts",
    rule,
    " \u26A0 Answer remaining questions before submitting",
    "",
    "  1. Submit answers",
    "\u276F 2. Cancel",
    "Enter to select \u00B7 Esc to cancel",
};

// The title is the warning without its sign. "Tests" is open, so it has no line in the body and
// counts as the one unanswered question. The test passes no styled capture, so the active step is
// unset; progress.current is nevertheless 3, since it does not depend on the highlighted tab for a
// review.
PendingInteraction incompleteReviewPrompt()
{
    return PendingInteraction{
        .paneID = paneID,
        .interactionID = std::nullopt,
        .kind = InteractionKind::reviewSubmit,
        .title = "Answer remaining questions before submitting",
        .header = std::nullopt,
        // A question with two answer lines gives two answers.
        .body = "Which part of the service should change?: The billing API only\n"
                "Which environments get the change first?: Staging\n"
                "Which environments get the change first?: Canary hosts",
        // On the review every question has been shown.
        .progress = InteractionProgress{.current = 3, .total = 3, .unanswered = 1},
        .choices = {choice(Kind::submit, "Submit answers"), choice(Kind::cancel, "Cancel")},
        .steps = {step("Scope", true), step("Tests"), step("Rollout", true), step("Submit", false, true)},
        .presentation = presentation(1),
        .capabilities = {Capability::selectOne, Capability::deny, Capability::navigateSteps},
        .evidence = piEvidence(joinedLines(incompleteReviewBlock)),
        .contentEvidence = std::nullopt,
        .userPromptContext = std::nullopt,
        .safetyState = InteractionSafetyState::fresh,
    };
}

TEST(PiScreenAdapter, ReadsAReviewWithQuestionsLeftOpen)
{
    EXPECT_EQ(parsed(piInput(fixture("review-incomplete.txt"))), incompleteReviewPrompt());
}

TEST(PiScreenAdapter, ReviewTitleFallsBackToReviewYourAnswers)
{
    // The line that the cases replace. It has to match the line in incompleteReviewBlock and in
    // the fixture to the character, leading space included, or replaced fails the test.
    const std::string warning = " \u26A0 Answer remaining questions before submitting";
    // A marker counts only as a whole line. Spaces around it are ignored and are not part of the
    // title, but with "(2 of 3)" after it the line is no longer a marker and the title falls back.
    // An empty tail leaves a blank line where the warning was and gives the same fallback.
    const struct {
        const char *name;
        std::string tail;
        std::string title;
    } cases[] = {
        {"no marker line", "", "Review your answers"},
        {"ready marker", "  Ready to submit your answers?", "Ready to submit your answers?"},
        {"review marker", "Review your answers", "Review your answers"},
        {"marker inside a longer line", "Ready to submit your answers? (2 of 3)", "Review your answers"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Apart from the title and the captured text nothing may change: the screen stays a review
        // with the same answers, choices and progress.
        PendingInteraction expected = incompleteReviewPrompt();
        expected.title = testCase.title;
        expected.evidence.capturedText = replaced(*expected.evidence.capturedText, warning, testCase.tail);
        EXPECT_EQ(parsed(piInput(replaced(fixture("review-incomplete.txt"), warning, testCase.tail))), expected);
    }
}

TEST(PiScreenAdapter, AReviewTabBarBelowTheLowerRuleLeavesNoAnswers)
{
    // In the reviews above, the answers stand between the tab bar and the lower rule. Here the bar
    // comes after that rule, so no such stretch exists. The block also shows that "Enter to
    // select" alone is enough of a footer, without the part about Esc.
    const std::vector<std::string> block = {
        rule,
        " \u25CF Which target?",
        "   \u2192 Staging",
        rule,
        " \u2190 \u25A0 Target  \u2713 Submit \u2192",
        "Ready to submit your answers?",
        "\u276F 1. Submit answers",
        "  2. Cancel",
        "Enter to select",
    };
    // The bullet and arrow lines are in the captured text but give no body, while the tabs, the
    // title and both choices are read as usual. Nothing stands above the upper rule, so there is
    // no context.
    const PendingInteraction expected{
        .paneID = paneID,
        .interactionID = std::nullopt,
        .kind = InteractionKind::reviewSubmit,
        .title = "Ready to submit your answers?",
        .header = std::nullopt,
        .body = std::nullopt,
        .progress = InteractionProgress{.current = 1, .total = 1, .unanswered = 0},
        .choices = {choice(Kind::submit, "Submit answers"), choice(Kind::cancel, "Cancel")},
        .steps = {step("Target", true), step("Submit", false, true)},
        .presentation = presentation(0),
        .capabilities = {Capability::selectOne, Capability::deny, Capability::navigateSteps},
        .evidence = piEvidence(joinedLines(block)),
        .contentEvidence = std::nullopt,
        .userPromptContext = std::nullopt,
        .safetyState = InteractionSafetyState::fresh,
    };
    EXPECT_EQ(parsed(piInput(joinedLines(block))), expected);
}

TEST(PiScreenAdapter, ScreensWithoutASingleChoicePickerGetTheGenericReading)
{
    // Nine characters are too few for a rule. The other dash cases use twenty, so there it is the
    // character and not the length that fails.
    const std::string shortRule = repeated("\u2500", 9);
    // Each screen lacks one thing the picker needs: two rules of the right character and length,
    // an option line in the right place, or a footer below the rules, matched by exact letter
    // case. In the last case a combining accent joins the final "t" of "select" into a larger
    // character, so the marker would end in the middle of it and does not count.
    const struct {
        const char *name;
        std::string screen;
    } cases[] = {
        {"multi-select list", fixture("near-miss-multi-select.txt")},
        {"one rule above the footer", fixture("near-miss-one-rule.txt")},
        {"no option line between the rules", fixture("near-miss-no-options.txt")},
        {"a Claude prompt", fixture("near-miss-claude-prompt.txt")},
        {"empty screen", ""},
        {"rules next to each other", joinedLines({"  1. Yes", rule, rule, "Enter to select"})},
        {"rules of nine characters",
         joinedLines({shortRule, "Pick one", "\u276F 1. Yes", "  2. No", shortRule, "Enter to select"})},
        {"rules of other dashes",
         joinedLines({repeated("-", 20), "\u276F 1. Yes", repeated("\u2501", 20), "Enter to select"})},
        {"footer in other letter case", joinedLines({rule, "\u276F 1. Yes", "  2. No", rule, "enter to select"})},
        {"rules only below the footer", joinedLines({"\u276F 1. Yes", "Enter to select", rule, "  2. No", rule})},
        {"footer marker inside a larger character",
         joinedLines({rule, "\u276F 1. Yes", rule, "Enter to select\u0301"})},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const ScreenAdapterInput input = piInput(testCase.screen);
        const PendingInteraction actual = parsed(input);
        // The adapter does not refuse a screen it does not know; it must hand back just what the
        // generic adapter makes of the same input. The two checks that follow pin down that this
        // reading is marked as generic and as a fallback.
        EXPECT_EQ(actual, GenericScreenAdapter().parse(input));
        EXPECT_EQ(actual.evidence.providerID, "generic-screen");
        EXPECT_EQ(actual.evidence.confidence, InteractionConfidence::fallback);
    }
}

// pi 0.73.1's dialog for an extension's select, as the real agent drew it at 120x40: Velquin's own
// ask ("header\n\nquestion", the recommended row marked) and a person's extension asking before a
// command. Rows have no numbers; the current one is marked "→".
TEST(PiScreenAdapter, ReadsPisExtensionDialogAndAnswersItWithArrowsAndEnter)
{
    const std::string ask = fixture("extension-select-ask.txt");
    const std::string command = fixture("extension-select-command.txt");
    // Two paragraphs above the rows give a header and a title, whatever they say: the command's
    // approval has the question as header and the command as title. When both lines form one
    // paragraph there is no header and they are joined with a space. A line one column in
    // continues the row above it, while the rows themselves start three columns in.
    const struct {
        const char *name;
        std::string screen;
        std::optional<std::string> header;
        std::optional<std::string> title;
        std::vector<std::string> labels;
        std::int64_t cursor;
    } cases[] = {
        {"Velquin's ask",
         ask,
         "Banner",
         "Which colour should the banner be?",
         {"Red", "Green (Recommended)", "Blue"},
         0},
        {"a command's approval", command, "Run this command?", "echo velquin-ran > ran.txt", {"Allow", "Block"}, 0},
        {"cursor moved down",
         replaced(replaced(ask, " \u2192 Red", "   Red"), "   Blue", " \u2192 Blue"),
         "Banner",
         "Which colour should the banner be?",
         {"Red", "Green (Recommended)", "Blue"},
         2},
        {"a row wrapped at the pane's edge",
         replaced(ask, "   Blue\n", "   Blue, the colour of the\n sea\n"),
         "Banner",
         "Which colour should the banner be?",
         {"Red", "Green (Recommended)", "Blue, the colour of the sea"},
         0},
        {"a confirm's title and message in one paragraph",
         replaced(command, " Run this command?\n\n   echo", " Run this command?\n   echo"),
         std::nullopt,
         "Run this command? echo velquin-ran > ran.txt",
         {"Allow", "Block"},
         0},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const PendingInteraction prompt = parsed(piInput(testCase.screen));
        EXPECT_EQ(prompt.evidence.providerID, "pi-screen");
        EXPECT_EQ(prompt.kind, InteractionKind::question);
        EXPECT_EQ(prompt.header, testCase.header);
        EXPECT_EQ(prompt.title, testCase.title);
        std::vector<std::string> labels;
        // Besides the labels, the loop checks that no row became a text entry or got a shortcut.
        for (const InteractionChoice &choice : prompt.choices) {
            labels.push_back(choice.label);
            EXPECT_EQ(choice.kind, Kind::option);
            EXPECT_TRUE(choice.shortcutKeys.empty()) << "digits do nothing in pi's dialog";
        }
        EXPECT_EQ(labels, testCase.labels);
        EXPECT_EQ(prompt.presentation.selectedChoiceIndex, testCase.cursor);
        EXPECT_EQ(prompt.presentation.mechanism, InteractionMechanism::arrowNavigate);
        // The set is compared as a whole, so this also says that the dialog takes no free text and
        // has no tabs to move between.
        EXPECT_EQ(prompt.capabilities, (std::set<Capability>{Capability::selectOne, Capability::deny}));
    }

    // From the first row to the third: two arrows down, then Enter; Esc dismisses.
    const PendingInteraction prompt = parsed(piInput(ask));
    EXPECT_EQ(InteractionResponsePlanner().plan(InteractionResponseIntent::selectChoice(2), prompt),
              (InteractionResponsePlan{{InteractionResponseOperation::sendKeys({"down", "down", "enter"})}}));
    EXPECT_EQ(InteractionResponsePlanner().plan(InteractionResponseIntent::cancel(), prompt),
              (InteractionResponsePlan{{InteractionResponseOperation::sendKeys({"esc"})}}));
}

// pi 1.9.1's dialog for Velquin's ask, as the real agent drew it at 120x110, with a heading that holds
// one token of 10,000 characters: pi wraps the heading's words at spaces and breaks the token where its
// rows are full. The heading comes back as it was asked, its rows joined as pi split them.
TEST(PiScreenAdapter, JoinsTheRowsOfAHeadingAsPiSplitThem)
{
    // The heading is rebuilt here from the rule that made it, since its rows in the fixture are
    // broken where pi's lines were full.
    std::string heading = "Key: ";
    // The alphabet repeats, so a piece of the token that is lost or put back in a wrong place will
    // usually show, which a single repeated letter would hide. The last index is 9999, and 9999
    // mod 26 is 15, so the token ends in "p".
    for (std::size_t index = 0; index < 10000; ++index)
        heading += static_cast<char>('a' + index % 26);
    heading += " ends the heading";
    const PendingInteraction prompt = parsed(piInput(fixture("extension-select-long-heading.txt")));
    // Rows that were split between words need a space when they are joined and rows split inside
    // the token must get none. A single extra or missing space makes this comparison fail.
    EXPECT_EQ(prompt.header, heading);
    EXPECT_EQ(prompt.title, "Which colour should the banner be?");
}

// pi 1.9.1's dialog for Velquin's ask of twelve options, the recommended one eleventh, as the real
// agent drew it at 100x40: a window of ten rows that follows the cursor, and under it the cursor's
// place among all twelve, "(i/12)", which is no option.
struct ScrollCase {
    const char *name;
    const char *screen;
    std::vector<std::string> labels;
    // Counted among the rows shown, not among all options.
    std::int64_t cursor;
    // How many options are scrolled off above the first row shown. In the middle case 1 + 5 = 6,
    // counted from zero, so the cursor is on the seventh of the twelve options, "Option G".
    std::int64_t first;
};

// Both ends are included, so 'A' to 'J' gives ten labels. 'K' is the eleventh option, the
// recommended one, and so the only one with the suffix.
std::vector<std::string> optionLabels(char from, char to)
{
    std::vector<std::string> labels;
    for (char letter = from; letter <= to; ++letter)
        labels.push_back(std::string("Option ") + letter + (letter == 'K' ? " (Recommended)" : ""));
    return labels;
}

// Each range spans ten letters, the height of the window. A window that scrolls by one moves the
// labels and first together, while the cursor index stays relative to the rows in view.
const std::vector<ScrollCase> scrollCases = {
    {"at the top", "extension-select-scroll-top.txt", optionLabels('A', 'J'), 0, 0},
    {"scrolled by one", "extension-select-scroll-middle.txt", optionLabels('B', 'K'), 5, 1},
    {"at the bottom", "extension-select-scroll-bottom.txt", optionLabels('C', 'L'), 9, 2},
};

TEST(PiScreenAdapter, TheScrollLineOfALongDialogIsNoOptionAndEveryRowIsReachedFromTheCursorShown)
{
    for (const ScrollCase &testCase : scrollCases) {
        SCOPED_TRACE(testCase.name);
        const PendingInteraction prompt = parsed(piInput(fixture(testCase.screen)));
        EXPECT_EQ(prompt.evidence.providerID, "pi-screen");
        EXPECT_EQ(prompt.title, "Which option should I take?");
        std::vector<std::string> labels;
        for (const InteractionChoice &choice : prompt.choices)
            labels.push_back(choice.label);
        EXPECT_EQ(labels, testCase.labels);
        EXPECT_EQ(prompt.presentation.selectedChoiceIndex, testCase.cursor);
        // Each row is reached from the cursor where pi draws it, and only the rows drawn can be asked for.
        for (std::size_t row = 0; row < labels.size(); ++row) {
            // Negative when the wanted row is above the cursor. In the middle case the cursor is
            // 5, so row 2 gives -3, which makes three times "up" and then "enter".
            const std::int64_t moves = static_cast<std::int64_t>(row) - testCase.cursor;
            // For the cursor's own row the count is zero, the vector starts empty and "enter" is
            // the only key.
            std::vector<std::string> keys(static_cast<std::size_t>(std::abs(moves)), moves < 0 ? "up" : "down");
            keys.emplace_back("enter");
            EXPECT_EQ(InteractionResponsePlanner().plan(
                          InteractionResponseIntent::selectChoice(static_cast<std::int64_t>(row)), prompt),
                      (InteractionResponsePlan{{InteractionResponseOperation::sendKeys(keys)}}))
                << labels[row];
        }
        // The rows in view have the indices 0 to 9, so 10 is one past them. The dialog has twelve
        // options, but asking for one that is not drawn must throw and not scroll to it.
        EXPECT_THROW(InteractionResponsePlanner().plan(InteractionResponseIntent::selectChoice(10), prompt),
                     InteractionPlanningError);
    }
}

TEST(PiScreenAdapter, ALongDialogSaysWhichOfItsOptionsItsRowsAre)
{
    for (const ScrollCase &testCase : scrollCases) {
        SCOPED_TRACE(testCase.name);
        const PendingInteraction prompt = parsed(piInput(fixture(testCase.screen)));
        // The place in brackets counts from one and belongs to the cursor, so the first option in
        // view follows from taking the cursor's row off it: at the top, place 1 less one less row
        // 0 gives 0. The window shows ten of twelve in all three cases.
        EXPECT_EQ(prompt.evidence.choiceWindow,
                  (InteractionChoiceWindow{.first = testCase.first, .shown = 10, .total = 12, .completed = false}));
    }
    // A dialog that draws all its rows has no window; a place that its rows cannot stand at is none
    // of pi's.
    EXPECT_EQ(parsed(piInput(fixture("extension-select-ask.txt"))).evidence.choiceWindow, std::nullopt);
    const std::string top = fixture("extension-select-scroll-top.txt");
    // The cursor is on the first of ten rows. At place 12 the window would begin with the last
    // option and have no room for the other nine; with a total of 10 nothing would be hidden and
    // no place line needed; 0 and 13 lie outside 1 to 12.
    for (const char *place : {"  (12/12)", "  (1/10)", "  (0/12)", "  (13/12)"}) {
        SCOPED_TRACE(place);
        const ScreenAdapterInput input = piInput(replaced(top, "  (1/12)", place));
        // An impossible place is not just skipped: the whole screen is then no pi dialog and gets
        // the generic reading.
        EXPECT_EQ(parsed(input), GenericScreenAdapter().parse(input));
    }
    // An option whose label reads like the place is drawn as a row, three spaces in.
    const PendingInteraction row = parsed(piInput(replaced(top, "  (1/12)", "   (1/12)")));
    // The ten rows in view and the line that now counts as a row make eleven.
    ASSERT_EQ(row.choices.size(), 11u);
    EXPECT_EQ(row.choices.back().label, "(1/12)");
    EXPECT_EQ(row.evidence.choiceWindow, std::nullopt);
}

// pi 1.9.1's dialog for one label of 10,000 characters, at 120x130 where all of it is drawn: words
// wrap between them onto rows one column in, and one unbroken word leaves the cursor's row empty and
// is broken where each row is full. Either is read as the one label it is.
TEST(PiScreenAdapter, ReadsOneLabelThatPiWrappedOverManyRows)
{
    std::string words = "Start";
    // The length is checked before a word is added, so the text ends up at 10,000 characters or a
    // few more. The cut to 10,000 is made where the label is used and may fall inside a word.
    for (int n = 0; words.size() < 10000; ++n)
        words += " w" + std::to_string(n);
    // The first label must get a space at each join between rows and the second none, as for the
    // long heading above.
    const struct {
        const char *screen;
        std::string label;
    } cases[] = {
        {"extension-select-long-label.txt", words.substr(0, 10000)},
        {"extension-select-long-token.txt", std::string(10000, 'x')},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.screen);
        const PendingInteraction prompt = parsed(piInput(fixture(testCase.screen)));
        EXPECT_EQ(prompt.evidence.confidence, InteractionConfidence::exact);
        EXPECT_EQ(prompt.title, "Which option should I take?");
        ASSERT_EQ(prompt.choices.size(), 2u);
        EXPECT_EQ(prompt.choices[0].label, testCase.label);
        EXPECT_EQ(prompt.choices[1].label, "Keep it short");
        // This holds for the unbroken word too, where the cursor's mark stands on a row without
        // any text.
        EXPECT_EQ(prompt.presentation.selectedChoiceIndex, 0);
        // Length alone does not make answers count as cut; this flag is for dialogs that run past
        // the end of the pane.
        EXPECT_FALSE(prompt.evidence.answersCut);
    }
}

// The same dialog in panes too short for it: pi draws its top down to the pane's last row, keeps one
// row of its footer under it, and its hint falls below. The rows drawn whole are offered and the
// last, which may go on below, is not; the card says some answers are off pi's screen.
TEST(PiScreenAdapter, ReadsTheRowsDrawnOfADialogTallerThanItsPane)
{
    // The reading is still exact enough to be answered: it has a cursor, a mechanism and whole
    // labels, and answersCut says that the list is incomplete.
    const PendingInteraction four = parsed(piInput(fixture("extension-select-taller-than-pane.txt")));
    EXPECT_EQ(four.kind, InteractionKind::question);
    EXPECT_EQ(four.header, "Config loader");
    EXPECT_EQ(four.title, "Which option should I take?");
    std::vector<std::string> labels;
    for (const InteractionChoice &choice : four.choices)
        labels.push_back(choice.label);
    // The part that the labels share after their first word. The third label is expected one
    // character shorter and ends in "defaul", so the comparison also fixes where a label's last
    // row stops.
    const std::string text = ": Refactor the configuration loader so that every environment variable is validated "
                             "against the schema before the application starts, reporting each invalid entry with "
                             "its expected type, default";
    EXPECT_EQ(labels,
              (std::vector<std::string>{"Alpha" + text, "Bravo" + text, "Charlie" + text.substr(0, text.size() - 1)}));
    EXPECT_EQ(four.presentation.selectedChoiceIndex, 0);
    EXPECT_EQ(four.presentation.mechanism, InteractionMechanism::arrowNavigate);
    // Tells whoever shows the prompt that its choices are not all there are.
    EXPECT_TRUE(four.evidence.answersCut);
    // An assertion, because the next line dereferences the optional, which is undefined when it is
    // empty.
    ASSERT_TRUE(four.evidence.capturedText);
    // The captured text has to be readable as a tall dialog on its own, without the rest of the
    // screen. If the capture lost a line that the dialog is recognised by, this would fail.
    EXPECT_TRUE(PiScreenAdapter::parseTallExtensionDialog(*four.evidence.capturedText));

    // One row, cut: nothing is offered, and the dialog is still read as the question it is.
    const PendingInteraction cut = parsed(piInput(fixture("extension-select-long-label-cut.txt")));
    EXPECT_EQ(cut.title, "Which option should I take?");
    EXPECT_TRUE(cut.choices.empty());
    EXPECT_TRUE(cut.evidence.answersCut);

    // A dialog drawn whole, pi's normal screen and its intro are none.
    for (const char *screen : {"extension-select-ask.txt", "extension-select-long-label.txt",
                               "near-miss-no-options.txt", "intro-over-question.txt", "input-dialog-banner.txt"}) {
        SCOPED_TRACE(screen);
        EXPECT_EQ(PiScreenAdapter::parseTallExtensionDialog(fixture(screen)), std::nullopt);
    }
}

// pi 1.9.1's example pickers, the question and questionnaire extensions, as the real agent drew them
// in a pane 60 columns wide: the cursor is "> ", the hint stands above the lower rule, and a long
// label wraps onto lines two spaces in, like its number, while its description stands five in.
TEST(PiScreenAdapter, ReadsPisExamplePickersWithWrappedLabelsWholeAndDescriptionsApart)
{
    // "Type something." is expected as an ordinary option here and not through typeSomething(),
    // unlike in the numbered picker of the earlier tests. Only the questionnaire has tabs; its
    // styled capture gives the active one, index 0, and the question extension has neither steps
    // nor an active step.
    const struct {
        const char *name;
        std::string screen;
        std::optional<std::string> styled;
        std::optional<std::string> title;
        std::vector<InteractionChoice> choices;
        std::vector<InteractionStep> steps;
        std::optional<std::int64_t> activeStep;
    } cases[] = {
        {"the question extension",
         fixture("example-question-wrapped.txt"),
         std::nullopt,
         "The orders table has 4.2 million rows and the new column needs a default. How should the migration run?",
         {choice(Kind::option,
                 "Backfill in batches of 10 000 rows while the service keeps serving traffic, then add the NOT NULL "
                 "constraint",
                 "about 40 minutes, and the service keeps serving traffic the whole time"),
          choice(Kind::option, "Keep the current layout and migrate later in the next release window (Recommended)",
                 "nothing changes until the next release"),
          choice(Kind::option, "Stop"), choice(Kind::option, "Type something.")},
         {},
         std::nullopt},
        {"the questionnaire extension",
         fixture("example-questionnaire-wrapped.txt"),
         fixture("example-questionnaire-wrapped.ansi.txt"),
         "Which part of the service should the change cover first, given that the orders table is the largest?",
         {choice(Kind::option,
                 "Only the orders table, with every other table left for the next release window (Recommended)",
                 "smallest change, easiest to roll back if anything goes wrong"),
          choice(Kind::option, "Everything"), choice(Kind::option, "Type something.")},
         {step("Scope"), step("Tests"), step("Submit", false, true)},
         0},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const PendingInteraction prompt = parsed(piInput(testCase.screen, testCase.styled));
        EXPECT_EQ(prompt.evidence.providerID, "pi-screen");
        EXPECT_EQ(prompt.kind, InteractionKind::question);
        EXPECT_EQ(prompt.header, std::nullopt);
        EXPECT_EQ(prompt.title, testCase.title);
        EXPECT_EQ(prompt.choices, testCase.choices);
        EXPECT_EQ(prompt.steps, testCase.steps);
        EXPECT_EQ(prompt.presentation.activeStepIndex, testCase.activeStep);
        EXPECT_EQ(prompt.presentation.selectedChoiceIndex, 0);
        EXPECT_EQ(prompt.presentation.mechanism, InteractionMechanism::arrowNavigate);
        // The free-text row opens pi's own editor on Enter; it takes no typing before that.
        EXPECT_FALSE(prompt.capabilities.contains(Capability::enterText));
        // The cursor is on row 0, so row 1 is one "down" away. The wrapped lines between the two
        // options must not be counted as rows.
        EXPECT_EQ(InteractionResponsePlanner().plan(InteractionResponseIntent::selectChoice(1), prompt),
                  (InteractionResponsePlan{{InteractionResponseOperation::sendKeys({"down", "enter"})}}));
    }
}

TEST(PiScreenAdapter, AnExamplePickersWrappedLinesStayWithTheirOption)
{
    const std::string hint = " \u2191\u2193 navigate \u2022 Enter to select \u2022 Esc to cancel";
    // Builds a picker around the given rows. The hint stands inside the lower rule here, where the
    // pickers of the earlier tests have their footer outside it.
    const auto screen = [&](std::vector<std::string> rows) {
        std::vector<std::string> lines{rule, " Pick one", ""};
        lines.insert(lines.end(), rows.begin(), rows.end());
        lines.insert(lines.end(), {"", hint, rule});
        return joinedLines(lines);
    };
    // In the first case "  12. of the others" would pass optionMatch as an option line, and yet it
    // belongs to the label of option 1, so the form of a line cannot decide this alone. In the
    // second, both lines five columns in are joined into one description, "the first letter", and
    // the mark on the second option gives cursor 1.
    const struct {
        const char *name;
        std::vector<std::string> rows;
        std::vector<InteractionChoice> choices;
        std::optional<std::int64_t> cursor;
    } cases[] = {
        {"a wrapped line that begins with a number",
         {"> 1. Keep the first three tables and drop", "  12. of the others", "  2. Drop all"},
         {choice(Kind::option, "Keep the first three tables and drop 12. of the others"),
          choice(Kind::option, "Drop all")},
         0},
        {"a wrapped description",
         {"  1. Alpha", "     the first", "     letter", "> 2. Beta"},
         {choice(Kind::option, "Alpha", "the first letter"), choice(Kind::option, "Beta")},
         1},
        {"a hint wrapped in a narrow pane",
         {"> 1. Alpha", "  2. Beta"},
         {choice(Kind::option, "Alpha"), choice(Kind::option, "Beta")},
         0},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::string text = screen(testCase.rows);
        // The case is picked out by the start of its name. Renaming it without changing this check
        // would leave its hint on one line, and the test would still pass without trying a wrapped
        // hint.
        if (std::string(testCase.name).starts_with("a hint"))
            text = replaced(text, "Enter to select \u2022", "Enter to\n select \u2022");
        const PendingInteraction prompt = parsed(piInput(text));
        EXPECT_EQ(prompt.title, "Pick one");
        EXPECT_EQ(prompt.choices, testCase.choices);
        EXPECT_EQ(prompt.presentation.selectedChoiceIndex, testCase.cursor);
    }
}

TEST(PiScreenAdapter, PisIntroIsToldFromItsCaptionOrHints)
{
    // showsIntro is tried on one screen with the intro and on three kinds of dialog without it:
    // the scrolled list, the example picker and the numbered question.
    EXPECT_TRUE(PiScreenAdapter::showsIntro(fixture("intro-over-question.txt")));
    for (const char *screen :
         {"extension-select-scroll-top.txt", "example-question-wrapped.txt", "question-header.txt"})
        EXPECT_FALSE(PiScreenAdapter::showsIntro(fixture(screen))) << screen;
    const ScreenAdapterInput intro = piInput(fixture("intro-over-question.txt"));
    // While the intro is on the screen, what lies under it is not offered as a pi prompt, and the
    // reading is the generic one.
    EXPECT_EQ(parsed(intro), GenericScreenAdapter().parse(intro));
}

TEST(PiScreenAdapter, ScreensThatOnlyResemblePisExtensionDialogGetTheGenericReading)
{
    const std::string ask = fixture("extension-select-ask.txt");
    // Each screen breaks one sign of the dialog. Two marked rows are refused here, whereas in the
    // numbered picker the last mark decides. In the last case "Yes" stands at the margin with no
    // row above it that it could continue, so it can be neither a row nor a wrapped part of one.
    const struct {
        const char *name;
        std::string screen;
    } cases[] = {
        {"no navigation hint", replaced(ask, "\u2191\u2193 navigate", "navigate")},
        {"no row marked", replaced(ask, " \u2192 Red", "   Red")},
        {"two rows marked", replaced(ask, "   Blue", " \u2192 Blue")},
        {"no rule above the title", joinedLines({" Pick one", "", " \u2192 Yes", "   No", "",
                                                 " \u2191\u2193 navigate  enter select  escape cancel"})},
        {"a line at the margin before any row",
         joinedLines({rule, "", " Pick one", "", "Yes", " \u2192 No", "", " \u2191\u2193 navigate  enter select"})},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const ScreenAdapterInput input = piInput(testCase.screen);
        EXPECT_EQ(parsed(input), GenericScreenAdapter().parse(input));
    }
}

// pi's dialog for an extension's text input, as the real pi 1.9.1 and 0.73.1 drew it: Velquin's ask
// without options ("header\n\nquestion") and a person's extension asking for a line, at 120x40, and
// a text too long for a pane 44 columns wide, which pi scrolls so that only its end shows.
TEST(PiScreenAdapter, ReadsPisTextInputDialogAsOneFieldThatTakesTextAndEnter)
{
    // The text that extension-input-typed.txt holds in its field, and the same text is sent as an
    // answer further down. It mixes dashes, curly quotes, accents, a check mark and wide
    // characters, so a change to any of these on the way in or out would show.
    const std::string typed =
        "Ship it \u2014 \u201Cv2.0\u201D, fa\u00E7ade & na\u00EFve caf\u00E9: 100% \u2713 \u65E5\u672C";
    // The header and title follow the paragraphs as in the select dialog: one paragraph gives a
    // title and no header. For the scrolled field the draft is just the part in view, which begins
    // in the middle of a word; what was scrolled away cannot be read from the screen.
    const struct {
        const char *name;
        std::string screen;
        std::optional<std::string> header;
        std::optional<std::string> title;
        std::optional<std::string> draft;
    } cases[] = {
        {"Velquin's ask", fixture("extension-input-ask.txt"), "Release", "What should the release be called?",
         std::nullopt},
        {"text typed in the terminal", fixture("extension-input-typed.txt"), "Release",
         "What should the release be called?", typed},
        {"a person's extension", fixture("extension-input-own.txt"), std::nullopt, "Name the branch for this work",
         std::nullopt},
        {"a long text scrolled in a narrow pane", fixture("extension-input-narrow-typed.txt"), std::nullopt,
         "Name the branch for this work", "ng-branch-name-that-scrolls-past-the-edge"},
        {"pi 0.73.1, text typed", fixture("extension-input-typed-0.73.txt"), "Release",
         "What should the release be called?", "Ship it \u2014 \u201Cv2.0\u201D, caf\u00E9 \u2713 \u65E5\u672C"},
        {"pi 0.73.1, a person's extension", fixture("extension-input-own-0.73.txt"), std::nullopt,
         "Name the branch for this work", std::nullopt},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const PendingInteraction prompt = parsed(piInput(testCase.screen));
        EXPECT_EQ(prompt.evidence.providerID, "pi-screen");
        EXPECT_EQ(prompt.evidence.confidence, InteractionConfidence::exact);
        EXPECT_EQ(prompt.kind, InteractionKind::question);
        EXPECT_EQ(prompt.header, testCase.header);
        EXPECT_EQ(prompt.title, testCase.title);
        // The field is a bare ">" at the margin. It becomes the only choice, a text entry with the
        // same label as the picker's free-text row, so that both can be answered in the same way.
        EXPECT_EQ(prompt.choices, (std::vector<InteractionChoice>{typeSomething(testCase.draft)}));
        // The one field always has the cursor, so no arrow presses are needed to reach it.
        EXPECT_EQ(prompt.presentation, presentation(0));
        // There is no selectOne, as there is nothing to pick; text is the only answer besides
        // dismissing the dialog.
        EXPECT_EQ(prompt.capabilities, (std::set<Capability>{Capability::enterText, Capability::deny}));
        ASSERT_TRUE(prompt.evidence.capturedText);
        // The captured text runs from the upper rule to the lower one, both included, since this
        // dialog has its hint between them.
        EXPECT_TRUE(prompt.evidence.capturedText->starts_with("\u2500")) << *prompt.evidence.capturedText;
        EXPECT_TRUE(prompt.evidence.capturedText->ends_with("\u2500")) << *prompt.evidence.capturedText;
    }

    // The text as it is, then Enter; Escape dismisses. Enter alone would send pi an empty answer,
    // and text typed in the terminal is the person's to finish or clear there.
    const InteractionResponsePlanner planner;
    const PendingInteraction empty = parsed(piInput(fixture("extension-input-ask.txt")));
    // The text is sent unchanged and as an operation of its own, and the Enter key follows it. In
    // the other order the empty field would be submitted first.
    EXPECT_EQ(planner.plan(InteractionResponseIntent::submitChoiceText(0, typed), empty),
              (InteractionResponsePlan{
                  {InteractionResponseOperation::sendText(typed), InteractionResponseOperation::sendKeys({"enter"})}}));
    EXPECT_EQ(planner.plan(InteractionResponseIntent::cancel(), empty),
              (InteractionResponsePlan{{InteractionResponseOperation::sendKeys({"esc"})}}));
    EXPECT_THROW(planner.plan(InteractionResponseIntent::selectChoice(0), empty), InteractionPlanningError);
    const PendingInteraction drafted = parsed(piInput(fixture("extension-input-typed.txt")));
    // A field that already holds text would have the new text added to it, so the planner throws
    // here and sends nothing.
    EXPECT_THROW(planner.plan(InteractionResponseIntent::submitChoiceText(0, "more"), drafted),
                 InteractionPlanningError);
    // The draft is part of the fingerprint, as for the picker's free-text row, so typing in the
    // terminal makes it another prompt than the empty one.
    EXPECT_NE(drafted.fingerprint(), empty.fingerprint());
}

TEST(PiScreenAdapter, ScreensThatOnlyResemblePisTextInputDialogGetTheGenericReading)
{
    const std::string ask = fixture("extension-input-ask.txt");
    // Most of these alter one trait of the ask dialog. The lower rule is written as 120 characters
    // because the fixture is that wide; with the 80 of the constant above, the search would match
    // only the start of the rule and leave forty characters on the line. The editor dialog differs
    // from the input dialog by the extra keys in its hint, and a hint that names no keys is not
    // enough either.
    const struct {
        const char *name;
        std::string screen;
    } cases[] = {
        // pi 1.9.1 keeps the field in sight and leaves the hint and lower rule below the pane.
        {"a dialog taller than its pane", fixture("extension-input-taller-than-pane.txt")},
        {"no lower rule", replaced(ask, "cancel\n\n" + repeated("\u2500", 120), "cancel\n\n more")},
        {"no upper rule", joinedLines({" Pick a name", "", ">", "", " enter submit  escape/ctrl+c cancel", "", rule})},
        {"the field not at the margin", replaced(ask, "\n>\n", "\n >\n")},
        {"a line between the field and the hint", replaced(ask, ">\n\n", ">\n more\n")},
        {"pi's editor dialog",
         replaced(ask, "enter submit  escape/ctrl+c cancel",
                  "enter submit  shift+enter newline  escape/ctrl+c cancel  ctrl+g external editor")},
        {"a hint without keys", replaced(ask, "enter submit  escape/ctrl+c cancel", "submit  cancel")},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const ScreenAdapterInput input = piInput(testCase.screen);
        EXPECT_EQ(parsed(input), GenericScreenAdapter().parse(input));
    }
}

TEST(PiScreenAdapter, LineEndsAreNormalisedBeforeReading)
{
    const std::string screen = fixture("question-header.txt");
    std::string crlf;
    std::string cr;
    // Makes two copies of the screen, one with "\r\n" at its line ends and one with "\r" alone,
    // and leaves the other bytes as they are.
    for (const char byte : screen) {
        crlf += byte == '\n' ? std::string("\r\n") : std::string(1, byte);
        cr += byte == '\n' ? '\r' : byte;
    }
    // The expected captured text has "\n" between its lines, so the evidence must be normalised
    // too and not just the text that is searched.
    EXPECT_EQ(parsed(piInput(crlf)), deployPrompt());
    EXPECT_EQ(parsed(piInput(cr)), deployPrompt());
}

TEST(PiScreenAdapter, PaneRevisionsBeyondSigned64BitsAreLeftOut)
{
    // The largest signed value, held unsigned so that the table can go one above it without
    // overflow. That next value has no signed form and must be left out of the evidence, not
    // turned negative or lowered to the limit. Zero is an ordinary revision and is kept.
    const std::uint64_t largest = std::numeric_limits<std::int64_t>::max();
    const struct {
        std::optional<std::uint64_t> revision;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {0, 0},
        {largest, std::numeric_limits<std::int64_t>::max()},
        {largest + 1, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto &testCase : cases) {
        ScreenAdapterInput input = piInput(fixture("question-header.txt"));
        input.paneRevision = testCase.revision;
        PendingInteraction expected = deployPrompt();
        expected.evidence.paneRevision = testCase.expected;
        EXPECT_EQ(parsed(input), expected);
    }
}

TEST(PiScreenAdapter, RereadingTheSameScreenGivesTheSamePrompt)
{
    const ScreenAdapterInput input = piInput(fixture("wizard-question.txt"), fixture("wizard-question.ansi.txt"));
    const PendingInteraction first = parsed(input);
    EXPECT_EQ(parsed(input), first);
    // The fingerprint has to be stable across separate readings, or an unchanged screen would look
    // like a new prompt.
    EXPECT_EQ(parsed(input).fingerprint(), first.fingerprint());
}

TEST(PiScreenAdapter, OptionMatchAcceptsOnlyPositiveNumbersFollowedByAFullStop)
{
    using Match = PiScreenAdapter::OptionLine;
    // A line may start with blanks and one cursor mark, then comes an optional "+", ASCII digits
    // that are not all zero, a full stop, and a space or the end of the line. The label is trimmed
    // and may be empty. Thirty digits are accepted, so the number must not be read into a
    // fixed-width integer. The mark "❯" may touch the number but ">" needs a space after it, and a
    // tab after the full stop does not count as a space.
    const struct {
        const char *line;
        std::optional<Match> match;
    } cases[] = {
        {"\u276F 1. Yes", Match{.selected = true, .label = "Yes"}},
        {"  2. No", Match{.selected = false, .label = "No"}},
        {"\u276F2. Tight", Match{.selected = true, .label = "Tight"}},
        {"12. Twelfth", Match{.selected = false, .label = "Twelfth"}},
        {"+3. Plus", Match{.selected = false, .label = "Plus"}},
        {"007. Bond", Match{.selected = false, .label = "Bond"}},
        {"123456789012345678901234567890. Long", Match{.selected = false, .label = "Long"}},
        {"\u276F 3.", Match{.selected = true, .label = ""}},
        {"\t4.   spaced out  ", Match{.selected = false, .label = "spaced out"}},
        {"5. Version 1.5 GB", Match{.selected = false, .label = "Version 1.5 GB"}},
        {"0. Zero", std::nullopt},
        {"00. Zeros", std::nullopt},
        {"1.5 GB", std::nullopt},
        {"Yes.", std::nullopt},
        {"-1. Minus", std::nullopt},
        {"+. Sign", std::nullopt},
        {"1 . Apart", std::nullopt},
        {"1.\tTab", std::nullopt},
        {"1", std::nullopt},
        {"", std::nullopt},
        {"\u203A 2. No", std::nullopt},
        {"> 2. No", Match{.selected = true, .label = "No"}}, // pi's example pickers mark the cursor so
        {">2. No", std::nullopt},
        {"\u276F \u276F 2. Twice", std::nullopt},
        {"\u276F\u0301 1. Marked mark", std::nullopt}, // the mark carries an accent
        {"1.\u0301 Accented stop", std::nullopt},      // that "." is part of a larger character
        {"\uFF11. Wide digit", std::nullopt},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.line);
        EXPECT_EQ(PiScreenAdapter::optionMatch(testCase.line), testCase.match);
    }
}

TEST(PiScreenAdapter, ParseStepsReadsEveryTabOfTheBar)
{
    // A tab starts at its sign, and its label ends at the next sign, at an arrow or at two spaces.
    // So "Two word tab" keeps its single spaces, and the text after a gap is lost. Signs and
    // labels may also touch. A tab without a label is dropped, which would shift the indices of
    // those after it, and a bar without signs has no steps.
    const struct {
        const char *line;
        std::vector<InteractionStep> steps;
    } cases[] = {
        {"\u2190 \u25A0 Scope  \u25A1 Tests  \u2713 Submit \u2192",
         {step("Scope", true), step("Tests"), step("Submit", false, true)}},
        {"\u25A1Scope\u25A0Tests\u2713Submit", {step("Scope"), step("Tests", true), step("Submit", false, true)}},
        {"\u25A0 Two word tab  \u25A1 Next one \u2192 \u2713 Submit",
         {step("Two word tab", true), step("Next one"), step("Submit", false, true)}},
        {"\u25A1   \u25A0 Kept", {step("Kept", true)}},
        {"\u25A1 Trailing text  after a gap", {step("Trailing text")}},
        {"\u2190 Scope Tests Submit \u2192", {}},
        // "□" with a presentation selector is a different character.
        {"\u25A1\uFE0F Variant  \u2713 Submit", {step("Submit", false, true)}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.line);
        EXPECT_EQ(PiScreenAdapter::parseSteps(testCase.line), testCase.steps);
    }
}

TEST(PiScreenAdapter, ActiveStepIndexReadsTheTabOnABackgroundColour)
{
    // The labels come from here and not from the styled text, so the function has to find which of
    // these three the highlighted text belongs to.
    const std::vector<InteractionStep> steps = {step("Scope", true), step("Tests"), step("Submit", false, true)};
    // A tab bar with two "%s" placeholders, one before "Tests" and one before "Submit", where a
    // colour code can go. They are filled by replaced and not by a printf function. The reset code
    // "\x1B[0m" after each of these tabs keeps a background from reaching the next one.
    const std::string bar = "\x1B[2m \u2190 \x1B[0m\u25A0 Scope  %s\u25A1 Tests\x1B[0m  %s\u2713 Submit\x1B[0m";
    const auto tabBar = [&](const std::string &beforeTests, const std::string &beforeSubmit) {
        // The inner call fills the first placeholder, which leaves the second as the first one
        // found by the outer call. An empty code removes its placeholder.
        return replaced(replaced(bar, "%s", beforeTests), "%s", beforeSubmit);
    };
    // In terminal colour codes 48 sets the background, as 24-bit colour with 2 or from the
    // 256-colour palette with 5, and 38 sets the foreground. Only lines that contain the submit
    // tab are considered, and the first of them with a background decides. When its highlighted
    // text is "Other", which is no step, the result is empty, even though a proper bar follows.
    const struct {
        const char *name;
        std::optional<std::string> styled;
        std::optional<std::int64_t> index;
    } cases[] = {
        {"no styled screen", std::nullopt, std::nullopt},
        {"24-bit background", tabBar("\x1B[48;2;45;55;72m", ""), 1},
        {"256-colour background", tabBar("\x1B[48;5;236m", ""), 1},
        {"submit tab highlighted", tabBar("", "\x1B[48;2;1;2;3m"), 2},
        {"no highlight", tabBar("", ""), std::nullopt},
        {"first tab highlighted", "\x1B[48;2;9;9;9m \u25A0 Scope \x1B[0m \u25A1 Tests  \u2713 Submit", 0},
        {"a highlighted line without Submit is passed over",
         "\x1B[48;2;9;9;9m\u25A1 Scope\x1B[0m\n\n" + tabBar("\x1B[48;2;45;55;72m", ""), 1},
        {"the first highlighted Submit line decides",
         "\x1B[48;2;9;9;9m Other\x1B[0m  \u2713 Submit\n" + tabBar("\x1B[48;2;45;55;72m", ""), std::nullopt},
        {"foreground colour is no highlight", tabBar("\x1B[38;2;45;55;72m", ""), std::nullopt},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(PiScreenAdapter::activeStepIndex(steps, testCase.styled), testCase.index);
    }
}

TEST(PiScreenAdapter, LastWorkTakesTheNearestProseParagraphOfTheFourAbove)
{
    const std::string prose = "I will run the tests now";
    // The search goes up from the picker, but the lines of a paragraph are joined from top to
    // bottom, without their indentation. Paragraphs end at blank lines and at rules, and those
    // that isMeaningfulWork rejects, like "Done." or an introduction with a colon, are skipped yet
    // still counted. So "a" to "d" use up the four and hide the prose above them, while with "b"
    // to "d" the prose is the fourth and is found.
    const struct {
        const char *name;
        std::vector<std::string> lines;
        std::optional<std::string> work;
    } cases[] = {
        {"nearest paragraph", {"Older notes about the plan here", "", prose, ""}, prose},
        {"lines joined in screen order",
         {"Checked the build and", "  the deploy logs twice"},
         "Checked the build and the deploy logs twice"},
        {"a rule closes a paragraph",
         {"Older notes about the plan here", rule, "Done."},
         "Older notes about the plan here"},
        {"an introduction is passed over", {prose, "", "Next I will run the tests:"}, prose},
        {"only four paragraphs are read", {prose, "", "a", "", "b", "", "c", "", "d"}, std::nullopt},
        {"the fourth paragraph still counts", {prose, "", "b", "", "c", "", "d"}, prose},
        {"nothing above", {}, std::nullopt},
        {"only blank lines", {"", "  ", "\t"}, std::nullopt},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        std::vector<std::string> lines = testCase.lines;
        // Appended here so that the tables hold only what stands above the picker.
        lines.push_back(rule); // the picker's upper rule
        // The index is that of the rule just added, and the function reads the lines before it.
        // With an empty table the index is 0 and there is nothing to read.
        EXPECT_EQ(PiScreenAdapter::lastWork(lines, lines.size() - 1), testCase.work);
    }
}

TEST(PiScreenAdapter, MeaningfulWorkIsShortCompleteProse)
{
    // 47 times "word " is 235 characters, and "words" makes 240, the longest text still accepted.
    // One more letter gives the 241 that is refused.
    const std::string longest = repeated("word ", 47) + "words"; // 240 characters
    // Three words of at least two letters are enough, and accented letters count, as "été déjà
    // passé" shows. Absolute paths, paths from "~/" or "./" and paths with two slashes are
    // refused, while "src/main.ts" with one passes. Quotes and backticks must come in pairs. An
    // ending in a colon, comma, ellipsis or open bracket means the text is incomplete, but an
    // ending in the word "and" is not noticed.
    const struct {
        std::string text;
        bool meaningful;
    } cases[] = {
        {"I will run the tests now", true},
        {"Done.", false},
        {"Updated /etc/hosts and restarted the service", false},
        {"Edited src/app/main.ts for the fix", false},
        {"Edited src/main.ts for the fix", true},
        {"Look in ~/notes for the draft", false},
        {"Look in ./notes for the draft", false},
        {"Next I will run the tests:", false},
        {"Then I will compare these\u2026", false},
        {"These are the files (", false},
        {"Looked at a, b, and", true},
        {"Checking the list,", false},
        {"It is a \"quoted\" word here", true},
        {"It is a \"half quoted word here", false},
        {"Run `make` before the tests", true},
        {"Run `make before the tests", false},
        {"He said \u201Cgo ahead\u201D to me", true},
        {"He said \u201Cgo ahead to me", false},
        {"a b c d e f of it", false}, // only two words of two letters
        {"\u00E9t\u00E9 d\u00E9j\u00E0 pass\u00E9", true},
        {longest, true},
        {longest + "s", false},
        {"", false},
    };
    // Checks the table's own premise: if the text were not 240 long, the two cases at the limit
    // would test something else. All its characters are ASCII, so bytes and characters are the
    // same number.
    ASSERT_EQ(longest.size(), 240u);
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.text);
        EXPECT_EQ(PiScreenAdapter::isMeaningfulWork(testCase.text), testCase.meaningful);
    }
}

TEST(PiScreenAdapter, ParsePickerKeepsUnindentedLinesOutOfOptions)
{
    // The line two columns in stands no deeper than an option and is dropped. The blank line does
    // not end the option, so the line three columns in, below it, still becomes the description of
    // "Alpha".
    const std::string screen = joinedLines({
        rule,
        "Pick one",
        "  1. Alpha",
        "  note at two spaces",
        "",
        "   still alpha",
        "  2. Beta",
        "  3. Type something.",
        rule,
        "Enter to select",
    });
    // A single paragraph is the question, with no header. The last option is recognised as the
    // free-text row, and its unchanged label gives no draft. No row is marked, so there is no
    // cursor. The block equals the whole screen because this begins at the upper rule and ends at
    // the footer, and it keeps the line that the options leave out.
    const PiScreenAdapter::Picker expected{
        .header = std::nullopt,
        .question = "Pick one",
        .answers = {},
        .options =
            {
                {.label = "Alpha", .description = "still alpha", .isTextEntry = false, .draft = std::nullopt},
                {.label = "Beta", .description = std::nullopt, .isTextEntry = false, .draft = std::nullopt},
                {.label = "Type something.", .description = std::nullopt, .isTextEntry = true, .draft = std::nullopt},
            },
        .cursor = std::nullopt,
        .steps = {},
        .activeStep = std::nullopt,
        .isReview = false,
        .lastWork = std::nullopt,
        .block = screen,
    };
    EXPECT_EQ(PiScreenAdapter::parsePicker(screen, std::nullopt), expected);
}

} // namespace
} // namespace velquin
