#pragma once

#include "HerdrClient/Support/VelquinError.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace velquin {

// The session named in HERDR_SESSION cannot be a folder name ("", "default" are fine; a name
// with "/" or a zero byte, ".", ".." are not), so no socket path can be made from it.
class SocketPathError : public VelquinError {
public:
    explicit SocketPathError(std::string sessionName);
    std::string sessionName;
};

// Where herdr's socket files live: "~/.config/herdr/herdr.sock" for the default session and
// "~/.config/herdr/sessions/<name>/herdr.sock" for any other.
namespace SocketPath {

using Environment = std::map<std::string, std::string, std::less<>>;

// "~/.config/herdr/herdr.sock" with the tilde expanded; computed once, readable from any thread.
const std::string &defaultPath();

// "" and "default" give defaultPath(). Any other name must be one folder name: a name holding
// "/" or a zero byte, and the names "." and "..", would point outside the sessions folder and
// give nothing.
std::optional<std::string> forSession(std::string_view name);

// First match wins: the explicit path (tilde-expanded), HERDR_SOCKET_PATH (tilde-expanded),
// HERDR_SESSION through forSession, defaultPath(). Empty texts count as absent. Throws
// SocketPathError when HERDR_SESSION names a session that forSession refuses, rather than
// quietly reaching another session.
std::string resolve(const std::optional<std::string> &explicitPath, const Environment &environment);

// A leading "~" alone or followed by "/" becomes the home folder; anything else is unchanged
// (also when no home folder is known).
std::string expandTilde(std::string_view path);

// $HOME when set and not empty, else the user database's home folder of the current user, else
// the empty text.
std::string homeFolder();

// The process environment as a map.
Environment processEnvironment();

} // namespace SocketPath

} // namespace velquin
