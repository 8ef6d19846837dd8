#pragma once

#include <string_view>

namespace velquin {

// The answer sent to an OpenCode permission request.
enum class OpenCodePermissionReply { once, always, reject };

// "once", "always", "reject".
std::string_view rawValue(OpenCodePermissionReply reply);

} // namespace velquin
