// The open vadoz as its panel draws it: the focused card of a pi ask with its answer row ("Type an
// answer…", Send) and "Answer in terminal", on screens from roomy to cramped, with few and many
// choices. Whatever the card and its shelf paint stays inside the shell, whose outline stays drawn
// all the way round; a shelf that grows on its own (the terminal disclosure opening) grows the panel.
#include "VelquinApp/Vadoz/VadozRootView.h"

#include "HerdrClient/Sessions/SelfTest.h"

#include "VelquinApp/AskDetail/AskDetailTestValues.h"
#include "VelquinApp/Expanded/ExpandedTestValues.h"
#include "VelquinApp/Expanded/ExpandedVadozSurface.h"
#include "VelquinApp/Vadoz/VadozControllerFakes.h"
#include "VelquinApp/Vadoz/VadozPanel.h"
#include "VelquinApp/Vadoz/VadozWindowController.h"
#include "VelquinApp/WidgetKit/PiChoiceRow.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"
#include "VelquinApp/WidgetKit/VadozSurfaceState.h"
#include "support/TestOutputFolder.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

namespace velquin {
namespace {

using namespace test;

const AgentRef asker{"local:default", "p1"};

// The setup's test alert, as a pi agent asks it: numbered choices and a row for an answer of one's own.
PendingInteraction piAsk(int choiceCount)
{
    std::vector<InteractionChoice> choices;
    for (int index = 0; index < choiceCount; ++index)
        choices.push_back(option(index == 0 ? "It works" : "Something looks wrong, option " + std::to_string(index),
                                 "Sends " + std::to_string(index + 1) + " to the scratch pane"));
    choices.push_back(option("Type something", std::nullopt, InteractionChoiceKind::textEntry));
    PendingInteraction result =
        detailPrompt(InteractionKind::question, "Did this alert reach you?", std::move(choices));
    result.capabilities = {InteractionCapability::selectOne, InteractionCapability::enterText};
    return result;
}

class VadozRootViewTest : public ::testing::Test, protected VadozControllerFakes {
protected:
    void TearDown() override
    {
        if (controller)
            controller->tearDown();
    }

    // The panel on a screen whose usable part is `height` high, open on the ask's card.
    void open(int height, int choiceCount)
    {
        openPanel(QRectF(0, 0, 1024, height));
        showAsk(piAsk(choiceCount));
    }

    // The panel, still collapsed, on a screen of that size.
    void openPanel(const QRectF &screen)
    {
        screens.list = {plainScreen("DP-1", screen)};
        model.setPresentation(VadozPresentation::compact());
        makeController();
        controller->rootView()->setExpandedSurface(
            new ExpandedVadozSurface(model, model.commands(), controller->surfaceState(), timers, nullptr));
        controller->applyPresentation();
        controller->showPanel();
        controller->observePresentation();
    }

    // The asking agent blocked and its card open, with `ask` read, or none while it is being read.
    void showAsk(std::optional<PendingInteraction> ask)
    {
        InteractionAttentionDisplayModel item = agentItem("p1", "tmux", RollupStatus::blocked, "pi");
        model.display.items = {item};
        model.display.selectedItem = item;
        model.selection = asker;
        model.status = RollupStatus::blocked;
        model.surfaceKind = FocusedPaneSurfaceKind::blocked;
        model.interactionState = PaneInteractionState{};
        model.interactionState->phase = ask ? PaneInteractionPhase::idle : PaneInteractionPhase::reading;
        model.interactionState->interaction = ask;
        std::vector<std::int64_t> order;
        for (std::size_t index = 0; ask && index < ask->choices.size(); ++index)
            order.push_back(static_cast<std::int64_t>(index));
        model.recommendedOrder = ask ? std::optional(orderOf(order, 0)) : std::nullopt;
        model.sizingIdentity = "local:default/p1:blocked:" + (ask ? ask->fingerprint().rawValue : "none");
        model.agents = 1;
        model.setPresentation(VadozPresentation::focused({VadozExpansionOrigin::automatic, false}));
        model.notify();
        settle();
    }

    // A size change climbs the nested layouts one posted event per level, then the heights are
    // measured and the panel placed, each a turn of its own.
    static void settle()
    {
        for (int turn = 0; turn < 40; ++turn)
            QApplication::processEvents();
    }

    QImage picture(const QString &name) const
    {
        const QImage image = controller->panel()->grab().toImage();
        EXPECT_TRUE(image.save(test::outputFolder(QStringLiteral("Vadoz")) + "/" + name)) << name.toStdString();
        return image;
    }

    // Rows of the shell's left edge and columns of its bottom edge, away from the rounded corners,
    // where the picture shows the surface's own fill in place of the outline.
    static std::vector<QPoint> edgeWithoutOutline(const QImage &image, const QRect &shell)
    {
        const auto isPlainSurface = [&](int x, int y) {
            return QColor(image.pixel(x, y)).rgb() == VadozPalette::surface().rgb();
        };
        std::vector<QPoint> missing;
        for (int y = shell.top() + 24; y < shell.bottom() - 24; ++y)
            if (isPlainSurface(shell.left(), y))
                missing.emplace_back(shell.left(), y);
        for (int x = shell.left() + 24; x < shell.right() - 24; ++x)
            if (isPlainSurface(x, shell.bottom()))
                missing.emplace_back(x, shell.bottom());
        return missing;
    }
};

TEST_F(VadozRootViewTest, TheAnswerRowStaysInsideTheOutlinedSurfaceAtEveryHeight)
{
    struct Case {
        const char *name;
        int screenHeight;
        int choices;
    };
    for (const Case &c :
         {Case{"roomy-two-choices", 768, 2}, Case{"short-two-choices", 600, 2}, Case{"roomy-many-choices", 768, 9},
          Case{"cramped-two-choices", 400, 2}, Case{"tiny-two-choices", 250, 2}}) {
        SCOPED_TRACE(c.name);
        open(c.screenHeight, c.choices);
        VadozRootView *root = controller->rootView();
        const QRect shell = root->shellRect().toAlignedRect();
        ASSERT_EQ(shell.height(), controller->panel()->height()) << "the shell fills the settled panel";
        EXPECT_EQ(shell.height(), static_cast<int>(controller->surfaceState().requestedExpandedHeight()));

        // The answer row is drawn, and inside the shell.
        auto *field = root->findChild<QLineEdit *>(QStringLiteral("pi-text-field"));
        ASSERT_NE(field, nullptr);
        const QRect fieldArea(field->mapTo(root, QPoint(0, 0)), field->size());
        if (c.screenHeight >= 400) {
            EXPECT_TRUE(field->isVisibleTo(root));
            EXPECT_TRUE(shell.contains(fieldArea)) << "the answer row lies outside the shell";
        }
        // Nothing of the content reaches past the shell's rounded outline.
        const QRegion clip = root->expandedSurface()->mask();
        EXPECT_FALSE(clip.isEmpty());
        EXPECT_TRUE(QRegion(0, 0, shell.width(), shell.height()).contains(clip.boundingRect()));
        EXPECT_FALSE(clip.contains(QPoint(0, shell.height() - 1))) << "the rounded bottom corner is not cut";
        EXPECT_TRUE(clip.contains(QPoint(shell.width() / 2, shell.height() - 2)));

        const QImage image = picture(QStringLiteral("panel-ask-%1.png").arg(QString::fromLatin1(c.name)));
        const std::vector<QPoint> missing = edgeWithoutOutline(image, shell);
        EXPECT_TRUE(missing.empty()) << missing.size() << " edge pixels without the outline, the first at "
                                     << missing.front().x() << "," << missing.front().y();
        controller->tearDown();
        controller.reset();
    }
}

TEST_F(VadozRootViewTest, OpeningAnswerInTerminalGrowsThePanelWithTheShelf)
{
    open(768, 2);
    const int before = controller->panel()->height();
    auto *toggle = controller->rootView()->findChild<QAbstractButton *>(QStringLiteral("terminal-fallback-toggle"));
    ASSERT_NE(toggle, nullptr);
    toggle->click();
    settle();
    picture(QStringLiteral("panel-ask-terminal-open.png"));

    VadozSurfaceState &surface = controller->surfaceState();
    EXPECT_GT(controller->panel()->height(), before) << "the panel kept the closed shelf's height";
    EXPECT_EQ(controller->panel()->height(), static_cast<int>(surface.requestedExpandedHeight()));
    // The card above the shelf keeps its full height: nothing needs scrolling on this screen.
    auto *scroll = controller->rootView()->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "the card was squeezed to scroll";
}

// The setup's own test alert on a full-HD screen, opened on its question at once or first while
// the prompt is being read: the card shows its question and every choice without scrolling, and
// no choice's title wraps beside empty room.
TEST_F(VadozRootViewTest, TheTestAlertShowsItsQuestionAndEveryChoiceWithoutScrolling)
{
    std::vector<InteractionChoice> choices;
    for (const SelfTest::Option &choice : SelfTest::options)
        choices.push_back(option(std::string(choice.label), std::string(choice.description)));
    choices.push_back(option("Type something.", std::nullopt, InteractionChoiceKind::textEntry));
    PendingInteraction ask = detailPrompt(InteractionKind::question, std::string(SelfTest::question), choices);
    ask.header = std::string(SelfTest::header);
    ask.capabilities = {InteractionCapability::selectOne, InteractionCapability::enterText};

    for (const bool readFirst : {false, true}) {
        SCOPED_TRACE(readFirst ? "read first" : "at once");
        openPanel(QRectF(0, 0, 1920, 1080));
        if (readFirst)
            showAsk(std::nullopt);
        showAsk(ask);
        picture(readFirst ? QStringLiteral("panel-test-alert-read-first.png") : QStringLiteral("panel-test-alert.png"));

        auto *content = controller->rootView()->findChild<QWidget *>(QStringLiteral("focused-content"));
        ASSERT_NE(content, nullptr);
        auto *scroll = qobject_cast<QScrollArea *>(content->parentWidget()->parentWidget());
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "the card needs scrolling";
        const QRect shown(scroll->viewport()->mapTo(controller->panel(), QPoint(0, 0)), scroll->viewport()->size());
        const QList<PiChoiceRow *> rows = scroll->findChildren<PiChoiceRow *>();
        ASSERT_EQ(rows.size(), static_cast<qsizetype>(choices.size()));
        for (const PiChoiceRow *row : rows) {
            const QString title = row->labelText()->text();
            EXPECT_TRUE(shown.contains(QRect(row->mapTo(controller->panel(), QPoint(0, 0)), row->size())))
                << title.toStdString() << " is cut";
            EXPECT_LT(row->labelText()->height(), 2 * row->labelText()->fontMetrics().lineSpacing())
                << title.toStdString() << " wraps";
        }
        controller->tearDown();
        controller.reset();
    }
}

} // namespace
} // namespace velquin
