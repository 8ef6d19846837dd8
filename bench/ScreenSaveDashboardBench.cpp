// Screen-saver frames: one 1920x1080 frame of each style, with 12 agents and with none, painted into
// an image as a host paints it each second, and the wallpaper style over a real picture. Goal in Release: each frame
// within 40 ms on one core.

#include "ScreenSaveKit/ScreenSaveLocations.h"
#include "ScreenSaveKit/ScreenSaveStatusView.h"
#include "bench/support/QtBenchmarkMain.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

using namespace velquin;

std::vector<ScreenSaveAgentSnapshot> agents(int count, TimePoint now)
{
    std::vector<ScreenSaveAgentSnapshot> result;
    for (int index = 0; index < count; ++index) {
        ScreenSaveAgentSnapshot agent;
        agent.id = "local:default/p" + std::to_string(index);
        if (index % 3 == 0)
            agent.sessionLabel = "build-box";
        agent.isRemote = index % 3 == 0;
        agent.taskTitle = "Refactor the session registry and its discovery loop, part " + std::to_string(index);
        agent.agentName = index % 2 == 0 ? "claude" : "codex";
        agent.modelName = "opus";
        agent.workspaceLabel = "velquin";
        agent.tabTitle = "tab " + std::to_string(index % 7);
        agent.status = static_cast<ScreenSaveStatus>(index % 5);
        agent.stateText = "Editing the dashboard";
        agent.activeSince = now - std::chrono::seconds(index * 97);
        result.push_back(agent);
    }
    return result;
}

void BM_ScreenSaveFrame(benchmark::State &state)
{
    const auto style = static_cast<ScreenSaveStyleID>(state.range(0));
    const int agentCount = int(state.range(1));
    TimePoint now = std::chrono::system_clock::now();
    // The wallpaper style draws its fallback here: no picture is cached in the benchmark's folder.
    const ScreenSaveConfiguration configuration(style);
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        now += std::chrono::milliseconds(50); // every frame is a new moment of the animation
        const ScreenSaveStatusView view(
            ScreenSaveSnapshot(now, ScreenSaveConnection::connected, agents(agentCount, now)), configuration, now,
            std::nullopt, 0, 1, std::string("/nonexistent"));
        QPainter painter(&frame);
        view.paint(painter, QRectF(0, 0, 1920, 1080), false);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_ScreenSaveFrame)
    ->ArgNames({"style", "agents"})
    ->ArgsProduct({{int(ScreenSaveStyleID::classic), int(ScreenSaveStyleID::aurora),
                    int(ScreenSaveStyleID::currentWallpaper)},
                   {12, 0}})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// The wallpaper style over a 4K desktop picture: decoded and scaled on the first frame only.
void BM_ScreenSaveWallpaperFrame(benchmark::State &state)
{
    std::string folder = "/tmp/velquin-bench-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path pictures = ScreenSaveWallpaperCacheLocation::directoryURL(folder);
    std::filesystem::create_directories(pictures);
    QImage desktop(3840, 2160, QImage::Format_RGB32);
    desktop.fill(QColor(60, 90, 140));
    desktop.save(QString::fromStdString((pictures / "1.jpg").string()), "JPG");
    const ScreenSaveConfiguration configuration(ScreenSaveStyleID::currentWallpaper, {{"1", 0, "1.jpg"}});
    const int agentCount = int(state.range(0));
    TimePoint now = std::chrono::system_clock::now();
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    {
        // The first frame decodes and scales the picture; the frames measured reuse it.
        QPainter painter(&frame);
        ScreenSaveStatusView(ScreenSaveSnapshot::unavailable(now), configuration, now, std::string("1"), 0, 1,
                             std::filesystem::path(folder))
            .paint(painter, QRectF(0, 0, 1920, 1080), false);
    }
    for (auto _ : state) {
        now += std::chrono::milliseconds(50);
        const ScreenSaveStatusView view(
            ScreenSaveSnapshot(now, ScreenSaveConnection::connected, agents(agentCount, now)), configuration, now,
            std::string("1"), 0, 1, std::filesystem::path(folder));
        QPainter painter(&frame);
        view.paint(painter, QRectF(0, 0, 1920, 1080), false);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ScreenSaveWallpaperFrame)
    ->ArgName("agents")
    ->Arg(12)
    ->Arg(0)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return velquin::bench::runBenchmarksInQtApplication<QGuiApplication>(argc, argv);
}
