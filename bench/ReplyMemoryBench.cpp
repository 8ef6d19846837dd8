// What large herdr replies that are no snapshot leave in memory: a herdr answering every
// session.snapshot with a JSON array just under the reply limit, polled through HerdrClient as the
// session runtime polls (request, look for the snapshot, drop the result), eight times in a row,
// then no more. One case is an array of small numbers, whose parse stops at the bound on values;
// the other one of texts of 1000 bytes, which parses whole. Goals: the peak under 150 MB and, a
// second after the replies stop, the resident size back near where it was before (Release).
//
// Reported, never asserted (megabytes):
//   before_mb   VmRSS before the first reply
//   peak_mb     VmHWM over the replies
//   after_mb    VmRSS a second after the last reply
//   kept_mb     after_mb less before_mb

#include "HerdrClient/Protocol/HerdrClient.h"
#include "HerdrClient/Protocol/Snapshot.h"
#include "HerdrClient/Protocol/SocketConnection.h"
#include "HerdrClient/Support/Memory/FreedMemory.h"
#include "bench/support/ReplyLineServer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <fstream>
#include <string>
#include <string_view>

namespace {

using namespace velquin;

constexpr int repliesInARow = 8;

// A "Name:   <number> kB" line of /proc/self/status, in megabytes.
double megabytes(std::string_view name)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(name) && line.size() > name.size() && line[name.size()] == ':')
            return std::stod(line.substr(name.size() + 1)) / 1024.0;
    return 0;
}

// Restarts VmHWM from the current resident size, so the peak is the replies' own.
void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A JSON array as long as the limit allows less 100 kB, of `element` repeated, and its newline.
std::string arrayReply(const std::string &element)
{
    const std::size_t length = SocketConnection::defaultMaxLineLength - 100'000;
    std::string reply = "[";
    while (reply.size() + element.size() + 2 < length)
        reply += (reply.size() > 1 ? "," : "") + element;
    reply += "]\n";
    return reply;
}

Task<> pollOnce(HerdrClient *client, QEventLoop *loop)
{
    std::string method = "session.snapshot";
    JSONValue params = JSONValue::Object{};
    try {
        Task<JSONValue> pending = client->request(std::move(method), std::move(params));
        const JSONValue result = co_await pending;
        const JSONValue *member = result.member("snapshot");
        const Snapshot snapshot = (member ? *member : result).decode<Snapshot>();
        benchmark::DoNotOptimize(snapshot);
    } catch (...) {
    }
    loop->quit();
}

void waitFor(std::chrono::milliseconds time)
{
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

void largeRepliesThenQuiet(benchmark::State &state)
{
    const std::string reply = arrayReply(state.range(0) == 0 ? "0" : '"' + std::string(1000, 't') + '"');
    bench::ReplyLineServer server([&reply](const std::string &) { return reply; });
    HerdrClient client(HerdrEndpoint::unixSocket(server.path()));
    double before = 0;
    double peak = 0;
    double after = 0;
    for (auto _ : state) {
        waitFor(std::chrono::milliseconds(200));
        before = megabytes("VmRSS");
        resetPeakResident();
        for (int round = 0; round < repliesInARow; ++round) {
            QEventLoop loop;
            Task<> polling = pollOnce(&client, &loop);
            if (!polling.isReady())
                loop.exec();
        }
        waitFor(std::chrono::seconds(1));
        peak = megabytes("VmHWM");
        after = megabytes("VmRSS");
    }
    state.counters["before_mb"] = before;
    state.counters["peak_mb"] = peak;
    state.counters["after_mb"] = after;
    state.counters["kept_mb"] = after - before;
}

BENCHMARK(largeRepliesThenQuiet)
    ->Name("LargeRepliesThenQuiet")
    ->ArgName("texts")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    // As the app does when it starts.
    velquin::returnLargeBlocksWhenFreed();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
