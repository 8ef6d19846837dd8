/*
 * Checks how a PendingInteraction becomes the values a view draws: one-line texts, progress
 * wording, choice rows, the controls on offer and the notice line. Most tests walk a local table:
 * a row fills a Shape, prompt() expands it into a full PendingInteraction, and the
 * InteractionDisplayModel built from that is compared with the row's expectations. Shape's
 * defaults describe an ordinary numbered prompt read from the screen, so a test sets just the
 * fields it is about. The tests share no mutable state and need no particular order. The last one
 * also covers withDisplayTexts, which returns a copy of the interaction with its texts made fit to
 * show.
 */
#include "HerdrClient/Interaction/InteractionDisplayModel.h"

#include "HerdrClient/Interaction/InteractionDisplayText.h"

#include "support/PromptPrinting.h"

#include <gtest/gtest.h>

#include <set>

using namespace velquin;

namespace {

using Keys = std::vector<std::string>;
using Capabilities = std::set<InteractionCapability>;

// Leaving out keys gives a choice with an empty shortcutKeys. The tables use that for a choice
// that cannot be picked by a key press.
InteractionChoice choice(std::string label, Keys keys = {})
{
    return InteractionChoice{.kind = InteractionChoiceKind::option,
                             .label = std::move(label),
                             .description = std::nullopt,
                             .shortcutKeys = std::move(keys),
                             .draft = std::nullopt};
}

// The inputs that tests vary. Changing a default here changes the input of each test that leaves
// that field alone, so expectations far below can shift with it.
struct Shape {
    InteractionKind kind = InteractionKind::question;
    InteractionMechanism mechanism = InteractionMechanism::numberedShortcut;
    // Assigning a new set replaces selectOne rather than adding to it; a test that wants both
    // selectOne and selectMany has to insert.
    Capabilities capabilities = {InteractionCapability::selectOne};
    std::vector<InteractionChoice> choices = {choice("Yes", {"1"}), choice("No", {"2"})};
    // Zero-based cursor position in choices. It is signed and unchecked here, so tests can pass -1
    // or an index past the end.
    std::optional<std::int64_t> selected = std::nullopt;
    // Zero-based indexes of ticked choices, in no required order. They show up in the rows only
    // when capabilities holds selectMany.
    std::vector<std::int64_t> checked = {};
    // Absent means the active step is not known, which differs from 0, the first step. The
    // explicit submit control depends on that difference.
    std::optional<std::int64_t> activeStep = std::nullopt;
    std::vector<InteractionStep> steps = {};
    // The same mechanism can give different controls by source: a manual prompt has actionable
    // choices when native but not when read from the screen.
    InteractionSourceKind source = InteractionSourceKind::screen;
    std::optional<InteractionProgress> progress = std::nullopt;
    std::optional<std::string> userPromptContext = std::nullopt;
};

// Copies everything out of the shape, so one Shape can feed several prompts, and the returned
// value can be edited before a model is built from it. The title, body and preview texts are fixed
// here and asserted literally in TextsPassThroughAndEqualityCoversEveryField, so they must change
// together.
PendingInteraction prompt(const Shape &shape)
{
    return PendingInteraction{
        .paneID = "p1",
        .interactionID = std::nullopt,
        .kind = shape.kind,
        .title = "Proceed?",
        .header = std::nullopt,
        .body = "Body",
        .progress = shape.progress,
        .choices = shape.choices,
        .steps = shape.steps,
        .presentation = InteractionPresentation(shape.selected, shape.checked, shape.activeStep, shape.mechanism,
                                                std::string("preview")),
        .capabilities = shape.capabilities,
        .evidence = InteractionEvidence{.source = shape.source,
                                        .providerID = "test",
                                        .agentID = std::nullopt,
                                        .paneRevision = std::nullopt,
                                        .confidence = InteractionConfidence::exact,
                                        .capturedText = std::nullopt},
        .contentEvidence = std::nullopt,
        .userPromptContext = shape.userPromptContext,
        .safetyState = InteractionSafetyState::fresh,
    };
}

// Runs of white space, Unicode spaces and separators included, shrink to one space, and none is
// left at either end: "  two\n\n   lines  " gives "two lines". Input that is all white space gives
// an empty string.
TEST(InteractionDisplayModelTest, OneLineSplitsAtAnyWhiteSpaceAndJoinsWithSingleSpaces)
{
    const struct {
        std::string input;
        std::string expected;
    } cases[] = {
        {"plain", "plain"},
        {"  two\n\n   lines  ", "two lines"},
        {"tab\there\r\nand\vthere", "tab here and there"},
        {"no\u00A0break\u2028line\u3000gap", "no break line gap"},
        {" \t\n ", ""},
        {"", ""},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(InteractionDisplayModel::oneLine(entry.input), entry.expected) << entry.input;
}

// The "Question" form needs both the position and the total; the unanswered count is then an
// optional suffix. Without that pair, only the count is worded, so {3, nullopt, 4} drops the 3 and
// gives "4 unanswered questions". With neither the pair nor a count there is no text at all. Zero
// is a real value, not an absent one: {0, 0, 0} still yields "Question 0/0 (0 unanswered)".
TEST(InteractionDisplayModelTest, ProgressWording)
{
    const struct {
        std::optional<InteractionProgress> progress;
        std::optional<std::string> expected;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {InteractionProgress{2, 5, 3}, "Question 2/5 (3 unanswered)"},
        {InteractionProgress{2, 5, std::nullopt}, "Question 2/5"},
        {InteractionProgress{0, 0, 0}, "Question 0/0 (0 unanswered)"},
        {InteractionProgress{std::nullopt, std::nullopt, 1}, "1 unanswered questions"},
        {InteractionProgress{std::nullopt, std::nullopt, 0}, "0 unanswered questions"},
        {InteractionProgress{3, std::nullopt, 4}, "4 unanswered questions"},
        {InteractionProgress{std::nullopt, 5, std::nullopt}, std::nullopt},
        {InteractionProgress{std::nullopt, std::nullopt, std::nullopt}, std::nullopt},
        {InteractionProgress{12345, 67890, std::nullopt}, "Question 12345/67890"},
    };
    // Each row is checked twice, through the static function and through a built model, so the
    // test also fails if the constructor stops passing the progress on.
    for (const auto &entry : cases) {
        EXPECT_EQ(InteractionDisplayModel::progressTextOf(entry.progress), entry.expected);
        Shape shape;
        shape.progress = entry.progress;
        EXPECT_EQ(InteractionDisplayModel(prompt(shape)).progressText, entry.expected);
    }
}

// A missing context gives no line, while a context of nothing but white space still gives the bare
// prefix "You: " with its trailing space. A view that tests only whether the line is present will
// therefore draw the prefix alone.
TEST(InteractionDisplayModelTest, UserContextLineIsOneLineAfterYou)
{
    const struct {
        std::optional<std::string> context;
        std::optional<std::string> expected;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {"fix the\n    login form\n  please", "You: fix the login form please"},
        {" \n\t ", "You: "},
    };
    for (const auto &entry : cases) {
        Shape shape;
        shape.userPromptContext = entry.context;
        EXPECT_EQ(InteractionDisplayModel(prompt(shape)).userContextLine, entry.expected);
    }
}

TEST(InteractionDisplayModelTest, ChoiceRowsCopyTheChoiceAndMarkSelectionAndChecks)
{
    // Every optional field is filled so the whole-row comparison below can show what is carried
    // over. The draft is set too, yet the expected row has no place for it.
    InteractionChoice described = choice("Other", {"3"});
    described.description = "type your own";
    described.draft = "half typed";
    described.kind = InteractionChoiceKind::textEntry;

    Shape shape;
    shape.choices = {choice("A", {"1"}), choice("B", {"2"}), described};
    shape.selected = 2;
    const auto rows = InteractionDisplayModel(prompt(shape)).choices;
    // An ASSERT rather than an EXPECT, because rows[2] is read next and would be out of bounds on
    // a shorter list.
    ASSERT_EQ(rows.size(), 3u);
    // isChecked is empty here, not false: with only selectOne in the capabilities the row has no
    // check box at all, which a view must tell apart from an unticked one.
    EXPECT_EQ(rows[2], (InteractionDisplayChoice{.index = 2,
                                                 .kind = InteractionChoiceKind::textEntry,
                                                 .label = "Other",
                                                 .description = "type your own",
                                                 .shortcutKeys = {"3"},
                                                 .isSelected = true,
                                                 .isChecked = std::nullopt}));

    // A cursor outside the list marks no row; 3 and -1 are not clamped to the nearest choice.
    // Ticks count only with selectMany, and then each row has a definite true or false. With {2,
    // 0, 7} and three choices, rows 0 and 2 are true, row 1 is false and the 7 is ignored.
    const struct {
        const char *name;
        std::optional<std::int64_t> selected;
        std::vector<std::int64_t> checked;
        bool selectMany;
        std::vector<bool> selectedRows;
        std::vector<std::optional<bool>> checkedRows;
    } cases[] = {
        {"no cursor", std::nullopt, {}, false, {false, false, false}, {std::nullopt, std::nullopt, std::nullopt}},
        {"cursor past the end", 3, {}, false, {false, false, false}, {std::nullopt, std::nullopt, std::nullopt}},
        {"negative cursor", -1, {}, false, {false, false, false}, {std::nullopt, std::nullopt, std::nullopt}},
        {"cursor on first", 0, {}, false, {true, false, false}, {std::nullopt, std::nullopt, std::nullopt}},
        {"checks without selectMany",
         1,
         {0, 2},
         false,
         {false, true, false},
         {std::nullopt, std::nullopt, std::nullopt}},
        {"checks with selectMany", std::nullopt, {2, 0, 7}, true, {false, false, false}, {true, false, true}},
        {"selectMany without checks", 1, {}, true, {false, true, false}, {false, false, false}},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        // A fresh copy per row, so that selectMany inserted for one case does not stay in the set
        // for the next.
        Shape variant = shape;
        variant.selected = entry.selected;
        variant.checked = entry.checked;
        if (entry.selectMany)
            variant.capabilities.insert(InteractionCapability::selectMany);
        const auto model = InteractionDisplayModel(prompt(variant));
        // Guards the indexing in the loop below, which reads exactly three rows from the model and
        // from the expectations.
        ASSERT_EQ(model.choices.size(), 3u);
        for (std::size_t index = 0; index < 3; ++index) {
            EXPECT_EQ(model.choices[index].index, static_cast<std::int64_t>(index));
            EXPECT_EQ(model.choices[index].isSelected, entry.selectedRows[index]) << index;
            EXPECT_EQ(model.choices[index].isChecked, entry.checkedRows[index]) << index;
        }
    }
}

// Two conditions must both hold: the capabilities allow selecting one or many, and the choices can
// be reached. On a screen, numbered and explicit shortcuts need a key on each choice, while arrows
// and multi-select need a known cursor to move from. Text entry, ambiguous and manual screen
// prompts are not reachable here even with keys and a cursor. A native source lifts the need for
// keys, and makes a manual prompt actionable too.
TEST(InteractionDisplayModelTest, ChoicesAreActionableOnlyWhenReachable)
{
    using M = InteractionMechanism;
    const auto screen = InteractionSourceKind::screen;
    const auto native = InteractionSourceKind::native;
    const std::vector<InteractionChoice> keyed = {choice("Yes", {"y"}), choice("No", {"n"})};
    // Differs from keyed only in the missing key of "No", so a changed result between the two can
    // come from nothing else.
    const std::vector<InteractionChoice> oneUnkeyed = {choice("Yes", {"y"}), choice("No")};
    // The row without choices expects true, since "each choice has a key" holds for an empty list;
    // the flag alone does not prove there is something to pick. The last row has keys and a cursor
    // but only the approve capability, so its false comes from the capability check.
    const struct {
        const char *name;
        M mechanism;
        InteractionSourceKind source;
        Capabilities capabilities;
        std::vector<InteractionChoice> choices;
        std::optional<std::int64_t> selected;
        bool expected;
    } cases[] = {
        {"numbered, all keyed",
         M::numberedShortcut,
         screen,
         {InteractionCapability::selectOne},
         keyed,
         std::nullopt,
         true},
        // A choice whose number could not be read has no key, and its position is no substitute.
        {"numbered, one unkeyed",
         M::numberedShortcut,
         screen,
         {InteractionCapability::selectOne},
         oneUnkeyed,
         std::nullopt,
         false},
        {"explicit, all keyed",
         M::explicitShortcut,
         screen,
         {InteractionCapability::selectOne},
         keyed,
         std::nullopt,
         true},
        {"explicit, one unkeyed",
         M::explicitShortcut,
         screen,
         {InteractionCapability::selectOne},
         oneUnkeyed,
         std::nullopt,
         false},
        {"explicit, one unkeyed, native",
         M::explicitShortcut,
         native,
         {InteractionCapability::selectOne},
         oneUnkeyed,
         std::nullopt,
         true},
        {"explicit, no choices",
         M::explicitShortcut,
         screen,
         {InteractionCapability::selectOne},
         {},
         std::nullopt,
         true},
        {"arrows without cursor",
         M::arrowNavigate,
         screen,
         {InteractionCapability::selectOne},
         keyed,
         std::nullopt,
         false},
        {"arrows with cursor", M::arrowNavigate, screen, {InteractionCapability::selectOne}, keyed, 0, true},
        {"multi-select without cursor",
         M::multiSelect,
         screen,
         {InteractionCapability::selectMany},
         keyed,
         std::nullopt,
         false},
        {"multi-select with cursor", M::multiSelect, screen, {InteractionCapability::selectMany}, keyed, 1, true},
        {"text entry", M::textEntry, screen, {InteractionCapability::selectOne}, keyed, 0, false},
        {"ambiguous", M::ambiguous, screen, {InteractionCapability::selectOne}, keyed, 0, false},
        {"manual", M::manual, screen, {InteractionCapability::selectOne}, keyed, 0, false},
        {"manual, native", M::manual, native, {InteractionCapability::selectOne}, keyed, std::nullopt, true},
        {"reachable but nothing to select",
         M::numberedShortcut,
         screen,
         {InteractionCapability::approve},
         keyed,
         0,
         false},
    };
    // The name is streamed into the one expectation instead of using SCOPED_TRACE, which is enough
    // to tell which row failed.
    for (const auto &entry : cases) {
        Shape shape;
        shape.mechanism = entry.mechanism;
        shape.source = entry.source;
        shape.capabilities = entry.capabilities;
        shape.choices = entry.choices;
        shape.selected = entry.selected;
        EXPECT_EQ(InteractionDisplayModel(prompt(shape)).choicesAreActionable, entry.expected) << entry.name;
    }
}

// The five flags are decided separately. A text field is shown for free text with the textEntry
// mechanism, whereas a numbered question with enterText offers to begin an answer of one's own.
// Cancel appears in the row that has deny. An unknown, ambiguous prompt exposes structured submit
// when native but not on a screen. Explicit submit appears for a reviewSubmit prompt, even a
// manual one, and for some multi-select prompts.
TEST(InteractionDisplayModelTest, AnswerControls)
{
    using K = InteractionKind;
    using M = InteractionMechanism;
    const auto screen = InteractionSourceKind::screen;
    const auto native = InteractionSourceKind::native;
    const Capabilities text = {InteractionCapability::enterText};
    const Capabilities textAndDeny = {InteractionCapability::enterText, InteractionCapability::deny};
    // The third member marks the submit step. In the rows using this list the active step is 0,
    // which is "Q1", so they show that a multi-select prompt gets explicit submit once an active
    // step is known and a submit step exists somewhere in the list. Dropping either one turns the
    // flag off, and so does arrow navigation with the same steps.
    const std::vector<InteractionStep> submitStep = {InteractionStep{"Q1", false, false},
                                                     InteractionStep{"Submit", false, true}};
    const std::vector<InteractionStep> noSubmitStep = {InteractionStep{"Q1", false, false}};
    const struct {
        const char *name;
        K kind;
        M mechanism;
        InteractionSourceKind source;
        Capabilities capabilities;
        std::vector<InteractionStep> steps;
        std::optional<std::int64_t> activeStep;
        // Filled by position in the table, so the order of these five names decides what each
        // row's trailing booleans mean. Swapping two would still compile.
        bool textEntry, beginTextEntry, cancel, structuredSubmit, explicitSubmit;
    } cases[] = {
        {"free text field",
         K::freeText,
         M::textEntry,
         screen,
         textAndDeny,
         {},
         std::nullopt,
         true,
         false,
         true,
         true,
         false},
        {"question offering own answer",
         K::question,
         M::numberedShortcut,
         screen,
         text,
         {},
         std::nullopt,
         false,
         true,
         false,
         true,
         false},
        {"free text not in a field",
         K::freeText,
         M::numberedShortcut,
         screen,
         text,
         {},
         std::nullopt,
         false,
         false,
         false,
         true,
         false},
        {"ambiguous unknown on screen",
         K::unknown,
         M::ambiguous,
         screen,
         {},
         {},
         std::nullopt,
         false,
         false,
         false,
         false,
         false},
        {"ambiguous unknown native",
         K::unknown,
         M::ambiguous,
         native,
         {},
         {},
         std::nullopt,
         false,
         false,
         false,
         true,
         false},
        {"manual question", K::question, M::manual, screen, {}, {}, std::nullopt, false, false, false, false, false},
        {"unknown but numbered",
         K::unknown,
         M::numberedShortcut,
         screen,
         {},
         {},
         std::nullopt,
         false,
         false,
         false,
         false,
         false},
        {"review on manual",
         K::reviewSubmit,
         M::manual,
         screen,
         {},
         {},
         std::nullopt,
         false,
         false,
         false,
         false,
         true},
        {"multi-select on submit tab",
         K::question,
         M::multiSelect,
         screen,
         {},
         submitStep,
         0,
         false,
         false,
         false,
         true,
         true},
        {"multi-select without active step",
         K::question,
         M::multiSelect,
         screen,
         {},
         submitStep,
         std::nullopt,
         false,
         false,
         false,
         true,
         false},
        {"multi-select without submit step",
         K::question,
         M::multiSelect,
         screen,
         {},
         noSubmitStep,
         0,
         false,
         false,
         false,
         true,
         false},
        {"arrows with submit step",
         K::question,
         M::arrowNavigate,
         screen,
         {},
         submitStep,
         0,
         false,
         false,
         false,
         true,
         false},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        Shape shape;
        shape.kind = entry.kind;
        shape.mechanism = entry.mechanism;
        shape.source = entry.source;
        shape.capabilities = entry.capabilities;
        shape.steps = entry.steps;
        shape.activeStep = entry.activeStep;
        const InteractionDisplayModel model(prompt(shape));
        EXPECT_EQ(model.showsTextEntry, entry.textEntry);
        EXPECT_EQ(model.showsBeginTextEntry, entry.beginTextEntry);
        EXPECT_EQ(model.showsCancel, entry.cancel);
        EXPECT_EQ(model.exposesStructuredSubmit, entry.structuredSubmit);
        EXPECT_EQ(model.showsExplicitSubmit, entry.explicitSubmit);
        // Has no column because it is expected in each row, including those where the other five
        // flags are all false. There the manual controls are the only ones of these six left to
        // the user.
        EXPECT_TRUE(model.showsManualControls);
    }
}

// Finds the quick "once" and "persist" answers, and only for approvals. Native prompts go by
// position: of three choices the middle one persists, but of two choices index 1 is the rejection,
// so there is no persist index. Screen prompts go by keys and need the explicitShortcut mechanism;
// numbered ones get neither answer even with y and p.
TEST(InteractionDisplayModelTest, ApprovalShortcuts)
{
    using K = InteractionKind;
    using M = InteractionMechanism;
    const auto screen = InteractionSourceKind::screen;
    const auto native = InteractionSourceKind::native;
    // On a screen, "once" needs the first choice to have y as its sole key: {"y", "enter"} does
    // not qualify, nor does y on the second choice. Persist is the zero-based index of the first
    // choice keyed p, found independently of "once". In "screen p later" the choices are n, y, p,
    // p, so once is false and persist is 2.
    const struct {
        const char *name;
        K kind;
        M mechanism;
        InteractionSourceKind source;
        std::vector<InteractionChoice> choices;
        bool once;
        std::optional<std::int64_t> persist;
    } cases[] = {
        {"native with three choices",
         K::approval,
         M::manual,
         native,
         {choice("once"), choice("always"), choice("reject")},
         true,
         1},
        {"native with two choices",
         K::approval,
         M::manual,
         native,
         {choice("once"), choice("reject")},
         true,
         std::nullopt},
        {"screen y p n",
         K::approval,
         M::explicitShortcut,
         screen,
         {choice("Yes", {"y"}), choice("Always", {"p"}), choice("No", {"n"})},
         true,
         1},
        {"screen first choice y enter",
         K::approval,
         M::explicitShortcut,
         screen,
         {choice("Yes", {"y", "enter"}), choice("No", {"n"})},
         false,
         std::nullopt},
        {"screen p later",
         K::approval,
         M::explicitShortcut,
         screen,
         {choice("No", {"n"}), choice("Yes", {"y"}), choice("Always", {"p"}), choice("Again", {"p"})},
         false,
         2},
        {"screen no choices", K::approval, M::explicitShortcut, screen, {}, false, std::nullopt},
        {"screen numbered",
         K::approval,
         M::numberedShortcut,
         screen,
         {choice("Yes", {"y"}), choice("Always", {"p"})},
         false,
         std::nullopt},
        {"native question",
         K::question,
         M::manual,
         native,
         {choice("a"), choice("b"), choice("c")},
         false,
         std::nullopt},
        {"screen question with y p",
         K::question,
         M::explicitShortcut,
         screen,
         {choice("Yes", {"y"}), choice("Always", {"p"})},
         false,
         std::nullopt},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        Shape shape;
        shape.kind = entry.kind;
        shape.mechanism = entry.mechanism;
        shape.source = entry.source;
        shape.choices = entry.choices;
        // Capabilities stay at Shape's default of selectOne, so neither answer waits for the
        // approve capability.
        const InteractionDisplayModel model(prompt(shape));
        EXPECT_EQ(model.approvalOnceAvailable, entry.once);
        EXPECT_EQ(model.approvalPersistChoiceIndex, entry.persist);
    }
}

// The order of the checks matters. An unknown and ambiguous prompt matches two notices, and the
// ambiguous one wins; the unrecognized notice shows only when the mechanism is something else.
// Whatever matches neither gets the line about revalidation.
TEST(InteractionDisplayModelTest, NoticeLineFirstMatchWins)
{
    using K = InteractionKind;
    using M = InteractionMechanism;
    const struct {
        K kind;
        M mechanism;
        std::string expected;
    } cases[] = {
        {K::unknown, M::ambiguous, "Response mechanism is ambiguous — use manual controls."},
        {K::approval, M::ambiguous, "Response mechanism is ambiguous — use manual controls."},
        {K::unknown, M::manual, "Unrecognized prompt — use manual controls."},
        {K::question, M::manual, "Responses are revalidated against the live prompt before sending."},
        {K::approval, M::explicitShortcut, "Responses are revalidated against the live prompt before sending."},
    };
    for (const auto &entry : cases) {
        Shape shape;
        shape.kind = entry.kind;
        shape.mechanism = entry.mechanism;
        EXPECT_EQ(InteractionDisplayModel(prompt(shape)).supportMessage, entry.expected);
    }
    // pi waits on a published question no dialog of which is read: why, and what a person can do.
    Shape hidden;
    // The same kind and mechanism as the first row above, which gives the ambiguous notice. The
    // expectations below therefore also prove that a recorded unread cause outranks that notice.
    hidden.kind = K::unknown;
    hidden.mechanism = M::ambiguous;
    const struct {
        UnreadAskCause cause;
        const char *expected;
    } unread[] = {
        {UnreadAskCause::notDrawn,
         "pi\u2019s question is not on its screen, so nothing is sent from here until pi draws it."},
        {UnreadAskCause::underIntro, "pi\u2019s question is hidden under its intro, so nothing is sent from here."},
        {UnreadAskCause::tallerThanPane, "pi\u2019s question is taller than its pane. Answer it in the terminal."},
        {UnreadAskCause::unreadDialog,
         "pi\u2019s question is on its screen in a dialog Velquin can\u2019t read. Answer it in the terminal."},
    };
    // Shape has no field for the cause, so it is set on a fresh prompt in each pass, before the
    // model is built. Each cause has its own wording, and a new one needs its own row here.
    for (const auto &entry : unread) {
        PendingInteraction covered = prompt(hidden);
        covered.evidence.publishedAskUnread = entry.cause;
        EXPECT_EQ(InteractionDisplayModel(covered).supportMessage, entry.expected);
    }
}

TEST(InteractionDisplayModelTest, TextsPassThroughAndEqualityCoversEveryField)
{
    Shape shape;
    const InteractionDisplayModel model(prompt(shape));
    EXPECT_EQ(model.title, "Proceed?");
    EXPECT_EQ(model.body, "Body");
    EXPECT_EQ(model.selectedChoicePreview, "preview");
    EXPECT_EQ(model, InteractionDisplayModel(prompt(shape)));

    // Only the cursor differs, which marks the second row as selected. The two models must then
    // compare unequal, so a view that redraws on inequality would notice a moved cursor.
    Shape moved = shape;
    moved.selected = 1;
    EXPECT_NE(model, InteractionDisplayModel(prompt(moved)));
}

// Texts as an agent may print them: a hidden override, a 1 MB line, a letter under 10,000 accents.
TEST(InteractionDisplayModelTest, OutsideTextsAreBoundedAndShowControlsAsMarkers)
{
    const std::string megabyteLine(1 << 20, 'x');
    // U+0301 is a combining accent that draws on top of the z, so all 10,001 code points look like
    // one character. A limit on visible characters alone would let them through, hence the
    // separate expectation of four accents kept.
    const std::string stacked = "z" + [] {
        std::string marks;
        for (int i = 0; i < 10000; ++i)
            marks += "\u0301";
        return marks;
    }();
    Shape shape;
    // U+202E makes the text after it display right to left, so "gnp.exe" would look like
    // "exe.png". The expected label puts a visible code point marker in its place and leaves the
    // other characters in their stored order.
    shape.choices = {choice("Keep \u202Egnp.exe", {"1"}), choice(stacked, {"2"})};
    shape.choices[0].description = megabyteLine;
    // Goes through both treatments: the newline becomes a space as in any one-line text, and the
    // two isolate characters become markers.
    shape.userPromptContext = "rename \u2066it\u2069\nplease";
    // Title, body and header are fixed by prompt(), so they are replaced on the result. These
    // edits have to come before the model and the copy are made below.
    PendingInteraction interaction = prompt(shape);
    interaction.title = "Delete \u200Fall?";
    interaction.body = megabyteLine;
    interaction.header = "\u061Cheader";
    interaction.steps = {InteractionStep{.label = "Sc\u202Dope", .isAnswered = false, .isSubmit = false}};
    const InteractionDisplayModel model(interaction);
    // Built from the raw interaction, not from the model, so the two are separate routes to the
    // shown texts. The last two table rows compare them with each other and fail if one route is
    // changed alone.
    const PendingInteraction shown = withDisplayTexts(interaction);

    const std::string ellipsis = "\u2026";
    // The ellipsis counts towards the limit: 999 letters plus one ellipsis make 1000 characters.
    // The stacked label is cut without an ellipsis, going from 10,000 accents to four. Both
    // columns are optional so that plain strings and optional fields fit one table.
    const struct {
        const char *name;
        std::optional<std::string> shown;
        std::optional<std::string> expected;
    } cases[] = {
        {"title", model.title, "Delete \u27E8U+200F\u27E9all?"},
        {"body", model.body, std::string(999, 'x') + ellipsis},
        {"choice label", model.choices[0].label, "Keep \u27E8U+202E\u27E9gnp.exe"},
        {"stacked label", model.choices[1].label, "z\u0301\u0301\u0301\u0301"},
        {"choice description", model.choices[0].description, std::string(999, 'x') + ellipsis},
        {"user request", model.userContextLine, "You: rename \u27E8U+2066\u27E9it\u27E8U+2069\u27E9 please"},
        {"copy: header", shown.header, "\u27E8U+061C\u27E9header"},
        {"copy: step", shown.steps[0].label, "Sc\u27E8U+202D\u27E9ope"},
        {"copy: title", shown.title, model.title},
        {"copy: choice", shown.choices[0].label, model.choices[0].label},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.shown, c.expected);
    }
    // Only texts change: keys, indexes and the answerable shape stay as read, and the prompt's own
    // fingerprint is never the drawn copy's.
    EXPECT_EQ(shown.choices[1].shortcutKeys, Keys{"2"});
    EXPECT_EQ(shown.presentation.mechanism, interaction.presentation.mechanism);
    // The source still holds the raw override after the copy was made, so withDisplayTexts did not
    // change its argument.
    EXPECT_EQ(interaction.choices[0].label, "Keep \u202Egnp.exe");
    // The copy differs only in its texts, so the fingerprint must take in at least one of them.
    // Code that matches an answer to the live prompt by fingerprint has to take it from the
    // interaction as read.
    EXPECT_NE(shown.fingerprint(), interaction.fingerprint());
}

} // namespace
