#include "VelquinApp/ViewModel/SentReceipt.h"

#include "HerdrClient/Support/Text/DisplayText.h"
#include "HerdrClient/Support/Text/Lines.h"

#include <algorithm>

namespace velquin {

namespace {

std::string keyName(const std::string &key)
{
    if (key == "down")
        return "\u2193";
    if (key == "up")
        return "\u2191";
    if (key == "left")
        return "\u2190";
    if (key == "right")
        return "\u2192";
    if (key == "enter")
        return "\u21A9";
    if (key == "esc")
        return "Esc";
    if (key == "space")
        return "Space";
    if (key == "tab")
        return "Tab";
    return key;
}

std::string keysText(const std::vector<std::string> &keys)
{
    std::vector<std::string> items;
    for (std::size_t start = 0; start < keys.size();) {
        std::size_t end = start + 1;
        while (end < keys.size() && keys[end] == keys[start])
            ++end;
        const std::size_t run = end - start;
        if (run >= 4) {
            items.push_back(keyName(keys[start]) + "\u00D7" + std::to_string(run));
        } else {
            for (std::size_t k = 0; k < run; ++k)
                items.push_back(keyName(keys[start]));
        }
        start = end;
    }
    return text::joined(items, " ");
}

bool typesText(const InteractionResponsePlan &plan)
{
    return std::any_of(plan.operations.begin(), plan.operations.end(), [](const InteractionResponseOperation &step) {
        return step.kind() == InteractionResponseOperation::Kind::sendText;
    });
}

} // namespace

std::string SentReceipt::sentDescription(const InteractionResponsePlan &plan)
{
    std::vector<std::string> steps;
    for (const InteractionResponseOperation &operation : plan.operations) {
        if (operation.kind() == InteractionResponseOperation::Kind::sendText)
            steps.push_back("typed \u201C" + text::displayField(operation.text()) + "\u201D");
        else if (!operation.keys().empty())
            steps.push_back(keysText(operation.keys()));
    }
    return steps.empty() ? std::string("nothing") : text::joined(steps, ", ");
}

std::string SentReceipt::sentHeadline(const InteractionResponsePlan &plan, const std::string &label)
{
    const std::string sent = sentDescription(plan);
    if (sent == "nothing")
        return "Nothing needed sending for \u201C" + label + "\u201D.";
    if (typesText(plan))
        return "Sent " + sent + ".";
    return "Sent " + sent + " for \u201C" + label + "\u201D.";
}

SentReceipt SentReceipt::describing(std::optional<RollupStatus> status) const
{
    if (!paneTitle)
        return *this;
    SentReceipt copy = *this;
    std::string ending = "'s ask is cleared.";
    if (status == RollupStatus::working)
        ending = " is working again; its ask is cleared.";
    else if (status == RollupStatus::done)
        ending = " finished; its ask is cleared.";
    else if (status == RollupStatus::idle)
        ending = " is idle; its ask is cleared.";
    copy.detail = *paneTitle + ending;
    return copy;
}

SendingNote SendingNote::of(const std::string &label, bool throughServer, bool taken)
{
    std::string detail;
    if (throughServer)
        detail = taken ? "The agent's server took the answer; reading it back."
                       : "The agent's server has not confirmed the answer yet.";
    else
        detail = taken ? "herdr took the keys; reading the agent's screen." : "herdr has not confirmed the keys yet.";
    return {.headline = "Sending \u201C" + label + "\u201D\u2026", .detail = std::move(detail)};
}

NotTakenNote NotTakenNote::of(const SentReceipt &receipt)
{
    const std::string agent = receipt.paneTitle.value_or("The agent");
    return {.headline = agent + " has not taken the answer yet; its prompt is still open.",
            .detail = receipt.headline + " Reads since then still find the same prompt on the screen.",
            .footnote = "Answer again below, or use Jump to check the terminal."};
}

} // namespace velquin
