#include "HerdrClient/Interaction/OpenCodePaneDescriptor.h"

#include "HerdrClient/Support/Text/Trimming.h"

namespace velquin {

namespace {

std::optional<QUrl> loopbackURL(std::string_view urlText)
{
    // QUrl lowercases the scheme, so the scheme is checked on the text as written.
    if (!urlText.starts_with("http:"))
        return std::nullopt;
    const QUrl url(QString::fromUtf8(urlText.data(), static_cast<qsizetype>(urlText.size())), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("http"))
        return std::nullopt;
    if (!url.userName().isEmpty() || !url.password().isEmpty() || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    // An "@" with empty user information still names a user part.
    if (url.authority(QUrl::FullyEncoded).contains(QLatin1Char('@')))
        return std::nullopt;
    const QString host = url.host().toLower(); // IPv6 literals come without brackets
    if (host != QLatin1String("127.0.0.1") && host != QLatin1String("localhost") && host != QLatin1String("::1"))
        return std::nullopt;
    return url;
}

} // namespace

bool OpenCodePaneDescriptor::isLoopback(std::string_view urlText)
{
    return loopbackURL(urlText).has_value();
}

std::optional<OpenCodePaneDescriptor> OpenCodePaneDescriptor::fromPane(const PaneInfo &pane)
{
    if (!pane.tokens || pane.tokens->empty())
        return std::nullopt;
    const auto &tokens = *pane.tokens;
    const auto endpoint = tokens.find(std::string(endpointToken));
    if (endpoint == tokens.end())
        return std::nullopt;
    std::optional<QUrl> url = loopbackURL(endpoint->second);
    if (!url)
        return std::nullopt;
    const auto session = tokens.find(std::string(sessionToken));
    if (session == tokens.end())
        return std::nullopt;
    std::string sessionID = text::trimmedFully(session->second);
    if (sessionID.empty())
        return std::nullopt;
    std::optional<std::string> modelID;
    if (const auto model = tokens.find(std::string(modelToken)); model != tokens.end())
        modelID = model->second;
    return OpenCodePaneDescriptor{.endpoint = std::move(*url), .sessionID = std::move(sessionID), .modelID = std::move(modelID)};
}

} // namespace velquin
