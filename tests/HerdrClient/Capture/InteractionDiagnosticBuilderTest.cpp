/*
 * Pins down the diagnostic report that InteractionDiagnosticBuilder makes of a pending prompt, as
 * text and as JSON. Prompts come from two sources: prompt() fills one by hand from a Shape, and
 * parsedScreen() runs a recorded screen through the adapter registry. The builder turns a prompt
 * into proposals, each being a plan, a refusal code or a note that typed text is needed, and both
 * report forms list them in the same order. Text counts choices and steps from one, while records
 * and JSON count from zero. Expected reports hold a placeholder until withFingerprint() puts in
 * the prompt's own fingerprint.
 */
#include "HerdrClient/Capture/InteractionDiagnosticBuilder.h"

#include "HerdrClient/Interaction/InteractionPlanningError.h"
#include "HerdrClient/Interaction/ScreenInteractionProvider.h"
#include "HerdrClient/Prompts/ScreenAdapterRegistry.h"
#include "support/PromptPrinting.h"
#include "support/ScreenFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace velquin {
namespace {

using Capability = InteractionCapability;
using ChoiceKind = InteractionChoiceKind;
using Mechanism = InteractionMechanism;
using Operation = InteractionResponseOperation;

// The defaults give a plain option without a shortcut. How a choice is answered depends on that:
// with a shortcut the plan can press its key, without one it has to walk there from the cursor.
InteractionChoice choice(std::string label, ChoiceKind kind = ChoiceKind::option,
                         std::vector<std::string> shortcut = {}, std::optional<std::string> description = std::nullopt)
{
    return {.kind = kind,
            .label = std::move(label),
            .description = std::move(description),
            .shortcutKeys = std::move(shortcut),
            .draft = std::nullopt};
}

std::vector<InteractionChoice> twoOptions() { return {choice("Yes"), choice("No")}; }

// The same two as a numbered prompt shows them, each picked by its number.
std::vector<InteractionChoice> twoNumberedOptions()
{
    return {choice("Yes", ChoiceKind::option, {"1"}), choice("No", ChoiceKind::option, {"2"})};
}

// The fields of a prompt the diagnostics look at.
struct Shape {
    // The defaults describe a question read from a Claude screen with number shortcuts, but with
    // no capabilities and no choices, so a case names just what it changes. Designated
    // initializers must follow the order of declaration, so moving a field here breaks the cases
    // that set it.
    InteractionKind kind = InteractionKind::question;
    Mechanism mechanism = Mechanism::numberedShortcut;
    std::set<Capability> capabilities = {};
    std::vector<InteractionChoice> choices = {};
    std::vector<InteractionStep> steps = {};
    // Index from zero into choices, as are the entries of checked; activeStep is the same for
    // steps. An empty cursor means the position is unknown, which is not the same as standing on
    // the first choice.
    std::optional<std::int64_t> cursor = std::nullopt;
    std::vector<std::int64_t> checked = {};
    std::optional<std::int64_t> activeStep = std::nullopt;
    // With a preview, moving the cursor has a visible effect, and the arrow list below then gets
    // plans for preview_choice where prompts without one get refusals.
    std::optional<std::string> preview = std::nullopt;
    std::optional<std::string> title = std::nullopt;
    std::optional<std::string> body = std::nullopt;
    std::optional<InteractionProgress> progress = std::nullopt;
    InteractionSourceKind source = InteractionSourceKind::screen;
    std::string providerID = "claude-screen";
    std::optional<std::string> agentID = "claude";
    std::optional<std::int64_t> revision = std::nullopt;
    InteractionConfidence confidence = InteractionConfidence::exact;
};

// Fields that Shape leaves out get fixed values: pane %4, no captured text and a fresh safety
// state. The reports print that pane id, so changing it here changes the expected texts of the
// native prompt.
PendingInteraction prompt(const Shape &shape)
{
    return PendingInteraction{
        .paneID = "%4",
        .interactionID = {},
        .kind = shape.kind,
        .title = shape.title,
        .header = {},
        .body = shape.body,
        .progress = shape.progress,
        .choices = shape.choices,
        .steps = shape.steps,
        .presentation =
            InteractionPresentation(shape.cursor, shape.checked, shape.activeStep, shape.mechanism, shape.preview),
        .capabilities = shape.capabilities,
        .evidence = {.source = shape.source,
                     .providerID = shape.providerID,
                     .agentID = shape.agentID,
                     .paneRevision = shape.revision,
                     .confidence = shape.confidence,
                     .capturedText = {}},
        .contentEvidence = {},
        .userPromptContext = {},
        .safetyState = InteractionSafetyState::fresh,
    };
}

// The report lines under "proposed responses:".
std::vector<std::string> proposalLines(const PendingInteraction &interaction)
{
    const std::string report = InteractionDiagnosticBuilder().text(interaction);
    const std::string heading = "proposed responses:";
    // Reading starts behind the heading, so a failing case compares proposals alone and is not
    // disturbed by the header or choice lines above them.
    const auto at = report.find(heading);
    EXPECT_NE(at, std::string::npos);
    std::vector<std::string> lines;
    std::string rest = report.substr(at + heading.size());
    // A report without proposals ends right at the heading, so rest is empty and no line is
    // returned. Otherwise rest begins with the line feed that closes the heading, and the first
    // proposal starts at 1.
    std::size_t start = rest.empty() ? std::string::npos : 1; // skip the heading's line feed
    // For a rest of "\n  a\n  b" the first pass finds the line feed at 4, stores "  a" and moves
    // start to 5; the second finds none, stores "  b" and ends the loop. Because start may equal
    // the size, a trailing line feed in the report would add an empty line and fail the
    // comparison.
    while (start != std::string::npos && start <= rest.size()) {
        const auto end = rest.find('\n', start);
        lines.push_back(rest.substr(start, end == std::string::npos ? std::string::npos : end - start));
        start = end == std::string::npos ? std::string::npos : end + 1;
    }
    return lines;
}

// The order is part of the contract: choices first, each with its own intents side by side, then
// approve and deny or the text, step and submit intents, with cancel at the end. An intent that
// cannot be carried out stays in the list with its refusal code where the prompt's kind calls for
// it.
TEST(InteractionDiagnosticBuilder, ProposesEveryAnswerThePromptOffersInOrder)
{
    struct Case {
        const char *name;
        // The kind decides which intents are listed and the capabilities decide which can be
        // planned. An approval lists approve and deny even without those capabilities, both as
        // refused, while a question without deny has no cancel line at all.
        Shape shape;
        // Choice and step numbers count from one here. "no operations" and "keys []" are different
        // results: the first is a plan without operations, as for previewing the choice the cursor
        // is already on, the second a key operation with an empty list, as for going to the step
        // already shown.
        std::vector<std::string> lines;
    };
    // A step marked isSubmit is the wizard's explicit submit page. In the wizard case it is third
    // and the active step is second, so submitting takes one right to get there and then enter.
    const InteractionStep submitStep{.label = "Submit", .isAnswered = false, .isSubmit = true};
    // Keys are worked out from the prompt's position. In the multi-select case the cursor is on
    // choice 1, so toggling it takes enter and toggling choice 2 takes down, enter; choice 1 is
    // checked, hence uncheck_choice. Numbered approval answers with the first option's key, but
    // deny sends esc and not the key 2 of "No". A text-entry choice reports requires_text and gets
    // no select or preview line, even when the prompt offers just selectOne.
    const Case cases[] = {
        {"nothing to answer", {.kind = InteractionKind::unknown, .mechanism = Mechanism::manual}, {}},
        {"approval without approve and deny",
         {.kind = InteractionKind::approval, .choices = twoOptions()},
         {"  preview_choice choice=1: refused (unsupported_intent)",
          "  select_choice choice=1: refused (unsupported_intent)",
          "  preview_choice choice=2: refused (unsupported_intent)",
          "  select_choice choice=2: refused (unsupported_intent)", "  approve: refused (unsupported_intent)",
          "  deny: refused (unsupported_intent)"}},
        {"approval with approve and deny",
         {.kind = InteractionKind::approval,
          .capabilities = {Capability::approve, Capability::deny, Capability::selectOne},
          .choices = twoNumberedOptions()},
         {"  preview_choice choice=1: refused (unsupported_intent)", "  select_choice choice=1: keys [1]",
          "  preview_choice choice=2: refused (unsupported_intent)", "  select_choice choice=2: keys [2]",
          "  approve: keys [1]", "  deny: keys [esc]"}},
        {"question that can be declined ends with cancel",
         {.capabilities = {Capability::selectOne, Capability::deny},
          .choices = {choice("Only", ChoiceKind::option, {"1"})}},
         {"  preview_choice choice=1: refused (unsupported_intent)", "  select_choice choice=1: keys [1]",
          "  cancel: keys [esc]"}},
        {"question that cannot be declined has no cancel",
         {.capabilities = {Capability::selectOne}, .choices = {choice("Only", ChoiceKind::option, {"1"})}},
         {"  preview_choice choice=1: refused (unsupported_intent)", "  select_choice choice=1: keys [1]"}},
        {"multi-select toggles each choice",
         {.mechanism = Mechanism::multiSelect,
          .capabilities = {Capability::selectMany},
          .choices = twoOptions(),
          .cursor = 0,
          .checked = {0}},
         {"  uncheck_choice choice=1: keys [enter]", "  check_choice choice=2: keys [down, enter]"}},
        {"text-entry choice needs typed text whatever the capabilities",
         {.capabilities = {Capability::selectOne},
          .choices = {choice("Type something", ChoiceKind::textEntry, {"1"}),
                      choice("Skip", ChoiceKind::option, {"2"})}},
         {"  submit_choice_text choice=1: requires_text", "  preview_choice choice=2: refused (unsupported_intent)",
          "  select_choice choice=2: keys [2]"}},
        {"free text being typed",
         {.kind = InteractionKind::freeText,
          .mechanism = Mechanism::textEntry,
          .capabilities = {Capability::enterText}},
         {"  submit_text: requires_text"}},
        {"text entry not yet begun", {.capabilities = {Capability::enterText}}, {"  begin_text_entry: keys [tab]"}},
        {"arrow list with a preview and the cursor on the first choice",
         {.mechanism = Mechanism::arrowNavigate,
          .capabilities = {Capability::selectOne},
          .choices = twoOptions(),
          .cursor = 0,
          .preview = "diff"},
         {"  preview_choice choice=1: no operations", "  select_choice choice=1: keys [enter]",
          "  preview_choice choice=2: keys [down]", "  select_choice choice=2: keys [down, enter]"}},
        {"arrow list without a cursor",
         {.mechanism = Mechanism::arrowNavigate, .capabilities = {Capability::selectOne}, .choices = {choice("A")}},
         {"  preview_choice choice=1: refused (unsupported_intent)",
          "  select_choice choice=1: refused (missing_cursor)"}},
        {"ambiguous mechanism",
         {.mechanism = Mechanism::ambiguous, .capabilities = {Capability::selectOne}, .choices = {choice("A")}},
         {"  preview_choice choice=1: refused (unsupported_intent)",
          "  select_choice choice=1: refused (ambiguous_mechanism)"}},
        {"wizard steps, then the explicit submit",
         {.mechanism = Mechanism::multiSelect,
          .capabilities = {Capability::navigateSteps, Capability::selectMany},
          .steps = {{.label = "Scope", .isAnswered = true, .isSubmit = false},
                    {.label = "Tests", .isAnswered = false, .isSubmit = false},
                    submitStep},
          .activeStep = 1},
         {"  previous_step: keys [left]", "  next_step: keys [right]", "  navigate_to_step step=1: keys [left]",
          "  navigate_to_step step=2: keys []", "  navigate_to_step step=3: keys [right]",
          "  submit: keys [right, enter]"}},
        {"review screen", {.kind = InteractionKind::reviewSubmit}, {"  submit: keys [enter]"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(proposalLines(prompt(c.shape)), c.lines);
    }
}

TEST(InteractionDiagnosticBuilder, ProposalRecordsCarryIndexesFromZeroAndTheirStatus)
{
    // The cursor is on the second choice, so checking "B" takes a bare enter. With one step that
    // is active and not a submit step, the wizard still proposes moves both ways, but no submit;
    // without deny there is no cancel either.
    const PendingInteraction wizard = prompt({.mechanism = Mechanism::multiSelect,
                                              .capabilities = {Capability::navigateSteps, Capability::selectMany},
                                              .choices = {choice("Own answer", ChoiceKind::textEntry), choice("B")},
                                              .steps = {{.label = "One", .isAnswered = false, .isSubmit = false}},
                                              .cursor = 1,
                                              .activeStep = 0});
    // Wraps the keys in one send-keys operation. plan({}) therefore still has an operation, with
    // no keys in it, which is what going to the active step gives and differs from a no-op plan.
    const auto plan = [](std::vector<std::string> keys) {
        return InteractionResponsePlan{{Operation::sendKeys(std::move(keys))}};
    };
    // Choice 1 in this list is the second choice, "B", and step 0 is the one and only step. An
    // intent about neither leaves both indexes empty. The record that needs text has neither plan
    // nor refusal, since the keys cannot be planned before the text is known.
    const std::vector<InteractionResponseProposal> expected = {
        {.intent = "submit_choice_text",
         .choiceIndex = 0,
         .stepIndex = {},
         .requiresText = true,
         .plan = {},
         .refusal = {}},
        {.intent = "check_choice",
         .choiceIndex = 1,
         .stepIndex = {},
         .requiresText = false,
         .plan = plan({"enter"}),
         .refusal = {}},
        {.intent = "previous_step",
         .choiceIndex = {},
         .stepIndex = {},
         .requiresText = false,
         .plan = plan({"left"}),
         .refusal = {}},
        {.intent = "next_step",
         .choiceIndex = {},
         .stepIndex = {},
         .requiresText = false,
         .plan = plan({"right"}),
         .refusal = {}},
        {.intent = "navigate_to_step",
         .choiceIndex = {},
         .stepIndex = 0,
         .requiresText = false,
         .plan = plan({}),
         .refusal = {}},
    };
    const auto proposals = InteractionDiagnosticBuilder().proposals(wizard);
    EXPECT_EQ(proposals, expected);

    std::vector<std::string> statuses;
    // The status is derived from the other fields: "planned" goes with a plan, even one with an
    // empty key list, and "requires_text" with the flag.
    for (const auto &proposal : proposals)
        statuses.push_back(proposal.status());
    EXPECT_EQ(statuses, (std::vector<std::string>{"requires_text", "planned", "planned", "planned", "planned"}));
    // Built by hand because the wizard above yields no refused proposal. The status says just
    // "refused"; the reason stays in the refusal field.
    const InteractionResponseProposal refused{.intent = "deny",
                                              .choiceIndex = {},
                                              .stepIndex = {},
                                              .requiresText = false,
                                              .plan = {},
                                              .refusal = "unsupported_intent"};
    EXPECT_EQ(refused.status(), "refused");
}

TEST(InteractionDiagnosticBuilder, ErrorCodes)
{
    using Kind = InteractionPlanningError::Kind;
    // These codes appear as refusals in the text and JSON reports, so renaming one changes the
    // output that readers of those reports match on. A new kind needs a row here.
    const std::pair<Kind, const char *> planning[] = {
        {Kind::unsupportedIntent, "unsupported_intent"},
        {Kind::invalidChoice, "invalid_choice"},
        {Kind::missingCursor, "missing_cursor"},
        {Kind::ambiguousMechanism, "ambiguous_mechanism"},
        {Kind::emptyText, "empty_text"},
        {Kind::terminalDraft, "terminal_draft"},
        {Kind::controlCharacters, "control_characters"},
    };
    for (const auto &[kind, code] : planning) {
        EXPECT_EQ(InteractionDiagnosticBuilder::errorCode(InteractionPlanningError(kind)), code);
        // The same error held in an exception_ptr must give the same code, so the overload has to
        // recover the concrete type and not fall back to the message.
        EXPECT_EQ(InteractionDiagnosticBuilder::errorCode(std::make_exception_ptr(InteractionPlanningError(kind))),
                  code);
    }
    // Errors other than planning errors have no code, so their own message is passed on unchanged.
    EXPECT_EQ(InteractionDiagnosticBuilder::errorCode(std::runtime_error("pane went away")), "pane went away");
    EXPECT_EQ(InteractionDiagnosticBuilder::errorCode(std::make_exception_ptr(std::runtime_error("pane went away"))),
              "pane went away");
    // A thrown int has no message to read, and an empty pointer holds no exception at all. Both
    // share one fallback text; the empty one has to be noticed before a rethrow, because
    // rethrowing a null exception_ptr is not allowed.
    EXPECT_EQ(InteractionDiagnosticBuilder::errorCode(std::make_exception_ptr(42)), "unknown error");
    EXPECT_EQ(InteractionDiagnosticBuilder::errorCode(std::exception_ptr()), "unknown error");
}

TEST(InteractionDiagnosticBuilder, DescribesAndEncodesPlans)
{
    struct Case {
        const char *name;
        InteractionResponsePlan plan;
        std::string description;
        std::string json;
    };
    // Keys within one operation share a bracket, and separate operations are joined by "then": two
    // downs followed by enter read "keys [down, down] then keys [enter]". Text is quoted and
    // escaped, so a line feed in it shows as \n and the description stays on one line.
    const Case cases[] = {
        {"no operations", InteractionResponsePlan::noOp(), "no operations", R"({"operations":[]})"},
        {"one key",
         {{Operation::sendKeys({"enter"})}},
         "keys [enter]",
         R"({"operations":[{"keys":["enter"],"operation":"send_keys"}]})"},
        {"two key presses",
         {{Operation::sendKeys({"down", "down"}), Operation::sendKeys({"enter"})}},
         "keys [down, down] then keys [enter]",
         R"({"operations":[{"keys":["down","down"],"operation":"send_keys"},{"keys":["enter"],"operation":"send_keys"}]})"},
        {"text",
         {{Operation::sendText("ab")}},
         R"(text "ab")",
         R"({"operations":[{"operation":"send_text","text":"ab"}]})"},
        {"text with quote, backslash and line feed, then enter",
         {{Operation::sendText("say \"hi\"\\\n"), Operation::sendKeys({"enter"})}},
         R"(text "say \"hi\"\\\n" then keys [enter])",
         R"({"operations":[{"operation":"send_text","text":"say \"hi\"\\\n"},{"keys":["enter"],"operation":"send_keys"}]})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InteractionDiagnosticBuilder::describe(c.plan), c.description);
        // Both sides are compared as JSON values, so spacing in the expected strings does not
        // matter. The order of operations does, as they are an array.
        EXPECT_EQ(InteractionDiagnosticBuilder::planJSON(c.plan), JSONValue::parse(c.json));
    }
}

// Takes two recordings of one screen: the detection text that adapters read to recognise a prompt,
// and the visible text with its ANSI styling. The pane id %7 and revision 12 are made up here and
// come back in the reports, which shows that they are carried through from the input.
PendingInteraction parsedScreen(const char *agent, const char *detectionPath, const char *visiblePath)
{
    const std::string visible = test::loadScreenFixture(visiblePath);
    // The tab label is worked out from the same visible text that is handed in, as the two must
    // describe the same moment of the screen.
    const ScreenAdapterInput input{.paneID = "%7",
                                   .agentID = agent,
                                   .detectionText = test::loadScreenFixture(detectionPath),
                                   .visibleANSIText = visible,
                                   .paneRevision = 12,
                                   .currentTabLabel = ScreenInteractionProvider::currentTabLabel(visible)};
    return ScreenAdapterRegistry::standard().parse(input);
}

// The fingerprint comes from the interaction under test, so the reports are checked for printing
// the right one, not for a fixed value. The first placeholder is replaced, so the expected text
// should hold one; with none, replace throws std::out_of_range.
std::string withFingerprint(std::string text, const PendingInteraction &interaction)
{
    const std::string placeholder = "FINGERPRINT";
    text.replace(text.find(placeholder), placeholder.size(), interaction.fingerprint().rawValue);
    return text;
}

// An agent's own interface, not a screen: no adapter, no agent id, no revision.
PendingInteraction nativeApproval()
{
    // The marks are spread so that each is seen alone: the cursor is on the first choice, the
    // check on the second, and neither on the third. "Always" has a shortcut of two keys, which
    // text joins as alt+a and JSON keeps as a list. The total is left out while current is set, to
    // show a partly known progress. Approve and deny are allowed but selectOne is not, so the
    // choices themselves are refused.
    return prompt(
        {.kind = InteractionKind::approval,
         .mechanism = Mechanism::explicitShortcut,
         .capabilities = {Capability::deny, Capability::approve},
         .choices = {choice("Allow once", ChoiceKind::option, {"y"}, "run it this time"),
                     choice("Always", ChoiceKind::option, {"alt", "a"}), choice("Reject", ChoiceKind::cancel, {"n"})},
         .cursor = 0,
         .checked = {1},
         .title = "Run npm test?",
         .body = "npm test",
         .progress = InteractionProgress{.current = 1, .total = std::nullopt, .unanswered = 0},
         .source = InteractionSourceKind::native,
         .providerID = "opencode-native",
         .agentID = std::nullopt,
         .revision = std::nullopt,
         .confidence = InteractionConfidence::inferred});
}

TEST(InteractionDiagnosticBuilder, TextReportOfANativePrompt)
{
    const PendingInteraction native = nativeApproval();
    // A dash stands for an agent, adapter or revision that is not known. For a native source the
    // provider line shows the evidence's own provider id, so there is no adapter to name. Approve
    // presses y, the shortcut of "Allow once", while deny sends esc although "Reject" has the
    // shortcut n. Progress and the choice's description are left out of this form and appear in
    // the JSON one.
    const std::string expected = withFingerprint("pane: %4\n"
                                                 "agent: \u2014\n"
                                                 "provider: opencode-native (native)\n"
                                                 "adapter: \u2014\n"
                                                 "fingerprint: FINGERPRINT\n"
                                                 "kind: approval\n"
                                                 "confidence: inferred\n"
                                                 "revision: \u2014\n"
                                                 "mechanism: explicitShortcut\n"
                                                 "title: Run npm test?\n"
                                                 "body: npm test\n"
                                                 "choice 1: Allow once [selected, shortcut: y]\n"
                                                 "choice 2: Always [checked, shortcut: alt+a]\n"
                                                 "choice 3: Reject [shortcut: n]\n"
                                                 "proposed responses:\n"
                                                 "  preview_choice choice=1: refused (unsupported_intent)\n"
                                                 "  select_choice choice=1: refused (unsupported_intent)\n"
                                                 "  preview_choice choice=2: refused (unsupported_intent)\n"
                                                 "  select_choice choice=2: refused (unsupported_intent)\n"
                                                 "  preview_choice choice=3: refused (unsupported_intent)\n"
                                                 "  select_choice choice=3: refused (unsupported_intent)\n"
                                                 "  approve: keys [y]\n"
                                                 "  deny: keys [esc]",
                                                 native);
    EXPECT_EQ(InteractionDiagnosticBuilder().text(native), expected);
}

TEST(InteractionDiagnosticBuilder, TextReportOfARecordedClaudeWizard)
{
    const PendingInteraction wizard =
        parsedScreen("claude", "screens/claude/wizard-question.txt", "screens/claude/wizard-question.ansi.txt");
    // For a screen source the provider line names the shared screen provider, and the evidence's
    // provider id moves to the adapter line. This prompt has no body, and its line is missing
    // rather than shown as a dash. The choices toggle by their number keys, not by arrows,
    // although one is selected. Step 2 of 4 is active, as its empty key list shows, so step 4
    // takes two rights and submit adds enter to those.
    const std::string expected = withFingerprint("pane: %7\n"
                                                 "agent: claude\n"
                                                 "provider: screen-interaction-provider (screen)\n"
                                                 "adapter: claude-screen\n"
                                                 "fingerprint: FINGERPRINT\n"
                                                 "kind: question\n"
                                                 "confidence: exact\n"
                                                 "revision: 12\n"
                                                 "mechanism: multiSelect\n"
                                                 "title: Which test suites should run before each deploy?\n"
                                                 "choice 1: Unit tests [selected, checked, shortcut: 1]\n"
                                                 "choice 2: Integration tests [shortcut: 2]\n"
                                                 "choice 3: End-to-end tests [checked, shortcut: 3]\n"
                                                 "choice 4: Type something. [shortcut: 4]\n"
                                                 "choice 5: Submit [shortcut: 5]\n"
                                                 "proposed responses:\n"
                                                 "  uncheck_choice choice=1: keys [1]\n"
                                                 "  check_choice choice=2: keys [2]\n"
                                                 "  uncheck_choice choice=3: keys [3]\n"
                                                 "  submit_choice_text choice=4: requires_text\n"
                                                 "  check_choice choice=5: keys [5]\n"
                                                 "  begin_text_entry: keys [tab]\n"
                                                 "  previous_step: keys [left]\n"
                                                 "  next_step: keys [right]\n"
                                                 "  navigate_to_step step=1: keys [left]\n"
                                                 "  navigate_to_step step=2: keys []\n"
                                                 "  navigate_to_step step=3: keys [right]\n"
                                                 "  navigate_to_step step=4: keys [right, right]\n"
                                                 "  submit: keys [right, right, enter]\n"
                                                 "  cancel: keys [esc]",
                                                 wizard);
    EXPECT_EQ(InteractionDiagnosticBuilder().text(wizard), expected);
}

TEST(InteractionDiagnosticBuilder, TextReportWithoutProposalsEndsWithTheHeading)
{
    // The same recording serves as detection and visible text. An agent called "aider" ends up
    // with the generic adapter here, which finds nothing to answer on a plain shell screen.
    const PendingInteraction shell =
        parsedScreen("aider", "screens/generic/shell-styled.txt", "screens/generic/shell-styled.txt");
    // An assertion, since the ending checked below has a meaning just when there are no proposals.
    ASSERT_TRUE(InteractionDiagnosticBuilder().proposals(shell).empty());
    const std::string report = InteractionDiagnosticBuilder().text(shell);
    // The heading is printed even with nothing under it and without a closing line feed, so a
    // reader can tell an empty list from a cut-off report. proposalLines relies on this ending.
    EXPECT_TRUE(report.ends_with("\nproposed responses:")) << report;
    // Compares the start up to the adapter line and stops before the fingerprint, which would need
    // the placeholder.
    EXPECT_TRUE(report.starts_with("pane: %7\nagent: aider\nprovider: screen-interaction-provider (screen)\n"
                                   "adapter: generic-screen\n"))
        << report;
}

TEST(InteractionDiagnosticBuilder, JSONReportOfARecordedPiWizard)
{
    const PendingInteraction wizard =
        parsedScreen("pi", "screens/pi/wizard-question.txt", "screens/pi/wizard-question.ansi.txt");
    // Indexes count from zero, so the step that text calls 2 is step_index 1. Keys without a value
    // are present as null, not left out. The cursor is on choice 0, which makes choice 1 down,
    // enter. Preview is refused even though the cursor is known, unlike the arrow list with a
    // preview earlier. Progress has a total of 2 beside three steps, the third being the submit
    // step, and this single-choice wizard gets no submit proposal.
    const std::string expected = withFingerprint(R"({
  "adapter": "pi-screen",
  "agent_id": "pi",
  "body": null,
  "capabilities": ["deny", "enterText", "navigateSteps", "selectOne"],
  "choices": [
    {"description": null, "index": 0, "kind": "option", "label": "Unit tests only", "shortcut_keys": []},
    {"description": "slower, about 6 minutes", "index": 1, "kind": "option", "label": "Unit and integration tests", "shortcut_keys": []},
    {"description": null, "index": 2, "kind": "textEntry", "label": "Type something.", "shortcut_keys": []}
  ],
  "evidence": {"confidence": "exact", "pane_revision": 12, "provider_id": "pi-screen", "source": "screen"},
  "fingerprint": "FINGERPRINT",
  "kind": "question",
  "pane_id": "%7",
  "presentation": {"active_step_index": 1, "checked_choice_indexes": [], "mechanism": "arrowNavigate", "selected_choice_index": 0},
  "progress": {"current": 2, "total": 2, "unanswered": 1},
  "proposed_response_plans": [
    {"choice_index": 0, "intent": "preview_choice", "plan": null, "refusal": "unsupported_intent", "requires_text": false, "status": "refused", "step_index": null},
    {"choice_index": 0, "intent": "select_choice", "plan": {"operations": [{"keys": ["enter"], "operation": "send_keys"}]}, "refusal": null, "requires_text": false, "status": "planned", "step_index": null},
    {"choice_index": 1, "intent": "preview_choice", "plan": null, "refusal": "unsupported_intent", "requires_text": false, "status": "refused", "step_index": null},
    {"choice_index": 1, "intent": "select_choice", "plan": {"operations": [{"keys": ["down", "enter"], "operation": "send_keys"}]}, "refusal": null, "requires_text": false, "status": "planned", "step_index": null},
    {"choice_index": 2, "intent": "submit_choice_text", "plan": null, "refusal": null, "requires_text": true, "status": "requires_text", "step_index": null},
    {"choice_index": null, "intent": "begin_text_entry", "plan": {"operations": [{"keys": ["tab"], "operation": "send_keys"}]}, "refusal": null, "requires_text": false, "status": "planned", "step_index": null},
    {"choice_index": null, "intent": "previous_step", "plan": {"operations": [{"keys": ["left"], "operation": "send_keys"}]}, "refusal": null, "requires_text": false, "status": "planned", "step_index": null},
    {"choice_index": null, "intent": "next_step", "plan": {"operations": [{"keys": ["right"], "operation": "send_keys"}]}, "refusal": null, "requires_text": false, "status": "planned", "step_index": null},
    {"choice_index": null, "intent": "navigate_to_step", "plan": {"operations": [{"keys": ["left"], "operation": "send_keys"}]}, "refusal": null, "requires_text": false, "status": "planned", "step_index": 0},
    {"choice_index": null, "intent": "navigate_to_step", "plan": {"operations": [{"keys": [], "operation": "send_keys"}]}, "refusal": null, "requires_text": false, "status": "planned", "step_index": 1},
    {"choice_index": null, "intent": "navigate_to_step", "plan": {"operations": [{"keys": ["right"], "operation": "send_keys"}]}, "refusal": null, "requires_text": false, "status": "planned", "step_index": 2},
    {"choice_index": null, "intent": "cancel", "plan": {"operations": [{"keys": ["esc"], "operation": "send_keys"}]}, "refusal": null, "requires_text": false, "status": "planned", "step_index": null}
  ],
  "provider": {"id": "screen-interaction-provider", "kind": "screen"},
  "schema_version": 1,
  "steps": [
    {"answered": true, "index": 0, "label": "Scope", "submit": false},
    {"answered": false, "index": 1, "label": "Tests", "submit": false},
    {"answered": false, "index": 2, "label": "Submit", "submit": true}
  ],
  "title": "Testing\nWhich tests should run before merging?"
})",
                                                 wizard);
    // The whole report is compared, so an added, missing or renamed key fails too. The serialized
    // report is printed on failure to make it easy to hold against the expected one.
    EXPECT_EQ(InteractionDiagnosticBuilder().jsonValue(wizard), JSONValue::parse(expected))
        << InteractionDiagnosticBuilder().jsonValue(wizard).serialized();
}

TEST(InteractionDiagnosticBuilder, JSONReportOfANativePrompt)
{
    const PendingInteraction native = nativeApproval();
    // The six refused choice proposals differ just in index and intent, so this holds their common
    // tail. It includes the closing brace of the object, so the pieces around it supply the
    // opening brace and the comma alone.
    const std::string refusedChoice =
        R"("plan": null, "refusal": "unsupported_intent", "requires_text": false, "status": "refused", "step_index": null})";
    // The capabilities were given as deny, approve and come out as approve, deny, so the output
    // does not depend on the order in which they were listed. The adapter, agent and revision that
    // text shows as a dash are null here, and provider.kind tells a native source from a screen.
    const std::string expected = withFingerprint(R"({
  "adapter": null,
  "agent_id": null,
  "body": "npm test",
  "capabilities": ["approve", "deny"],
  "choices": [
    {"description": "run it this time", "index": 0, "kind": "option", "label": "Allow once", "shortcut_keys": ["y"]},
    {"description": null, "index": 1, "kind": "option", "label": "Always", "shortcut_keys": ["alt", "a"]},
    {"description": null, "index": 2, "kind": "cancel", "label": "Reject", "shortcut_keys": ["n"]}
  ],
  "evidence": {"confidence": "inferred", "pane_revision": null, "provider_id": "opencode-native", "source": "native"},
  "fingerprint": "FINGERPRINT",
  "kind": "approval",
  "pane_id": "%4",
  "presentation": {"active_step_index": null, "checked_choice_indexes": [1], "mechanism": "explicitShortcut", "selected_choice_index": 0},
  "progress": {"current": 1, "total": null, "unanswered": 0},
  "proposed_response_plans": [
    {"choice_index": 0, "intent": "preview_choice", )" +
                                                     refusedChoice + R"(,
    {"choice_index": 0, "intent": "select_choice", )" +
                                                     refusedChoice + R"(,
    {"choice_index": 1, "intent": "preview_choice", )" +
                                                     refusedChoice + R"(,
    {"choice_index": 1, "intent": "select_choice", )" +
                                                     refusedChoice + R"(,
    {"choice_index": 2, "intent": "preview_choice", )" +
                                                     refusedChoice + R"(,
    {"choice_index": 2, "intent": "select_choice", )" +
                                                     refusedChoice + R"(,
    {"choice_index": null, "intent": "approve", "plan": {"operations": [{"keys": ["y"], "operation": "send_keys"}]}, "refusal": null, "requires_text": false, "status": "planned", "step_index": null},
    {"choice_index": null, "intent": "deny", "plan": {"operations": [{"keys": ["esc"], "operation": "send_keys"}]}, "refusal": null, "requires_text": false, "status": "planned", "step_index": null}
  ],
  "provider": {"id": "opencode-native", "kind": "native"},
  "schema_version": 1,
  "steps": [],
  "title": "Run npm test?"
})",
                                                 native);
    EXPECT_EQ(InteractionDiagnosticBuilder().jsonValue(native), JSONValue::parse(expected))
        << InteractionDiagnosticBuilder().jsonValue(native).serialized();
}

TEST(InteractionDiagnosticBuilder, JSONReportOfAPromptWithoutProgressOrNoOpPlan)
{
    // One choice with the cursor already on it and a preview present: previewing it needs no key,
    // which gives the no-op plan checked at the end. Title and progress are left unset on purpose.
    const PendingInteraction arrows = prompt({.mechanism = Mechanism::arrowNavigate,
                                              .capabilities = {Capability::selectOne},
                                              .choices = {choice("Only")},
                                              .cursor = 0,
                                              .preview = "diff",
                                              .revision = 3});
    const JSONValue report = InteractionDiagnosticBuilder().jsonValue(arrows);
    // The key must exist and hold null; reading through member() would not work if the report
    // dropped keys that have no value.
    EXPECT_TRUE(report.member("progress")->isNull());
    EXPECT_TRUE(report.member("title")->isNull());
    // The source is a screen by default, so the evidence's provider id is reported as the adapter.
    EXPECT_EQ(*report.member("adapter"), JSONValue("claude-screen"));
    EXPECT_EQ(*report.member("evidence")->member("pane_revision"), JSONValue(3));
    // Proposals start with the first choice, and preview_choice comes before select_choice, so
    // element 0 is the preview.
    const JSONValue &preview = *report.member("proposed_response_plans")->element(0);
    EXPECT_EQ(*preview.member("intent"), JSONValue("preview_choice"));
    EXPECT_EQ(*preview.member("status"), JSONValue("planned"));
    // Nothing to press is still a plan: the status is "planned" and the operations list is empty,
    // whereas a refused proposal has null in place of the plan.
    EXPECT_EQ(*preview.member("plan"), JSONValue::parse(R"({"operations":[]})"));
}

} // namespace
} // namespace velquin
