// The collapsed pill is repainted every second and on every model change, and the window controller
// computes a geometry and a height estimate on every placement: both must stay far below a frame.
#include "VelquinApp/Runtime/SessionRegistry.h"
#include "VelquinApp/Vadoz/VadozGeometry.h"
#include "VelquinApp/Vadoz/VadozRootView.h"
#include "VelquinApp/Vadoz/VadozSurfaceState.h"
#include "VelquinApp/ViewModel/VadozModel.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <cstdlib>

namespace velquin {
namespace {

class StillModel final : public QObject, public VadozModel {
    Q_OBJECT

public:
    QObject *hostObject() override { return this; }
    const VadozPresentation &presentation() const override { return m_presentation; }
    void setPresentation(VadozPresentation presentation) override { m_presentation = presentation; }
    void setSentReceipts(std::unordered_map<AgentRef, SentReceipt>) override {}
    SessionRegistry &registry() const override { return *m_registry; }
    void toggle() override {}
    std::optional<std::string> selectedFocusedSizingIdentity() const override { return std::nullopt; }
    std::optional<PaneInteractionState> selectedInteractionState() const override { return std::nullopt; }
    FocusedPaneSurfaceKind selectedFocusedSurfaceKind() const override { return FocusedPaneSurfaceKind::unknown; }
    std::int64_t agentCount() const override { return 4; }
    SessionRuntime::Connection connection() const override { return SessionRuntime::Connection::connected; }
    bool hotkeyConflict() const override { return false; }
    const std::optional<JumpNotice> &jumpNotice() const override { return m_notice; }
    std::optional<UpdateManifest> pendingUpdate() const override { return std::nullopt; }
    RollupStatus overallStatus() const override { return RollupStatus::working; }
    CompactSignalSnapshot compactSignalSnapshot() const override { return {RollupStatus::working, 4, std::nullopt, 1}; }
    TimePoint now() const override { return std::chrono::system_clock::now(); }

signals:
    void changed();

private:
    VadozPresentation m_presentation = VadozPresentation::compact();
    std::optional<JumpNotice> m_notice;
    std::unique_ptr<SessionRegistry> m_registry = std::make_unique<SessionRegistry>();
};

void BM_CollapsedPillRepaint(benchmark::State &state)
{
    StillModel model;
    QtViewTimers timers;
    const bool revealed = state.range(0) != 0;
    VadozSurfaceState surface({190, 520, 420, 0}, true,
                              revealed ? CompactIndicatorMode::alwaysShow : CompactIndicatorMode::revealOnHover,
                              timers);
    VadozRootView root(model, surface, timers);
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

#include "VadozBench.moc"
