/*
 * Decides, as plain functions without widgets or stored state, which body a status gets, which
 * parts a blocked agent's body lists from top to bottom, and how the changed-prompt notice is
 * worded.
 */
#include "VelquinApp/Expanded/FocusedPaneContentLayout.h"

namespace velquin::FocusedPaneContentLayout {

Branch branch(RollupStatus status)
{
    switch (status) {
    case RollupStatus::blocked: return Branch::blocked;
    case RollupStatus::working: return Branch::workingOutput;
    case RollupStatus::done: return Branch::doneSummary;
    case RollupStatus::idle: return Branch::idleInvitation;
    case RollupStatus::unknown: return Branch::noPendingPrompt;
    }
    // Reached when the value matches none of the cases above; it is then treated like unknown.
    return Branch::noPendingPrompt;
}

std::vector<Element> blockedElements(const BlockedInput &input)
{
    if (!input.state)
        return {Element::readingSpinner};
    const PaneInteractionState &state = *input.state;
    std::vector<Element> elements;
    // Presence counts, not content: an empty held reply still brings up the notice, just without
    // the draft sentence and footnote.
    const bool changed = input.changedUnderYou.has_value();
    if (changed) {
        elements.push_back(Element::changedNote);
        elements.push_back(Element::reReadRow);
    } else if (state.draft.state == InteractionDraftState::stale) {
        elements.push_back(Element::staleDraftBanner);
    }
    if (state.interaction)
        elements.push_back(Element::detailView);
    else if (state.phase == PaneInteractionPhase::reading)
        elements.push_back(Element::readingSpinner);
    else
        elements.push_back(Element::noStructuredPrompt);
    // The changed-prompt notice replaces the error banner. With a prompt and an error, a change
    // gives changedNote, reReadRow, detailView; with no change and no stale draft it gives
    // detailView, errorBanner.
    if (state.error && !changed)
        elements.push_back(Element::errorBanner);
    return elements;
}

std::string changedDetail(const std::string &changedText)
{
    if (changedText.empty())
        return changedDetailText;
    return std::string(changedDetailText) + " " + draftKeptText;
}

std::optional<std::string> changedFootnote(const std::string &changedText)
{
    if (changedText.empty())
        return std::nullopt;
    return "Draft: " + changedText;
}

} // namespace velquin::FocusedPaneContentLayout
