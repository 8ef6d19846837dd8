#include "VelquinApp/UpdateFeed/FeedDownload.h"

#include "HerdrClient/Support/Files/BoundedFileReader.h"
#include "VelquinApp/UpdateFeed/FeedError.h"
#include "VelquinApp/UpdateFeed/GitHubRedirectGuard.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QDeadlineTimer>
#include <QFuture>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

namespace velquin {

namespace FeedDownload {

namespace {

// Refuses every cookie both ways, so that nothing the feed's hosts set follows the next request.
class NoCookieJar final : public QNetworkCookieJar {
public:
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

// What reading the overriding file gave; crosses back from the worker as a value.
struct FileOutcome {
    std::optional<std::string> bytes;
    bool tooLarge = false;
    std::string failure;
};

FileOutcome readFeedFile(std::string path)
{
    // Regular files only: a FIFO would block the reader, a device could be endless.
    BoundedFileRead read = readBoundedFile(path, static_cast<std::uint64_t>(maxBodyBytes));
    FileOutcome outcome;
    switch (read.outcome) {
    case BoundedFileRead::Outcome::ok: outcome.bytes = std::move(read.bytes); break;
    case BoundedFileRead::Outcome::tooLarge: outcome.tooLarge = true; break;
    case BoundedFileRead::Outcome::notRegularFile: outcome.failure = path + " is not a regular file"; break;
    case BoundedFileRead::Outcome::missing:
    case BoundedFileRead::Outcome::unreadable: outcome.failure = path + ": " + std::strerror(read.errorNumber); break;
    }
    return outcome;
}

Task<std::string> fetchFile(QUrl url)
{
    // A worker of its own: a file on a slow or hung mount must not stall the main thread.
    auto pool = std::make_shared<QThreadPool>();
    pool->setMaxThreadCount(1);
    QFuture<FileOutcome> pending = QtConcurrent::run(pool.get(), &readFeedFile, url.toLocalFile().toStdString());
    FileOutcome outcome = co_await pending;
    if (outcome.tooLarge)
        throw FeedError::tooLarge();
    if (!outcome.bytes)
        throw FeedTransferError::fileRead(std::move(outcome.failure));
    co_return std::move(*outcome.bytes);
}

// One hop's body as it arrives: kept only for a 200 answer, counted for every answer.
struct HopBody {
    std::string bytes;
    std::int64_t received = 0;
    bool tooLarge = false;
    bool pastDeadline = false;
};

int statusOf(const QNetworkReply &reply)
{
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? status.toInt() : 0;
}

void giveUp(QNetworkReply &reply, HopBody &body)
{
    body.tooLarge = true;
    body.bytes.clear();
    reply.abort();
}

void takeAvailable(QNetworkReply &reply, HopBody &body)
{
    if (body.tooLarge || !reply.isOpen())
        return;
    const QByteArray chunk = reply.readAll();
    body.received += chunk.size();
    if (body.received > maxBodyBytes) {
        giveUp(reply, body);
        return;
    }
    if (statusOf(reply) == 200)
        body.bytes.append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QNetworkRequest requestFor(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(requestTimeout.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setRawHeader("Accept", "application/json");
    return request;
}

std::shared_ptr<QNetworkAccessManager> makeManager()
{
    // deleteLater: the last owner is this download, resumed inside one of the manager's replies.
    std::shared_ptr<QNetworkAccessManager> manager(new QNetworkAccessManager,
                                                   [](QNetworkAccessManager *m) { m->deleteLater(); });
    manager->setCookieJar(new NoCookieJar);
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    return manager;
}

Task<std::string> fetchOverNetwork(QUrl url, GitHubRedirectGuard guard)
{
    std::shared_ptr<QNetworkAccessManager> manager = makeManager();
    const QDeadlineTimer deadline(resourceTimeout);
    for (int redirects = 0;; ++redirects) {
        QNetworkReply *reply = manager->get(requestFor(url));
        // A small read buffer makes Qt's network thread wait for us, so nothing much beyond the
        // limit is ever taken in.
        reply->setReadBufferSize(64 * 1024);
        auto body = std::make_shared<HopBody>();
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body] { takeAvailable(*reply, *body); });
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, body](qint64, qint64 total) {
            if (total > maxBodyBytes && !body->tooLarge)
                giveUp(*reply, *body);
        });
        // The transfer time-out restarts with every byte; this one bounds the download as a whole.
        auto *timer = new QTimer(reply);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, reply, [reply, body] {
            body->pastDeadline = true;
            reply->abort();
        });
        timer->start(std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0)));

        QNetworkReply *finished = co_await reply;
        finished->deleteLater();
        takeAvailable(*finished, *body);

        // The status decides first: a refused answer's body is never wanted, whatever became of it.
        const int status = statusOf(*finished);
        if (status != 0 && status != 200) {
            const QUrl target = finished->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
            const QUrl next = target.isValid() ? url.resolved(target) : QUrl();
            if (!isRedirect(status) || !next.isValid() || redirects >= maxRedirects || !guard.allows(next))
                throw FeedError::badStatus(status);
            url = next;
            continue;
        }
        if (body->tooLarge)
            throw FeedError::tooLarge();
        if (body->pastDeadline)
            throw FeedTransferError::transport("the feed did not arrive in time");
        if (finished->error() != QNetworkReply::NoError)
            throw FeedTransferError::transport(finished->errorString().toStdString());
        if (status == 0)
            throw FeedError::notHTTP();
        co_return std::move(body->bytes);
    }
}

} // namespace

Task<std::string> fetch(std::string url, FeedFetchOptions options)
{
    const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
    if (address.isValid() && address.scheme().toLower() == QLatin1String("file")) {
        // Only the developer's own override names a file, and only one on this computer.
        const bool local = address.host().isEmpty() || address.host() == QLatin1String("localhost");
        if (!options.fromEnvironmentOverride || !local || address.toLocalFile().isEmpty())
            throw FeedTransferError::refusedAddress(std::move(url));
        Task<std::string> reading = fetchFile(address);
        std::string bytes = co_await reading;
        co_return bytes;
    }
    GitHubRedirectGuard guard(std::move(options));
    if (!guard.allows(address))
        throw FeedTransferError::refusedAddress(std::move(url));
    Task<std::string> download = fetchOverNetwork(address, std::move(guard));
    std::string bytes = co_await download;
    co_return bytes;
}

} // namespace FeedDownload

} // namespace velquin
