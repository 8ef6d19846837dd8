#include "VelquinApp/UpdateFeed/FeedDownload.h"
#include "VelquinApp/UpdateFeed/FeedError.h"
#include "VelquinApp/UpdateFeed/UpdateChecker.h"

#include "support/AwaitTask.h"
#include "support/TemporaryFolder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace velquin {

// The tests' way past the download's fixed rules: plain HTTP to their own loopback server.
struct FeedFetchTestSeam {
    static FeedFetchOptions loopback()
    {
        FeedFetchOptions options;
        options.allowPlainHTTPForTests = true;
        options.allowedHostsForTests = std::set<std::string, std::less<>>{"127.0.0.1"};
        return options;
    }
};

namespace {

using test::awaitTask;

constexpr std::int64_t limit = FeedDownload::maxBodyBytes;
const std::string feedPath = "/Dolvenby/velquin/releases/latest/download/feed.json";

// A loopback HTTP/1.1 server that answers each path as scripted and closes the connection after
// each answer. A path scripted as endless streams a body without length until the client leaves.
class FeedServer {
public:
    struct Answer {
        int status = 200;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers; // "{origin}" in a value: this server
        bool endless = false;
    };
    struct Request {
        std::string target;
        std::map<std::string, std::string> headers; // names lowercased
    };

    FeedServer()
    {
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            throw std::runtime_error("feed server cannot listen on 127.0.0.1");
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
    }

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(m_server.serverPort()); }
    void answer(const std::string &path, Answer answer) { m_answers[path] = std::move(answer); }
    const std::vector<Request> &requests() const { return m_requests; }
    int connections() const { return m_connections; }
    bool endlessBodyEndedByClient() const { return m_endlessEndedByClient; }
    std::int64_t endlessBytesWritten() const { return m_endlessBytes; }

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            ++m_connections;
            socket->setParent(&m_server);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
        }
    }

    void read(QTcpSocket *socket)
    {
        QByteArray buffer = socket->property("pending").toByteArray() + socket->readAll();
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) {
            socket->setProperty("pending", buffer);
            return;
        }
        socket->setProperty("pending", QByteArray());
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        Request request{.target = lines.value(0).trimmed().split(' ').value(1).toStdString(), .headers = {}};
        for (qsizetype index = 1; index < lines.size(); ++index) {
            const QByteArray line = lines[index].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers[line.left(colon).trimmed().toLower().toStdString()] =
                    line.mid(colon + 1).trimmed().toStdString();
        }
        m_requests.push_back(request);
        const auto found = m_answers.find(request.target);
        const Answer answer = found == m_answers.end()
                                  ? Answer{.status = 404, .body = "", .headers = {}, .endless = false}
                                  : found->second;
        if (answer.endless) {
            stream(socket);
            return;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " Scripted\r\n";
        for (const auto &[name, value] : answer.headers) {
            QByteArray text = QByteArray::fromStdString(value);
            text.replace("{origin}", QByteArray::fromStdString(origin()));
            head += QByteArray::fromStdString(name) + ": " + text + "\r\n";
        }
        if (answer.status != 204 && answer.status != 304)
            head += "Content-Length: " + QByteArray::number(static_cast<qsizetype>(answer.body.size())) + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head + QByteArray::fromStdString(answer.body));
        socket->disconnectFromHost();
    }

    void stream(QTcpSocket *socket)
    {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n");
        const auto ended = [this] { m_endlessEndedByClient = true; };
        QObject::connect(socket, &QTcpSocket::disconnected, socket, ended);
        QObject::connect(socket, &QTcpSocket::errorOccurred, socket, ended);
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { refill(socket); });
        refill(socket);
    }

    void refill(QTcpSocket *socket)
    {
        // Refill only once the kernel took most of the last block, so the count stays honest.
        constexpr qsizetype blockBytes = 64 * 1024;
        if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() > blockBytes / 4)
            return;
        socket->write(QByteArray(blockBytes, ' '));
        m_endlessBytes += blockBytes;
    }

    QTcpServer m_server;
    std::map<std::string, Answer> m_answers;
    std::vector<Request> m_requests;
    int m_connections = 0;
    bool m_endlessEndedByClient = false;
    std::int64_t m_endlessBytes = 0;
};

// What a download came to: the bytes, or the error it threw.
struct Outcome {
    std::optional<std::string> body;
    std::optional<FeedError> feedError;
    std::optional<FeedTransferError> transferError;
};

Outcome download(std::string url, FeedFetchOptions options)
{
    Outcome outcome;
    try {
        outcome.body = awaitTask(UpdateChecker::networkFetch(std::move(url), std::move(options)));
    } catch (const FeedError &error) {
        outcome.feedError = error;
    } catch (const FeedTransferError &error) {
        outcome.transferError = error;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return outcome;
}

std::string binaryBody()
{
    std::string body = "{\"version\":\"1.5\"}\n";
    body += std::string("\0\x01\xff\r\n", 5);
    return body;
}

FeedServer::Answer redirectTo(std::string location, int status = 302)
{
    return {.status = status, .body = "moved", .headers = {{"Location", std::move(location)}}, .endless = false};
}

FeedServer::Answer ok(std::string body)
{
    return {.status = 200, .body = std::move(body), .headers = {}, .endless = false};
}

// One scripted exchange over loopback: what each path answers, and what the download of feedPath
// must end in.
struct ExchangeCase {
    const char *name;
    std::vector<std::pair<std::string, FeedServer::Answer>> answers;
    std::optional<std::string> body;    // the bytes returned, unchanged
    std::optional<FeedError> error;     // or this failure
    std::vector<std::string> requested; // every target the server saw, in order
};

std::vector<std::pair<std::string, FeedServer::Answer>> redirectChain(int redirects)
{
    std::vector<std::pair<std::string, FeedServer::Answer>> answers;
    std::string from = feedPath;
    for (int hop = 1; hop <= redirects; ++hop) {
        const std::string to = "/Dolvenby/velquin/releases/hop" + std::to_string(hop);
        answers.emplace_back(from, redirectTo(to));
        from = to;
    }
    answers.emplace_back(from, ok("end of chain"));
    return answers;
}

std::vector<std::string> chainTargets(int hops)
{
    std::vector<std::string> targets{feedPath};
    for (int hop = 1; hop <= hops; ++hop)
        targets.push_back("/Dolvenby/velquin/releases/hop" + std::to_string(hop));
    return targets;
}

const std::string assetPath = "/github-production-release-asset-2e65be/47203045/b393?X-Amz-Expires=300";
const std::string releasePath = "/Dolvenby/velquin/releases/download/v1.5/feed.json";

void PrintTo(const ExchangeCase &c, std::ostream *os) { *os << c.name; }

class FeedDownloadExchangeTest : public ::testing::TestWithParam<ExchangeCase> {};

TEST_P(FeedDownloadExchangeTest, EndsAsScripted)
{
    const ExchangeCase &c = GetParam();
    FeedServer server;
    for (const auto &[path, answer] : c.answers)
        server.answer(path, answer);

    const Outcome outcome = download(server.origin() + feedPath, FeedFetchTestSeam::loopback());

    if (c.body) {
        ASSERT_TRUE(outcome.body) << (outcome.feedError ? outcome.feedError->what() : "")
                                  << (outcome.transferError ? outcome.transferError->what() : "");
        EXPECT_EQ(*outcome.body, *c.body);
    } else {
        ASSERT_TRUE(outcome.feedError) << (outcome.transferError ? outcome.transferError->what() : "no error");
        EXPECT_EQ(std::string(outcome.feedError->what()), c.error->what());
    }
    std::vector<std::string> requested;
    for (const FeedServer::Request &request : server.requests())
        requested.push_back(request.target);
    EXPECT_EQ(requested, c.requested);
}

INSTANTIATE_TEST_SUITE_P(
    Exchanges, FeedDownloadExchangeTest,
    ::testing::Values(
        ExchangeCase{"BodyReturnedUnchanged", {{feedPath, ok(binaryBody())}}, binaryBody(), std::nullopt, {feedPath}},
        ExchangeCase{"BodyOfExactlyTheLimit",
                     {{feedPath, ok(std::string(limit, 'a'))}},
                     std::string(limit, 'a'),
                     std::nullopt,
                     {feedPath}},
        ExchangeCase{"AnnouncedBodyOverTheLimit",
                     {{feedPath, ok(std::string(limit + 1, 'a'))}},
                     std::nullopt,
                     FeedError::tooLarge(),
                     {feedPath}},
        ExchangeCase{"NoContent",
                     {{feedPath, {.status = 204, .body = "", .headers = {}, .endless = false}}},
                     std::nullopt,
                     FeedError::badStatus(204),
                     {feedPath}},
        ExchangeCase{"NotModified",
                     {{feedPath, {.status = 304, .body = "", .headers = {}, .endless = false}}},
                     std::nullopt,
                     FeedError::badStatus(304),
                     {feedPath}},
        ExchangeCase{
            "NotFoundWithABodyOverTheLimit",
            {{feedPath, {.status = 404, .body = std::string(limit * 2, 'x'), .headers = {}, .endless = false}}},
            std::nullopt,
            FeedError::badStatus(404),
            {feedPath}},
        ExchangeCase{"RedirectWithinTheReleases",
                     {{feedPath, redirectTo(releasePath)}, {releasePath, ok("feed")}},
                     "feed",
                     std::nullopt,
                     {feedPath, releasePath}},
        ExchangeCase{"PermanentRedirectToTheAssetStore",
                     {{feedPath, redirectTo("{origin}" + assetPath, 301)}, {assetPath, ok("asset feed")}},
                     "asset feed",
                     std::nullopt,
                     {feedPath, assetPath}},
        ExchangeCase{"FiveRedirects", redirectChain(5), "end of chain", std::nullopt, chainTargets(5)},
        ExchangeCase{"SixRedirects", redirectChain(6), std::nullopt, FeedError::badStatus(302), chainTargets(5)},
        ExchangeCase{"RedirectToAHostOutsideTheSet",
                     {{feedPath, redirectTo("http://localhost:1" + releasePath)}},
                     std::nullopt,
                     FeedError::badStatus(302),
                     {feedPath}},
        ExchangeCase{"RedirectToAFile",
                     {{feedPath, redirectTo("file:///etc/passwd")}},
                     std::nullopt,
                     FeedError::badStatus(302),
                     {feedPath}},
        ExchangeCase{"RedirectOutOfTheReleases",
                     {{feedPath, redirectTo("/Dolvenby/velquin/archive/main.tar.gz")}},
                     std::nullopt,
                     FeedError::badStatus(302),
                     {feedPath}},
        ExchangeCase{"RedirectClimbingOutWithEncodedDots",
                     {{feedPath, redirectTo("/Dolvenby/velquin/releases/%2e%2e/%2E%2E/other/feed.json", 307)}},
                     std::nullopt,
                     FeedError::badStatus(307),
                     {feedPath}},
        ExchangeCase{"RedirectCarryingCredentials",
                     {{feedPath, redirectTo("http://me:secret@127.0.0.1:1" + releasePath)}},
                     std::nullopt,
                     FeedError::badStatus(302),
                     {feedPath}},
        ExchangeCase{"RedirectWithoutLocation",
                     {{feedPath, {.status = 302, .body = "", .headers = {}, .endless = false}}},
                     std::nullopt,
                     FeedError::badStatus(302),
                     {feedPath}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(FeedDownloadTest, AsksForJSONAndSendsNoCookieEvenAfterOneWasSet)
{
    FeedServer server;
    FeedServer::Answer setting = redirectTo(releasePath);
    setting.headers.emplace_back("Set-Cookie", "session=abc; Path=/");
    server.answer(feedPath, setting);
    server.answer(releasePath,
                  {.status = 200, .body = "feed", .headers = {{"Set-Cookie", "other=1; Path=/"}}, .endless = false});

    ASSERT_EQ(download(server.origin() + feedPath, FeedFetchTestSeam::loopback()).body, "feed");
    ASSERT_EQ(download(server.origin() + feedPath, FeedFetchTestSeam::loopback()).body, "feed");

    ASSERT_EQ(server.requests().size(), 4u);
    for (const FeedServer::Request &request : server.requests()) {
        EXPECT_FALSE(request.headers.contains("cookie")) << request.target;
        EXPECT_EQ(request.headers.at("accept"), "application/json") << request.target;
    }
}

TEST(FeedDownloadTest, EndlessBodyIsCutOffAtTheLimitAndTheConnectionClosed)
{
    FeedServer server;
    server.answer(feedPath, {.status = 200, .body = "", .headers = {}, .endless = true});

    const Outcome outcome = download(server.origin() + feedPath, FeedFetchTestSeam::loopback());

    ASSERT_TRUE(outcome.feedError);
    EXPECT_EQ(std::string(outcome.feedError->what()), "tooLarge");
    const QDeadlineTimer deadline(10000);
    while (!server.endlessBodyEndedByClient() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(server.endlessBodyEndedByClient());
    // What the server got rid of beyond the limit is what socket buffers hold, not an endless stream.
    EXPECT_LT(server.endlessBytesWritten(), limit + 48 * 1024 * 1024);
}

// Addresses refused before any connection is made.
struct RefusalCase {
    const char *name;
    std::string address; // one starting with "/" goes after the server's origin
    bool loopbackSeam;
};

void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.name; }

class FeedDownloadRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(FeedDownloadRefusalTest, NothingIsSent)
{
    const RefusalCase &c = GetParam();
    FeedServer server;
    server.answer(feedPath, ok("feed"));
    const std::string url = c.address.starts_with('/') ? server.origin() + c.address : c.address;
    FeedFetchOptions options = c.loopbackSeam ? FeedFetchTestSeam::loopback() : FeedFetchOptions();
    options.fromEnvironmentOverride = false;

    const Outcome outcome = download(url, options);

    ASSERT_TRUE(outcome.transferError) << (outcome.feedError ? outcome.feedError->what() : "no error");
    EXPECT_EQ(outcome.transferError->kind, FeedTransferError::Kind::refusedAddress);
    EXPECT_EQ(outcome.transferError->detail, url);
    QCoreApplication::processEvents();
    EXPECT_EQ(server.connections(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, FeedDownloadRefusalTest,
    ::testing::Values(RefusalCase{"PlainHTTPWithoutTheSeam", feedPath, false},
                      RefusalCase{"PathOutsideTheReleases", "/Dolvenby/velquin/feed.json", true},
                      RefusalCase{"OtherProjectsReleases", "/Someone/velquin/releases/feed.json", true},
                      RefusalCase{"HostOutsideTheSet", "http://localhost:1/Dolvenby/velquin/releases/f", true},
                      RefusalCase{"ReleaseHostOverPlainHTTP", "http://github.com/Dolvenby/velquin/releases/f", false},
                      RefusalCase{"OtherScheme", "ftp://github.com/Dolvenby/velquin/releases/f", false},
                      RefusalCase{"FileNotFromTheEnvironment", "file:///etc/hostname", false},
                      RefusalCase{"NotAnAddress", "not an address", false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(FeedDownloadTest, TransportFailureCarriesItsMessage)
{
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    const Outcome outcome =
        download("http://127.0.0.1:" + std::to_string(closedPort) + feedPath, FeedFetchTestSeam::loopback());
    ASSERT_TRUE(outcome.transferError);
    EXPECT_EQ(outcome.transferError->kind, FeedTransferError::Kind::transport);
    EXPECT_FALSE(outcome.transferError->detail.empty());
}

// The environment's file: override, read as a regular file of at most the limit.
struct FileCase {
    const char *name;
    std::string content; // written to "feed.json"
    std::string address; // "{folder}" stands for the test's folder
    std::optional<std::string> body;
    std::optional<FeedError> error;
    std::optional<FeedTransferError::Kind> transferKind;
};

void PrintTo(const FileCase &c, std::ostream *os) { *os << c.name; }

class FeedDownloadFileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(FeedDownloadFileTest, ReadsOnlyARegularFileWithinTheLimit)
{
    const FileCase &c = GetParam();
    const test::TemporaryFolder folder("velquin-feed");
    std::ofstream(folder.file("feed.json"), std::ios::binary) << c.content;
    ASSERT_EQ(::mkfifo(folder.file("fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink(folder.file("fifo"), folder.file("link-to-fifo"));
    std::filesystem::create_symlink(folder.file("feed.json"), folder.file("link-to-feed"));
    std::filesystem::create_directory(folder.file("folder"));
    std::string address = c.address;
    if (const std::size_t at = address.find("{folder}"); at != std::string::npos)
        address.replace(at, 8, folder.path().string());
    FeedFetchOptions options;
    options.fromEnvironmentOverride = true;

    const Outcome outcome = download(address, options);

    if (c.body) {
        ASSERT_TRUE(outcome.body) << (outcome.feedError ? outcome.feedError->what() : "")
                                  << (outcome.transferError ? outcome.transferError->what() : "");
        EXPECT_EQ(*outcome.body, *c.body);
    } else if (c.error) {
        ASSERT_TRUE(outcome.feedError);
        EXPECT_EQ(std::string(outcome.feedError->what()), c.error->what());
    } else {
        ASSERT_TRUE(outcome.transferError) << (outcome.feedError ? outcome.feedError->what() : "no error");
        EXPECT_EQ(outcome.transferError->kind, *c.transferKind);
        EXPECT_FALSE(outcome.transferError->detail.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, FeedDownloadFileTest,
    ::testing::Values(
        FileCase{"RegularFile", binaryBody(), "file://{folder}/feed.json", binaryBody(), std::nullopt, std::nullopt},
        FileCase{"LinkToARegularFile", "feed", "file://{folder}/link-to-feed", "feed", std::nullopt, std::nullopt},
        FileCase{"ExactlyTheLimit", std::string(limit, 'a'), "file://{folder}/feed.json", std::string(limit, 'a'),
                 std::nullopt, std::nullopt},
        FileCase{"OverTheLimit", std::string(limit + 1, 'a'), "file://{folder}/feed.json", std::nullopt,
                 FeedError::tooLarge(), std::nullopt},
        FileCase{"FIFO", "", "file://{folder}/fifo", std::nullopt, std::nullopt, FeedTransferError::Kind::fileRead},
        FileCase{"LinkToAFIFO", "", "file://{folder}/link-to-fifo", std::nullopt, std::nullopt,
                 FeedTransferError::Kind::fileRead},
        FileCase{"Folder", "", "file://{folder}/folder", std::nullopt, std::nullopt, FeedTransferError::Kind::fileRead},
        FileCase{"Missing", "", "file://{folder}/none.json", std::nullopt, std::nullopt,
                 FeedTransferError::Kind::fileRead},
        // The feed address when nothing overrides it: a device, never read.
        FileCase{"DefaultFeed", "", UpdateChecker::defaultFeedURL, std::nullopt, std::nullopt,
                 FeedTransferError::Kind::fileRead},
        FileCase{"FileOnAnotherHost", "", "file://elsewhere.example/{folder}/feed.json", std::nullopt, std::nullopt,
                 FeedTransferError::Kind::refusedAddress}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace velquin
