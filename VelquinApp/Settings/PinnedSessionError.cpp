/*
 * Builds the error for a pinned session name that cannot be used and words the refusal for the
 * user. userMessage works the reason out again from the stored name.
 */
#include "VelquinApp/Settings/PinnedSessionError.h"

namespace velquin {

namespace {

std::string reason(const std::string &name)
{
    if (name == "." || name == "..")
        return "a session name can't be \".\" or \"..\"";
    if (name.find('/') != std::string::npos)
        return "a session name can't contain \"/\"";
    if (name.find('\0') != std::string::npos)
        return "a session name can't contain a zero byte";
    return "it makes no socket path";
}

} // namespace

// The base message reads sessionName before the member takes it by move, because the base class is
// initialized first.
PinnedSessionError::PinnedSessionError(Kind kind, std::string sessionName)
    : VelquinError("pinned session name \"" + sessionName + "\" makes no socket path"), kind(kind),
      sessionName(std::move(sessionName))
{
}

std::string PinnedSessionError::userMessage() const
{
    return "The pinned session name \"" + sessionName + "\" was refused because " + reason(sessionName) +
           ", so no session is watched.";
}

} // namespace velquin
