#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velquin {

// One step of a plan: key names sent together in one pane.send_keys, or literal text sent in one
// pane.send_text.
class InteractionResponseOperation {
public:
    enum class Kind { sendKeys, sendText };

    static InteractionResponseOperation sendKeys(std::vector<std::string> keys);
    static InteractionResponseOperation sendText(std::string text);

    Kind kind() const { return m_kind; }
    const std::vector<std::string> &keys() const { return m_keys; } // sendKeys only
    const std::string &text() const { return m_text; }              // sendText only

    friend bool operator==(const InteractionResponseOperation &, const InteractionResponseOperation &) = default;

private:
    InteractionResponseOperation(Kind kind, std::vector<std::string> keys, std::string text);

    Kind m_kind;
    std::vector<std::string> m_keys;
    std::string m_text;
};

// The keys and text that carry out an intent, in the order they are sent.
struct InteractionResponsePlan {
    std::vector<InteractionResponseOperation> operations;

    // The plan with no operations.
    static InteractionResponsePlan noOp() { return {}; }

    // The keys of every sendKeys operation joined in order; absent when the plan types any text.
    std::optional<std::vector<std::string>> flattenedKeys() const;

    friend bool operator==(const InteractionResponsePlan &, const InteractionResponsePlan &) = default;
};

// Plain textual forms for failures and test output, e.g. `sendKeys(["down", "enter"])`.
std::string describe(const InteractionResponseOperation &operation);
std::string describe(const InteractionResponsePlan &plan);

} // namespace velquin
