#include "HerdrClient/Interaction/PublishedAskInteractionProvider.h"

#include "HerdrClient/Prompts/PiScreenAdapter.h"

#include <algorithm>
#include <utility>

namespace velquin {

namespace {

constexpr std::string_view recommendedMark = " (Recommended)";

bool hasOptions(const NeedsHumanSignal &ask) { return ask.options && !ask.options->empty(); }

// The rows on pi's screen are the published options at the window's places, every one of them.
bool rowsStandInList(const PendingInteraction &prompt, const InteractionChoiceWindow &window,
                     const std::vector<std::string> &labels)
{
    if (static_cast<std::int64_t>(labels.size()) != window.total ||
        static_cast<std::int64_t>(prompt.choices.size()) != window.shown || window.first < 0 ||
        window.first + window.shown > window.total || !prompt.presentation.selectedChoiceIndex)
        return false;
    for (std::size_t row = 0; row < prompt.choices.size(); ++row) {
        const InteractionChoice &choice = prompt.choices[row];
        const std::string &label = labels[static_cast<std::size_t>(window.first) + row];
        if (choice.kind != InteractionChoiceKind::option ||
            PendingInteraction::normalize(choice.label) != PendingInteraction::normalize(label))
            return false;
    }
    return true;
}

} // namespace

PublishedAskInteractionProvider::PublishedAskInteractionProvider(std::shared_ptr<InteractionProviding> screen,
                                                                 AskLookup lookup)
    : m_screen(std::move(screen)), m_lookup(std::move(lookup))
{
}

Task<PendingInteraction> PublishedAskInteractionProvider::interaction(std::string paneID,
                                                                      std::optional<std::string> agentID,
                                                                      std::optional<std::uint64_t> paneRevision)
{
    std::optional<NeedsHumanSignal> ask = m_lookup ? m_lookup(paneID) : std::nullopt;
    return read(m_screen, std::move(ask), std::move(paneID), std::move(agentID), paneRevision);
}

Task<PendingInteraction> PublishedAskInteractionProvider::read(std::shared_ptr<InteractionProviding> screen,
                                                               std::optional<NeedsHumanSignal> ask, std::string paneID,
                                                               std::optional<std::string> agentID,
                                                               std::optional<std::uint64_t> paneRevision)
{
    Task<PendingInteraction> reading = screen->interaction(std::move(paneID), std::move(agentID), paneRevision);
    PendingInteraction prompt = co_await reading;
    co_return withPublishedAsk(std::move(prompt), ask);
}

std::vector<std::string> PublishedAskInteractionProvider::drawnLabels(const NeedsHumanSignal &ask)
{
    std::vector<std::string> labels = ask.options.value_or(std::vector<std::string>{});
    if (ask.rec && *ask.rec >= 0 && static_cast<std::size_t>(*ask.rec) < labels.size())
        labels[static_cast<std::size_t>(*ask.rec)] += recommendedMark;
    return labels;
}

PendingInteraction PublishedAskInteractionProvider::withPublishedAsk(PendingInteraction prompt,
                                                                     const std::optional<NeedsHumanSignal> &ask)
{
    // A worker's ask is counted under its root; it says nothing of the root's own screen.
    if (!ask || !ask->hasDetails() || prompt.evidence.agentID != "pi" || (ask->pane && *ask->pane != prompt.paneID))
        return prompt;
    // No dialog of pi's is read while it waits on its question: its intro, or whatever else, stands
    // over the dialog (pi draws a select for a question with options), and a key sent now reaches
    // the hidden dialog.
    if (prompt.evidence.confidence == InteractionConfidence::fallback) {
        const bool showsIntro =
            prompt.evidence.capturedText && PiScreenAdapter::showsIntro(*prompt.evidence.capturedText);
        if (hasOptions(*ask) || showsIntro)
            prompt.evidence.publishedAskOffScreen = true;
        return prompt;
    }
    std::optional<InteractionChoiceWindow> &window = prompt.evidence.choiceWindow;
    if (!window || window->completed || !hasOptions(*ask))
        return prompt;
    const std::vector<std::string> labels = drawnLabels(*ask);
    if (!rowsStandInList(prompt, *window, labels))
        return prompt;
    std::vector<InteractionChoice> choices;
    choices.reserve(labels.size());
    for (const std::string &label : labels) {
        choices.push_back(InteractionChoice{.kind = InteractionChoiceKind::option,
                                            .label = label,
                                            .description = std::nullopt,
                                            .shortcutKeys = {},
                                            .draft = std::nullopt});
    }
    prompt.choices = std::move(choices);
    prompt.presentation.selectedChoiceIndex = *prompt.presentation.selectedChoiceIndex + window->first;
    window->completed = true;
    return prompt;
}

} // namespace velquin
