#pragma once

#include "HerdrClient/Support/Async/Clock.h"

#include <optional>
#include <string>

namespace velquin {

// One release of the update feed.
struct UpdateManifest {
    // The version as the feed writes it ("1.5"); compared as text until versions are parsed.
    std::string version;
    std::optional<TimePoint> publishedAt;
    std::optional<std::string> minimumSystemVersion;
    std::string downloadURL;
    // 64 lowercase hexadecimal characters.
    std::string sha256;
    std::string releaseNotesURL;

    friend bool operator==(const UpdateManifest &, const UpdateManifest &) = default;
};

} // namespace velquin
