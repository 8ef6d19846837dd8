// What a large session.snapshot reply costs the main thread: the CPU time of the thread that runs
// the event loop for one whole request through HerdrClient (reading, parsing where it happens,
// dropping the result), against parsing the same reply on the calling thread, as every reply was
// before long ones moved to the client's pool. Goal: under 50 ms for a reply of 16 MB, which is
// past the reply limit and refused, and for one just under the limit, which is parsed.
// Iteration times are main-thread CPU times; real_ms is the wall time of the request.

#include "HerdrClient/Protocol/HerdrClient.h"
#include "HerdrClient/Protocol/RequestExchange.h"
#include "HerdrClient/Protocol/SocketConnection.h"
#include "bench/support/QtBenchmarkMain.h"
#include "bench/support/ReplyLineServer.h"
#include "bench/support/ThreadCPUTime.h"

#include <benchmark/benchmark.h>

#include <QEventLoop>

#include <time.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace {

using namespace velquin;

// A snapshot reply of about `bytes` bytes: panes of herdr's shape, many of them.
std::string snapshotReply(std::size_t bytes)
{
    std::string reply = R"({"id":"1","result":{"snapshot":{"workspaces":[],"tabs":[],"panes":[)";
    for (int pane = 0; reply.size() + 400 < bytes; ++pane) {
        if (pane > 0)
            reply += ',';
        const std::string id = std::to_string(pane);
        reply += R"({"pane_id":"p_)" + id + R"(","workspace_id":"w_1","tab_id":"t_)" + std::to_string(pane / 4) +
                 R"(","focused":false,"cwd":"/home/ann/src/project-)" + id +
                 R"(","agent":"claude","agent_status":"working","title":"Editing src/module_)" + id +
                 R"(.ts and running the tests","revision":)" + id + R"(,"tokens":{"nh_parent":"p_0"}})";
    }
    reply += "]}}}\n";
    return reply;
}

std::map<std::size_t, std::string> &replies()
{
    static std::map<std::size_t, std::string> cache;
    return cache;
}

const std::string &replyOf(std::size_t bytes)
{
    std::string &reply = replies()[bytes];
    if (reply.empty())
        reply = snapshotReply(bytes);
    return reply;
}

std::size_t servedSize = 0;

Task<> oneRequest(HerdrClient *client, QEventLoop *loop, bool *failed)
{
    std::string method = "session.snapshot";
    JSONValue params = JSONValue::Object{};
    Task<JSONValue> pending = client->request(std::move(method), std::move(params));
    try {
        JSONValue result = co_await pending;
        benchmark::DoNotOptimize(result);
    } catch (...) {
        *failed = true;
    }
    loop->quit();
}

void requestThroughClient(benchmark::State &state)
{
    const auto bytes = static_cast<std::size_t>(state.range(0));
    replyOf(bytes);
    servedSize = bytes;
    bench::ReplyLineServer server([](const std::string &) { return replyOf(servedSize); });
    HerdrClient client(HerdrEndpoint::unixSocket(server.path()));
    double realSeconds = 0;
    bool failed = false;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        const double cpuStarted = bench::threadCPUSeconds();
        QEventLoop loop;
        Task<> request = oneRequest(&client, &loop, &failed);
        if (!request.isReady())
            loop.exec();
        state.SetIterationTime(bench::threadCPUSeconds() - cpuStarted);
        realSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    state.counters["real_ms"] = realSeconds * 1000 / static_cast<double>(state.iterations());
    state.counters["refused"] = failed ? 1 : 0;
}

// The whole reply parsed where the main thread would have parsed it, and its result dropped there.
void parseOnTheCallingThread(benchmark::State &state)
{
    const std::string &reply = replyOf(static_cast<std::size_t>(state.range(0)));
    const std::string line = reply.substr(0, reply.size() - 1);
    for (auto _ : state) {
        const double cpuStarted = bench::threadCPUSeconds();
        {
            RequestOutcome outcome = replyOutcome(line, "session.snapshot");
            benchmark::DoNotOptimize(outcome);
        }
        state.SetIterationTime(bench::threadCPUSeconds() - cpuStarted);
    }
}

constexpr long megabyte = 1'000'000;
constexpr long justUnderTheLimit = static_cast<long>(SocketConnection::defaultMaxLineLength) - 100'000;

BENCHMARK(requestThroughClient)
    ->Name("MainThreadPerRequest")
    ->Arg(4 * megabyte)
    ->Arg(justUnderTheLimit)
    ->Arg(16 * megabyte)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(parseOnTheCallingThread)
    ->Name("ParseOnTheCallingThread")
    ->Arg(4 * megabyte)
    ->Arg(16 * megabyte)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char **argv) { return velquin::bench::runBenchmarksInQtApplication(argc, argv); }
