#pragma once

namespace velquin {

// Whether this build checks for updates at all. No release feed is published for it, so nothing
// fetches one; the views that talk about update checks say so rather than claim checks run.
inline constexpr bool updateChecksAvailable = false;

} // namespace velquin
