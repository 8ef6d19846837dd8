#include "HerdrClient/State/StateTransitionResult.h"

#include <algorithm>
#include <utility>

namespace velquin {

StateTransitionResult::StateTransitionResult(std::vector<std::string> newlyBlocked,
                                             std::vector<std::string> newlyFinished)
    : newlyBlockedPaneIDs(std::move(newlyBlocked)), newlyFinishedPaneIDs(std::move(newlyFinished))
{
    // std::string compares bytes as unsigned, which for UTF-8 is code point order.
    std::sort(newlyBlockedPaneIDs.begin(), newlyBlockedPaneIDs.end());
    std::sort(newlyFinishedPaneIDs.begin(), newlyFinishedPaneIDs.end());
}

} // namespace velquin
