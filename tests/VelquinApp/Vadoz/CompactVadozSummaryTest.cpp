#include "VelquinApp/Vadoz/CompactVadozSummary.h"
#include "VelquinApp/Vadoz/CompactStatusBar.h"
#include "VelquinApp/Vadoz/VadozFakes.h"
#include "VelquinApp/Vadoz/VadozRootView.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"
#include "VelquinApp/WidgetKit/VadozSurfaceState.h"
#include "support/TestOutputFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <cmath>

namespace velquin {
namespace {

using test::FakeVadozModel;
using test::FakeViewTimers;
using namespace std::chrono_literals;

const VadozGeometry plain{190, 520, 420, 0};
const VadozGeometry notched{208, 520, 420, 32};

QString outputFolder() { return test::outputFolder(QStringLiteral("VadozPill")); }

bool near(QColor a, QColor b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The shell sits in a panel of its own size, as the window controller sizes it when collapsed.
class CompactPillTest : public ::testing::Test {
protected:
    void build(VadozGeometry geometry, CompactIndicatorMode mode = CompactIndicatorMode::revealOnHover)
    {
        root.reset();
        surface = std::make_unique<VadozSurfaceState>(geometry, false, mode, timers);
        root = std::make_unique<VadozRootView>(model, model, *surface, timers);
        root->resize(static_cast<int>(geometry.compactWidth), static_cast<int>(geometry.topContentInset + 12));
    }

    // The model's signal; views built afterwards draw it at once, built views glide there in 0.6 s.
    void prepare(RollupStatus status, std::int64_t count, std::int64_t triggerRevision = 1)
    {
        model.snapshot = {status, count, model.clock, triggerRevision};
        model.agents = count;
    }
    void show(RollupStatus status, std::int64_t count, std::int64_t triggerRevision = 1)
    {
        prepare(status, count, triggerRevision);
        root->summary()->refresh();
    }

    // What a person sees: the shell over a light desktop.
    QImage picture(int scale = 1) const
    {
        QImage image(root->size() * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(QColor(200, 200, 200));
        root->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    // The run of pixels of `colour` along the row at `y`.
    static int runWidth(const QImage &image, int y, const QColor &colour)
    {
        int width = 0;
        for (int x = 0; x < image.width(); ++x)
            width += near(image.pixelColor(x, y), colour) ? 1 : 0;
        return width;
    }

    FakeViewTimers timers;
    FakeVadozModel model;
    std::unique_ptr<VadozSurfaceState> surface;
    std::unique_ptr<VadozRootView> root;
};

TEST_F(CompactPillTest, ThePillsWidthAndColourFollowStatusAndCount)
{
    struct Case {
        RollupStatus status;
        std::int64_t count;
        QColor colour;
        int width;
    };
    const Case cases[] = {
        {RollupStatus::blocked, 1, VadozPalette::blocked(), 40},
        {RollupStatus::working, 2, VadozPalette::working(), 46},
        {RollupStatus::done, 5, VadozPalette::done(), 64},
        {RollupStatus::idle, 12, VadozPalette::idle(), 64},
        {RollupStatus::working, 0, VadozPalette::working(), 40},
    };
    for (const Case &c : cases) {
        prepare(c.status, c.count);
        build(plain);
        const QImage image = picture();
        // The capsule's ends are rounded and antialiased; its middle row is solid.
        EXPECT_NEAR(runWidth(image, 1, c.colour), c.width, 2) << static_cast<int>(c.status) << " " << c.count;
        EXPECT_TRUE(near(image.pixelColor(image.width() / 2, 1), c.colour));
        EXPECT_TRUE(near(image.pixelColor(4, 1), VadozPalette::vadozVoid())) << "the shell around the pill is black";
        EXPECT_TRUE(near(image.pixelColor(image.width() / 2, 8), QColor(200, 200, 200)))
            << "below the 3-pixel shell the desktop shows";
    }
}

TEST_F(CompactPillTest, AFadedSignalIsANarrowDimIdlePill)
{
    model.snapshot = {RollupStatus::done, 3, model.clock - 60s, 1};
    build(plain);
    EXPECT_EQ(root->summary()->style(), (CompactSignalStyle{RollupStatus::idle, 28, 0.3}));
    const QImage image = picture();
    const QColor dimIdle = QColor::fromRgbF(static_cast<float>(VadozPalette::idle().redF() * 0.3),
                                            static_cast<float>(VadozPalette::idle().greenF() * 0.3),
                                            static_cast<float>(VadozPalette::idle().blueF() * 0.3));
    EXPECT_TRUE(near(image.pixelColor(image.width() / 2, 1), dimIdle, 4))
        << image.pixelColor(image.width() / 2, 1).name().toStdString();
    EXPECT_NEAR(runWidth(image, 1, dimIdle), 28, 2);
}

TEST_F(CompactPillTest, NoAgentsNoUpdateTooltipAndLabel)
{
    build(plain);
    show(RollupStatus::unknown, 0, 0);
    EXPECT_EQ(root->summary()->toolTip().contains(QStringLiteral("herdr agents — click to expand")), true);
    EXPECT_EQ(root->summary()->accessibleName(), QStringLiteral("0 agents, overall status unknown, 0 need input"));
    model.update = UpdateManifest{"1.4.0<b>", std::nullopt, std::nullopt, "", "", ""};
    model.notify();
    EXPECT_TRUE(root->summary()->toolTip().contains(QStringLiteral("1.4.0&lt;b&gt;")))
        << "outside text is shown as written, never as markup";
}

// Polls publish many times a second while nothing the pill draws moves: an idle app must not repaint.
TEST_F(CompactPillTest, PublishingWhatIsAlreadyDrawnPaintsNothing)
{
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } counter;
    build(plain, CompactIndicatorMode::alwaysShow);
    prepare(RollupStatus::working, 3);
    root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
    QTest::qWait(20);
    root->summary()->installEventFilter(&counter);

    for (int round = 0; round < 5; ++round) {
        model.notify();
        model.refreshClock();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(counter.paints, 0);

    model.snapshot.count = 4;
    model.notify();
    QTRY_VERIFY(counter.paints > 0);
}

TEST_F(CompactPillTest, AClickTogglesAndEscapeCollapses)
{
    build(plain);
    show(RollupStatus::working, 1);
    QTest::mouseClick(root->summary(), Qt::LeftButton, {}, QPoint(95, 1));
    EXPECT_EQ(model.toggles, 1);

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(root.get(), &escape);
    EXPECT_TRUE(model.presentation().isCompact());
    EXPECT_EQ(model.receiptClears, 1) << "escape clears receipts even while compact";
}

TEST_F(CompactPillTest, BlockedPulsesThreeTimesAndANewTriggerRestartsIt)
{
    prepare(RollupStatus::blocked, 1, 1);
    build(plain);
    CompactStatusBar *bar = root->summary()->statusBar();
    std::vector<bool> seen;
    for (int step = 0; step < 8; ++step) {
        seen.push_back(bar->isPulsing());
        timers.advance(CompactStatusBar::pulseStep);
    }
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false, true, false, false, false}));

    show(RollupStatus::blocked, 2, 2);
    EXPECT_TRUE(bar->isPulsing()) << "a new blocked pane swells the pill again";
    timers.advance(CompactStatusBar::pulseStep / 2);
    show(RollupStatus::working, 2, 3);
    EXPECT_FALSE(bar->isPulsing()) << "blocked gave way: the pulse stops at once";
    EXPECT_EQ(timers.pendingCount(), 0u);
}

TEST_F(CompactPillTest, NoPulseUnderReduceMotion)
{
    build(plain);
    surface->setReduceMotion(true);
    show(RollupStatus::blocked, 1, 2);
    EXPECT_FALSE(root->summary()->statusBar()->isPulsing());
    EXPECT_EQ(timers.pendingCount(), 0u);
}

TEST_F(CompactPillTest, HoveringRevealsTheCountRowAndTheShellGrows)
{
    prepare(RollupStatus::working, 3);
    build(plain);
    surface->setReduceMotion(true);
    EXPECT_EQ(surface->visibleSize(), QSizeF(190, 3));
    surface->setCompactHovering(true);
    EXPECT_EQ(surface->visibleSize(), QSizeF(190, 12));
    EXPECT_FALSE(root->summary()->statusBar()->isVisible());
    const QImage image = picture();
    int dot = 0;
    for (int x = 0; x < image.width(); ++x)
        dot += near(image.pixelColor(x, 6), VadozPalette::working(), 30) ? 1 : 0;
    EXPECT_GE(dot, 3) << "the status dot shows in the working colour";
}

TEST_F(CompactPillTest, ScreenshotsOfEveryStatus)
{
    const QString folder = outputFolder();
    struct Case {
        const char *name;
        RollupStatus status;
        std::int64_t count;
        bool update;
    };
    const Case cases[] = {
        {"blocked", RollupStatus::blocked, 1, false}, {"working", RollupStatus::working, 3, true},
        {"done", RollupStatus::done, 2, false},       {"idle", RollupStatus::idle, 5, false},
        {"unknown", RollupStatus::unknown, 0, false},
    };
    for (const Case &c : cases) {
        for (const bool revealed : {false, true}) {
            model.update =
                c.update ? std::optional<UpdateManifest>(UpdateManifest{"1.4.0", {}, {}, "", "", ""}) : std::nullopt;
            prepare(c.status, c.count, 0);
            build(plain, revealed ? CompactIndicatorMode::alwaysShow : CompactIndicatorMode::revealOnHover);
            const QString file = QStringLiteral("%1/%2-%3.png")
                                     .arg(folder, QString::fromLatin1(c.name),
                                          revealed ? QStringLiteral("revealed") : QStringLiteral("bar"));
            EXPECT_TRUE(picture(6).save(file)) << file.toStdString();
        }
    }
    model.update.reset();
    prepare(RollupStatus::blocked, 2, 0);
    build(notched, CompactIndicatorMode::alwaysShow);
    EXPECT_TRUE(picture(6).save(folder + QStringLiteral("/notched-blocked-revealed.png")));
}

} // namespace
} // namespace velquin
