#pragma once

#include "VelquinApp/Runtime/RemoteHostConfiguration.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

// What the add form's two fields would add to the remote hosts: the host, or why it cannot be
// added. Both texts are trimmed of spaces and tabs at their ends first.
struct RemoteHostDraft {
    // Present when Add may store it.
    std::optional<RemoteHostConfiguration> host;
    // The sentence shown beside a disabled Add; none while the target field is empty.
    std::optional<std::string> problem;

    static RemoteHostDraft check(std::string_view targetText, std::string_view sessionText,
                                 const std::vector<RemoteHostConfiguration> &existing);

    // A herdr session name: [A-Za-z0-9._-] only, not empty, not starting with "-".
    static bool isValidSessionName(std::string_view name);
    // A destination ssh takes as is: SSHTarget's rules, and no "/" (it separates the session in a
    // host's id and would make two hosts read alike).
    static bool isValidTarget(std::string_view target);
};

} // namespace velquin
