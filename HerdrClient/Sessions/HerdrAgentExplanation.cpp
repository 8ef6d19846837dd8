/*
 * Reads herdr's JSON account of agent detection and picks one sentence to show for it. Decoding is
 * lenient about shape, leaving unusable members absent, and the summary then works down from the
 * most specific field that is present.
 */
#include "HerdrClient/Sessions/HerdrAgentExplanation.h"

#include "HerdrClient/Protocol/JSONValue.h"

namespace velquin {

namespace {

// A missing member and one that is not a string both give nothing, so callers cannot tell them
// apart.
std::optional<std::string> stringMember(const JSONValue &object, std::string_view key)
{
    const JSONValue *value = object.member(key);
    if (value && value->stringValue())
        return *value->stringValue();
    return std::nullopt;
}

} // namespace

std::string HerdrAgentExplanation::summary() const
{
    // An empty warning is passed over, as is an empty fallback reason below, so neither hides a
    // later answer.
    if (warning && !warning->empty())
        return *warning;
    if (fallbackReason && !fallbackReason->empty())
        return *fallbackReason;
    if (matchedRule)
        return "Matched rule " + *matchedRule + ".";
    if (agent)
        return "No detection reason was reported.";
    return "herdr did not identify an agent in this pane.";
}

HerdrAgentExplanation HerdrAgentExplanation::decode(const CommandOutput &output)
{
    // Throws JSONError on text that is not JSON; HerdrDiagnostics turns that into its
    // malformedOutput failure.
    const JSONValue root = JSONValue::parse(output.standardOutput);
    HerdrAgentExplanation explanation;
    // Valid JSON such as an array or a number ends here with all fields absent, which summary()
    // words as no agent identified.
    if (!root.objectValue())
        return explanation;
    explanation.agent = stringMember(root, "agent");
    explanation.state = stringMember(root, "state");
    // Only an object's "id" names the rule; a bare string there is not one.
    if (const JSONValue *rule = root.member("matched_rule"); rule && rule->objectValue())
        explanation.matchedRule = stringMember(*rule, "id");
    explanation.fallbackReason = stringMember(root, "fallback_reason");
    explanation.warning = stringMember(root, "warning");
    explanation.manifestSource = stringMember(root, "manifest_source");
    explanation.manifestVersion = stringMember(root, "manifest_version");
    explanation.remoteUpdateStatus = stringMember(root, "remote_update_status");
    explanation.remoteUpdateError = stringMember(root, "remote_update_error");
    return explanation;
}

} // namespace velquin
