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
#include <functional>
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

// The focused card of the blocked pane, open on a surface of the expanded vadoz's size.
struct OpenCard {
    explicit OpenCard(bool answersFollowPaintedFrames, bool onScreen)
    {
        herdr->snapshot = snapshotOfTen();
        herdr->screen = approval("0");
        model->setAnswersFollowPaintedFrames(answersFollowPaintedFrames);
        bench::runRound(runtime);
        model->selectPane(agent);
        spin([&] { return model->state()->card.interaction && model->state()->card.interaction->interaction; });

        surfaceState.setPresentation(model->state()->panel.presentation);
        if (!onScreen)
            root.setAttribute(Qt::WA_DontShowOnScreen);
        auto *stack = new QVBoxLayout(&root);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->addWidget(new ExpandedVadozSurface(*model, model->commands(), surfaceState, timers));
        root.resize(460, 900);
        root.show();
    }

    // Swaps the blocked pane's screen to the next approval, its status unchanged, and runs a poll
    // round.
    void swapAndRead()
    {
        ++turn;
        herdr->screen = approval(std::to_string(turn));
        herdr->snapshot = snapshotOfTen(turn + 1);
        bench::runRound(runtime);
    }

    // Calls `started` with the prompt of each read that differs from the one drawn before the swap.
    void onNewPromptRead(std::function<void(const InteractionFingerprint &)> started)
    {
        QObject::connect(
            &runtime.interactions(), &InteractionCoordinator::statesChanged, [this, started = std::move(started)] {
                const std::optional<PaneInteractionState> read = runtime.interactions().state(agent.paneID);
                if (!read || !read->interaction)
                    return;
                if (const std::optional<InteractionFingerprint> fingerprint = read->fingerprint();
                    fingerprint && fingerprint != drawnBefore)
                    started(*fingerprint);
            });
    }

    std::shared_ptr<bench::InstantHerdr> herdr = std::make_shared<bench::InstantHerdr>();
    std::unique_ptr<VadozViewModel> model = bench::inMemoryModel(herdr);
    SessionRuntime &runtime = *model->registry().runtimes().front();
    const AgentRef agent{"local:work", "p0"};
    QtViewTimers timers;
    VadozSurfaceState surfaceState{VadozGeometry{190, 460, 900, 0}, true, CompactIndicatorMode::revealOnHover, timers};
    QWidget root;
    std::optional<InteractionFingerprint> drawnBefore;
    int turn = 0;
};

void BM_CardFreshness(benchmark::State &state)
{
    OpenCard card(false, false);
    QImage frame(card.root.size(), QImage::Format_ARGB32_Premultiplied);

    // Started by the read that sees the new prompt, stopped once the card is drawn with it.
    QElapsedTimer sinceRead;
    std::optional<double> seconds;
    card.onNewPromptRead([&](const InteractionFingerprint &) {
        if (!sinceRead.isValid())
            sinceRead.start();
    });
    QObject::connect(card.model.get(), &VadozModel::changed, [&] {
        if (!sinceRead.isValid() || seconds || card.model->state()->card.drawn.fingerprint == card.drawnBefore)
            return;
        card.root.layout()->activate();
        card.root.render(&frame);
        seconds = static_cast<double>(sinceRead.nsecsElapsed()) / 1e9;
    });

    for (auto _ : state) {
        card.drawnBefore = card.model->state()->card.drawn.fingerprint;
        sinceRead.invalidate();
        seconds.reset();
        card.swapAndRead();
        spin([&] { return seconds.has_value(); });
        state.SetIterationTime(*seconds);
    }
}
BENCHMARK(BM_CardFreshness)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CardPainted(benchmark::State &state)
{
    OpenCard card(true, true);
    const auto painted = [&](const std::optional<InteractionFingerprint> &fingerprint) {
        return card.model->paintedPrompt() && card.model->paintedPrompt()->drawn.fingerprint == fingerprint;
    };
    spin([&] { return painted(card.model->state()->card.drawn.fingerprint); });

    // Started by the read that sees the new prompt, stopped once its frame is on the screen.
    std::optional<InteractionFingerprint> read;
    QElapsedTimer sinceRead;
    card.onNewPromptRead([&](const InteractionFingerprint &fingerprint) {
        if (!sinceRead.isValid()) {
            read = fingerprint;
            sinceRead.start();
        }
    });

    for (auto _ : state) {
        card.drawnBefore = card.model->state()->card.drawn.fingerprint;
        read.reset();
        sinceRead.invalidate();
        card.swapAndRead();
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
