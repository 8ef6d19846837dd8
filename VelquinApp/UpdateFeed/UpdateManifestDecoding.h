#pragma once

#include "HerdrClient/Protocol/JSONValue.h"
#include "HerdrClient/Support/VelquinError.h"
#include "VelquinApp/UpdateFeed/UpdateManifest.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace velquin {

// An update-feed entry that decodes as JSON but breaks a rule of its own.
class UpdateManifestError : public VelquinError {
public:
    enum class Kind { invalidVersion, invalidMinimumSystemVersion, untrustedURL, invalidDigest };

    UpdateManifestError(Kind kind, std::string payload);

    Kind kind;
    // The offending text for the two version cases, the JSON key for untrustedURL, empty otherwise.
    std::string payload;
};

// Strict reading of one update-feed entry: versions that parse, https links to the project's own
// release hosts only, a well-formed SHA-256. A missing, null or mistyped required member is the
// JSON reader's own error (JSONError); the first failing rule ends decoding.
namespace UpdateManifestDecoding {

UpdateManifest decode(const JSONValue &value);

// The code host's web host, its www form and its two release-asset download hosts.
const std::set<std::string, std::less<>> &allowedHosts();
// The URL as given when it is https, carries no user name or password, and names an allowed host
// (compared in lower case); otherwise none.
std::optional<std::string> trustedURL(std::string_view text);
// Trimmed and lower-cased, when exactly 64 hexadecimal digits remain.
std::optional<std::string> normalizedDigest(std::string_view text);
// An internet date-time with or without fractional seconds; anything else (a bare date, say) none.
std::optional<TimePoint> publicationDate(std::string_view text);

} // namespace UpdateManifestDecoding

} // namespace velquin
