/*
 * Builds the command text of the UI-automation channel and cuts replies off the front of a receive
 * buffer.
 */
#include "support/UIChannelLines.h"

#include "HerdrClient/Protocol/JSONValue.h"

namespace velquin::test {

std::string uiChannelCommand(const std::string &action, const std::string &argument)
{
    return JSONValue::object({{"action", action}, {"argument", argument}}).serialized();
}

std::optional<std::string> takeLine(std::string &buffer)
{
    const std::size_t newline = buffer.find('\n');
    if (newline == std::string::npos)
        return std::nullopt;
    std::string line = buffer.substr(0, newline);
    // Bytes after the newline stay for the next call.
    buffer.erase(0, newline + 1);
    return line;
}

} // namespace velquin::test
