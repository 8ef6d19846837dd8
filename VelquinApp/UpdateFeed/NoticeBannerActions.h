#pragma once

#include "VelquinApp/UpdateFeed/UpdateAdvice.h"

#include <optional>
#include <string>

namespace velquin {

// What the update banner offers and does.
namespace NoticeBannerActions {

inline constexpr const char *copiedDetail = "Copied. Run it in a terminal.";

// Only a web page over TLS is handed to the desktop; a file or a custom scheme could start a
// program.
bool updateLinkOpens(const std::string &link);

struct UpdateBanner {
    std::string headline;
    std::string secondLine;
    std::optional<std::string> commandButton;
    std::string linkButton;
    bool linkEnabled = false;
    std::string reminder;
    friend bool operator==(const UpdateBanner &, const UpdateBanner &) = default;
};
UpdateBanner updateBanner(const UpdateAdvice::Guidance &advice, bool commandCopied);

} // namespace NoticeBannerActions
} // namespace velquin
