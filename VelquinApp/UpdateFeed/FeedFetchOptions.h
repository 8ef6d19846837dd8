#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>

namespace velquin {

struct FeedFetchTestSeam;

// How one feed download may behave beyond its fixed rules.
struct FeedFetchOptions {
    // True only for the address VELQUIN_APPCAST_URL gave: the one case a file: URL is read.
    bool fromEnvironmentOverride = false;

    bool plainHTTPAllowed() const { return allowPlainHTTPForTests; }
    // The release hosts, unless a test put its loopback server in their place.
    const std::set<std::string, std::less<>> &allowedHosts() const;

private:
    // Only the tests reach these, through FeedFetchTestSeam (defined in the tests alone): a loopback
    // server speaks plain HTTP on 127.0.0.1. Nothing in the application sets them.
    friend struct FeedFetchTestSeam;
    bool allowPlainHTTPForTests = false;
    std::optional<std::set<std::string, std::less<>>> allowedHostsForTests;
};

} // namespace velquin
