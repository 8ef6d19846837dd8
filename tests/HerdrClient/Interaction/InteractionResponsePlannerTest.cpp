/*
 * Runs a planner over a table of prompts and intents and checks that it returns either a plan of
 * terminal operations or a refusal of one exact kind. A row's prompt shape is built into a pending
 * interaction, handed to the planner with the intent, and the outcome is compared with the plan or
 * error kind stored in the row. Several rows break two requirements at once, which pins the order
 * of the checks as well as their results. Separate tests after the table cover the wording of
 * refusals, the flattening of a plan into plain key names, and intent equality. Nothing here
 * touches a terminal: keys and text are compared as data.
 */
#include "HerdrClient/Interaction/InteractionResponsePlanner.h"

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <variant>

namespace velquin {
namespace {

using namespace enginetest;
using Intent = InteractionResponseIntent;
using Operation = InteractionResponseOperation;
using Error = InteractionPlanningError::Kind;
using Mechanism = InteractionMechanism;
using Capability = InteractionCapability;
using Kind = InteractionKind;

// Wraps the names in a single sendKeys operation, in press order. An empty list still yields a
// plan with one operation in it, which is what the row for navigating to the active step expects,
// so it is written differently from InteractionResponsePlan::noOp().
InteractionResponsePlan keys(std::vector<std::string> names) { return {{Operation::sendKeys(std::move(names))}}; }

// One table row. The rows use positional initialisation, so reordering these fields means
// rewriting the table.
struct PlannerCase {
    // Serves both as the printed value and as the source of the generated test name. It has to
    // stay unique after punctuation and spaces become underscores, because GoogleTest rejects
    // duplicate names: "a-b" and "a b" would collide.
    const char *name;
    // Fields a row leaves out keep the defaults of PromptShape, and many rows lean on them: a bare
    // {} with selectChoice(2) expects key "3", so it must stand for a numbered question that
    // allows picking one. Writing .capabilities = {} is different, as it removes that permission.
    // Designated initialisers must follow the declaration order of PromptShape.
    PromptShape prompt;
    // Choice and step indexes are zero-based, while the numbers on screen start at 1. Some rows
    // pass -1 or an index past the end on purpose, to reach a refusal.
    Intent intent;
    // The alternative held decides which half of the test runs: a plan means planning must succeed
    // with exactly that plan, an Error means it must throw with that kind.
    std::variant<InteractionResponsePlan, Error> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PlannerCase. Without it a failing row would be printed as raw bytes instead of its name.
void PrintTo(const PlannerCase &testCase, std::ostream *out) { *out << testCase.name; }

// These sets must stay above the table, since objects at namespace scope in one source file are
// initialised from top to bottom and the table reads them while it is being built. This one also
// serves as the wrong permission: setting a checkbox, submitting a multi-select or denying an
// approval with it is refused.
const std::set<Capability> selectOne = {Capability::selectOne};
// Setting a checkbox needs this capability and the multiSelect mechanism together; an arrow prompt
// with it is still refused. setChoice names the wanted state rather than a toggle, so with box 1
// checked, true plans nothing and false sends "2", the number shown on that box.
const std::set<Capability> selectMany = {Capability::selectMany};
// The capability alone allows enterText, which leaves the text unsent, but submitText also needs
// the textEntry mechanism because it adds enter. Tab goes both ways: beginTextEntry is refused
// when text entry is already active, and clearTextEntry is refused when it is not, though clearing
// needs no capability.
const std::set<Capability> enterText = {Capability::enterText};
// A jump to a step becomes one arrow key per step of distance: from active step 2 to step 0 gives
// left, left. Unlike a bad choice index, a bad step index or a missing active step counts as
// unsupportedIntent. navigatePrevious and navigateNext send a single key and work without any step
// list.
const std::set<Capability> steps = {Capability::navigateSteps};
// Having the capabilities is not enough for approve and deny, as the prompt must also be of the
// approval kind. The same set on a question is refused for both. An allowed approve uses the key
// of the first choice, "1" or "y" in the rows, and deny sends esc.
const std::set<Capability> approval = {Capability::selectOne, Capability::approve, Capability::deny};
// Shows how cancel differs from deny: cancel accepts a plain question as long as it can be denied,
// and sends esc. On an approval prompt this set still leaves approve refused.
const std::set<Capability> denyOnly = {Capability::deny};

// The draft is text already typed into the row in the terminal. "half typed" blocks an answer with
// terminalDraft, while an empty string counts as no draft. The rows also fix the order of refusals
// for choice text: empty text first, then control characters, then the draft, then a missing
// cursor.
std::vector<InteractionChoice> withTextEntry(std::optional<std::string> draft = {})
{
    auto choices = options(3);
    // The text row lands at index 3 with key "4", right after the three options. Rows that target
    // it use index 3, and index 4 as the first one out of range, so changing the number of options
    // means changing those and the key.
    choices.push_back(choiceOf(InteractionChoiceKind::textEntry, "Type something.", {"4"}, std::move(draft)));
    return choices;
}

// Numbered boxes and the unnumbered submit row under them.
std::vector<InteractionChoice> withSubmitRow()
{
    auto choices = options(3);
    // No key is given, so this row can be reached only by moving the cursor. From cursor 1 to
    // index 3 that is down, down, enter. It can be picked with selectMany alone, whereas the boxes
    // above it need selectOne for selectChoice.
    choices.push_back(choiceOf(InteractionChoiceKind::submit, "Submit"));
    return choices;
}

// Only the last step is marked as the submit step. From active step 0, submit walks right twice
// and presses enter; with step 2 already active it is refused rather than reduced to a lone enter.
const std::vector<InteractionStep> wizardSteps = {step("Q1"), step("Q2"), step("Submit", true)};

// Arrow rows derive their keys from target minus cursor: from 2 to 0 is -2, giving up, up, enter,
// and a distance of 0 leaves enter alone. Rows whose names say "wins" break two rules at once to
// fix which is reported: selectChoice(7) with no capabilities is unsupportedIntent, and
// selectChoice(3) among three choices on an ambiguous prompt is invalidChoice, not
// ambiguousMechanism. Rows share no state, so their order is free.
const PlannerCase plannerCases[] = {
    // Picking a choice, by mechanism.
    // The number picks the row at once: nothing follows it.
    {"select numbered sends the number alone", {}, Intent::selectChoice(2), keys({"3"})},
    {"select numbered tenth or later is one key name",
     {.choices = options(12)},
     Intent::selectChoice(11),
     keys({"12"})},
    {"select arrow moves up from the cursor",
     {.mechanism = Mechanism::arrowNavigate, .cursor = 2},
     Intent::selectChoice(0),
     keys({"up", "up", "enter"})},
    {"select arrow on the cursor is enter alone",
     {.mechanism = Mechanism::arrowNavigate, .cursor = 0},
     Intent::selectChoice(0),
     keys({"enter"})},
    {"select arrow moves down",
     {.mechanism = Mechanism::arrowNavigate, .cursor = 0},
     Intent::selectChoice(2),
     keys({"down", "down", "enter"})},
    {"select arrow without cursor",
     {.mechanism = Mechanism::arrowNavigate},
     Intent::selectChoice(1),
     Error::missingCursor},
    {"select ambiguous", {.mechanism = Mechanism::ambiguous}, Intent::selectChoice(1), Error::ambiguousMechanism},
    {"invalid choice wins over an ambiguous mechanism",
     {.mechanism = Mechanism::ambiguous},
     Intent::selectChoice(3),
     Error::invalidChoice},
    {"invalid choice wins over a missing cursor",
     {.mechanism = Mechanism::arrowNavigate},
     Intent::selectChoice(-1),
     Error::invalidChoice},
    {"missing capability wins over an invalid choice",
     {.capabilities = {}},
     Intent::selectChoice(7),
     Error::unsupportedIntent},
    {"select explicit sends the shortcut alone",
     {.mechanism = Mechanism::explicitShortcut,
      .choices = {choiceOf(InteractionChoiceKind::option, "Yes", {"y"}),
                  choiceOf(InteractionChoiceKind::option, "No", {"n"})}},
     Intent::selectChoice(1),
     keys({"n"})},
    {"select explicit without shortcut keys",
     {.mechanism = Mechanism::explicitShortcut, .choices = unkeyedOptions(3)},
     Intent::selectChoice(0),
     Error::ambiguousMechanism},
    // The number on screen is the key, never the position: a row the reader could not read shifts the positions.
    {"select numbered sends the number shown, not the position",
     {.choices = {choiceOf(InteractionChoiceKind::option, "Yes", {"1"}),
                  choiceOf(InteractionChoiceKind::option, "No", {"3"})}},
     Intent::selectChoice(1),
     keys({"3"})},
    {"select numbered without a number shown",
     {.choices = unkeyedOptions(3)},
     Intent::selectChoice(1),
     Error::ambiguousMechanism},
    {"approve numbered without a number shown",
     {.kind = Kind::approval, .capabilities = approval, .choices = unkeyedOptions(3)},
     Intent::approve(),
     Error::ambiguousMechanism},
    {"choice text on a numbered prompt without a number shown",
     {.capabilities = enterText,
      .choices = {option("Maybe"), choiceOf(InteractionChoiceKind::textEntry, "Type something.")}},
     Intent::submitChoiceText(1, "later"),
     Error::ambiguousMechanism},
    {"select on a text entry prompt",
     {.mechanism = Mechanism::textEntry},
     Intent::selectChoice(0),
     Error::unsupportedIntent},
    {"select on a manual prompt", {.mechanism = Mechanism::manual}, Intent::selectChoice(0), Error::unsupportedIntent},
    {"select multi-select toggles a numbered box with its number",
     {.mechanism = Mechanism::multiSelect, .cursor = 0},
     Intent::selectChoice(2),
     keys({"3"})},
    {"select multi-select without numbers moves and toggles with enter",
     {.mechanism = Mechanism::multiSelect, .choices = unkeyedOptions(3), .cursor = 0},
     Intent::selectChoice(2),
     keys({"down", "down", "enter"})},
    {"select the submit row of a multi-select moves there and presses enter",
     {.mechanism = Mechanism::multiSelect, .capabilities = selectMany, .choices = withSubmitRow(), .cursor = 1},
     Intent::selectChoice(3),
     keys({"down", "down", "enter"})},
    {"submit a multi-select through its submit row",
     {.mechanism = Mechanism::multiSelect, .capabilities = selectMany, .choices = withSubmitRow(), .cursor = 0},
     Intent::submit(),
     keys({"down", "down", "down", "enter"})},
    {"a multi-select's other rows are not picked without selectOne",
     {.mechanism = Mechanism::multiSelect, .capabilities = selectMany, .choices = withSubmitRow(), .cursor = 0},
     Intent::selectChoice(1),
     Error::unsupportedIntent},

    // Checkboxes.
    {"set already checked is a no-op",
     {.mechanism = Mechanism::multiSelect,
      .capabilities = selectMany,
      .choices = options(4),
      .cursor = 3,
      .checked = {1}},
     Intent::setChoice(1, true),
     InteractionResponsePlan::noOp()},
    {"set already unchecked is a no-op",
     {.mechanism = Mechanism::multiSelect, .capabilities = selectMany, .cursor = 0},
     Intent::setChoice(1, false),
     InteractionResponsePlan::noOp()},
    {"uncheck a numbered box sends its number",
     {.mechanism = Mechanism::multiSelect,
      .capabilities = selectMany,
      .choices = options(4),
      .cursor = 3,
      .checked = {1}},
     Intent::setChoice(1, false),
     keys({"2"})},
    {"uncheck a box without a number moves to the row and toggles",
     {.mechanism = Mechanism::multiSelect,
      .capabilities = selectMany,
      .choices = unkeyedOptions(4),
      .cursor = 3,
      .checked = {1}},
     Intent::setChoice(1, false),
     keys({"up", "up", "enter"})},
    {"set on an arrow prompt despite selectMany",
     {.mechanism = Mechanism::arrowNavigate, .capabilities = selectMany, .cursor = 0},
     Intent::setChoice(1, true),
     Error::unsupportedIntent},
    {"set without selectMany",
     {.mechanism = Mechanism::multiSelect, .capabilities = selectOne, .cursor = 0},
     Intent::setChoice(1, true),
     Error::unsupportedIntent},
    {"set outside the choices",
     {.mechanism = Mechanism::multiSelect, .capabilities = selectMany, .cursor = 0},
     Intent::setChoice(3, true),
     Error::invalidChoice},
    {"set without cursor",
     {.mechanism = Mechanism::multiSelect, .capabilities = selectMany, .choices = unkeyedOptions(3)},
     Intent::setChoice(1, true),
     Error::missingCursor},

    // Previews.
    {"preview on the cursor is a no-op",
     {.mechanism = Mechanism::arrowNavigate, .cursor = 1, .preview = "diff"},
     Intent::previewChoice(1),
     InteractionResponsePlan::noOp()},
    {"preview moves without enter",
     {.mechanism = Mechanism::arrowNavigate, .cursor = 0, .preview = "diff"},
     Intent::previewChoice(2),
     keys({"down", "down"})},
    {"preview without a preview pane",
     {.mechanism = Mechanism::arrowNavigate, .cursor = 0},
     Intent::previewChoice(2),
     Error::unsupportedIntent},
    {"preview outside the choices is unsupported, not invalid",
     {.mechanism = Mechanism::arrowNavigate, .cursor = 0, .preview = "diff"},
     Intent::previewChoice(3),
     Error::unsupportedIntent},
    {"preview on a numbered prompt",
     {.cursor = 0, .preview = "diff"},
     Intent::previewChoice(1),
     Error::unsupportedIntent},
    {"preview without cursor",
     {.mechanism = Mechanism::arrowNavigate, .preview = "diff"},
     Intent::previewChoice(1),
     Error::missingCursor},

    // Text.
    {"enter text",
     {.capabilities = enterText},
     Intent::enterText("  "),
     InteractionResponsePlan{{Operation::sendText("  ")}}},
    {"enter text keeps tabs and line feeds",
     {.capabilities = enterText},
     Intent::enterText("a\tb\nc"),
     InteractionResponsePlan{{Operation::sendText("a\tb\nc")}}},
    {"enter empty text", {.capabilities = enterText}, Intent::enterText(""), Error::emptyText},
    {"enter empty text without the capability", {}, Intent::enterText(""), Error::unsupportedIntent},
    {"enter text holding an escape sequence",
     {.capabilities = enterText},
     Intent::enterText("ok\x1b[A"),
     Error::controlCharacters},
    {"missing capability wins over control characters", {}, Intent::enterText("\x03"), Error::unsupportedIntent},
    {"submit text",
     {.mechanism = Mechanism::textEntry, .capabilities = enterText},
     Intent::submitText("yes"),
     InteractionResponsePlan{{Operation::sendText("yes"), Operation::sendKeys({"enter"})}}},
    {"submit text on a numbered prompt",
     {.capabilities = enterText},
     Intent::submitText("yes"),
     Error::unsupportedIntent},
    {"mechanism wins over empty text", {.capabilities = enterText}, Intent::submitText(""), Error::unsupportedIntent},
    {"submit text with a carriage return",
     {.mechanism = Mechanism::textEntry, .capabilities = enterText},
     Intent::submitText("yes\rno"),
     Error::controlCharacters},
    {"choice text on a numbered prompt",
     {.capabilities = enterText, .choices = withTextEntry()},
     Intent::submitChoiceText(3, "later"),
     InteractionResponsePlan{
         {Operation::sendKeys({"4"}), Operation::sendText("later"), Operation::sendKeys({"enter"})}}},
    {"choice text with the cursor on it skips the move",
     {.mechanism = Mechanism::arrowNavigate, .capabilities = enterText, .choices = withTextEntry(), .cursor = 3},
     Intent::submitChoiceText(3, "later"),
     InteractionResponsePlan{{Operation::sendText("later"), Operation::sendKeys({"enter"})}}},
    {"choice text over a terminal draft",
     {.capabilities = enterText, .choices = withTextEntry("half typed")},
     Intent::submitChoiceText(3, "later"),
     Error::terminalDraft},
    {"an empty terminal draft is no draft",
     {.capabilities = enterText, .choices = withTextEntry("")},
     Intent::submitChoiceText(3, "x"),
     InteractionResponsePlan{{Operation::sendKeys({"4"}), Operation::sendText("x"), Operation::sendKeys({"enter"})}}},
    {"empty text wins over a terminal draft",
     {.capabilities = enterText, .choices = withTextEntry("half typed")},
     Intent::submitChoiceText(3, ""),
     Error::emptyText},
    {"control characters win over a terminal draft",
     {.capabilities = enterText, .choices = withTextEntry("half typed")},
     Intent::submitChoiceText(3, "\x7f"),
     Error::controlCharacters},
    {"terminal draft wins over a missing cursor",
     {.mechanism = Mechanism::arrowNavigate, .capabilities = enterText, .choices = withTextEntry("half typed")},
     Intent::submitChoiceText(3, "x"),
     Error::terminalDraft},
    {"choice text without cursor",
     {.mechanism = Mechanism::arrowNavigate, .capabilities = enterText, .choices = withTextEntry()},
     Intent::submitChoiceText(3, "x"),
     Error::missingCursor},
    {"choice text on an option choice",
     {.capabilities = enterText, .choices = withTextEntry()},
     Intent::submitChoiceText(0, "x"),
     Error::unsupportedIntent},
    {"choice text outside the choices is unsupported",
     {.capabilities = enterText, .choices = withTextEntry()},
     Intent::submitChoiceText(4, "x"),
     Error::unsupportedIntent},

    // Steps and text entry toggles.
    {"navigate back two steps",
     {.capabilities = steps, .steps = wizardSteps, .activeStep = 2},
     Intent::navigateToStep(0),
     keys({"left", "left"})},
    {"navigate to the active step sends an empty key list",
     {.capabilities = steps, .steps = wizardSteps, .activeStep = 2},
     Intent::navigateToStep(2),
     keys({})},
    {"navigate outside the steps",
     {.capabilities = steps, .steps = wizardSteps, .activeStep = 0},
     Intent::navigateToStep(3),
     Error::unsupportedIntent},
    {"navigate without an active step",
     {.capabilities = steps, .steps = wizardSteps},
     Intent::navigateToStep(1),
     Error::unsupportedIntent},
    {"navigate without the capability",
     {.steps = wizardSteps, .activeStep = 0},
     Intent::navigateToStep(1),
     Error::unsupportedIntent},
    {"previous step", {.capabilities = steps}, Intent::navigatePrevious(), keys({"left"})},
    {"next step", {.capabilities = steps}, Intent::navigateNext(), keys({"right"})},
    {"next step without the capability", {}, Intent::navigateNext(), Error::unsupportedIntent},
    {"begin text entry", {.capabilities = enterText}, Intent::beginTextEntry(), keys({"tab"})},
    {"begin text entry while entering text",
     {.mechanism = Mechanism::textEntry, .capabilities = enterText},
     Intent::beginTextEntry(),
     Error::unsupportedIntent},
    {"clear text entry needs no capability",
     {.mechanism = Mechanism::textEntry, .capabilities = {}},
     Intent::clearTextEntry(),
     keys({"tab"})},
    {"clear text entry outside text entry",
     {.capabilities = enterText},
     Intent::clearTextEntry(),
     Error::unsupportedIntent},

    // Submitting.
    {"submit multi-select walks to the submit step",
     {.mechanism = Mechanism::multiSelect, .capabilities = selectMany, .steps = wizardSteps, .activeStep = 0},
     Intent::submit(),
     keys({"right", "right", "enter"})},
    {"submit multi-select from past the submit step",
     {.mechanism = Mechanism::multiSelect,
      .capabilities = selectMany,
      .steps = {step("Q1"), step("Submit", true), step("Extra")},
      .activeStep = 2},
     Intent::submit(),
     keys({"left", "enter"})},
    {"submit multi-select already on the submit step",
     {.mechanism = Mechanism::multiSelect, .capabilities = selectMany, .steps = wizardSteps, .activeStep = 2},
     Intent::submit(),
     Error::unsupportedIntent},
    {"submit multi-select without a submit step",
     {.mechanism = Mechanism::multiSelect,
      .capabilities = selectMany,
      .steps = {step("Q1"), step("Q2")},
      .activeStep = 0},
     Intent::submit(),
     Error::unsupportedIntent},
    {"submit multi-select without an active step",
     {.mechanism = Mechanism::multiSelect, .capabilities = selectMany, .steps = wizardSteps},
     Intent::submit(),
     Error::unsupportedIntent},
    {"submit multi-select without selectMany",
     {.mechanism = Mechanism::multiSelect, .capabilities = selectOne, .steps = wizardSteps, .activeStep = 0},
     Intent::submit(),
     Error::unsupportedIntent},
    {"submit ambiguous even on a review",
     {.kind = Kind::reviewSubmit, .mechanism = Mechanism::ambiguous},
     Intent::submit(),
     Error::ambiguousMechanism},
    {"submit review",
     {.kind = Kind::reviewSubmit, .mechanism = Mechanism::arrowNavigate, .cursor = 0},
     Intent::submit(),
     keys({"enter"})},
    {"submit text entry",
     {.mechanism = Mechanism::textEntry, .capabilities = enterText},
     Intent::submit(),
     keys({"enter"})},
    {"submit explicit approval with a cursor",
     {.kind = Kind::approval, .mechanism = Mechanism::explicitShortcut, .capabilities = approval, .cursor = 0},
     Intent::submit(),
     keys({"enter"})},
    {"submit explicit approval without a cursor",
     {.kind = Kind::approval, .mechanism = Mechanism::explicitShortcut, .capabilities = approval},
     Intent::submit(),
     Error::unsupportedIntent},
    {"submit numbered question", {}, Intent::submit(), Error::unsupportedIntent},

    // Approvals.
    {"approve numbered", {.kind = Kind::approval, .capabilities = approval}, Intent::approve(), keys({"1"})},
    {"approve explicit",
     {.kind = Kind::approval,
      .mechanism = Mechanism::explicitShortcut,
      .capabilities = approval,
      .choices = {choiceOf(InteractionChoiceKind::option, "Yes", {"y"})}},
     Intent::approve(),
     keys({"y"})},
    {"approve without choices",
     {.kind = Kind::approval, .capabilities = approval, .choices = {}},
     Intent::approve(),
     Error::invalidChoice},
    {"approve a question", {.capabilities = approval}, Intent::approve(), Error::unsupportedIntent},
    {"approve without the capability",
     {.kind = Kind::approval, .capabilities = denyOnly},
     Intent::approve(),
     Error::unsupportedIntent},
    {"deny an approval", {.kind = Kind::approval, .capabilities = approval}, Intent::deny(), keys({"esc"})},
    {"deny a question", {.capabilities = approval}, Intent::deny(), Error::unsupportedIntent},
    {"deny without the capability",
     {.kind = Kind::approval, .capabilities = selectOne},
     Intent::deny(),
     Error::unsupportedIntent},
    {"cancel a question that can be denied", {.capabilities = denyOnly}, Intent::cancel(), keys({"esc"})},
    {"cancel without deny", {}, Intent::cancel(), Error::unsupportedIntent},
};

// Holds no state of its own; it exists to give the suite its parameter type.
class ResponsePlannerTable : public testing::TestWithParam<PlannerCase> {};

// Runs once per row. The success half and the refusal half are exclusive, so a row cannot pass by
// planning something when a refusal is expected, or the reverse.
TEST_P(ResponsePlannerTable, PlansOrRefusesWithTheFirstFailedRequirement)
{
    const PlannerCase &testCase = GetParam();
    const PendingInteraction prompt = makePrompt(testCase.prompt);
    const InteractionResponsePlanner planner;
    // get_if returns null when the row holds an Error, which sends control to the refusal half.
    if (const auto *plan = std::get_if<InteractionResponsePlan>(&testCase.expected)) {
        // Declared outside the macro because ASSERT_NO_THROW runs its statement in a nested block,
        // where a variable declared inside would be lost to the checks below.
        InteractionResponsePlan planned;
        // ASSERT rather than EXPECT: after a throw, planned would still be the default plan and
        // the comparisons below would only add misleading failures.
        ASSERT_NO_THROW(planned = planner.plan(testCase.intent, prompt));
        // The text comparison comes first to give a readable difference; the equality check after
        // it also catches anything the description leaves out.
        EXPECT_EQ(describe(planned), describe(*plan));
        EXPECT_EQ(planned, *plan);
        // Pure: the same inputs plan the same way again.
        EXPECT_EQ(planner.plan(testCase.intent, prompt), planned);
    } else {
        const Error expected = std::get<Error>(testCase.expected);
        // Only InteractionPlanningError is caught. Any other exception leaves the test body and is
        // reported by GoogleTest as a failure.
        try {
            const InteractionResponsePlan planned = planner.plan(testCase.intent, prompt);
            // Reached only when plan returned normally. Without this line a missing refusal would
            // pass unnoticed, since the sole expectation sits in the catch block.
            ADD_FAILURE() << "planned " << describe(planned) << " instead of refusing with " << rawValue(expected);
        } catch (const InteractionPlanningError &error) {
            // Raw values are compared instead of the enumerators, so a mismatch prints something
            // readable.
            EXPECT_EQ(rawValue(error.kind), rawValue(expected));
        }
    }
}

// GoogleTest accepts only letters, digits and underscores in a parameterised test name, so a name
// is built from the row's text instead of its index. Inserting a row therefore leaves the names of
// the others unchanged.
INSTANTIATE_TEST_SUITE_P(Intents, ResponsePlannerTable, testing::ValuesIn(plannerCases),
                         [](const testing::TestParamInfo<PlannerCase> &info) {
                             std::string name;
                             // Each other character becomes one underscore, without merging:
                             // "unsupported, not" turns into "unsupported__not". The cast to
                             // unsigned char is needed because isalnum has undefined behaviour for
                             // negative values other than EOF, which a plain char can hold.
                             for (const char *c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// Builds the errors directly, without the planner. A sentence in description() is kept for
// refusals that have something to tell the user; the others must return an empty optional and can
// be told apart by what().
TEST(ResponsePlanner, OnlyTheTerminalDraftAndControlCharacterRefusalsHaveASentence)
{
    // The list is written by hand, so a new kind without a sentence is covered only once it is
    // added here.
    for (const auto kind : {Error::unsupportedIntent, Error::invalidChoice, Error::missingCursor,
                            Error::ambiguousMechanism, Error::emptyText}) {
        const InteractionPlanningError error(kind);
        EXPECT_FALSE(error.description().has_value()) << rawValue(kind);
        // what() returns a C string, and turning it into std::string makes this a comparison of
        // text rather than of pointers.
        EXPECT_EQ(std::string(error.what()), "InteractionPlanningError." + std::string(rawValue(kind)));
    }
    // This sentence is pinned word for word, so rewording it means changing the test too. For
    // control characters only the ending is pinned, leaving the start free to change.
    EXPECT_EQ(InteractionPlanningError(Error::terminalDraft).description(),
              "There's a draft in the terminal; answer there or clear it. Nothing was sent.");
    const auto refusal = InteractionPlanningError(Error::controlCharacters).description();
    // Must stop the test on failure, because the next line dereferences the optional, which is
    // undefined when it is empty.
    ASSERT_TRUE(refusal.has_value());
    EXPECT_TRUE(refusal->ends_with("Nothing was sent.")) << *refusal;
}

// Flattening has three distinct outcomes: key names in order, an empty list when there is nothing
// to press, and nullopt when keys alone cannot express the plan.
TEST(ResponsePlan, FlattenedKeysJoinKeyOperationsAndVanishWithText)
{
    const InteractionResponsePlan twoKeyOperations{{Operation::sendKeys({"down"}), Operation::sendKeys({"enter"})}};
    EXPECT_EQ(twoKeyOperations.flattenedKeys(), (std::vector<std::string>{"down", "enter"}));
    // The text sits between two key operations. Joining just the keys would give "4", "enter" and
    // silently drop "x", so the whole result has to be nullopt.
    const InteractionResponsePlan typed{
        {Operation::sendKeys({"4"}), Operation::sendText("x"), Operation::sendKeys({"enter"})}};
    EXPECT_EQ(typed.flattenedKeys(), std::nullopt);
    // An empty list, not nullopt: a caller can tell "nothing to do" from "contains text".
    EXPECT_EQ(InteractionResponsePlan::noOp().flattenedKeys(), std::vector<std::string>{});
}

// Two intents are equal only if both the case and all its values match, so the same index or text
// under a different case must compare unequal.
TEST(ResponseIntent, EqualityIsCaseAndPayload)
{
    EXPECT_EQ(Intent::setChoice(1, true), Intent::setChoice(1, true));
    EXPECT_NE(Intent::setChoice(1, true), Intent::setChoice(1, false));
    EXPECT_NE(Intent::previewChoice(1), Intent::selectChoice(1));
    EXPECT_NE(Intent::enterText("a"), Intent::submitText("a"));
    // Quotes inside the text are escaped in the description, so the end of the argument stays
    // clear. Without the C++ escaping the expected text reads submitChoiceText(2, "say \"hi\"").
    EXPECT_EQ(describe(Intent::submitChoiceText(2, "say \"hi\"")), "submitChoiceText(2, \"say \\\"hi\\\"\")");
}

} // namespace
} // namespace velquin
