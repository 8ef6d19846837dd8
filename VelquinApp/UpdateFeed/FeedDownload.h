#pragma once

#include "HerdrClient/Support/Async/Task.h"
#include "VelquinApp/UpdateFeed/FeedFetchOptions.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace velquin {

// The locked-down download of the update feed. A feed entry is a few hundred bytes of JSON, so the
// limits are generous for it and tight for anything else; the download never fetches or runs the
// archive a feed names.
namespace FeedDownload {

inline constexpr std::int64_t maxBodyBytes = 256 * 1024;
inline constexpr int maxRedirects = 5;
// Longest wait for the next byte, and for the whole download including its redirects.
inline constexpr std::chrono::milliseconds requestTimeout = std::chrono::seconds(15);
inline constexpr std::chrono::milliseconds resourceTimeout = std::chrono::seconds(30);

// The feed's bytes, unchanged. A file: URL only when options.fromEnvironmentOverride, read as a
// regular file of at most maxBodyBytes; any other address must pass GitHubRedirectGuard, and so
// must every redirect, at most maxRedirects of them. GET with "Accept: application/json", no
// cookies sent or kept, no cache, a new network manager torn down afterwards.
// Throws FeedError (badStatus, tooLarge, notHTTP) or FeedTransferError. Main thread only.
[[nodiscard]] Task<std::string> fetch(std::string url, FeedFetchOptions options);

} // namespace FeedDownload

} // namespace velquin
