#include "HerdrClient/Sessions/HerdrPingInfo.h"

#include "HerdrClient/Protocol/RequestSending.h"

#include <charconv>
#include <utility>

namespace velquin {

namespace {

// The whole text as a decimal integer: an optional sign, at least one digit, nothing else, within
// the 64-bit range.
std::optional<std::int64_t> wholeInteger(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return std::nullopt;
    // Parsed with the sign in place, so the most negative value stays in range.
    // Appended rather than "-" + std::string: g++ 12 at -O2 gives a false -Wrestrict for that.
    std::string digits = negative ? "-" : "";
    digits += text;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

Task<HerdrPingInfo> decodedPing(Task<JSONValue> pending)
{
    const JSONValue result = co_await pending;
    co_return HerdrPingInfo::fromResult(result);
}

} // namespace

HerdrPingInfo HerdrPingInfo::fromResult(const JSONValue &result)
{
    HerdrPingInfo info;
    if (!result.objectValue())
        return info;
    if (const JSONValue *version = result.member("version"); version && version->stringValue())
        info.version = *version->stringValue();
    if (const JSONValue *protocol = result.member("protocol")) {
        if (protocol->doubleValue())
            info.protocolVersion = protocol->intValue();
        else if (const std::string *text = protocol->stringValue())
            info.protocolVersion = wholeInteger(*text);
    }
    return info;
}

bool HerdrPingInfo::isSupported() const { return protocolVersion && *protocolVersion >= minimumProtocol; }

std::string HerdrPingInfo::summary() const
{
    std::string text = version ? "herdr " + *version : "herdr (version unknown)";
    if (protocolVersion)
        text += " \u00B7 protocol " + std::to_string(*protocolVersion);
    return text;
}

Task<HerdrPingInfo> pingInfo(RequestSending &client)
{
    // Not a coroutine itself: the request takes what it needs from `client` before suspending.
    return decodedPing(client.request("ping", JSONValue::Object{}, "1"));
}

} // namespace velquin
