/*
 * Turns one JSON feed entry into an UpdateManifest, or throws at the first required value that
 * fails its check. decode reads the fields and hands the links, digest and date to small
 * validators that return nullopt on bad input; decode alone decides whether that is fatal. The
 * host list here also serves the redirect guard, so feed links and download redirects are held to
 * the same hosts unless a test replaces the guard's list.
 */
#include "VelquinApp/UpdateFeed/UpdateManifestDecoding.h"

#include "HerdrClient/Protocol/JSONRecordReader.h"
#include "VelquinApp/UpdateFeed/AppVersion.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QUrl>

#include <chrono>

namespace velquin {

namespace {

std::string describe(UpdateManifestError::Kind kind, const std::string &payload)
{
    switch (kind) {
    case UpdateManifestError::Kind::invalidVersion: return "update feed: invalid version " + payload;
    case UpdateManifestError::Kind::invalidMinimumSystemVersion:
        return "update feed: invalid minimum system version " + payload;
    case UpdateManifestError::Kind::untrustedURL: return "update feed: untrusted link in " + payload;
    case UpdateManifestError::Kind::invalidDigest: return "update feed: invalid SHA-256 digest";
    }
    // Reached only for a value outside the enumerators; the switch has no default, so compilers
    // can warn when a new kind is not handled.
    return "update feed: invalid entry";
}

// A fixed ASCII list, independent of the locale. Unlike std::isspace it is well defined for
// negative char values, which UTF-8 bytes can be.
bool isTrimmed(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

} // namespace

// The base is initialised before the members, so describe reads the payload before it is moved
// away.
UpdateManifestError::UpdateManifestError(Kind kind, std::string payload)
    : VelquinError(describe(kind, payload)), kind(kind), payload(std::move(payload))
{
}

namespace UpdateManifestDecoding {

// Built on first use and alive until the program ends, so callers may keep the reference. Entries
// are lower case and match whole host names: a subdomain not listed is refused, and callers must
// lower-case first.
const std::set<std::string, std::less<>> &allowedHosts()
{
    static const std::set<std::string, std::less<>> hosts{
        "github.com", "www.github.com", "objects.githubusercontent.com", "release-assets.githubusercontent.com"};
    return hosts;
}

std::optional<std::string> trustedURL(std::string_view text)
{
    const QUrl url(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("https"))
        return std::nullopt;
    if (!url.userName().isEmpty() || !url.password().isEmpty())
        return std::nullopt;
    const std::string host = url.host().toLower().toStdString();
    if (host.empty() || !allowedHosts().contains(host))
        return std::nullopt;
    // The text is returned as the feed wrote it, not in QUrl's normalised form.
    return std::string(text);
}

std::optional<std::string> normalizedDigest(std::string_view text)
{
    while (!text.empty() && isTrimmed(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isTrimmed(text.back()))
        text.remove_suffix(1);
    // Counted after trimming, so 64 digits followed by a newline pass, while a "sha256:" prefix
    // makes the text too long.
    if (text.size() != 64)
        return std::nullopt;
    std::string digest;
    for (char c : text) {
        // Folding to lower case first lets the test below cover one letter range and gives equal
        // digests equal text: "AB" becomes "ab".
        if (c >= 'A' && c <= 'F')
            c = static_cast<char>(c - 'A' + 'a');
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return std::nullopt;
        digest += c;
    }
    return digest;
}

std::optional<TimePoint> publicationDate(std::string_view text)
{
    // Requires a full date, time and zone, because Qt's ISO parser also takes shorter forms and
    // reads a time without a zone as local. Static, so the pattern is compiled once.
    static const QRegularExpression internetDateTime(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})$)"));
    const QString value = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (!internetDateTime.match(value).hasMatch())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(value, Qt::ISODateWithMs);
    // The pattern checks shape alone: 2025-02-30T10:00:00Z matches it but is no real date, and is
    // dropped here.
    if (!date.isValid())
        return std::nullopt;
    return TimePoint(
        std::chrono::duration_cast<TimePoint::duration>(std::chrono::milliseconds(date.toMSecsSinceEpoch())));
}

// Returns a manifest only when every check has passed; a throw discards the partly filled one. The
// order of the checks decides which error is reported when several fields are bad.
UpdateManifest decode(const JSONValue &value)
{
    const JSONRecordReader reader(value, "UpdateManifest");
    UpdateManifest manifest;
    const std::string versionText = reader.requiredString("version");
    const std::optional<AppVersion> version = AppVersion::parse(versionText);
    if (!version)
        throw UpdateManifestError(UpdateManifestError::Kind::invalidVersion, versionText);
    manifest.version = version->rawValue();
    // An absent minimum leaves the field unset, but one that is present and does not parse rejects
    // the whole entry.
    if (const std::optional<std::string> minimum = reader.optionalString("minimumSystemVersion")) {
        const std::optional<AppVersion> parsed = AppVersion::parse(*minimum);
        if (!parsed)
            throw UpdateManifestError(UpdateManifestError::Kind::invalidMinimumSystemVersion, *minimum);
        manifest.minimumSystemVersion = parsed->rawValue();
    }
    // An unreadable date leaves publishedAt unset instead of rejecting the release.
    if (const std::optional<std::string> published = reader.optionalString("publishedAt"))
        manifest.publishedAt = publicationDate(*published);
    const std::optional<std::string> download = trustedURL(reader.requiredString("downloadURL"));
    // The error carries the field's name, not the refused link, so the message reads "untrusted
    // link in downloadURL".
    if (!download)
        throw UpdateManifestError(UpdateManifestError::Kind::untrustedURL, "downloadURL");
    manifest.downloadURL = *download;
    const std::optional<std::string> notes = trustedURL(reader.requiredString("releaseNotesURL"));
    if (!notes)
        throw UpdateManifestError(UpdateManifestError::Kind::untrustedURL, "releaseNotesURL");
    manifest.releaseNotesURL = *notes;
    const std::optional<std::string> digest = normalizedDigest(reader.requiredString("sha256"));
    if (!digest)
        throw UpdateManifestError(UpdateManifestError::Kind::invalidDigest, {});
    manifest.sha256 = *digest;
    return manifest;
}

} // namespace UpdateManifestDecoding

} // namespace velquin
