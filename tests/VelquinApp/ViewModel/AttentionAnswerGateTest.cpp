/*
 * Checks the gate that decides whether an answer may be sent to a pane: it returns the sentence to
 * show when it refuses, or nothing when the answer may go on. Inputs start from one blocked root
 * pane that passes most intents, and each case changes a copy of it. A dangerous action carries a
 * floor with a target, which the person must type before an affirming answer is let through.
 * Further tests cover how the typed text is compared, which ask it belongs to, and which labels
 * count as declining.
 */
#include "VelquinApp/ViewModel/AttentionAnswerGate.h"

#include "ViewModelTestValues.h"

#include <gtest/gtest.h>

using namespace velquin;
namespace Gate = velquin::AttentionAnswerGate;
using Intent = InteractionResponseIntent;

namespace {

// The target is what has to be typed, and the category supplies the word in the refusal, such as
// production or money.
HardFloorVerdict floorOf(std::string target,
                         HardFloorVerdict::Category category = HardFloorVerdict::Category::production)
{
    return HardFloorVerdict{.category = category, .rule = "rule", .target = std::move(target), .evidence = "evidence"};
}

// The baseline for most cases: blocked, root, no floor, and three choices, so valid indexes run
// from 0 to 2. The last choice already holds text in the terminal, which makes sending text for
// index 2 a refusal while index 0 passes.
Gate::Input blockedRoot()
{
    return Gate::Input{
        .hasSelection = true,
        .status = RollupStatus::blocked,
        .escalationCanAnswer = std::nullopt,
        .prompt = test::prompt(InteractionKind::approval, "Deploy?",
                               {test::choice("Yes"), test::choice("No"), test::choice("Tell it", "half typed")}),
        .isRoot = true,
        .floor = std::nullopt,
        .typedConfirmation = "",
    };
}

// Spelled out in full rather than taken from the gate, so a change in the wording or in the way
// target and category are filled in fails the test.
const std::string armProd = "Type prod-db to arm this production action. Nothing was sent.";
const std::string draft = "There's a draft in the terminal; answer there or clear it. Nothing was sent.";

// A refusal of nullopt means the intent is let through.
struct GateCase {
    const char *name;
    Gate::Input input;
    Intent intent;
    std::optional<std::string> refusal;
};

// Takes the input by value and hands back the changed copy, so rows cannot affect one another. The
// auto parameter lets each row pass its own lambda.
Gate::Input with(Gate::Input input, auto change)
{
    change(input);
    return input;
}

// A screen no adapter read: the generic reader's prompt, with no choices.
Gate::Input unreadPrompt()
{
    // Replaces the whole prompt, so the baseline's choices and its draft are gone and neither the
    // index check nor the draft check has anything to work on.
    return with(blockedRoot(), [](Gate::Input &i) {
        i.prompt = test::prompt(InteractionKind::unknown, "Press any key to go on", {});
    });
}

// pi waits on the question it published, and its screen shows no dialog: the question is hidden.
Gate::Input hiddenAsk()
{
    // The prompt can be dereferenced because unreadPrompt() has just filled it.
    return with(unreadPrompt(),
                [](Gate::Input &i) { i.prompt->evidence.publishedAskUnread = UnreadAskCause::notDrawn; });
}

// The cause decides how strict the gate is: with notDrawn and underIntro even typed input is
// refused, while tallerThanPane and unreadDialog let it through and refuse just the choices.
Gate::Input askUnread(UnreadAskCause cause)
{
    return with(unreadPrompt(), [cause](Gate::Input &i) { i.prompt->evidence.publishedAskUnread = cause; });
}

const std::string noChoices = "This prompt has no choices Velquin can press. Answer it in the terminal or with the "
                              "terminal fallback. Nothing was sent.";

} // namespace

// Rows that break two rules at once fix the order. A hidden question is reported before missing
// choices, since picking index 0 there gives the hidden-question sentence. Missing choices and a
// terminal draft are both reported before the worker gate. A worker pane is refused even with a
// floor that is armed, so typing the target never opens it.
TEST(AttentionAnswerGate, GatesFireInOrder)
{
    // With three choices, -1, 3, 7 and 9 are all out of range, whichever intent carries the index.
    // An unarmed floor stops approve, submit, begin text entry and an affirming choice, but lets
    // deny, cancel, navigation and clearing pass, as none of these starts the action. A prompt
    // with no choices still takes a cancel when it is a free-text one.
    const GateCase cases[] = {
        {"nothing selected lets everything through", Gate::Input{}, Intent::approve(), std::nullopt},
        {"blocked root, no floor", blockedRoot(), Intent::selectChoice(1), std::nullopt},
        {"unanswerable escalation card while not blocked",
         with(blockedRoot(),
              [](Gate::Input &i) {
                  // The escalation flag matters just while the pane is not blocked; in the blocked
                  // row below the same false value changes nothing.
                  i.status = RollupStatus::working;
                  i.escalationCanAnswer = false;
              }),
         Intent::submit(), std::string(Gate::escalationCardRefusal)},
        {"absent status counts as not blocked",
         with(blockedRoot(),
              [](Gate::Input &i) {
                  i.status = std::nullopt;
                  i.escalationCanAnswer = false;
              }),
         Intent::deny(), std::string(Gate::escalationCardRefusal)},
        {"blocked pane is judged by its own prompt",
         with(blockedRoot(), [](Gate::Input &i) { i.escalationCanAnswer = false; }), Intent::approve(), std::nullopt},
        {"answerable card passes",
         with(blockedRoot(),
              [](Gate::Input &i) {
                  i.status = RollupStatus::working;
                  i.escalationCanAnswer = true;
              }),
         Intent::approve(), std::nullopt},
        {"terminal draft blocks text for that choice", blockedRoot(), Intent::submitChoiceText(2, "x"), draft},
        {"terminal draft beats the worker gate", with(blockedRoot(), [](Gate::Input &i) { i.isRoot = false; }),
         Intent::submitChoiceText(2, "x"), draft},
        {"choice without a draft passes", blockedRoot(), Intent::submitChoiceText(0, "x"), std::nullopt},
        {"choice index past the end", blockedRoot(), Intent::selectChoice(3),
         std::string(Gate::choiceOutOfRangeRefusal)},
        {"negative choice index", blockedRoot(), Intent::previewChoice(-1), std::string(Gate::choiceOutOfRangeRefusal)},
        {"text for a choice past the end", blockedRoot(), Intent::submitChoiceText(7, "x"),
         std::string(Gate::choiceOutOfRangeRefusal)},
        {"checkbox past the end", blockedRoot(), Intent::setChoice(9, true),
         std::string(Gate::choiceOutOfRangeRefusal)},
        {"a choice of a prompt without choices", unreadPrompt(), Intent::selectChoice(0), noChoices},
        {"a previewed choice of a prompt without choices", unreadPrompt(), Intent::previewChoice(1), noChoices},
        {"approve on a prompt without choices", unreadPrompt(), Intent::approve(), noChoices},
        {"deny on an unread prompt", unreadPrompt(), Intent::deny(), noChoices},
        {"cancel on an unread prompt", unreadPrompt(), Intent::cancel(), noChoices},
        {"no choices is said before the worker gate", with(unreadPrompt(), [](Gate::Input &i) { i.isRoot = false; }),
         Intent::selectChoice(0), noChoices},
        {"typing into an unread prompt is the terminal's own", unreadPrompt(), Intent::submit(), std::nullopt},
        // A key or text sent now would reach pi's hidden question: Escape would dismiss it.
        {"a manual send while pi's question is hidden", hiddenAsk(), Intent::submit(),
         std::string(Gate::hiddenAskRefusal)},
        {"a cancel while pi's question is hidden", hiddenAsk(), Intent::cancel(), std::string(Gate::hiddenAskRefusal)},
        {"a choice while pi's question is hidden", hiddenAsk(), Intent::selectChoice(0),
         std::string(Gate::hiddenAskRefusal)},
        // Under pi's intro every key reaches the question unseen: Enter would answer it.
        {"a manual send under pi's intro", askUnread(UnreadAskCause::underIntro), Intent::submit(),
         std::string(Gate::introAskRefusal)},
        {"a choice under pi's intro", askUnread(UnreadAskCause::underIntro), Intent::selectChoice(0),
         std::string(Gate::introAskRefusal)},
        // A dialog on pi's screen that the card does not read is answered by hand.
        {"a manual send to a dialog taller than its pane", askUnread(UnreadAskCause::tallerThanPane), Intent::submit(),
         std::nullopt},
        {"a manual send to a dialog not read", askUnread(UnreadAskCause::unreadDialog), Intent::submit(), std::nullopt},
        {"a choice of a dialog taller than its pane", askUnread(UnreadAskCause::tallerThanPane),
         Intent::selectChoice(0), noChoices},
        {"a free-text prompt takes its cancel",
         with(blockedRoot(),
              [](Gate::Input &i) { i.prompt = test::prompt(InteractionKind::freeText, "What next?", {}); }),
         Intent::cancel(), std::nullopt},
        {"no prompt: the coordinator refuses on its own",
         with(blockedRoot(), [](Gate::Input &i) { i.prompt = std::nullopt; }), Intent::selectChoice(2), std::nullopt},
        {"worker pane", with(blockedRoot(), [](Gate::Input &i) { i.isRoot = false; }), Intent::deny(),
         std::string(Gate::workerRefusal)},
        {"worker pane even when armed",
         with(blockedRoot(),
              [](Gate::Input &i) {
                  // The target is typed correctly here, so the worker rule is the one thing left
                  // that can refuse.
                  i.isRoot = false;
                  i.floor = floorOf("prod-db");
                  i.typedConfirmation = "prod-db";
              }),
         Intent::approve(), std::string(Gate::workerRefusal)},
        {"unarmed floor refuses approve", with(blockedRoot(), [](Gate::Input &i) { i.floor = floorOf("prod-db"); }),
         Intent::approve(), armProd},
        {"unarmed floor refuses submit", with(blockedRoot(), [](Gate::Input &i) { i.floor = floorOf("prod-db"); }),
         Intent::submit(), armProd},
        {"unarmed floor refuses begin text entry",
         with(blockedRoot(), [](Gate::Input &i) { i.floor = floorOf("prod-db"); }), Intent::beginTextEntry(), armProd},
        {"unarmed floor lets deny through", with(blockedRoot(), [](Gate::Input &i) { i.floor = floorOf("prod-db"); }),
         Intent::deny(), std::nullopt},
        {"unarmed floor lets cancel through", with(blockedRoot(), [](Gate::Input &i) { i.floor = floorOf("prod-db"); }),
         Intent::cancel(), std::nullopt},
        {"unarmed floor lets navigation through",
         with(blockedRoot(), [](Gate::Input &i) { i.floor = floorOf("prod-db"); }), Intent::navigateToStep(4),
         std::nullopt},
        {"unarmed floor lets clearing through",
         with(blockedRoot(), [](Gate::Input &i) { i.floor = floorOf("prod-db"); }), Intent::clearTextEntry(),
         std::nullopt},
        {"armed floor",
         with(blockedRoot(),
              [](Gate::Input &i) {
                  i.floor = floorOf("prod-db");
                  i.typedConfirmation = "prod-db";
              }),
         Intent::approve(), std::nullopt},
        {"money category word",
         with(blockedRoot(), [](Gate::Input &i) { i.floor = floorOf("$500", HardFloorVerdict::Category::money); }),
         Intent::selectChoice(0), "Type $500 to arm this money action. Nothing was sent."},
        {"empty target is armed with nothing typed", with(blockedRoot(), [](Gate::Input &i) { i.floor = floorOf(""); }),
         Intent::approve(), std::nullopt},
    };
    // The trace names the row in a failure message, since all rows share the same expectation.
    for (const GateCase &test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(Gate::answerRefusal(test.input, test.intent), test.refusal);
    }
}

// The comparison is by Unicode canonical equivalence: U+00E9 equals e followed by U+0301,
// whichever side is decomposed, where a comparison of bytes would differ. The ligature U+FB01 is
// merely compatible with the letters f and i, so it does not match. Case and a trailing space
// count as differences.
TEST(AttentionAnswerGate, ArmingNeedsTheTargetCanonicallyEqual)
{
    struct ArmCase {
        const char *name;
        std::string target;
        std::string typed;
        bool armed;
    };
    const ArmCase cases[] = {
        {"typed target equal", "prod-db", "prod-db", true},
        {"canonically equal: decomposed accent", "caf\u00E9-prod", "cafe\u0301-prod", true},
        {"canonically equal: the target decomposed", "cafe\u0301-prod", "caf\u00E9-prod", true},
        {"different text", "prod-db", "prod-dc", false},
        {"trailing space", "prod-db", "prod-db ", false},
        {"other case", "prod-db", "PROD-DB", false},
        {"compatibility form is not canonical", "file", "\uFB01le", false},
        {"nothing typed", "prod-db", "", false},
    };
    for (const ArmCase &test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(Gate::isArmed(floorOf(test.target), test.typed), test.armed);
        // Ties the two functions together: a refusal sentence exists exactly when the floor is not
        // armed.
        EXPECT_EQ(Gate::armRefusal(floorOf(test.target), test.typed).has_value(), !test.armed);
    }
}

// The key names the ask that typed text belongs to. While the pane is not blocked, an escalation
// id comes first; a blocked pane passes over it and uses the signal's id, or the prompt's
// fingerprint when there is no signal. With nothing to go on the key is screen:none.
TEST(AttentionAnswerGate, AConfirmationCountsOnlyForTheAskItWasTypedFor)
{
    NeedsHumanSignal first;
    first.id = "ask-1";
    NeedsHumanSignal second;
    second.id = "ask-2";
    // Two prompts of the same kind with the same choice, told apart by their question alone, so
    // the fingerprint has to take the question in.
    const PendingInteraction deploy = test::prompt(InteractionKind::approval, "Deploy to prod?", {test::choice("Yes")});
    const PendingInteraction drop = test::prompt(InteractionKind::approval, "Drop table?", {test::choice("Yes")});
    const auto blocked = RollupStatus::blocked;

    EXPECT_EQ(Gate::askKey(std::nullopt, std::nullopt, std::nullopt, std::nullopt), "screen:none");
    EXPECT_EQ(Gate::askKey(blocked, std::nullopt, std::nullopt, deploy), "screen:" + deploy.fingerprint().rawValue);
    EXPECT_EQ(Gate::askKey(blocked, std::nullopt, first, deploy), "nh:ask-1");
    // The signal and the prompt are both present, yet the escalation id wins because the status is
    // working.
    EXPECT_EQ(Gate::askKey(RollupStatus::working, std::string("q7"), first, deploy), "escalation:q7");
    // A blocked pane is judged by its own ask even when it owns an escalation card.
    EXPECT_EQ(Gate::askKey(blocked, std::string("q7"), std::nullopt, deploy),
              "screen:" + deploy.fingerprint().rawValue);

    // Typed for one ask, the text stops counting on the next one.
    EXPECT_NE(Gate::askKey(blocked, std::nullopt, std::nullopt, deploy),
              Gate::askKey(blocked, std::nullopt, std::nullopt, drop));
    // The prompt is the same on both sides, so the difference must come from the signal's id: a
    // repeated question under a new signal needs fresh typing.
    EXPECT_NE(Gate::askKey(blocked, std::nullopt, first, deploy), Gate::askKey(blocked, std::nullopt, second, deploy));
}

// Declining starts nothing dangerous, so the gate reads the label of the chosen entry and skips
// the floor when it declines. Otherwise a person would have to type the target just to say no.
TEST(AttentionAnswerGate, ADecliningChoiceIsNeverLockedBehindArming)
{
    const PendingInteraction bash =
        test::prompt(InteractionKind::approval, "Do you want to proceed?",
                     {test::choice("Yes"), test::choice("Yes, and don't ask again"),
                      test::choice("No, and tell Claude what to do differently"), test::choice("Nothing else")});
    // Nothing is typed, so the floor is unarmed for all three picks. Index 2 passes on its label,
    // while index 3, Nothing else, begins with the letters of no without being that word and is
    // stopped.
    Gate::Input input = blockedRoot();
    input.floor = floorOf("prod-db");
    input.prompt = bash;
    EXPECT_EQ(Gate::answerRefusal(input, Intent::selectChoice(2)), std::nullopt);
    EXPECT_EQ(Gate::answerRefusal(input, Intent::selectChoice(0)), armProd);
    EXPECT_EQ(Gate::answerRefusal(input, Intent::selectChoice(3)), armProd);

    // The leading word decides, whatever its case and whatever follows it: Deny all and no (esc)
    // decline. None, Not and Nothing are different words and do not.
    const std::pair<std::string, bool> labels[] = {
        {"No", true},
        {"No, and tell Claude what to do differently", true},
        {"no (esc)", true},
        {"Reject", true},
        {"Deny all", true},
        {"Nothing else", false},
        {"None of them", false},
        {"Yes", false},
        {"Not now", false},
        {"", false},
    };
    for (const auto &[label, declines] : labels) {
        SCOPED_TRACE(label);
        EXPECT_EQ(Gate::isDecliningChoice(label), declines);
    }
}

// Stricter than the check for a declining choice: here the whole label must be the refusal word,
// so deny all fails although Deny all counts as declining there.
TEST(AttentionAnswerGate, RefusalWordsAreWholeLabelsOnly)
{
    // Case, surrounding spaces, a closing exclamation mark and a (Recommended) suffix are
    // disregarded before the comparison. A refusal word inside a longer phrase, as in Do not deny,
    // or in another form, as in denied, does not match.
    const std::pair<std::string, bool> cases[] = {
        {"Deny", true},    {"  cancel.  ", true}, {"Reject (Recommended)", true},
        {"ABORT!", true},  {"Decline", true},     {"Do not deny", false},
        {"denied", false}, {"deny all", false},   {"", false},
    };
    for (const auto &[label, refusal] : cases) {
        SCOPED_TRACE(label);
        EXPECT_EQ(Gate::isRefusal(label), refusal);
    }
}
