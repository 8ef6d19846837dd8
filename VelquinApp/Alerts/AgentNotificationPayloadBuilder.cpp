/*
 * Builds the content of a notification and the identifiers it is found by. request() joins the
 * parts made by the other functions, which keep no state: an agent and kind give the same
 * identifier at each call, and the controller relies on that to replace held requests, spot
 * duplicates and withdraw.
 */
#include "VelquinApp/Alerts/AgentNotificationPayloadBuilder.h"

#include "HerdrClient/Support/Text/Graphemes.h"
#include "HerdrClient/Support/Text/UTF8.h"

#include <QByteArray>

namespace velquin::AgentNotificationPayloadBuilder {

std::string identityToken(const AgentRef &agent)
{
    // The length prefix keeps apart pairs that join to the same text: "ab" with "c" gives "2:abc",
    // "a" with "bc" gives "1:abc".
    const std::string text = std::to_string(agent.sessionID.size()) + ":" + agent.sessionID + agent.paneID;
    const QByteArray encoded = QByteArray(text.data(), static_cast<qsizetype>(text.size()))
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return encoded.toStdString();
}

std::string threadIdentifier(const AgentRef &agent)
{
    return std::string(AgentNotificationFormat::identifierPrefix) + identityToken(agent);
}

std::string identifier(const AgentRef &agent, AgentNotificationKind kind)
{
    // The token's URL-safe alphabet has no ".", so the kind stays a separate last part.
    return threadIdentifier(agent) + "." + std::string(rawValue(kind));
}

std::string body(const std::string &summary)
{
    if (text::graphemeCount(summary) <= maximumBodyLength)
        return summary;
    // The cut mark takes one place: with a maximum of 10, eleven graphemes become nine and the
    // mark.
    return text::graphemePrefix(summary, maximumBodyLength - 1) + "…";
}

bool isDrawing(std::string_view text)
{
    // A drawing cut short ends in the cut's "…", which is no text of its own.
    constexpr std::string_view cutMark = "\u2026";
    while (text.ends_with(cutMark))
        text.remove_suffix(cutMark.size());
    // Blank text is no drawing, so request() leaves it as it is.
    if (text.find_first_not_of(' ') == std::string_view::npos)
        return false;
    // One character outside these ranges makes it text, a line break included.
    for (const char32_t codePoint : text::codePoints(text)) {
        const bool braille = codePoint >= 0x2800 && codePoint <= 0x28FF;
        const bool block = codePoint >= 0x2580 && codePoint <= 0x259F;
        const bool boxDrawing = codePoint >= 0x2500 && codePoint <= 0x257F;
        if (!braille && !block && !boxDrawing && codePoint != U' ')
            return false;
    }
    return true;
}

AgentNotificationRequest request(const InteractionAttentionDisplayModel &item, AgentNotificationKind kind,
                                 bool respectDND, bool supportsTimeSensitive)
{
    AgentNotificationRequest request;
    request.identifier = identifier(item.ref, kind);
    request.threadIdentifier = threadIdentifier(item.ref);
    request.title = item.agentName + (kind == AgentNotificationKind::blocked ? " needs input" : " finished");
    request.subtitle = item.workspaceLabel;
    if (item.sessionLabel)
        request.subtitle += " · " + *item.sessionLabel;
    request.body = body(item.summary);
    // A picture drawn in text, such as pi's intro, read where the agent's words should be.
    if (isDrawing(request.body))
        request.body = kind == AgentNotificationKind::blocked ? "Waiting for your answer." : "Finished.";
    // Time-sensitive needs both support and respectDND off; otherwise the level is active.
    request.interruption = supportsTimeSensitive && !respectDND ? AgentNotificationInterruption::timeSensitive
                                                                : AgentNotificationInterruption::active;
    request.metadata = {item.ref, kind};
    return request;
}

} // namespace velquin::AgentNotificationPayloadBuilder
