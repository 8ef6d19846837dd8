#pragma once

#include <exception>
#include <optional>
#include <string>

namespace velquin {

// The sentence a failed snapshot poll shows in place of "Couldn't reach herdr", for the failures
// where that would send the person looking in the wrong place: herdr answered, but with a reply
// too large, cut off, unreadable, not UTF-8 or not a snapshot; the socket belongs to another user;
// the socket path is too long to be one, or holds a file or folder. None for everything else,
// which the unreachable text says well enough.
std::optional<std::string> snapshotFailureText(const std::exception &error);

} // namespace velquin
