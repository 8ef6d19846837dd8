/*
 * Hash containers keyed by AgentRef, relying on its std::hash specialization and its equality
 * operator.
 */
#pragma once

#include "HerdrClient/Protocol/AgentRef.h"

#include <unordered_map>
#include <unordered_set>

namespace velquin {

using AgentRefSet = std::unordered_set<AgentRef>;
template <typename Value>
using AgentRefMap = std::unordered_map<AgentRef, Value>;

} // namespace velquin
