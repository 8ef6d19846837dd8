#include "VelquinApp/ViewModel/SentReceipt.h"

#include "HerdrClient/Support/Text/Lines.h"

namespace velquin {

namespace {

std::string displayForm(const std::string &key)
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
        return "Enter";
    if (key == "esc")
        return "Esc";
    return key;
}

} // namespace

std::string SentReceipt::keysDescription(const std::vector<std::string> &keys)
{
    if (keys.empty())
        return "none";
    std::vector<std::string> items;
    for (std::size_t start = 0; start < keys.size();) {
        std::size_t end = start + 1;
        while (end < keys.size() && keys[end] == keys[start])
            ++end;
        const std::size_t run = end - start;
        items.push_back(displayForm(keys[start]) + (run >= 2 ? "\u00D7" + std::to_string(run) : std::string()));
        start = end;
    }
    return text::joined(items, " \u00B7 ");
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

} // namespace velquin
