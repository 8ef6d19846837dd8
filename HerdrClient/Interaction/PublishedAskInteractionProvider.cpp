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

// A text with all its white space taken out: pi may break a cut row anywhere.
std::string withoutSpaces(const std::string &text)
{
    std::string normalized = PendingInteraction::normalize(text);
    std::erase(normalized, ' ');
    return normalized;
}

// The rows pi drew of a dialog taller than its pane are the published options from the first on,
// every one of them whole but the last drawn, which may be cut short.
bool rowsBeginList(const std::vector<std::string> &rows, const std::vector<std::string> &labels)
{
    if (rows.empty() || rows.size() > labels.size())
        return false;
    for (std::size_t row = 0; row + 1 < rows.size(); ++row) {
        if (PendingInteraction::normalize(rows[row]) != PendingInteraction::normalize(labels[row]))
            return false;
    }
    return withoutSpaces(labels[rows.size() - 1]).starts_with(withoutSpaces(rows.back()));
}

// Why no answer can go to pi's published question from a screen on which no dialog was read.
UnreadAskCause unreadCause(const PendingInteraction &prompt)
{
    const std::string screen = prompt.evidence.capturedText.value_or("");
    if (PiScreenAdapter::showsIntro(screen))
        return UnreadAskCause::underIntro;
    if (PiScreenAdapter::showsDialogHint(screen))
        return UnreadAskCause::unreadDialog;
    return UnreadAskCause::notDrawn;
}

// One plain option per label of the published list, in its order.
std::vector<InteractionChoice> optionChoices(const std::vector<std::string> &labels)
{
    std::vector<InteractionChoice> choices;
    choices.reserve(labels.size());
    for (const std::string &label : labels) {
        choices.push_back(InteractionChoice{.kind = InteractionChoiceKind::option,
                                            .label = label,
                                            .description = std::nullopt,
                                            .shortcutKeys = {},
                                            .draft = std::nullopt});
    }
    return choices;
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

PendingInteraction PublishedAskInteractionProvider::withTallDialogListed(PendingInteraction prompt,
                                                                         const NeedsHumanSignal &ask)
{
    const std::optional<PiScreenAdapter::ExtensionDialog> dialog =
        PiScreenAdapter::parseTallExtensionDialog(prompt.evidence.capturedText.value_or(""));
    const std::vector<std::string> labels = drawnLabels(ask);
    if (dialog && hasOptions(ask) && rowsBeginList(dialog->options, labels)) {
        const auto whole = static_cast<std::int64_t>(prompt.choices.size());
        prompt.choices = optionChoices(labels);
        prompt.presentation.selectedChoiceIndex = dialog->cursor;
        prompt.evidence.answersCut = false;
        prompt.evidence.choiceWindow = InteractionChoiceWindow{
            .first = 0, .shown = whole, .total = static_cast<std::int64_t>(labels.size()), .completed = true};
        return prompt;
    }
    // Not one row of it is drawn whole: the dialog is there, and cannot be read.
    if (prompt.choices.empty())
        prompt.evidence.publishedAskUnread = UnreadAskCause::tallerThanPane;
    return prompt;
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
    if (!ask || prompt.evidence.agentID != "pi" || (ask->pane && *ask->pane != prompt.paneID))
        return prompt;
    // No dialog of pi's is read while it waits on its question (a session that reads no details
    // files knows the question only by its token): whatever stands on pi's screen, a key sent now
    // would not reach a dialog the card has read.
    if (prompt.evidence.confidence == InteractionConfidence::fallback) {
        prompt.evidence.publishedAskUnread = unreadCause(prompt);
        // The question is named where it is known, for the card and the notification alike.
        if (ask->hasDetails() && !prompt.title)
            prompt.title = ask->q;
        return prompt;
    }
    if (prompt.evidence.answersCut && prompt.evidence.providerID == "pi-screen")
        return withTallDialogListed(std::move(prompt), *ask);
    if (!ask->hasDetails())
        return prompt;
    std::optional<InteractionChoiceWindow> &window = prompt.evidence.choiceWindow;
    if (!window || window->completed || !hasOptions(*ask))
        return prompt;
    const std::vector<std::string> labels = drawnLabels(*ask);
    if (!rowsStandInList(prompt, *window, labels))
        return prompt;
    prompt.choices = optionChoices(labels);
    prompt.presentation.selectedChoiceIndex = *prompt.presentation.selectedChoiceIndex + window->first;
    window->completed = true;
    return prompt;
}

} // namespace velquin
