#include "HerdrClient/Interaction/OpenCodeHTTPClient.h"

#include "HerdrClient/Interaction/OpenCodeHTTPError.h"
#include "HerdrClient/Interaction/OpenCodeNativeProviderError.h"
#include "HerdrClient/Interaction/OpenCodeSessionMessage.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <utility>

namespace velquin {

namespace {

constexpr const char *bodyTooLargeProperty = "velquinBodyTooLarge";

std::shared_ptr<QNetworkAccessManager> makeManager()
{
    // deleteLater: the last owner may be a call resumed inside the manager's own reply signal.
    std::shared_ptr<QNetworkAccessManager> manager(new QNetworkAccessManager,
                                                   [](QNetworkAccessManager *m) { m->deleteLater(); });
    manager->setProxy(QNetworkProxy::NoProxy); // loopback only: a configured proxy must not see it
    return manager;
}

} // namespace

OpenCodeHTTPClient::OpenCodeHTTPClient(std::chrono::milliseconds timeout)
    : m_manager(makeManager()), m_timeout(timeout)
{
}

QUrl OpenCodeHTTPClient::requestURL(const QUrl &endpoint, const std::vector<std::string> &segments,
                                    const std::optional<std::string> &query)
{
    QString path = endpoint.path(QUrl::FullyEncoded);
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    for (const std::string &segment : segments) {
        if (segment == "." || segment == "..")
            throw OpenCodeHTTPError::unsafePathSegment(segment);
        path += QLatin1Char('/');
        path += QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(segment)));
    }
    QUrl url = endpoint;
    url.setPath(path, QUrl::StrictMode);
    if (query)
        url.setQuery(QString::fromStdString(*query), QUrl::StrictMode);
    return url;
}

QUrl OpenCodeHTTPClient::requestURL(const OpenCodeEndpoint &endpoint, const std::vector<std::string> &segments,
                                    const std::optional<std::string> &query)
{
    // The endpoint's parts are already in the parser's normal form, so this reads them back unchanged.
    return requestURL(QUrl(QString::fromStdString(endpoint.text()), QUrl::StrictMode), segments, query);
}

Task<JSONValue> OpenCodeHTTPClient::send(std::shared_ptr<QNetworkAccessManager> manager,
                                         std::chrono::milliseconds timeout, Exchange exchange)
{
    QNetworkRequest request(exchange.url);
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setRawHeader("Accept", "application/json");
    const QByteArray method = QByteArray::fromStdString(exchange.method);
    QNetworkReply *reply = nullptr;
    if (exchange.body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        const QByteArray payload = QByteArray::fromStdString(exchange.body->serialized());
        reply = manager->sendCustomRequest(request, method, payload);
    } else {
        reply = manager->sendCustomRequest(request, method);
    }
    // Stop reading as soon as the body passes the limit, announced or received.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > maxBodyBytes || total > maxBodyBytes) {
            reply->setProperty(bodyTooLargeProperty, true);
            reply->abort();
        }
    });

    QNetworkReply *finished = co_await reply;
    finished->deleteLater();

    if (finished->property(bodyTooLargeProperty).toBool())
        throw OpenCodeNativeProviderError::invalidResponse();
    const QVariant statusAttribute = finished->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttribute.isValid()) {
        if (finished->error() != QNetworkReply::NoError)
            throw OpenCodeHTTPError::transport(finished->errorString().toStdString());
        throw OpenCodeNativeProviderError::invalidResponse();
    }
    const int status = statusAttribute.toInt();
    if (status < 200 || status > 299)
        throw OpenCodeNativeProviderError::rejectedStatus(status);
    if (finished->error() != QNetworkReply::NoError) // e.g. the connection broke mid-body
        throw OpenCodeHTTPError::transport(finished->errorString().toStdString());
    const QByteArray body = finished->readAll();
    if (body.size() > maxBodyBytes)
        throw OpenCodeNativeProviderError::invalidResponse();
    co_return JSONValue::parse(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
}

Task<std::vector<OpenCodePermissionRequest>> OpenCodeHTTPClient::pendingPermissions(OpenCodePaneDescriptor descriptor)
{
    std::shared_ptr<QNetworkAccessManager> manager = m_manager;
    Exchange exchange{.method = "GET", .url = requestURL(descriptor.endpoint, {"permission"}), .body = std::nullopt};
    const JSONValue value = co_await send(std::move(manager), m_timeout, std::move(exchange));
    co_return OpenCodePermissionRequest::decodeList(value);
}

Task<std::optional<std::string>> OpenCodeHTTPClient::lastUserPrompt(OpenCodePaneDescriptor descriptor)
{
    const std::vector<std::string> segments{"session", descriptor.sessionID, "message"};
    const std::optional<std::string> query = std::string("limit=100");
    std::shared_ptr<QNetworkAccessManager> manager = m_manager;
    Exchange exchange{.method = "GET", .url = requestURL(descriptor.endpoint, segments, query), .body = std::nullopt};
    const JSONValue value = co_await send(std::move(manager), m_timeout, std::move(exchange));
    const std::vector<OpenCodeSessionMessage> messages = OpenCodeSessionMessage::decodeList(value);
    for (auto message = messages.rbegin(); message != messages.rend(); ++message) {
        if (std::optional<std::string> text = message->userText())
            co_return text;
    }
    co_return std::nullopt;
}

Task<> OpenCodeHTTPClient::reply(OpenCodePaneDescriptor descriptor, std::string requestID,
                                 OpenCodePermissionReply reply)
{
    return replyWith(*this, std::move(descriptor), std::move(requestID), reply);
}

Task<> OpenCodeHTTPClient::replyWith(OpenCodeHTTPClient self, OpenCodePaneDescriptor descriptor,
                                     std::string requestID, OpenCodePermissionReply reply)
{
    const std::string answer(rawValue(reply));
    const std::vector<std::string> firstSegments{"permission", requestID, "reply"};
    Exchange first{.method = "POST",
                   .url = requestURL(descriptor.endpoint, firstSegments),
                   .body = JSONValue::object({{"reply", answer}})};
    bool notFound = false;
    try {
        std::shared_ptr<QNetworkAccessManager> manager = self.m_manager;
        co_await send(std::move(manager), self.m_timeout, std::move(first));
    } catch (const OpenCodeNativeProviderError &error) {
        if (error.kind != OpenCodeNativeProviderError::Kind::rejectedStatus || error.status != 404)
            throw;
        notFound = true;
    }
    if (!notFound)
        co_return;
    // Older servers answer on the session's permission route only.
    const std::vector<std::string> secondSegments{"session", descriptor.sessionID, "permissions", requestID};
    Exchange second{.method = "POST",
                    .url = requestURL(descriptor.endpoint, secondSegments),
                    .body = JSONValue::object({{"response", answer}})};
    std::shared_ptr<QNetworkAccessManager> manager = self.m_manager;
    co_await send(std::move(manager), self.m_timeout, std::move(second));
}

} // namespace velquin
