// Card freshness: the time from the read that sees a new prompt to the open card drawn with it.
// One session of ten agents served by an in-memory herdr; the focused card shows a Bash approval
// of the blocked pane. Each iteration swaps the pane's screen to another approval with the status
// unchanged and runs a poll round; the clock starts when the interaction coordinator reports the
// new prompt and stops when the expanded surface has been redrawn (laid out and painted) with it.
// Goal in Release: under 50 ms.
//
// Card painted: the same swap, with the card on a shown window whose frames are followed as in the
// application; the clock stops when the frame showing the new prompt has been painted and flushed
// and the model holds it as the prompt on the screen, the only one a press or hot key may answer.
// Goal in Release: under 100 ms.

#include "HerdrClient/Actions/TerminalPresenting.h"
#include "HerdrClient/Interaction/InteractionCoordinator.h"
#include "HerdrClient/Protocol/RequestSending.h"
#include "HerdrClient/Protocol/Snapshot.h"
#include "HerdrClient/Support/Async/Sleeper.h"
#include "VelquinApp/Expanded/ExpandedVadozSurface.h"
#include "VelquinApp/ViewModel/VadozViewModel.h"
#include "VelquinApp/WidgetKit/VadozSurfaceState.h"
#include "VelquinApp/WidgetKit/ViewTimers.h"
#include "bench/support/InMemoryHerdr.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLayout>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

using namespace velquin;

// An approval whose second choice names the shard, so each one is a prompt of its own.
std::string approval(const std::string &shard)
{
    return "Bash command\n\n  npm run test\n\nDo you want to proceed?\n\u276F 1. Yes\n  2. No, skip shard " + shard +
           "\n";
}

// The blocked pane's revision moves with its screen, as herdr reports a pane that printed.
JSONValue snapshotOfTen(int revision = 1)
{
    Snapshot snapshot;
    for (int index = 0; index < 10; ++index) {
        PaneInfo pane;
        pane.paneID = "p" + std::to_string(index);
        pane.terminalID = "term-" + pane.paneID;
        pane.workspaceID = "ws";
        pane.tabID = "tab" + std::to_string(index);
        pane.agentStatus = index == 0 ? AgentStatus::blocked : AgentStatus::working;
        pane.revision = index == 0 ? revision : 1;
        pane.agent = "claude";
        snapshot.panes.push_back(pane);
    }
    return JSONValue::object({{"snapshot", snapshot.encode()}});
}

void spin(const std::function<bool()> &done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > 10'000)
            throw std::runtime_error("the card never showed the prompt");
        QCoreApplication::processEvents();
    }
}

void BM_CardFreshness(benchmark::State &state)
{
    auto herdr = std::make_shared<bench::InstantHerdr>();
    herdr->snapshot = snapshotOfTen();
    herdr->screen = approval("0");
    const std::unique_ptr<VadozViewModel> owned = bench::inMemoryModel(herdr);
    VadozViewModel &model = *owned;
    SessionRuntime &runtime = *model.registry().runtimes().front();
    bench::runRound(runtime);
    const AgentRef agent{"local:work", "p0"};
    model.selectPane(agent);
    spin([&] { return model.state()->card.interaction && model.state()->card.interaction->interaction; });

    QtViewTimers timers;
    VadozSurfaceState surfaceState(VadozGeometry{190, 460, 900, 0}, true, CompactIndicatorMode::revealOnHover, timers);
    surfaceState.setPresentation(model.state()->panel.presentation);
    auto *surface = new ExpandedVadozSurface(model, model.commands(), surfaceState, timers);
    QWidget root;
    root.setAttribute(Qt::WA_DontShowOnScreen);
    auto *stack = new QVBoxLayout(&root);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(surface);
    root.resize(460, 900);
    root.show();
    QImage frame(root.size(), QImage::Format_ARGB32_Premultiplied);

    // Started by the read that sees the new prompt, stopped once the card is drawn with it.
    std::optional<InteractionFingerprint> expected;
    QElapsedTimer sinceRead;
    std::optional<double> seconds;
    QObject::connect(&runtime.interactions(), &InteractionCoordinator::statesChanged, [&] {
        const std::optional<PaneInteractionState> read = runtime.interactions().state(agent.paneID);
        if (read && read->interaction && !sinceRead.isValid() &&
            read->fingerprint() != model.state()->card.drawn.fingerprint)
            sinceRead.start();
    });
    QObject::connect(&model, &VadozModel::changed, [&] {
        if (!sinceRead.isValid() || seconds || model.state()->card.drawn.fingerprint == expected)
            return;
        root.layout()->activate();
        root.render(&frame);
        seconds = static_cast<double>(sinceRead.nsecsElapsed()) / 1e9;
    });

    int turn = 0;
    for (auto _ : state) {
        herdr->screen = approval(std::to_string(++turn));
        herdr->snapshot = snapshotOfTen(turn + 1);
        expected = model.state()->card.drawn.fingerprint;
        sinceRead.invalidate();
        seconds.reset();
        bench::runRound(runtime);
        spin([&] { return seconds.has_value(); });
        state.SetIterationTime(*seconds);
    }
}
BENCHMARK(BM_CardFreshness)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CardPainted(benchmark::State &state)
{
    auto herdr = std::make_shared<bench::InstantHerdr>();
    herdr->snapshot = snapshotOfTen();
    herdr->screen = approval("0");
    const std::unique_ptr<VadozViewModel> owned = bench::inMemoryModel(herdr);
    VadozViewModel &model = *owned;
    model.setAnswersFollowPaintedFrames(true);
    SessionRuntime &runtime = *model.registry().runtimes().front();
    bench::runRound(runtime);
    const AgentRef agent{"local:work", "p0"};
    model.selectPane(agent);
    spin([&] { return model.state()->card.interaction && model.state()->card.interaction->interaction; });

    QtViewTimers timers;
    VadozSurfaceState surfaceState(VadozGeometry{190, 460, 900, 0}, true, CompactIndicatorMode::revealOnHover, timers);
    surfaceState.setPresentation(model.state()->panel.presentation);
    QWidget root;
    auto *stack = new QVBoxLayout(&root);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(new ExpandedVadozSurface(model, model.commands(), surfaceState, timers));
    root.resize(460, 900);
    root.show();
    const auto painted = [&](const std::optional<InteractionFingerprint> &fingerprint) {
        return model.paintedPrompt() && model.paintedPrompt()->drawn.fingerprint == fingerprint;
    };
    spin([&] { return painted(model.state()->card.drawn.fingerprint); });

    // Started by the read that sees the new prompt, stopped once its frame is on the screen.
    std::optional<InteractionFingerprint> before;
    std::optional<InteractionFingerprint> read;
    QElapsedTimer sinceRead;
    QObject::connect(&runtime.interactions(), &InteractionCoordinator::statesChanged, [&] {
        const std::optional<PaneInteractionState> now = runtime.interactions().state(agent.paneID);
        if (now && now->interaction && !sinceRead.isValid() && now->fingerprint() != before) {
            read = now->fingerprint();
            sinceRead.start();
        }
    });

    int turn = 0;
    for (auto _ : state) {
        herdr->screen = approval(std::to_string(++turn));
        herdr->snapshot = snapshotOfTen(turn + 1);
        before = model.state()->card.drawn.fingerprint;
        read.reset();
        sinceRead.invalidate();
        bench::runRound(runtime);
        spin([&] { return sinceRead.isValid() && painted(read); });
        state.SetIterationTime(static_cast<double>(sinceRead.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_CardPainted)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
