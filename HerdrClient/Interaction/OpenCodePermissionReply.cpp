/*
 * Turns a reply into its fixed word; a value outside the three enumerators falls through to
 * "reject".
 */
#include "HerdrClient/Interaction/OpenCodePermissionReply.h"

namespace velquin {

std::string_view rawValue(OpenCodePermissionReply reply)
{
    switch (reply) {
    case OpenCodePermissionReply::once: return "once";
    case OpenCodePermissionReply::always: return "always";
    case OpenCodePermissionReply::reject: return "reject";
    }
    return "reject";
}

} // namespace velquin
