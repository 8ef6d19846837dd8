/*
 * Turns the text on a pane's screen into a permission mode. The public coroutine entry passes the
 * shared client and its arguments to a free coroutine, which awaits the pane text and gives it to
 * detectMode. That function is static and does no reading of its own, so it works equally on text
 * obtained elsewhere.
 */
#include "HerdrClient/Actions/ScreenAgentModeProvider.h"

#include "HerdrClient/Actions/AgentModeCycling.h"
#include "HerdrClient/Prompts/PromptClassifier.h"
#include "HerdrClient/Protocol/PaneTextReading.h"
#include "HerdrClient/Support/Text/CaseMapping.h"
#include "HerdrClient/Support/Text/Lines.h"

#include <array>
#include <utility>

namespace velquin {

namespace {

// Phrases must be written in lower case, because they are searched for in a lowercased line.
struct ModePhrase {
    std::string_view phrase;
    AgentMode mode;
};

// Within one line the first phrase that occurs decides.
constexpr std::array<ModePhrase, 9> modePhrases{{
    {"bypass permissions", AgentMode::bypassPermissions},
    {"don't ask mode", AgentMode::dontAsk},
    {"dont ask mode", AgentMode::dontAsk},
    {"auto mode on", AgentMode::autoMode},
    {"accept edits on", AgentMode::acceptEdits},
    {"plan mode on", AgentMode::plan},
    {"plan mode (shift+tab to cycle)", AgentMode::plan},
    {"manual mode on", AgentMode::manual},
    {"default mode", AgentMode::defaultMode},
}};

Task<std::optional<AgentMode>> readMode(std::shared_ptr<RequestSending> client, std::string paneID,
                                        std::optional<std::string> agentID)
{
    PaneReadParams params{
        .paneID = std::move(paneID), .source = ReadSource::visible, .lines = 16, .format = "text", .stripAnsi = true};
    Task<std::string> reading = readPaneText(std::move(client), std::move(params));
    const std::string screen = co_await reading;
    std::optional<std::string_view> id;
    // The view points into agentID, which lives in this coroutine's frame and so outlasts the
    // detectMode call.
    if (agentID)
        id = *agentID;
    co_return ScreenAgentModeProvider::detectMode(id, screen);
}

} // namespace

Task<std::optional<AgentMode>> ScreenAgentModeProvider::mode(std::string paneID,
                                                             std::optional<std::string> agentID) const
{
    // The client is copied into the coroutine's frame, so this provider may be destroyed while the
    // read is pending.
    return readMode(m_client, std::move(paneID), std::move(agentID));
}

std::optional<AgentMode> ScreenAgentModeProvider::detectMode(std::optional<std::string_view> agentID,
                                                             std::string_view terminalText)
{
    if (!AgentModeCycling::isSupported(agentID))
        return std::nullopt;
    const std::vector<std::string> screenLines = text::lines(PromptClassifier::stripAnsi(terminalText));
    // Goes from the last line upwards, so newer status text wins: with "plan mode on" above "auto
    // mode on", the result is autoMode.
    for (auto line = screenLines.rbegin(); line != screenLines.rend(); ++line) {
        const std::string lowered = text::lowercased(*line);
        for (const ModePhrase &candidate : modePhrases)
            if (lowered.find(candidate.phrase) != std::string::npos)
                return candidate.mode;
    }
    return std::nullopt;
}

} // namespace velquin
