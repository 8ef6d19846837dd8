#pragma once

// What the benchmarks that drive a real view model share: a herdr that answers from memory at
// once, a fixed clock, no terminal, and the model's options over them.

#include "HerdrClient/Actions/TerminalPresenting.h"
#include "HerdrClient/Protocol/RequestSending.h"
#include "HerdrClient/Support/Async/Sleeper.h"
#include "VelquinApp/ViewModel/VadozViewModel.h"

#include <QCoreApplication>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace velquin::bench {

class FixedClock final : public Clock {
public:
    TimePoint now() const override { return TimePoint(std::chrono::seconds(1'800'000'000)); }
};

// The snapshot as set; every pane reads as `screen`; every other request succeeds.
class InstantHerdr final : public RequestSending {
public:
    JSONValue snapshot;
    std::string screen = "Bash command\n\n  npm run test\n\nDo you want to proceed?\n\u276F 1. Yes\n  2. No\n";

    Task<JSONValue> request(std::string method, JSONValue, std::string) override
    {
        if (method == "session.snapshot")
            co_return snapshot;
        if (method == "pane.read")
            co_return JSONValue::object({{"read", JSONValue::object({{"format", "text"}, {"text", screen}})}});
        co_return JSONValue::object({{"ok", true}});
    }
};

class NoTerminal final : public TerminalPresenting {
public:
    Task<TerminalPresentation> present() override
    {
        co_return TerminalPresentation::unavailable(TerminalPresentationFailure::noSupportedTerminalRunning());
    }
};

// A model whose only session, "local:work", is served by `herdr` at the fixed clock.
inline std::unique_ptr<VadozViewModel> inMemoryModel(std::shared_ptr<InstantHerdr> herdr)
{
    const std::filesystem::path nowhere = std::filesystem::temp_directory_path() / "velquin-bench-no-home";
    auto clock = std::make_shared<FixedClock>();
    VadozViewModel::Options options;
    options.clock = clock;
    options.registry.runtimeServices.clock = clock;
    options.registry.runtimeServices.sleeper = std::make_shared<TimerSleeper>();
    options.registry.runtimeServices.requests = std::move(herdr);
    options.registry.runtimeServices.terminal = std::make_shared<NoTerminal>();
    options.registry.runtimeServices.ordwenDirectory = nowhere;
    options.registry.runtimeServices.homeDirectory = nowhere;
    options.registry.privateFolder = (std::filesystem::temp_directory_path() / "velquin-bench-rt").string();
    auto model = std::make_unique<VadozViewModel>(std::nullopt, std::move(options));
    const std::string socket = "/nonexistent/herdr.sock";
    model->registry().apply(
        {ResolvedSession{SessionDescriptor{SessionDescriptor::Kind::local("work"), socket, false, true},
                         HerdrEndpoint::unixSocket(socket)}});
    if (model->registry().runtimes().size() != 1)
        throw std::logic_error("the model should watch one session");
    return model;
}

// One poll round of the runtime, run to its end.
inline void runRound(SessionRuntime &runtime)
{
    bool done = false;
    auto driver = [](Task<> round, bool *finished) -> Task<> {
        co_await round;
        *finished = true;
    };
    Task<> running = driver(runtime.pollOnce(), &done);
    while (!done)
        QCoreApplication::processEvents();
}

} // namespace velquin::bench
