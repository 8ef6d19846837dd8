// One herdr request round trip to a local Unix socket: awaited through HerdrClient (a non-blocking
// socket watched by the main thread's event loop) beside the same exchange done synchronously on the
// calling thread. Prints the ratio; the awaited form should stay within 1.5 times the raw one.

#include "HerdrClient/Protocol/HerdrClient.h"
#include "HerdrClient/Protocol/RequestExchange.h"
#include "bench/support/ReplyLineServer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace {

using namespace velquin;

// herdr answers every connection's one line, then closes it.
constexpr std::string_view pingReply = "{\"id\":\"1\",\"result\":{\"protocol\":16}}\n";

bench::ReplyLineServer *server = nullptr;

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
    bench::ReplyLineServer replyServer([](const std::string &) { return std::string(pingReply); });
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
