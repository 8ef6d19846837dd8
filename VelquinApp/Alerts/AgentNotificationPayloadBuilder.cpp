#include "VelquinApp/Alerts/AgentNotificationPayloadBuilder.h"

#include "HerdrClient/Support/Text/Graphemes.h"

#include <QByteArray>

namespace velquin::AgentNotificationPayloadBuilder {

std::string identityToken(const AgentRef &agent)
{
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
    return threadIdentifier(agent) + "." + std::string(rawValue(kind));
}

std::string body(const std::string &summary)
{
    if (text::graphemeCount(summary) <= maximumBodyLength)
        return summary;
    return text::graphemePrefix(summary, maximumBodyLength - 1) + "…";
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
    request.interruption = supportsTimeSensitive && !respectDND ? AgentNotificationInterruption::timeSensitive
                                                                : AgentNotificationInterruption::active;
    request.metadata = {item.ref, kind};
    return request;
}

} // namespace velquin::AgentNotificationPayloadBuilder
