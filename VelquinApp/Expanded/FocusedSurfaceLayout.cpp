#include "VelquinApp/Expanded/FocusedSurfaceLayout.h"

namespace velquin::FocusedSurfaceLayout {

namespace {

bool escalationShown(const Input &input)
{
    return input.hasEscalation && input.selectedStatus != RollupStatus::blocked;
}

// The card holds the receipt of the answered ask while the pane, still reported blocked, shows no
// ask (herdr's status lags the screen, or the pane is being read): the receipt stands as it will
// once the agent is seen at work, and that screen gets neither its text nor a terminal fallback.
bool receiptStandsOverScreenInBetween(const Input &input)
{
    if (!input.hasReceipt || !input.interactionState)
        return false;
    const std::optional<PendingInteraction> &prompt = input.interactionState->interaction;
    return !prompt || prompt->kind == InteractionKind::unknown;
}

} // namespace

std::vector<Element> content(const Input &input)
{
    if (!input.hasSelectedItem)
        return {input.hasGoneCard ? Element::goneCard : Element::loading};
    std::vector<Element> elements;
    if (input.hasJumpNotice)
        elements.push_back(Element::jumpNotice);
    elements.push_back(Element::sessionHeader);
    if (input.hasRefusalNotice)
        elements.push_back(Element::refusalBanner);
    if (input.hasReceipt || input.hasSendingNote || input.hasNotTakenNote)
        elements.push_back(Element::receiptNote);
    if (escalationShown(input)) {
        if (!input.hasReceipt)
            elements.push_back(Element::escalationCard);
    } else if (!input.hasReceipt ||
               (input.itemStatus == RollupStatus::blocked && !receiptStandsOverScreenInBetween(input))) {
        elements.push_back(Element::paneContent);
    }
    return elements;
}

Shelf shelf(const Input &input, const std::string &selectedItemID)
{
    if (!input.hasSelectedItem && input.hasGoneCard)
        return {ShelfKind::backRow, false, {}};
    if (input.hasReceipt &&
        (input.surfaceKind != FocusedPaneSurfaceKind::blocked || receiptStandsOverScreenInBetween(input)))
        return {ShelfKind::hideRow, false, {}};
    if (escalationShown(input)) {
        if (input.escalationCanAnswer && !input.escalationSent)
            return {ShelfKind::escalationShelf, false, {}};
        return {};
    }
    if (!hasActionShelf(input.surfaceKind))
        return {};
    switch (input.surfaceKind) {
    case FocusedPaneSurfaceKind::blocked: {
        const std::optional<PaneInteractionState> &state = input.interactionState;
        if (state && state->interaction) {
            const bool isPi = input.hasRecommendedOrder && state->interaction->kind != InteractionKind::unknown;
            return {ShelfKind::interactionActionShelf, isPi, state->interaction->fingerprint().rawValue};
        }
        if (!state || state->phase != PaneInteractionPhase::reading)
            return {ShelfKind::terminalFallbackShelf, false, {}};
        return {};
    }
    case FocusedPaneSurfaceKind::idle: return {ShelfKind::idlePromptShelf, false, {}};
    case FocusedPaneSurfaceKind::working:
        if (!input.hasSelectedItem)
            return {};
        return {ShelfKind::workingAgentActionShelf, false, selectedItemID};
    case FocusedPaneSurfaceKind::done:
    case FocusedPaneSurfaceKind::unknown: break;
    }
    return {};
}

bool showsPressNotice(const Input &input, const Shelf &shelf)
{
    return input.hasSelectedItem && input.hasPressNotice && shelf.kind != ShelfKind::none;
}

} // namespace velquin::FocusedSurfaceLayout
