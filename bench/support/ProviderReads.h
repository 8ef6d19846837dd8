#pragma once

// Reads of one pane through ScreenInteractionProvider from a herdr stand-in, for the benchmarks of
// long pane texts: each iteration's time is the main thread's CPU time of one read (both pane.read
// requests, then everything done with the texts until the prompt and its fingerprint are in hand),
// and the counter real_ms its mean wall time.

#include "HerdrClient/Interaction/ScreenInteractionProvider.h"
#include "HerdrClient/Prompts/PromptClassifier.h"
#include "HerdrClient/Prompts/ScreenAdapterRegistry.h"
#include "HerdrClient/Protocol/HerdrClient.h"
#include "bench/support/ReplyLineServer.h"
#include "bench/support/ThreadCPUTime.h"

#include <benchmark/benchmark.h>

#include <QEventLoop>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velquin::bench {

// herdr's reply line to a pane.read that returned `text`.
inline std::string paneReadReply(const std::string &text)
{
    const JSONValue reply = JSONValue::object(
        {{"id", "1"}, {"result", JSONValue::object({{"read", JSONValue::object({{"text", text}})}})}});
    return reply.serialized() + "\n";
}

namespace detail {

inline Task<> readOnce(ScreenInteractionProvider *provider, QEventLoop *loop)
{
    std::string pane = "%3";
    std::optional<std::string> agent = "claude";
    Task<PendingInteraction> reading = provider->interaction(std::move(pane), std::move(agent), 1);
    PendingInteraction read = co_await reading;
    InteractionFingerprint fingerprint = read.fingerprint();
    benchmark::DoNotOptimize(fingerprint);
    loop->quit();
}

} // namespace detail

// Times the reads of Claude's pane "%3", the stand-in answering each request line with `reply`'s
// line for it.
inline void timeReadsThroughTheProvider(benchmark::State &state,
                                        std::function<std::string(const std::string &request)> reply)
{
    ReplyLineServer server(std::move(reply));
    auto client = std::make_shared<HerdrClient>(HerdrEndpoint::unixSocket(server.path()));
    ScreenInteractionProvider provider(client, PromptClassifier(ScreenAdapterRegistry::standard()));
    double realSeconds = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        const double cpuStarted = threadCPUSeconds();
        QEventLoop loop;
        Task<> read = detail::readOnce(&provider, &loop);
        if (!read.isReady())
            loop.exec();
        state.SetIterationTime(threadCPUSeconds() - cpuStarted);
        realSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    state.counters["real_ms"] = realSeconds * 1000 / static_cast<double>(state.iterations());
}

} // namespace velquin::bench
