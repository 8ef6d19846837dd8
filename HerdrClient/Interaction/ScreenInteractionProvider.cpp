#include "HerdrClient/Interaction/ScreenInteractionProvider.h"

#include "HerdrClient/Prompts/PromptClassifier.h"
#include "HerdrClient/Prompts/ScreenAdapter.h"
#include "HerdrClient/Protocol/PaneReadResult.h"
#include "HerdrClient/Protocol/RequestParameters.h"
#include "HerdrClient/Protocol/RequestSending.h"
#include "HerdrClient/Support/Text/BoundedLines.h"
#include "HerdrClient/Support/Text/Lines.h"
#include "HerdrClient/Support/Text/Searching.h"

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <exception>
#include <utility>
#include <variant>
#include <vector>

namespace velquin {

namespace {

bool isTabBarCandidate(std::string_view line)
{
    return text::contains(line, "Submit") && PromptClassifier::isTabBarLine(PromptClassifier::stripAnsi(line));
}

// A read longer than this is bounded and parsed on the provider's pool: a megabyte of scrollback
// above a prompt costs its reader tens of milliseconds or more, which the panel must not wait out. A
// few screens parse in about a millisecond, less than the trip to a thread and back.
constexpr std::size_t inlineParseBytes = 64 * 1024;

// The prompt on the pane's two reads as herdr sent them. Both texts are bounded first, so a runaway
// pane costs what a card can show of it; the fingerprint covers the bounded text, which is all a
// person is shown. Pure, so it may run on any thread.
PendingInteraction promptOf(const PromptClassifier &classifier, const std::optional<JSONValue> &visible,
                            const JSONValue &detection, std::string paneID, std::optional<std::string> agentID,
                            std::optional<std::uint64_t> paneRevision)
{
    std::optional<std::string> detectionText = paneReadText(detection);
    if (!detectionText)
        throw InteractionProviderError::unreadablePane(paneID);
    // An unusable styled screen only leaves the sharper reading out.
    std::optional<std::string> visibleText = visible ? paneReadText(*visible) : std::nullopt;
    std::optional<std::string> tabLabel;
    if (visibleText) {
        visibleText = text::boundedLines(*visibleText);
        tabLabel = ScreenInteractionProvider::currentTabLabel(*visibleText);
    }
    text::BoundedText bounded = text::boundedLinesCounted(*detectionText);
    const ScreenAdapterInput input{.paneID = std::move(paneID),
                                   .agentID = std::move(agentID),
                                   .detectionText = std::move(bounded.text),
                                   .visibleANSIText = std::move(visibleText),
                                   .paneRevision = paneRevision,
                                   .currentTabLabel = std::move(tabLabel)};
    PendingInteraction interaction = classifier.registry().parse(input);
    // The card tells a prompt whose start was left out, and does not let it be approved at a tap.
    interaction.evidence.cutAbove = bounded.linesLeftOut > 0;
    return interaction;
}

// The size of a read's text, looked at where it lies.
std::size_t readTextBytes(const JSONValue &reply)
{
    const JSONValue *read = reply.member("read");
    const JSONValue *text = read ? read->member("text") : nullptr;
    const std::string *value = text ? text->stringValue() : nullptr;
    return value ? value->size() : 0;
}

// What a pool thread hands back: the prompt, or what it failed with, rethrown on the main thread.
using ParsedPrompt = std::variant<PendingInteraction, std::exception_ptr>;

std::shared_ptr<ParsedPrompt> parsedOnPool(PromptClassifier classifier, std::optional<JSONValue> visible,
                                           JSONValue detection, std::string paneID, std::optional<std::string> agentID,
                                           std::optional<std::uint64_t> paneRevision)
{
    try {
        return std::make_shared<ParsedPrompt>(
            promptOf(classifier, visible, detection, std::move(paneID), std::move(agentID), paneRevision));
    } catch (...) {
        return std::make_shared<ParsedPrompt>(std::current_exception());
    }
}

// Free of `this`: the provider object may go away while a read is in flight.
// The styled screen is read first and the detection text last: the fingerprint that guards every
// answer comes from the detection text, so a screen that changes between the two reads shows up in
// it and the answer is refused, instead of a new prompt passing under the old one's fingerprint.
Task<PendingInteraction> readInteraction(std::shared_ptr<RequestSending> client, PromptClassifier classifier,
                                         std::shared_ptr<QThreadPool> pool, std::string paneID,
                                         std::optional<std::string> agentID, std::optional<std::uint64_t> paneRevision)
{
    std::optional<JSONValue> visible;
    const PaneReadParams visibleParams{
        .paneID = paneID, .source = ReadSource::visible, .lines = {}, .format = "ansi", .stripAnsi = false};
    try {
        Task<JSONValue> visibleRead = client->request("pane.read", asJSONValue(visibleParams));
        JSONValue reply = co_await visibleRead;
        visible = std::move(reply);
    } catch (...) {
        // The styled screen only sharpens the reading; the detection text alone still parses.
        visible.reset();
    }

    const PaneReadParams detectionParams{
        .paneID = paneID, .source = ReadSource::detection, .lines = {}, .format = {}, .stripAnsi = {}};
    Task<JSONValue> detectionRead = client->request("pane.read", asJSONValue(detectionParams));
    JSONValue detection = co_await detectionRead;

    const std::size_t readBytes = readTextBytes(detection) + (visible ? readTextBytes(*visible) : 0);
    if (readBytes <= inlineParseBytes)
        co_return promptOf(classifier, visible, detection, std::move(paneID), std::move(agentID), paneRevision);
    // The texts move to the pool unread: the main thread does not even copy them.
    QFuture<std::shared_ptr<ParsedPrompt>> parsing =
        QtConcurrent::run(pool.get(), &parsedOnPool, std::move(classifier), std::move(visible), std::move(detection),
                          std::move(paneID), std::move(agentID), paneRevision);
    const std::shared_ptr<ParsedPrompt> parsed = co_await parsing;
    if (const auto *failure = std::get_if<std::exception_ptr>(parsed.get()))
        std::rethrow_exception(*failure);
    co_return std::move(std::get<PendingInteraction>(*parsed));
}

} // namespace

ScreenInteractionProvider::ScreenInteractionProvider(std::shared_ptr<RequestSending> client,
                                                     PromptClassifier classifier)
    : m_client(std::move(client)), m_classifier(std::move(classifier)), m_pool(std::make_shared<QThreadPool>())
{
}

Task<PendingInteraction> ScreenInteractionProvider::interaction(std::string paneID, std::optional<std::string> agentID,
                                                                std::optional<std::uint64_t> paneRevision)
{
    return readInteraction(m_client, m_classifier, m_pool, std::move(paneID), std::move(agentID), paneRevision);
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
