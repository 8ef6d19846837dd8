/*
 * Picks one title for a group of attention rows in at most two passes, trying the selected row
 * first and then going by list order.
 */
#include "HerdrClient/Interaction/AttentionRollupDisplay.h"

#include <algorithm>

namespace velquin {

std::optional<std::string>
AttentionRollupDisplay::pillTaskTitle(const std::vector<InteractionAttentionDisplayModel> &items,
                                      const std::optional<AgentRef> &selected)
{
    if (selected) {
        // Status is tested together with the ref, so a selected row that is working or done does
        // not hide a blocked one.
        const auto row = std::find_if(items.begin(), items.end(), [&selected](const auto &item) {
            return item.ref == *selected && item.status == RollupStatus::blocked;
        });
        if (row != items.end())
            return row->title();
    }
    const auto blocked =
        std::find_if(items.begin(), items.end(), [](const auto &item) { return item.status == RollupStatus::blocked; });
    if (blocked != items.end())
        return blocked->title();
    return std::nullopt;
}

} // namespace velquin
