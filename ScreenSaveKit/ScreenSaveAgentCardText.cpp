/*
 * Builds the strings of an agent card from its snapshot, without any drawing or stored state. The
 * location line and the spoken label gather their parts in a list and share joined, while
 * elapsedText turns a start time into rounded-down minutes and hours and also feeds the spoken
 * label. The current time is passed in, so equal input gives equal text.
 */
#include "ScreenSaveKit/ScreenSaveAgentCardText.h"

#include "HerdrClient/State/EpochSeconds.h"
#include "HerdrClient/Support/Text/CaseMapping.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace velquin::ScreenSaveAgentCardText {

namespace {

std::string joined(const std::vector<std::string> &parts, std::string_view separator)
{
    std::string text;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        // The separator goes before every part but the first. Empty parts are not skipped, so
        // their separators remain.
        if (index > 0)
            text += separator;
        text += parts[index];
    }
    return text;
}

} // namespace

std::string locationLine(const ScreenSaveAgentSnapshot &agent)
{
    std::vector<std::string> parts{agent.workspaceLabel, agent.tabTitle};
    if (agent.sessionLabel)
        parts.push_back(*agent.sessionLabel);
    return joined(parts, "  \u00B7  ");
}

std::optional<std::string> elapsedText(const ScreenSaveAgentSnapshot &agent, TimePoint now)
{
    if (!agent.activeSince)
        return std::nullopt;
    const double seconds = std::trunc(secondsBetween(*agent.activeSince, now));
    // Written as a negated comparison so that NaN lands here too, along with negative spans.
    if (!(seconds >= 60))
        return "<1m elapsed";
    // Converting a double beyond the integer's range is undefined, so huge spans are capped first.
    const std::int64_t elapsed = seconds >= double(std::numeric_limits<std::int64_t>::max())
                                     ? std::numeric_limits<std::int64_t>::max()
                                     : static_cast<std::int64_t>(seconds);
    if (elapsed < 3600)
        return std::to_string(elapsed / 60) + "m elapsed";
    // For 3725 seconds this gives 1 hour and 62 % 60 = 2 minutes; 7200 gives 2 and 0, and the zero
    // minutes are dropped.
    const std::int64_t hours = elapsed / 3600;
    const std::int64_t minutes = (elapsed / 60) % 60;
    if (minutes == 0)
        return std::to_string(hours) + "h elapsed";
    return std::to_string(hours) + "h " + std::to_string(minutes) + "m elapsed";
}

std::string accessibilityLabel(const ScreenSaveAgentSnapshot &agent, TimePoint now)
{
    std::vector<std::string> parts{agent.agentName, "in " + agent.workspaceLabel, agent.tabTitle};
    if (agent.modelName)
        parts.push_back(*agent.modelName);
    if (agent.sessionLabel)
        parts.push_back("session " + *agent.sessionLabel);
    parts.push_back(agent.stateText);
    if (std::optional<std::string> elapsed = elapsedText(agent, now))
        parts.push_back(std::move(*elapsed));
    return joined(parts, ", ");
}

std::string statusPillText(ScreenSaveStatus status) { return text::uppercased(rawValue(status)); }

std::string stateLine(const ScreenSaveAgentSnapshot &agent) { return text::uppercased(agent.stateText); }

} // namespace velquin::ScreenSaveAgentCardText
