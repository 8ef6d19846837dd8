/*
 * Turns one intent into the keys and text to send for the prompt at hand, or throws
 * InteractionPlanningError. plan() checks the capability and prompt state the intent needs, then
 * builds the operations itself or hands over to planChoice, planCheckedChoice or planSubmit, which
 * go by the prompt's mechanism. Cursor and step moves are relative: they are counted from the
 * selected row or active step recorded in the interaction, so such a plan fits only a prompt still
 * in that state.
 */
#include "HerdrClient/Interaction/InteractionResponsePlanner.h"

#include "HerdrClient/Actions/UserTextScreening.h"

#include <algorithm>

namespace velquin {

namespace {

using Kind = InteractionResponseIntent::Kind;
using Error = InteractionPlanningError;
using Mechanism = InteractionMechanism;
using Capability = InteractionCapability;

// As it never returns, a switch case or a value-returning function may end with it, without a
// break or return after it.
[[noreturn]] void refuse(Error::Kind kind) { throw InteractionPlanningError(kind); }

// Callers name a kind where the refusal has a more telling reason; a bare call reports
// unsupportedIntent.
void require(bool condition, Error::Kind kind = Error::Kind::unsupportedIntent)
{
    if (!condition)
        refuse(kind);
}

bool has(const PendingInteraction &interaction, Capability capability)
{
    return interaction.capabilities.contains(capability);
}

// Must hold before choices is subscripted: shownShortcut and others cast the index without testing
// it again. With no choices, no index passes.
bool isChoiceIndex(std::int64_t index, const PendingInteraction &interaction)
{
    return index >= 0 && static_cast<std::uint64_t>(index) < interaction.choices.size();
}

// `forward` repeated t - c times, or `backward` repeated c - t times.
std::vector<std::string> moves(std::int64_t target, std::int64_t current, const char *forward, const char *backward)
{
    // From 1 to 3 the distance is 2, so two forward keys; from 2 to 0 it is -2, so two backward
    // keys. Equal positions give an empty list.
    const std::int64_t distance = target - current;
    if (distance >= 0)
        return std::vector<std::string>(static_cast<std::size_t>(distance), forward);
    return std::vector<std::string>(static_cast<std::size_t>(-distance), backward);
}

// Counts on one key press moving the cursor by one entry of choices. Without a known cursor row
// there is nothing to count from, so it throws missingCursor.
std::vector<std::string> cursorMoves(std::int64_t target, const PendingInteraction &interaction)
{
    const auto &cursor = interaction.presentation.selectedChoiceIndex;
    if (!cursor)
        refuse(Error::Kind::missingCursor);
    return moves(target, *cursor, "down", "up");
}

// The user's own text: not empty, and nothing in it that a terminal would take as a key press.
void requireUsableText(const std::string &text)
{
    require(!text.empty(), Error::Kind::emptyText);
    require(!holdsKeyPressControls(text), Error::Kind::controlCharacters);
}

// Puts all names into a single sendKeys operation. An empty list still makes an operation, which
// is not the same plan as noOp().
InteractionResponsePlan keys(std::vector<std::string> names)
{
    return {{InteractionResponseOperation::sendKeys(std::move(names))}};
}

// Adds the closing key to a list of moves: two "down" and "enter" give down, down, enter. With the
// cursor already in place, the closing key is all that is sent.
std::vector<std::string> with(std::vector<std::string> names, const char *last)
{
    names.emplace_back(last);
    return names;
}

// The keys the prompt shows for a choice: its number on a numbered prompt, its own keys on an
// explicit one. Never a guess from the choice's position, which a row the reader could not
// read would shift.
const std::vector<std::string> &shownShortcut(std::int64_t index, const PendingInteraction &interaction)
{
    // The index must already be checked. The result refers into the interaction, so callers copy
    // it into their own list.
    const auto &shortcut = interaction.choices[static_cast<std::size_t>(index)].shortcutKeys;
    require(!shortcut.empty(), Error::Kind::ambiguousMechanism);
    return shortcut;
}

} // namespace

// Reaches a row without adding a confirming key. An empty result means the cursor is already
// there, and both callers in plan() then leave the key operation out.
std::vector<std::string> InteractionResponsePlanner::keysToFocusChoice(std::int64_t index,
                                                                       const PendingInteraction &interaction)
{
    switch (interaction.presentation.mechanism) {
    case Mechanism::numberedShortcut:
    case Mechanism::explicitShortcut: return shownShortcut(index, interaction);
    case Mechanism::arrowNavigate: return cursorMoves(index, interaction);
    case Mechanism::ambiguous: refuse(Error::Kind::ambiguousMechanism);
    case Mechanism::multiSelect:
    case Mechanism::textEntry:
    case Mechanism::manual: break;
    }
    refuse(Error::Kind::unsupportedIntent);
}

// toggle asks for a flip instead of a pick: it swaps the closing key on an arrow prompt and is
// refused on the shortcut prompts, while a multi-select prompt gets the same keys either way.
InteractionResponsePlan InteractionResponsePlanner::planChoice(std::int64_t index,
                                                               const PendingInteraction &interaction, bool toggle)
{
    require(isChoiceIndex(index, interaction), Error::Kind::invalidChoice);
    switch (interaction.presentation.mechanism) {
    // The number picks the row at once: anything sent after it would reach whatever the agent
    // draws next.
    case Mechanism::numberedShortcut: require(!toggle); return keys(shownShortcut(index, interaction));
    case Mechanism::explicitShortcut:
        require(!toggle, Error::Kind::ambiguousMechanism);
        return keys(shownShortcut(index, interaction));
    // With the cursor on row 0 and index 2 this gives down, down, enter, or down, down, space for
    // a toggle.
    case Mechanism::arrowNavigate: return keys(with(cursorMoves(index, interaction), toggle ? "space" : "enter"));
    case Mechanism::multiSelect: {
        // A shown number toggles its box where the cursor stands; the submit row, and a box
        // without a number, take the cursor and Enter (which toggles a box too).
        const InteractionChoice &choice = interaction.choices[static_cast<std::size_t>(index)];
        // This way needs no cursor position; the one below throws missingCursor when the position
        // is unknown.
        if (choice.kind != InteractionChoiceKind::submit && !choice.shortcutKeys.empty())
            return keys(choice.shortcutKeys);
        return keys(with(cursorMoves(index, interaction), "enter"));
    }
    case Mechanism::ambiguous: refuse(Error::Kind::ambiguousMechanism);
    case Mechanism::textEntry:
    case Mechanism::manual: break;
    }
    refuse(Error::Kind::unsupportedIntent);
}

// The keys can only flip a box, so the wanted state is compared with the recorded one first.
InteractionResponsePlan InteractionResponsePlanner::planCheckedChoice(std::int64_t index, bool checked,
                                                                      const PendingInteraction &interaction)
{
    require(has(interaction, Capability::selectMany) && interaction.presentation.mechanism == Mechanism::multiSelect);
    require(isChoiceIndex(index, interaction), Error::Kind::invalidChoice);
    const auto &checkedIndexes = interaction.presentation.checkedChoiceIndexes;
    // With boxes 0 and 2 ticked, asking for 2 ticked sends nothing, while asking for 2 unticked or
    // 1 ticked flips that box.
    const bool isChecked = std::find(checkedIndexes.begin(), checkedIndexes.end(), index) != checkedIndexes.end();
    if (isChecked == checked)
        return InteractionResponsePlan::noOp();
    return planChoice(index, interaction, true);
}

// Looks for the way to submit in a fixed order: on a multi-select prompt a submit row first, then
// a submit step; on other prompts a bare Enter, where that is known to confirm.
InteractionResponsePlan InteractionResponsePlanner::planSubmit(const PendingInteraction &interaction)
{
    const auto &presentation = interaction.presentation;
    switch (presentation.mechanism) {
    case Mechanism::ambiguous: refuse(Error::Kind::ambiguousMechanism);
    case Mechanism::multiSelect: {
        require(has(interaction, Capability::selectMany));
        // A submit row under the boxes: the cursor goes there and Enter sends the boxes ticked.
        const auto submitRow =
            std::find_if(interaction.choices.begin(), interaction.choices.end(),
                         [](const InteractionChoice &choice) { return choice.kind == InteractionChoiceKind::submit; });
        // The iterator difference is the row's index: submit row 4 with the cursor on 1 gives down
        // three times, then enter.
        if (submitRow != interaction.choices.end())
            return keys(with(cursorMoves(submitRow - interaction.choices.begin(), interaction), "enter"));
        // Without a submit row the answer goes through the steps, which needs the active one to be
        // known as a starting point.
        require(presentation.activeStepIndex.has_value());
        const auto submitStep = std::find_if(interaction.steps.begin(), interaction.steps.end(),
                                             [](const InteractionStep &step) { return step.isSubmit; });
        require(submitStep != interaction.steps.end());
        // A submit step at 3 and an active step at 1 give right, right, and Enter is added below.
        auto stepMoves = moves(submitStep - interaction.steps.begin(), *presentation.activeStepIndex, "right", "left");
        // Already on the submit step: its own confirmation screen takes the answer, not this plan.
        require(!stepMoves.empty());
        return keys(with(std::move(stepMoves), "enter"));
    }
    default: break;
    }
    // Enter alone acts on whatever has the focus, so it is allowed only for a text field, a final
    // review, or an approval with a highlighted choice. An arrow prompt that is not a review is
    // refused and has to go through selectChoice. Ambiguous and multi-select prompts never get
    // this far.
    const bool confirmsWithEnter =
        presentation.mechanism == Mechanism::textEntry || interaction.kind == InteractionKind::reviewSubmit ||
        (presentation.mechanism == Mechanism::explicitShortcut && interaction.kind == InteractionKind::approval &&
         presentation.selectedChoiceIndex.has_value());
    require(confirmsWithEnter);
    return keys({"enter"});
}

InteractionResponsePlan InteractionResponsePlanner::plan(const InteractionResponseIntent &intent,
                                                         const PendingInteraction &interaction) const
{
    const auto &presentation = interaction.presentation;
    // Read before the switch for every kind, so a case that uses it as a subscript must check its
    // range first, here or in planChoice.
    const std::int64_t index = intent.index();
    switch (intent.kind()) {
    // Only moves the cursor and never confirms. That works on an arrow prompt alone, since a shown
    // number would pick the row at once.
    case Kind::previewChoice: {
        require(has(interaction, Capability::selectOne));
        require(presentation.mechanism == Mechanism::arrowNavigate);
        require(presentation.selectedChoicePreview.has_value());
        require(isChoiceIndex(index, interaction));
        auto focus = keysToFocusChoice(index, interaction);
        // keys() would wrap the empty list in an operation, so the case of the cursor already
        // being on the row is answered here.
        if (focus.empty())
            return InteractionResponsePlan::noOp();
        return keys(std::move(focus));
    }
    case Kind::selectChoice:
        // A multi-select's submit row is picked like any row.
        require(has(interaction, Capability::selectOne) ||
                (has(interaction, Capability::selectMany) && isChoiceIndex(index, interaction) &&
                 interaction.choices[static_cast<std::size_t>(index)].kind == InteractionChoiceKind::submit));
        // On a select-one prompt a bad index is still unchecked here and planChoice refuses it as
        // invalidChoice; otherwise the test above has already refused it as unsupportedIntent.
        return planChoice(index, interaction, false);
    case Kind::setChoice: return planCheckedChoice(index, intent.checked(), interaction);
    // Leaves the text unsent in the field: no Enter follows, unlike submitText.
    case Kind::enterText:
        require(has(interaction, Capability::enterText));
        requireUsableText(intent.text());
        return {{InteractionResponseOperation::sendText(intent.text())}};
    case Kind::submitText:
        require(has(interaction, Capability::enterText));
        // The Enter below must land in the text field; under another mechanism it could confirm a
        // choice instead.
        require(presentation.mechanism == Mechanism::textEntry);
        requireUsableText(intent.text());
        return {
            {InteractionResponseOperation::sendText(intent.text()), InteractionResponseOperation::sendKeys({"enter"})}};
    // The order matters: focus the row, type, then Enter. Text sent before the focus keys would go
    // to another row.
    case Kind::submitChoiceText: {
        require(has(interaction, Capability::enterText));
        require(isChoiceIndex(index, interaction));
        const auto &choice = interaction.choices[static_cast<std::size_t>(index)];
        require(choice.kind == InteractionChoiceKind::textEntry);
        requireUsableText(intent.text());
        // The plan holds no keys that would clear the row, so one with a draft in it is refused. A
        // missing or empty draft passes.
        require(!choice.draft || choice.draft->empty(), Error::Kind::terminalDraft);
        InteractionResponsePlan plan;
        auto focus = keysToFocusChoice(index, interaction);
        if (!focus.empty())
            plan.operations.push_back(InteractionResponseOperation::sendKeys(std::move(focus)));
        plan.operations.push_back(InteractionResponseOperation::sendText(intent.text()));
        plan.operations.push_back(InteractionResponseOperation::sendKeys({"enter"}));
        return plan;
    }
    case Kind::navigateToStep:
        require(has(interaction, Capability::navigateSteps));
        require(index >= 0 && static_cast<std::uint64_t>(index) < interaction.steps.size());
        require(presentation.activeStepIndex.has_value());
        // Deliberately not noOp when already there: the responder still settles after it.
        return keys(moves(index, *presentation.activeStepIndex, "right", "left"));
    // Tab is sent both here and by clearTextEntry, so the mechanism test is what keeps each to its
    // own starting state.
    case Kind::beginTextEntry:
        require(has(interaction, Capability::enterText));
        require(presentation.mechanism != Mechanism::textEntry);
        return keys({"tab"});
    case Kind::clearTextEntry: require(presentation.mechanism == Mechanism::textEntry); return keys({"tab"});
    case Kind::navigatePrevious: require(has(interaction, Capability::navigateSteps)); return keys({"left"});
    case Kind::navigateNext: require(has(interaction, Capability::navigateSteps)); return keys({"right"});
    case Kind::submit: return planSubmit(interaction);
    // Picks the first row, so it relies on the approving choice being at index 0. An approval
    // without choices is refused as invalidChoice.
    case Kind::approve:
        require(interaction.kind == InteractionKind::approval);
        require(has(interaction, Capability::approve));
        return planChoice(0, interaction, false);
    case Kind::deny:
        require(interaction.kind == InteractionKind::approval);
        require(has(interaction, Capability::deny));
        return keys({"esc"});
    // Sends the same key as deny and needs the same capability, but is open to prompts of every
    // kind, not approvals alone.
    case Kind::cancel: require(has(interaction, Capability::deny)); return keys({"esc"});
    }
    // Reached only by a kind that no case above handles.
    refuse(Error::Kind::unsupportedIntent);
}

} // namespace velquin
