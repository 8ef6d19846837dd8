#pragma once

namespace velquin {

// Whether notifications reach the user; `unknown` until the notification service was asked.
enum class AgentNotificationAuthorization { unknown, notDetermined, denied, authorized };

} // namespace velquin
