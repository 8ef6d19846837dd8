/*
 * Builds the display id of an agent pane and converts the reference to and from JSON, with
 * camelCase keys.
 */
#include "HerdrClient/Protocol/AgentRef.h"

#include "HerdrClient/Protocol/JSONRecordReader.h"

namespace velquin {

std::string AgentRef::id() const
{
    // Session "a/b" with pane "c" and session "a" with pane "b/c" both give "a/b/c".
    std::string text;
    text.reserve(sessionID.size() + 1 + paneID.size());
    text += sessionID;
    text += '/';
    text += paneID;
    return text;
}

AgentRef AgentRef::decode(const JSONValue &value)
{
    const JSONRecordReader reader(value, "AgentRef");
    return AgentRef{.sessionID = reader.requiredString("sessionID"), .paneID = reader.requiredString("paneID")};
}

JSONValue AgentRef::encode() const { return JSONValue::object({{"sessionID", sessionID}, {"paneID", paneID}}); }

} // namespace velquin
