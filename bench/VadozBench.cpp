// The collapsed pill is repainted every second and on every model change, and the window controller
// computes a geometry and a height estimate on every placement: both must stay far below a frame.
#include "VelquinApp/Runtime/SessionRegistry.h"
#include "VelquinApp/Vadoz/VadozRootView.h"
#include "VelquinApp/ViewModel/VadozViewModel.h"
#include "VelquinApp/WidgetKit/VadozGeometry.h"
#include "VelquinApp/WidgetKit/VadozSurfaceState.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <cstdlib>

namespace velquin {
namespace {

void BM_CollapsedPillRepaint(benchmark::State &state)
{
    // A real model with no sessions: the pill draws its idle look.
    VadozViewModel model(std::nullopt);
    QtViewTimers timers;
    const bool revealed = state.range(0) != 0;
    VadozSurfaceState surface({190, 520, 420, 0}, true,
                              revealed ? CompactIndicatorMode::alwaysShow : CompactIndicatorMode::revealOnHover,
                              timers);
    VadozRootView root(model, model, surface, timers);
    root.resize(190, 12);
    QImage image(root.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        root.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_CollapsedPillRepaint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_GeometryAndHeightEstimate(benchmark::State &state)
{
    VadozScreenMetrics metrics;
    metrics.frame = QRectF(0, 0, 2560, 1440);
    metrics.visibleFrame = QRectF(0, 30, 2560, 1410);
    int agents = 0;
    for (auto _ : state) {
        const VadozGeometry geometry = VadozGeometry::fromMetrics(metrics);
        benchmark::DoNotOptimize(geometry.overviewHeight(agents % 12, 1, false));
        benchmark::DoNotOptimize(geometry.focusedHeight(agents % 6, true, true));
        ++agents;
    }
}
BENCHMARK(BM_GeometryAndHeightEstimate);

} // namespace
} // namespace velquin

int main(int argc, char **argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
