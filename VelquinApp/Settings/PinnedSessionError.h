#pragma once

#include "HerdrClient/Support/VelquinError.h"

#include <string>

namespace velquin {

// The pinned session cannot be reached: its name makes no socket path inside herdr's sessions
// folder ("/", "..", a zero byte). Thrown instead of answering "nothing pinned", which would start
// watching every session rather than the one the user chose.
class PinnedSessionError : public VelquinError {
public:
    enum class Kind { invalidSessionName };

    PinnedSessionError(Kind kind, std::string sessionName);

    // What the settings window and start-up show: the name, why it was refused, and that no
    // session is watched meanwhile.
    std::string userMessage() const override;

    Kind kind;
    std::string sessionName;
};

} // namespace velquin
