#include "VelquinApp/Settings/PinnedSessionError.h"

namespace velquin {

PinnedSessionError::PinnedSessionError(Kind kind, std::string sessionName)
    : VelquinError("pinned session name \"" + sessionName + "\" makes no socket path"), kind(kind),
      sessionName(std::move(sessionName))
{
}

std::string PinnedSessionError::userMessage() const
{
    return "The session name \"" + sessionName +
           "\" can't be used: a herdr session name can't contain \"/\" or be \".\" or \"..\".";
}

} // namespace velquin
