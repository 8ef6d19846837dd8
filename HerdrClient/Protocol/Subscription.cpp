/*
 * Builds the JSON object that stands for one subscription in a subscribe request.
 */
#include "HerdrClient/Protocol/Subscription.h"

namespace velquin {

JSONValue Subscription::encode() const
{
    JSONValue::Object members{{"type", type}};
    if (paneID)
        members.emplace("pane_id", *paneID);
    return members;
}

} // namespace velquin
