#include "VelquinApp/AskDetail/IdlePromptShelf.h"
#include "VelquinApp/AskDetail/WorkingAgentActionShelf.h"
#include "VelquinApp/AskDetail/WorkingOutputPreview.h"

#include "VelquinApp/AskDetail/AskDetailWidgetSupport.h"
#include "VelquinApp/Vadoz/VadozFakes.h"
#include "VelquinApp/WidgetKit/PlainTextLabel.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <memory>

namespace velquin {
namespace {

using test::click;
using test::named;

InteractionAttentionDisplayModel workingRow(std::string pane, std::string agentName)
{
    return InteractionAttentionDisplayModel({.paneID = std::move(pane),
                                             .sessionID = "local",
                                             .sessionLabel = std::nullopt,
                                             .isRemote = false,
                                             .taskTitle = "fix the build",
                                             .agentName = std::move(agentName),
                                             .modelName = std::nullopt,
                                             .workspaceLabel = "velquin",
                                             .tabTitle = "build",
                                             .status = RollupStatus::working,
                                             .state = std::nullopt,
                                             .completionSummary = std::nullopt,
                                             .activeSince = std::nullopt,
                                             .now = TimePoint{std::chrono::seconds(100)},
                                             .isSelected = true});
}

bool visible(QWidget *root, const char *name)
{
    auto *widget = root->findChild<QWidget *>(QString::fromLatin1(name));
    return widget != nullptr && widget->isVisible();
}

class ActivityShelvesTest : public ::testing::Test {
protected:
    template <typename View>
    View &show(View *view, int margin = 0)
    {
        frame = std::make_unique<test::CardFrame>(view, 420, margin);
        return *view;
    }
    void save(const char *name)
    {
        EXPECT_TRUE(frame->picture().save(
            QStringLiteral("%1/%2.png").arg(test::askDetailOutputFolder(), QString::fromLatin1(name))));
    }

    test::FakeVadozModel model;
    std::unique_ptr<test::CardFrame> frame;
};

TEST_F(ActivityShelvesTest, IdleShelfEditsTheDraftAndSendsOnlyWhenTheModelAllows)
{
    IdlePromptShelf &shelf = show(new IdlePromptShelf(model, model));
    auto *field = named<QPlainTextEdit>(&shelf, "idle-prompt-field");
    auto *send = named<QPushButton>(&shelf, "idle-prompt-send");
    ASSERT_NE(field, nullptr);
    ASSERT_NE(send, nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(field->hasFocus()) << "the field takes focus when shown";
    EXPECT_EQ(send->toolTip(), PlainTextLabel::toolTip(QStringLiteral("Send new task")));

    QTest::keyClicks(field, QStringLiteral("run the tests"));
    EXPECT_EQ(model.prompt, "run the tests");
    EXPECT_FALSE(send->isEnabled());
    click(send);
    EXPECT_EQ(model.idlePromptSends, 0);

    model.canSendPrompt = true;
    model.sendTaskLabel = "\u2318\u21A9";
    model.notify();
    EXPECT_TRUE(send->isEnabled());
    EXPECT_EQ(send->toolTip(), PlainTextLabel::toolTip(QStringLiteral("Send new task (\u2318\u21A9)")));
    click(send);
    EXPECT_EQ(model.idlePromptSends, 1);
    save("idle-shelf-ready");

    PaneActivityState activity;
    activity.paneID = "p1";
    activity.promptPhase = PanePromptPhase::sending;
    model.activity = activity;
    model.canSendPrompt = false;
    model.notify();
    EXPECT_FALSE(field->isEnabled());
    EXPECT_TRUE(visible(&shelf, "idle-prompt-sending"));
    EXPECT_FALSE(visible(&shelf, "idle-prompt-error"));
    save("idle-shelf-sending");

    activity.promptPhase = PanePromptPhase::idle;
    activity.promptError = "This agent is no longer idle. Nothing was sent. <b>not bold</b>";
    model.activity = activity;
    model.notify();
    EXPECT_TRUE(field->isEnabled());
    EXPECT_EQ(field->toPlainText(), QStringLiteral("run the tests")) << "a refusal leaves the draft";
    EXPECT_FALSE(visible(&shelf, "idle-prompt-sending"));
    ASSERT_TRUE(visible(&shelf, "idle-prompt-error"));
    auto *error = named<QLabel>(&shelf, "idle-prompt-error");
    EXPECT_EQ(error->textFormat(), Qt::PlainText);
    EXPECT_TRUE(error->text().endsWith(QStringLiteral("Nothing was sent. <b>not bold</b>")));
    save("idle-shelf-refused");
}

TEST_F(ActivityShelvesTest, InterruptAsksInTheShelfAndSendsOnceOnConfirmation)
{
    const InteractionAttentionDisplayModel row = workingRow("p1", "claude");
    model.selection = row.ref;
    model.interruptible.insert(row.ref);
    WorkingAgentActionShelf &shelf = show(new WorkingAgentActionShelf(model, model, row));
    auto *interrupt = named<QPushButton>(&shelf, "interrupt-agent");
    ASSERT_NE(interrupt, nullptr);
    EXPECT_TRUE(interrupt->isEnabled());
    EXPECT_FALSE(visible(&shelf, "interrupt-confirmation"));
    save("working-shelf");

    click(interrupt);
    EXPECT_TRUE(model.interrupted.empty()) << "the shelf's button only asks";
    ASSERT_TRUE(visible(&shelf, "interrupt-confirmation"));
    EXPECT_EQ(named<QLabel>(&shelf, "interrupt-confirmation-message")->text(),
              QStringLiteral("This sends Escape once to claude in velquin. It may stop the current command or "
                             "response, but it does not terminate the Herdr session or terminal."));
    frame->fit();
    save("working-shelf-confirming");
    click(named(&shelf, "interrupt-cancel"));
    EXPECT_FALSE(visible(&shelf, "interrupt-confirmation"));
    EXPECT_TRUE(model.interrupted.empty());

    click(interrupt);
    QTest::keyClick(&shelf, Qt::Key_Escape);
    EXPECT_FALSE(shelf.isConfirmingInterrupt()) << "Escape closes it like Cancel";

    click(interrupt);
    click(named(&shelf, "interrupt-confirm"));
    EXPECT_EQ(model.interrupted, std::vector<AgentRef>{row.ref});
    EXPECT_FALSE(visible(&shelf, "interrupt-confirmation"));

    // In flight: the indicator shows and the button is off; a failure shows its text.
    model.interrupting.insert(row.ref);
    model.interruptible.clear();
    model.notify();
    EXPECT_TRUE(visible(&shelf, "interrupting-agent"));
    EXPECT_FALSE(interrupt->isEnabled());
    model.interrupting.clear();
    model.interruptFailures[row.ref] =
        "Couldn't confirm that pane p1 is still working because the herdr server closed the connection while "
        "the pane was being read. Nothing was sent.";
    model.notify();
    EXPECT_FALSE(visible(&shelf, "interrupting-agent"));
    EXPECT_TRUE(visible(&shelf, "interrupt-error"));
    frame->fit();
    save("working-shelf-failed");
}

TEST_F(ActivityShelvesTest, AnotherAgentsShelfStartsWithTheConfirmationClosed)
{
    const InteractionAttentionDisplayModel first = workingRow("p1", "claude");
    const InteractionAttentionDisplayModel second = workingRow("p2", "codex");
    model.interruptible = {first.ref, second.ref};
    model.interruptFailures[first.ref] = "first failed";
    model.selection = first.ref;
    WorkingAgentActionShelf &shelf = show(new WorkingAgentActionShelf(model, model, first));
    click(named(&shelf, "interrupt-agent"));
    ASSERT_TRUE(shelf.isConfirmingInterrupt());
    model.selection = second.ref;
    shelf.setItem(second);
    EXPECT_FALSE(shelf.isConfirmingInterrupt());
    EXPECT_FALSE(visible(&shelf, "interrupt-error")) << "errors are looked up by the agent's ref";
    click(named(&shelf, "interrupt-agent"));
    click(named(&shelf, "interrupt-confirm"));
    EXPECT_EQ(model.interrupted, std::vector<AgentRef>{second.ref});
}

TEST_F(ActivityShelvesTest, PreviewShowsOutputStatusAndRetry)
{
    PaneActivityState state;
    state.paneID = "p1";
    WorkingOutputPreview &preview = show(new WorkingOutputPreview(model, std::nullopt), 14);
    EXPECT_TRUE(visible(&preview, "working-output-empty"));
    EXPECT_EQ(preview.findChild<QWidget *>(QStringLiteral("working-output-status")), nullptr);
    save("preview-empty");

    state.outputPhase = PaneOutputPhase::reading;
    preview.setState(state);
    EXPECT_TRUE(visible(&preview, "working-output-reading"));
    EXPECT_EQ(named<QLabel>(&preview, "working-output-status")->text(), QStringLiteral("Reading\u2026"));

    state.outputPhase = PaneOutputPhase::idle;
    state.recentOutput = "$ cargo test -p codex-core\n   Compiling codex-core v0.1.0 (/work/codex/codex-rs/core)\n"
                         "test suite::exec::runs_a_command_with_a_very_long_name_that_wraps_past_the_edge ... ok\n"
                         "<b>not bold</b>";
    state.outputReadAt = TimePoint{std::chrono::seconds(100)};
    state.outputError = "The pane could not be read: connection reset.";
    preview.setState(state);
    auto *output = named<QLabel>(&preview, "working-output-text");
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->textFormat(), Qt::PlainText);
    EXPECT_EQ(PlainTextLabel::text(output).toStdString(), *state.recentOutput);
    EXPECT_EQ(named<QLabel>(&preview, "working-output-status")->text(), QStringLiteral("recent"));
    click(named(&preview, "working-output-retry"));
    EXPECT_EQ(model.retries, 1);
    save("preview-output-error");
}

} // namespace
} // namespace velquin
