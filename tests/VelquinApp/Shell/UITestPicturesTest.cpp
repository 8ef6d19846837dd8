// The automation pictures: the visible vadoz panel on dark grey, the attention board and the
// keyboard list rendered off screen. Each is written to the test output folder to be looked at.
#include "VelquinApp/Shell/UITestPictures.h"

#include "VelquinApp/Expanded/ExpandedTestValues.h"
#include "VelquinApp/Expanded/ExpandedVadozSurface.h"
#include "VelquinApp/Settings/InMemoryUserDefaultsStore.h"
#include "VelquinApp/Settings/Settings.h"
#include "VelquinApp/Vadoz/VadozControllerFakes.h"
#include "VelquinApp/Vadoz/VadozPanel.h"
#include "VelquinApp/Vadoz/VadozRootView.h"
#include "VelquinApp/Vadoz/VadozWindowController.h"
#include "VelquinApp/ViewModel/ViewModelTestSupport.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"
#include "support/ScreenFixture.h"
#include "support/TestOutputFolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>

#include <filesystem>

#include <sys/stat.h>

namespace velquin {
namespace {

namespace fs = std::filesystem;
using namespace test;
using viewmodeltest::ModelFixture;
using viewmodeltest::pane;
using viewmodeltest::worker;

fs::path outputFolder() { return fs::path(test::outputFolder(QStringLiteral("UITest")).toStdString()); }

// A fresh picture file in the output folder.
fs::path pictureFile(const std::string &name)
{
    // A picture left by an earlier run would break the checks that no file was written, and could
    // let a failed write pass for a good one. Removing a file that does not exist is no error.
    const fs::path file = outputFolder() / name;
    fs::remove(file);
    return file;
}

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky. A
// file that cannot be read for its status gives 0, which never equals the 0600 the tests expect.
mode_t modeOf(const fs::path &file)
{
    struct stat status {};
    return ::stat(file.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

// A file that does not exist or cannot be decoded gives a null image of size 0 by 0, not an
// exception, so the tests check the size or isNull themselves.
QImage load(const fs::path &file) { return QImage(QString::fromStdString(file.string())); }

// Compares whole pixels, alpha included. An image without width passes, because the loop never
// runs, so a size check has to stand beside this one.
bool rowIsAll(const QImage &image, int y, QRgb colour)
{
    for (int x = 0; x < image.width(); ++x) {
        if (image.pixel(x, y) != colour)
            return false;
    }
    return true;
}

const QRgb darkGrey = qRgb(33, 33, 33);

// The controller is built in start and not in SetUp, so a test can fill the model first or look at
// the state in which no panel exists at all.
class PanelPictureTest : public ::testing::Test, protected VadozControllerFakes {
protected:
    void SetUp() override { screens.list = {plainScreen("DP-1", QRectF(0, 0, 1000, 800), 30)}; }
    void TearDown() override
    {
        // A test that ends before start has run has no controller to take down.
        if (controller)
            controller->tearDown();
    }

    // The expanded surface is in place before the presentation is applied and the panel shown. The
    // last step lets the events queued by showing the panel run, so a picture taken next finds it
    // laid out.
    void start()
    {
        makeController();
        controller->rootView()->setExpandedSurface(
            new ExpandedVadozSurface(model, model.commands(), controller->surfaceState(), timers, nullptr));
        controller->applyPresentation();
        controller->showPanel();
        controller->observePresentation();
        settle();
    }
    // Handling events can queue new ones, as a resize queues a repaint, so one turn may not be
    // enough. This does not move the fixture's `timers`; work that waits on them needs an advance
    // as well.
    static void settle()
    {
        for (int turn = 0; turn < 5; ++turn)
            QApplication::processEvents();
    }
};

TEST_F(PanelPictureTest, WithoutAVisiblePanelThereIsNoPicture)
{
    // Covers two ways to have nothing to draw: before start there is no panel, and after it there
    // is one that is hidden. Both must return false and leave no file behind.
    const fs::path file = pictureFile("panel-none.png");
    EXPECT_FALSE(UITestPictures::snapshotPanel(file));
    EXPECT_FALSE(fs::exists(file));

    start();
    controller->panel()->hide();
    EXPECT_FALSE(UITestPictures::snapshotPanel(file)) << "a hidden panel does not count";
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(PanelPictureTest, TheVisiblePanelIsDrawnOverDarkGreyAtItsPixelSize)
{
    // Set before start, so that the panel already appears with these values.
    model.agents = 4;
    model.snapshot.status = RollupStatus::blocked;
    start();
    const fs::path compact = pictureFile("panel-compact.png");
    ASSERT_TRUE(UITestPictures::snapshotPanel(compact));
    const QImage pill = load(compact);
    // A widget's size is in logical units, so the device pixel ratio turns it into picture pixels:
    // 300 by 40 at a ratio of 2 would be 600 by 80.
    const QSize pixels = controller->panel()->size() * controller->panel()->devicePixelRatio();
    EXPECT_EQ(pill.size(), pixels);
    // Read and write for the owner, nothing for anyone else.
    EXPECT_EQ(modeOf(compact), 0600u);
    // Rows count from 0, so this is the last one. The grey shows only where the panel leaves its
    // own pixels clear.
    EXPECT_TRUE(rowIsAll(pill, pill.height() - 1, darkGrey)) << "the clear strip under the pill";

    model.board.needsYou = {
        boardRow("p1", "checkout", AttentionBoardRow::Tone::hot, "needs input", "Run npm test with coverage?")};
    model.board.rest = {boardRow("p2", "billing-api", AttentionBoardRow::Tone::amber, "working", "Writing tests"),
                        boardRow("p3", "docs", AttentionBoardRow::Tone::green, "finished", "Updated the guide")};
    // The display list has to hold the same agents as the board. One row from needsYou and two
    // from rest give the three that `agents` is set to next.
    for (const auto *rows : {&model.board.needsYou, &model.board.rest})
        for (const AttentionBoardRow &row : *rows)
            model.display.items.push_back(row.item);
    model.agents = 3;
    model.setPresentation(VadozPresentation::overview());
    settle();
    // The card reports its measured height and the panel follows it.
    timers.advance(std::chrono::seconds(1));
    // The advance can change the panel's size, and the layout and paint events which follow from
    // that must run before the picture is taken.
    settle();
    const fs::path overview = pictureFile("panel-overview.png");
    ASSERT_TRUE(UITestPictures::snapshotPanel(overview));
    const QImage card = load(overview);
    // The panel's size is read again here, since it has changed since the compact picture.
    EXPECT_EQ(card.size(), controller->panel()->size() * controller->panel()->devicePixelRatio());
    EXPECT_GT(card.height(), pill.height());
    EXPECT_EQ(card.pixel(0, card.height() - 1), darkGrey) << "a rounded corner lets the grey through";
    EXPECT_FALSE(rowIsAll(card, card.height() / 2, darkGrey)) << "the card itself is drawn";
}

// Needs no controller or panel: the board is rendered straight from the fixture's view model.
class BoardPictureTest : public ::testing::Test, protected ModelFixture {};

TEST_F(BoardPictureTest, TheBoardIsDrawnOnTheSurfaceAtTwicePixelsAndFiveHundredTwentyWide)
{
    startWatching(1);
    const std::string screen = loadScreenFixture("screens/claude/bash-permission.txt");
    // The same text goes under both sources, so the prompt read does not depend on which one is
    // asked for.
    standIn(0).setPaneText("p1", "detection", screen, "text");
    standIn(0).setPaneText("p1", "visible", screen, "text");
    const std::vector<PaneInfo> panes{pane("p1", AgentStatus::blocked), pane("p2", AgentStatus::working, "codex"),
                                      pane("orch", AgentStatus::idle, "pi"), worker("w1", AgentStatus::working, "orch"),
                                      pane("p4", AgentStatus::done)};
    alertRound(0, panes);
    // The worker w1 is folded under orch until this call. Unfolded, the five panes give the five
    // rows that the height check counts on.
    model->toggleRootExpansion(agent(0, "orch"));

    const fs::path file = pictureFile("board.png");
    EXPECT_TRUE(UITestPictures::snapshotBoard(*model, file));
    const QImage image = load(file);
    ASSERT_FALSE(image.isNull());
    // 520 units at two pixels each.
    EXPECT_EQ(image.width(), 1040);
    // The bound works out at 400 pixels: two pixels per unit, five rows, 40 units a row.
    EXPECT_GT(image.height(), 2 * 5 * 40) << "five rows, each well over 40 px tall";
    EXPECT_EQ(modeOf(file), 0600u);
    const QRgb surface = VadozPalette::surface().rgb();
    EXPECT_EQ(image.pixel(4, 4), surface);
    EXPECT_TRUE(rowIsAll(image, image.height() - 2, surface)) << "the padding below the last row";
}

TEST_F(BoardPictureTest, AnEmptyBoardStillGivesAPicture)
{
    startWatching(1);
    const fs::path file = pictureFile("board-empty.png");
    EXPECT_TRUE(UITestPictures::snapshotBoard(*model, file));
    const QImage image = load(file);
    EXPECT_EQ(image.width(), 1040);
    // 56 pixels at two per unit are 28 units of padding, top and bottom together.
    EXPECT_EQ(image.height(), 56) << "the padding alone";
}

TEST(ShortcutsPictureTest, TheKeyboardListShowsEveryRowAndTheFeedbackInOrange)
{
    // The settings live in memory, so the changes below never reach a real settings store.
    Settings settings(std::make_shared<InMemoryUserDefaultsStore>());
    settings.setAgentGlobalHotkeysEnabled(true);
    settings.disable(AppShortcutID::deny);
    // An empty result means the chord was accepted. Together with the disabled deny and the
    // problem on pick1, the list then has rows in several different states to draw.
    ASSERT_EQ(
        settings.assign(GlobalKeyboardShortcut{1, GlobalKeyboardShortcut::controlBit, "/"}, AppShortcutID::approve),
        std::nullopt);
    settings.setAgentRegistrationProblems({{"pick1", "Ctrl+Alt+1 is taken by another program."}});
    settings.setShortcutFeedback("Use a key with Ctrl or Super, such as Super+Alt+S.");

    const fs::path file = pictureFile("shortcuts.png");
    EXPECT_TRUE(UITestPictures::snapshotShortcuts(settings, file));
    const QImage image = load(file);
    ASSERT_FALSE(image.isNull());
    // This picture follows the primary screen's ratio, unlike the board's fixed two pixels: at 1.5
    // it would be 1200 by 1500.
    const qreal scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    EXPECT_EQ(image.size(), (QSizeF(800, 1000) * scale).toSize());
    EXPECT_EQ(modeOf(file), 0600u);
    const QRgb window = QApplication::palette().color(QPalette::Window).rgb();
    // Covers the bottom 24 units: at a ratio of 2, rows 1952 to 1999 of 2000. Content that ran too
    // long would put other colours here. The assertion stops at the first bad row instead of
    // reporting each one.
    for (int y = image.height() - static_cast<int>(24 * scale); y < image.height(); ++y)
        ASSERT_TRUE(rowIsAll(image, y, window)) << "everything fits above the bottom padding; row " << y;
    // Looks for a range of colours and not one exact value, because smoothed text blends with the
    // background at its edges. The scan ends at the first match.
    bool orange = false;
    for (int y = 0; y < image.height() && !orange; ++y) {
        for (int x = 0; x < image.width() && !orange; ++x) {
            const QColor colour = image.pixelColor(x, y);
            orange = colour.red() > 200 && colour.green() > 100 && colour.green() < 180 && colour.blue() < 60;
        }
    }
    EXPECT_TRUE(orange) << "the feedback line";
    EXPECT_FALSE(settings.isCapturingShortcut()) << "no row records";
}

} // namespace
} // namespace velquin
