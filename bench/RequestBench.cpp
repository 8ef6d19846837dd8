// One herdr request round trip to a local Unix socket: awaited through HerdrClient (a non-blocking
// socket watched by the main thread's event loop) beside the same exchange done synchronously on the
// calling thread. Prints the ratio; the awaited form should stay within 1.5 times the raw one.

#include "HerdrClient/Protocol/HerdrClient.h"
#include "HerdrClient/Protocol/RequestExchange.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace velquin;

// Answers every connection's one line with a fixed reply, then closes it, like herdr does.
class ReplyServer {
public:
    ReplyServer()
    {
        char pattern[] = "/tmp/vq-bench-XXXXXX";
        if (!::mkdtemp(pattern))
            throw std::runtime_error("mkdtemp failed");
        m_folder = pattern;
        m_path = m_folder + "/h.sock";
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, m_path.c_str());
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 128) != 0)
            throw std::runtime_error("cannot listen");
        m_thread = std::thread([this] { serve(); });
    }
    ~ReplyServer()
    {
        ::shutdown(m_listener, SHUT_RDWR); // wakes the blocked accept
        m_thread.join();
        ::close(m_listener);
        std::filesystem::remove_all(m_folder);
    }
    const std::string &path() const { return m_path; }

private:
    void serve()
    {
        static constexpr std::string_view reply = "{\"id\":\"1\",\"result\":{\"protocol\":16}}\n";
        for (;;) {
            const int peer = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer < 0)
                return;
            char buffer[4096];
            ssize_t received;
            while ((received = ::recv(peer, buffer, sizeof buffer, 0)) > 0) {
                if (std::memchr(buffer, '\n', static_cast<std::size_t>(received)))
                    break;
            }
            (void)::send(peer, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(peer);
        }
    }

    std::string m_folder;
    std::string m_path;
    int m_listener = -1;
    std::thread m_thread;
};

ReplyServer *server = nullptr;

void rawRequest(benchmark::State &state)
{
    const HerdrEndpoint endpoint = HerdrEndpoint::unixSocket(server->path());
    const JSONValue params = JSONValue::Object{};
    for (auto _ : state) {
        JSONValue result = performRequest(endpoint, std::nullopt, "ping", params);
        benchmark::DoNotOptimize(result);
    }
}

// Iterates inside one running event loop, as requests run in the application.
Task<> requestRounds(HerdrClient *client, benchmark::State *state, QEventLoop *loop)
{
    for (auto _ : *state) {
        std::string method = "ping";
        JSONValue params = JSONValue::Object{};
        Task<JSONValue> pending = client->request(std::move(method), std::move(params));
        JSONValue result = co_await pending;
        benchmark::DoNotOptimize(result);
    }
    loop->quit();
}

void awaitedRequest(benchmark::State &state)
{
    HerdrClient client(HerdrEndpoint::unixSocket(server->path()));
    QEventLoop loop;
    Task<> rounds = requestRounds(&client, &state, &loop);
    loop.exec();
}

BENCHMARK(rawRequest)->Name("RawRequest")->UseRealTime();
BENCHMARK(awaitedRequest)->Name("AwaitedRequest")->UseRealTime();

// Remembers the real time per iteration of each benchmark (the median when repeated), to print
// their ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            if (run.run_type == Run::RT_Iteration && !medians.contains(run.run_name.function_name))
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians.insert(run.run_name.function_name);
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
    std::set<std::string> medians;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    ReplyServer replyServer;
    server = &replyServer;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto raw = reporter.times.find("RawRequest");
    const auto awaited = reporter.times.find("AwaitedRequest");
    if (raw != reporter.times.end() && awaited != reporter.times.end() && raw->second > 0)
        std::printf("awaited / raw request time: %.2f (goal: at most 1.5)\n", awaited->second / raw->second);
    return 0;
}
