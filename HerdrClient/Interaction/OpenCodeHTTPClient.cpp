#include "HerdrClient/Interaction/OpenCodeHTTPClient.h"

#include "HerdrClient/Interaction/OpenCodeHTTPError.h"
#include "HerdrClient/Interaction/OpenCodeNativeProviderError.h"
#include "HerdrClient/Interaction/OpenCodeSessionMessage.h"

#include <QCoroNetworkReply>
#include <QHostAddress>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <utility>

namespace velquin {

namespace {

// What a reply's body came to, filled as it arrives so no more than the limit is ever held.
struct ReplyBody {
    QByteArray bytes;
    bool tooLarge = false;
    bool pastDeadline = false;
};

std::shared_ptr<QNetworkAccessManager> makeManager()
{
    // deleteLater: the last owner may be a call resumed inside the manager's own reply signal.
    std::shared_ptr<QNetworkAccessManager> manager(new QNetworkAccessManager,
                                                   [](QNetworkAccessManager *m) { m->deleteLater(); });
    manager->setProxy(QNetworkProxy::NoProxy); // loopback only: a configured proxy must not see it
    return manager;
}

// Plain HTTP to "localhost" or a loopback address (127.0.0.0/8, ::1); descriptors are checked
// more strictly where they are made, but the client never trusts its caller for this.
bool isLoopbackEndpoint(const QUrl &url)
{
    if (!url.isValid() || url.scheme() != QLatin1String("http"))
        return false;
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

// A request body Qt can read once and never rewind. When a connection drops after the request
// went out, Qt's HTTP layer sends it again on a new one, even a POST; it can only do so by
// rewinding the body, so with this one it fails the reply (ContentReSendError) instead.
class BodySentOnce final : public QIODevice {
public:
    explicit BodySentOnce(QByteArray bytes) : m_bytes(std::move(bytes)) { open(QIODevice::ReadOnly); }

    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override { return m_bytes.size() - m_offset + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = std::min<qint64>(maxSize, m_bytes.size() - m_offset);
        if (count <= 0)
            return -1;
        std::memcpy(data, m_bytes.constData() + m_offset, static_cast<std::size_t>(count));
        m_offset += count;
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_offset = 0;
};

void giveUp(QNetworkReply &reply, ReplyBody &body)
{
    body.tooLarge = true;
    body.bytes.clear();
    reply.abort();
}

// Moves what the reply holds into `body`, giving up once the body passes the limit.
void takeAvailable(QNetworkReply &reply, ReplyBody &body)
{
    if (body.tooLarge || !reply.isOpen())
        return;
    const QByteArray chunk = reply.readAll();
    if (body.bytes.size() + chunk.size() > OpenCodeHTTPClient::maxBodyBytes) {
        giveUp(reply, body);
        return;
    }
    body.bytes += chunk;
}

} // namespace

OpenCodeHTTPClient::OpenCodeHTTPClient(std::chrono::milliseconds timeout) : m_manager(makeManager()), m_timeout(timeout)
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
    if (!isLoopbackEndpoint(exchange.url))
        throw OpenCodeHTTPError::notLoopback(exchange.url.toString(QUrl::RemoveUserInfo).toStdString());
    QNetworkRequest request(exchange.url);
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setRawHeader("Accept", "application/json");
    const QByteArray method = QByteArray::fromStdString(exchange.method);
    QByteArray payload; // a GET goes with an empty body too, so that it is never resent either
    if (exchange.body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        payload = QByteArray::fromStdString(exchange.body->serialized());
    }
    request.setHeader(QNetworkRequest::ContentLengthHeader, payload.size());
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true); // else Qt keeps a rewindable copy
    auto *upload = new BodySentOnce(std::move(payload));
    QNetworkReply *reply = manager->sendCustomRequest(request, method, upload);
    upload->setParent(reply);
    // A small read buffer makes Qt's network thread wait for us, so an endless body is refused
    // near the limit instead of piling up behind it. Qt starts a request with a body from the
    // event loop and only then listens for the size, so it is passed again once started.
    reply->setReadBufferSize(readBufferBytes);
    QMetaObject::invokeMethod(
        reply, [reply] { reply->setReadBufferSize(readBufferBytes); }, Qt::QueuedConnection);
    auto body = std::make_shared<ReplyBody>();
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body] { takeAvailable(*reply, *body); });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, body](qint64, qint64 total) {
        if (total > maxBodyBytes && !body->tooLarge)
            giveUp(*reply, *body);
    });
    // The transfer time-out restarts with every byte; this one bounds the whole exchange.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply, body] {
        body->pastDeadline = true;
        reply->abort();
    });
    deadline->start(timeout);

    QNetworkReply *finished = co_await reply;
    finished->deleteLater();
    takeAvailable(*finished, *body);

    if (body->tooLarge)
        throw OpenCodeNativeProviderError::invalidResponse();
    if (body->pastDeadline || finished->error() == QNetworkReply::OperationCanceledError)
        throw OpenCodeHTTPError::transport("the server did not answer in time");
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
    co_return JSONValue::parse(std::string_view(body->bytes.constData(), static_cast<std::size_t>(body->bytes.size())));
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

Task<> OpenCodeHTTPClient::replyWith(OpenCodeHTTPClient self, OpenCodePaneDescriptor descriptor, std::string requestID,
                                     OpenCodePermissionReply reply)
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
