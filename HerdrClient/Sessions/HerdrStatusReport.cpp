/*
 * Reads herdr's JSON status into optional fields and words its version and protocol lines for
 * display. Each value is looked up two levels deep through one shared helper, so a missing object
 * or member ends as an absent field, which the summaries then word around.
 */
#include "HerdrClient/Sessions/HerdrStatusReport.h"

#include "HerdrClient/Protocol/JSONValue.h"

namespace velquin {

namespace {

// The result points into `root` and must not outlive it.
const JSONValue *nested(const JSONValue &root, std::string_view outer, std::string_view inner)
{
    const JSONValue *object = root.member(outer);
    return object ? object->member(inner) : nullptr;
}

std::optional<std::string> stringAt(const JSONValue &root, std::string_view outer, std::string_view inner)
{
    const JSONValue *value = nested(root, outer, inner);
    // Copied out, because the parsed document is gone once decode returns.
    if (value && value->stringValue())
        return *value->stringValue();
    return std::nullopt;
}

// The integer part of a number; a string does not count.
std::optional<std::int64_t> integerAt(const JSONValue &root, std::string_view outer, std::string_view inner)
{
    const JSONValue *value = nested(root, outer, inner);
    return value ? value->intValue() : std::nullopt;
}

std::optional<bool> booleanAt(const JSONValue &root, std::string_view outer, std::string_view inner)
{
    const JSONValue *value = nested(root, outer, inner);
    return value ? value->boolValue() : std::nullopt;
}

} // namespace

std::string HerdrStatusReport::versionSummary() const
{
    if (clientVersion && serverVersion)
        return "client " + *clientVersion + " \u00B7 server " + *serverVersion;
    if (clientVersion)
        return "client " + *clientVersion;
    if (serverVersion)
        return "server " + *serverVersion;
    return "version unavailable";
}

std::string HerdrStatusReport::protocolSummary() const
{
    if (clientProtocol && serverProtocol) {
        // Equal numbers collapse into one; otherwise the client's comes first, so client 16 and
        // server 15 read "protocol 16 / 15".
        if (*clientProtocol == *serverProtocol)
            return "protocol " + std::to_string(*clientProtocol);
        return "protocol " + std::to_string(*clientProtocol) + " / " + std::to_string(*serverProtocol);
    }
    if (clientProtocol)
        return "client protocol " + std::to_string(*clientProtocol);
    if (serverProtocol)
        return "server protocol " + std::to_string(*serverProtocol);
    return "protocol unavailable";
}

HerdrStatusReport HerdrStatusReport::decode(const CommandOutput &output)
{
    // Only standard output counts here; the exit status plays no part.
    const JSONValue root = JSONValue::parse(output.standardOutput);
    HerdrStatusReport report;
    // Valid JSON such as [] ends here with every field absent.
    if (!root.objectValue())
        return report;
    report.clientVersion = stringAt(root, "client", "version");
    report.clientProtocol = integerAt(root, "client", "protocol");
    report.serverVersion = stringAt(root, "server", "version");
    report.serverProtocol = integerAt(root, "server", "protocol");
    report.serverRunning = booleanAt(root, "server", "running");
    report.compatible = booleanAt(root, "server", "compatible");
    report.restartNeeded = booleanAt(root, "update", "restart_needed");
    // Tests for presence, not truth: a false under "update" stands even when "server" says true.
    if (!report.restartNeeded)
        report.restartNeeded = booleanAt(root, "server", "restart_needed");
    return report;
}

} // namespace velquin
