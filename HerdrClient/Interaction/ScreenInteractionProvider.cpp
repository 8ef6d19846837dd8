#include "HerdrClient/Interaction/ScreenInteractionProvider.h"

#include "HerdrClient/Prompts/PromptClassifier.h"
#include "HerdrClient/Prompts/ScreenAdapter.h"
#include "HerdrClient/Protocol/PaneReadResult.h"
#include "HerdrClient/Protocol/RequestParameters.h"
#include "HerdrClient/Protocol/RequestSending.h"
#include "HerdrClient/Support/Text/BoundedLines.h"
#include "HerdrClient/Support/Text/Lines.h"
#include "HerdrClient/Support/Text/Searching.h"

#include <utility>
#include <vector>

namespace velquin {

namespace {

bool isTabBarCandidate(std::string_view line)
{
    return text::contains(line, "Submit") && PromptClassifier::isTabBarLine(PromptClassifier::stripAnsi(line));
}

// Free of `this`: the provider object may go away while a read is in flight.
// The styled screen is read first and the detection text last: the fingerprint that guards every
// answer comes from the detection text, so a screen that changes between the two reads shows up in
// it and the answer is refused, instead of a new prompt passing under the old one's fingerprint.
Task<PendingInteraction> readInteraction(std::shared_ptr<RequestSending> client, PromptClassifier classifier,
                                         std::string paneID, std::optional<std::string> agentID,
                                         std::optional<std::uint64_t> paneRevision)
{
    std::optional<std::string> visibleText;
    const PaneReadParams visibleParams{
        .paneID = paneID, .source = ReadSource::visible, .lines = {}, .format = "ansi", .stripAnsi = false};
    try {
        Task<JSONValue> visibleRead = client->request("pane.read", asJSONValue(visibleParams));
        const JSONValue visible = co_await visibleRead;
        visibleText = paneReadText(visible);
        if (visibleText)
            visibleText = text::boundedLines(*visibleText);
    } catch (...) {
        // The styled screen only sharpens the reading; the detection text alone still parses.
        visibleText.reset();
    }

    const PaneReadParams detectionParams{
        .paneID = paneID, .source = ReadSource::detection, .lines = {}, .format = {}, .stripAnsi = {}};
    Task<JSONValue> detectionRead = client->request("pane.read", asJSONValue(detectionParams));
    const JSONValue detection = co_await detectionRead;
    std::optional<std::string> detectionText = paneReadText(detection);
    if (!detectionText)
        throw InteractionProviderError::unreadablePane(paneID);
    // Bounded before parsing and fingerprinting, so a runaway line costs what a card can show of it;
    // the fingerprint covers the bounded text, which is all a person is shown.
    text::BoundedText bounded = text::boundedLinesCounted(*detectionText);

    std::optional<std::string> tabLabel;
    if (visibleText)
        tabLabel = ScreenInteractionProvider::currentTabLabel(*visibleText);
    const ScreenAdapterInput input{.paneID = std::move(paneID),
                                   .agentID = std::move(agentID),
                                   .detectionText = std::move(bounded.text),
                                   .visibleANSIText = std::move(visibleText),
                                   .paneRevision = paneRevision,
                                   .currentTabLabel = std::move(tabLabel)};
    PendingInteraction interaction = classifier.registry().parse(input);
    // The card tells a prompt whose start was left out, and does not let it be approved at a tap.
    interaction.evidence.cutAbove = bounded.linesLeftOut > 0;
    co_return interaction;
}

} // namespace

ScreenInteractionProvider::ScreenInteractionProvider(std::shared_ptr<RequestSending> client,
                                                     PromptClassifier classifier)
    : m_client(std::move(client)), m_classifier(std::move(classifier))
{
}

Task<PendingInteraction> ScreenInteractionProvider::interaction(std::string paneID, std::optional<std::string> agentID,
                                                                std::optional<std::uint64_t> paneRevision)
{
    return readInteraction(m_client, m_classifier, std::move(paneID), std::move(agentID), paneRevision);
}

std::optional<std::string> ScreenInteractionProvider::currentTabLabel(std::string_view visibleText)
{
    const std::vector<std::string> lines = text::lines(visibleText);
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (!isTabBarCandidate(*line))
            continue;
        if (PromptClassifier::parseWizardSteps(*line, std::nullopt).empty())
            continue;
        if (auto label = PromptClassifier::highlightedTabLabel(*line))
            return label;
    }
    return std::nullopt;
}

} // namespace velquin
