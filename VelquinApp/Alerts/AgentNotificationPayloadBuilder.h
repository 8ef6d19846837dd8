#pragma once

#include "HerdrClient/Interaction/InteractionAttentionDisplayModel.h"
#include "HerdrClient/Protocol/AgentRef.h"
#include "Platform/Desktop/AgentNotificationKind.h"
#include "Platform/Desktop/AgentNotificationRequest.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace velquin::AgentNotificationPayloadBuilder {

// Longest body, in characters; a longer summary is cut to one less and ends in "…".
inline constexpr std::size_t maximumBodyLength = 240;

// The notification an attention row asks for. Pure.
AgentNotificationRequest request(const InteractionAttentionDisplayModel &item, AgentNotificationKind kind,
                                 bool respectDND, bool supportsTimeSensitive);

// base64url, unpadded, of the session id's UTF-8 length, ":", the session id and the pane id: the
// length keeps session "ab" with pane "c" apart from session "a" with pane "bc".
std::string identityToken(const AgentRef &agent);
// "velquin.agent.<token>.<kind>": computed again from the agent alone to withdraw its notifications.
std::string identifier(const AgentRef &agent, AgentNotificationKind kind);
// "velquin.agent.<token>", shared by both kinds of one agent.
std::string threadIdentifier(const AgentRef &agent);
// The summary whole up to the maximum, else its first characters and "…".
std::string body(const std::string &summary);
// Nothing but braille patterns, block elements, box drawing and spaces, cut short or not: a picture
// drawn in text.
bool isDrawing(std::string_view text);

} // namespace velquin::AgentNotificationPayloadBuilder
