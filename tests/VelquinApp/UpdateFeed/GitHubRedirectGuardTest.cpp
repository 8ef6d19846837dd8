#include "VelquinApp/UpdateFeed/GitHubRedirectGuard.h"

#include <gtest/gtest.h>

namespace velquin {
namespace {

struct GuardCase {
    const char *name;
    const char *address;
    bool allowed;
};

void PrintTo(const GuardCase &c, std::ostream *os) { *os << c.name; }

class GitHubRedirectGuardTest : public ::testing::TestWithParam<GuardCase> {};

TEST_P(GitHubRedirectGuardTest, OnlyHTTPSIntoTheProjectsReleasesOrTheAssetStore)
{
    const GuardCase &c = GetParam();
    const GitHubRedirectGuard guard{FeedFetchOptions()};
    EXPECT_EQ(guard.allows(QUrl(QString::fromUtf8(c.address), QUrl::StrictMode)), c.allowed) << c.address;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, GitHubRedirectGuardTest,
    ::testing::Values(
        GuardCase{"ReleaseDownload", "https://github.com/Dolvenby/velquin/releases/download/v1.5/feed.json", true},
        GuardCase{"LatestRelease", "https://www.github.com/Dolvenby/velquin/releases/latest/download/feed.json", true},
        GuardCase{"CaseOfHostAndProject", "HTTPS://GitHub.COM/dolvenby/VELQUIN/releases/x", true},
        GuardCase{"AssetStore",
                  "https://objects.githubusercontent.com/github-production-release-asset-2e65be/1/b3?X-Amz-Date=1",
                  true},
        GuardCase{"NewAssetStore", "https://release-assets.githubusercontent.com/github-production-release-asset/1/x",
                  true},
        GuardCase{"PlainHTTP", "http://github.com/Dolvenby/velquin/releases/download/v1.5/feed.json", false},
        GuardCase{"OtherScheme", "ftp://github.com/Dolvenby/velquin/releases/feed.json", false},
        GuardCase{"File", "file:///etc/passwd", false},
        GuardCase{"NoHost", "https:///Dolvenby/velquin/releases/feed.json", false},
        GuardCase{"HostOutsideTheSet", "https://example.org/Dolvenby/velquin/releases/feed.json", false},
        GuardCase{"LookAlikeHost", "https://github.com.example.org/Dolvenby/velquin/releases/feed.json", false},
        GuardCase{"UserInfo", "https://me:pw@github.com/Dolvenby/velquin/releases/feed.json", false},
        GuardCase{"OtherProject", "https://github.com/Dolvenby/other/releases/feed.json", false},
        GuardCase{"ProjectButNotReleases", "https://github.com/Dolvenby/velquin/raw/main/feed.json", false},
        GuardCase{"ReleasesPrefixOfALongerName", "https://github.com/Dolvenby/velquin/releasesX/feed.json", false},
        GuardCase{"DotSegments", "https://github.com/Dolvenby/velquin/releases/../../other/feed.json", false},
        GuardCase{"EncodedDotSegments", "https://github.com/Dolvenby/velquin/releases/%2E%2E/%2e%2e/o/feed.json",
                  false},
        GuardCase{"EncodedSlashes", "https://github.com/Dolvenby/velquin/releases/..%2F..%2Fo/feed.json", false},
        GuardCase{"Backslashes", "https://github.com/Dolvenby/velquin/releases/..%5C..%5Co/feed.json", false},
        GuardCase{"AssetStoreLookAlikeFolder",
                  "https://objects.githubusercontent.com/github-production-release-assets/1", false},
        GuardCase{"AssetStoreOtherFolder", "https://objects.githubusercontent.com/other/1/feed.json", false}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace velquin
