#pragma once

namespace velquin {

// Why an agent's notification was posted.
enum class AgentNotificationKind { blocked, done };

} // namespace velquin
