#pragma once

#include "VelquinApp/UpdateFeed/FeedFetchOptions.h"

#include <QUrl>

#include <string_view>

namespace velquin {

// Decides whether the feed download may go to an address: the first one and every redirect's.
// Only https (no user name or password) to a release host, as UpdateManifestDecoding::trustedURL
// requires of release links, and only into the project's own releases or the release-asset store
// those releases redirect to. Holds no state of its own.
class GitHubRedirectGuard {
public:
    // Compared in lower case: the code host treats owner and repository names that way.
    static constexpr std::string_view projectReleasePath = "/dolvenby/velquin/releases/";
    // The first path segment of release-asset downloads ("...-asset" or "...-asset-<suffix>"); the
    // rest of such a path is opaque and names no project.
    static constexpr std::string_view releaseAssetFolder = "github-production-release-asset";

    explicit GitHubRedirectGuard(FeedFetchOptions options) : m_options(std::move(options)) {}

    bool allows(const QUrl &target) const;

private:
    FeedFetchOptions m_options;
};

} // namespace velquin
