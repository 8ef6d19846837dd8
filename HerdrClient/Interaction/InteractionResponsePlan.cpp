/*
 * Builds the steps of a plan, joins their keys and prints them. A step fills either its keys or
 * its text and leaves the other empty, so readers check the kind first.
 */
#include "HerdrClient/Interaction/InteractionResponsePlan.h"

#include "HerdrClient/Protocol/JSONValue.h"

#include <utility>

namespace velquin {

InteractionResponseOperation::InteractionResponseOperation(Kind kind, std::vector<std::string> keys, std::string text)
    : m_kind(kind), m_keys(std::move(keys)), m_text(std::move(text))
{
}

InteractionResponseOperation InteractionResponseOperation::sendKeys(std::vector<std::string> keys)
{
    return {Kind::sendKeys, std::move(keys), {}};
}

InteractionResponseOperation InteractionResponseOperation::sendText(std::string text)
{
    return {Kind::sendText, {}, std::move(text)};
}

std::optional<std::vector<std::string>> InteractionResponsePlan::flattenedKeys() const
{
    // Steps [down, down] and [enter] give down, down, enter. A plan with no steps gives an empty
    // list, which differs from an absent result.
    std::vector<std::string> keys;
    for (const auto &operation : operations) {
        // One text step voids the whole result, including keys already gathered, because keys
        // alone would misstate the plan.
        if (operation.kind() == InteractionResponseOperation::Kind::sendText)
            return std::nullopt;
        keys.insert(keys.end(), operation.keys().begin(), operation.keys().end());
    }
    return keys;
}

std::string describe(const InteractionResponseOperation &operation)
{
    if (operation.kind() == InteractionResponseOperation::Kind::sendText)
        return "sendText(" + JSONValue(operation.text()).serialized() + ")";
    std::string out = "sendKeys([";
    // The separator goes before each key but the first, so an empty list prints as sendKeys([]).
    for (std::size_t i = 0; i < operation.keys().size(); ++i)
        out += (i == 0 ? "" : ", ") + JSONValue(operation.keys()[i]).serialized();
    return out + "])";
}

std::string describe(const InteractionResponsePlan &plan)
{
    std::string out = "[";
    for (std::size_t i = 0; i < plan.operations.size(); ++i)
        out += (i == 0 ? "" : ", ") + describe(plan.operations[i]);
    return out + "]";
}

} // namespace velquin
