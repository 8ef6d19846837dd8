// The vadoz panel's focus on a real X display under openbox: driven through its ordinary paths
// (opened from the pill, a card with an answer row typed into, collapsed by a press outside, and a
// press on the collapsed pill that closes an open menu, the app's menu closing the panel that holds
// the keyboard), the program prints no Qt warning and the open panel takes the keyboard for its text
// field.

#include "Platform/Desktop/QtScreenProvider.h"
#include "Platform/X11/OpenboxSession.h"
#include "Platform/X11/X11DesktopWindows.h"
#include "Platform/X11/X11OutsideClickMonitor.h"
#include "VelquinApp/AskDetail/AskDetailTestValues.h"
#include "VelquinApp/Expanded/ExpandedTestValues.h"
#include "VelquinApp/Expanded/ExpandedVadozSurface.h"
#include "VelquinApp/Settings/InMemoryUserDefaultsStore.h"
#include "VelquinApp/Settings/Settings.h"
#include "VelquinApp/Vadoz/VadozFakes.h"
#include "VelquinApp/Vadoz/VadozPanel.h"
#include "VelquinApp/Vadoz/VadozRootView.h"
#include "VelquinApp/Vadoz/VadozWindowController.h"
#include "support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QWindow>

#include <cstdlib>
#include <string>
#include <vector>

namespace velquin {
namespace {

using namespace test;

constexpr const char *childVariable = "VELQUIN_VADOZ_FOCUS_X11_CHILD";

template <typename Condition>
bool eventually(Condition condition, int limitMilliseconds = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMilliseconds)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Pops `menu` up at `where` until it is on the screen: on a busy machine the press that came just
// before may still reach it and close it again.
bool popUp(QMenu &menu, QPoint where)
{
    return eventually([&] {
        if (!menu.isVisible())
            menu.popup(where);
        return menu.isVisible() && menu.windowHandle() != nullptr && menu.windowHandle()->isExposed();
    });
}

bool xdotool(const std::string &display, const QStringList &arguments)
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display));
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("xdotool"), arguments);
    return tool.waitForFinished(10000) && tool.exitCode() == 0;
}

bool click(const std::string &display, QPoint at)
{
    return xdotool(display, {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                             QStringLiteral("click"), QStringLiteral("1")});
}

// Every warning Qt or the program prints while the test runs.
std::vector<std::string> printedWarnings;
QtMessageHandler previousHandler = nullptr;

void recordWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        printedWarnings.push_back(message.toStdString());
    if (previousHandler != nullptr)
        previousHandler(type, context, message);
}

// A pi ask with a row for an answer of one's own.
PendingInteraction askWithAnswerRow()
{
    PendingInteraction ask = detailPrompt(InteractionKind::question, "Did this alert reach you?",
                                          {option("It works"), option("Something looks wrong"),
                                           option("Type something", std::nullopt, InteractionChoiceKind::textEntry)});
    ask.capabilities = {InteractionCapability::selectOne, InteractionCapability::enterText};
    return ask;
}

TEST(VadozPanelFocusOnX11Child, Run)
{
    const char *display = std::getenv("DISPLAY");
    if (std::getenv(childVariable) == nullptr || display == nullptr)
        GTEST_SKIP() << "runs only as the child of VadozPanelFocusOnX11Test";
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    previousHandler = qInstallMessageHandler(recordWarnings);

    FakeVadozModel model;
    Settings settings(std::make_shared<InMemoryUserDefaultsStore>());
    QtScreenProvider screens;
    X11DesktopWindows windows(display);
    FakeReduceMotion motion;
    X11OutsideClickMonitor clicks(nullptr);
    QtViewTimers timers;
    VadozWindowController controller(model, model, settings, {&screens, &windows, &motion, &clicks, &timers});
    controller.rootView()->setExpandedSurface(
        new ExpandedVadozSurface(model, model.commands(), controller.surfaceState(), timers, nullptr));
    controller.applyPresentation();
    controller.showPanel();
    controller.observePresentation();
    controller.observeScreenChanges();
    controller.observeAccessibilityOptions();
    controller.observeMouseClicks();
    controller.configureScreenPolling();
    VadozPanel *panel = controller.panel();
    const QRect collapsed(225, 0, 190, 12);
    ASSERT_TRUE(eventually([&] { return panel->windowHandle()->isExposed() && panel->geometry() == collapsed; }));
    const QPoint pill(320, 1);

    // Opened from the pill, then the card of an ask with its answer row.
    ASSERT_TRUE(click(display, pill));
    ASSERT_TRUE(eventually([&] { return model.toggles == 1 && panel->isInteractive(); }));
    const InteractionAttentionDisplayModel item = agentItem("p1", "tmux", RollupStatus::blocked, "pi");
    model.display.items = {item};
    model.display.selectedItem = item;
    model.selection = AgentRef{"local:default", "p1"};
    model.status = RollupStatus::blocked;
    model.surfaceKind = FocusedPaneSurfaceKind::blocked;
    model.interactionState = PaneInteractionState{};
    model.interactionState->interaction = askWithAnswerRow();
    model.recommendedOrder = orderOf({0, 1, 2}, 0);
    model.sizingIdentity = "local:default/p1:blocked";
    model.agents = 1;
    model.setPresentation(VadozPresentation::focused({VadozExpansionOrigin::automatic, false}));
    model.notify();
    QLineEdit *field = nullptr;
    ASSERT_TRUE(eventually([&] {
        for (QLineEdit *edit : panel->findChildren<QLineEdit *>())
            if (edit->isVisible() && edit->isEnabled())
                field = edit;
        return field != nullptr;
    })) << "the card shows no answer row";
    QApplication::processEvents();

    // A press in the field gives the open panel the keyboard, and typing reaches the field.
    ASSERT_TRUE(click(display, field->mapToGlobal(field->rect().center())));
    ASSERT_TRUE(eventually([&] { return QGuiApplication::focusWindow() == panel->windowHandle(); }))
        << "the open panel did not take the keyboard";
    ASSERT_TRUE(eventually([&] { return field->hasFocus(); }));
    ASSERT_TRUE(xdotool(
        display, {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("hello")}));
    EXPECT_TRUE(eventually([&] { return model.reply == "hello"; })) << "typed: " << model.reply;

    // The app's menu, opened over the open panel that holds the keyboard, closes the panel: the menu's
    // focus has not come back to the panel yet when its field is hidden.
    QMenu appMenu;
    QAction *toggle = appMenu.addAction(QStringLiteral("Hide Vadoz"));
    QObject::connect(toggle, &QAction::triggered, &model, [&model] { model.toggle(); });
    ASSERT_TRUE(popUp(appMenu, panel->mapToGlobal(QPoint(40, 40))));
    ASSERT_TRUE(click(display, appMenu.mapToGlobal(appMenu.actionGeometry(toggle).center())));
    ASSERT_TRUE(eventually([&] { return model.presentation().isCompact() && panel->geometry() == collapsed; }));
    EXPECT_FALSE(panel->isInteractive());
    for (int turn = 0; turn < 20; ++turn)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(printedWarnings.empty()) << "closing from the menu printed: " << printedWarnings.front();

    // Open on the card again, typed into once more.
    model.setPresentation(VadozPresentation::focused({VadozExpansionOrigin::automatic, false}));
    model.notify();
    field = nullptr;
    ASSERT_TRUE(eventually([&] {
        for (QLineEdit *edit : panel->findChildren<QLineEdit *>())
            if (edit->isVisible() && edit->isEnabled())
                field = edit;
        return panel->isInteractive() && field != nullptr;
    })) << "the reopened card shows no answer row";
    QApplication::processEvents();
    ASSERT_TRUE(click(display, field->mapToGlobal(field->rect().center())));
    ASSERT_TRUE(eventually([&] { return field->hasFocus(); })) << "the reopened panel's field took no keyboard";
    ASSERT_TRUE(xdotool(
        display, {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral(" again")}));
    EXPECT_TRUE(eventually([&] { return model.reply.find("again") != std::string::npos; })) << "typed: " << model.reply;

    // A press outside collapses it; the collapsed pill takes no focus.
    ASSERT_TRUE(click(display, QPoint(600, 420)));
    ASSERT_TRUE(eventually([&] { return model.presentation().isCompact() && panel->geometry() == collapsed; }));
    EXPECT_FALSE(panel->isInteractive());

    // A menu open elsewhere (the tray's, say), closed by a press on the collapsed pill.
    QMenu menu;
    menu.addAction(QStringLiteral("Settings…"));
    menu.addAction(QStringLiteral("Quit"));
    ASSERT_TRUE(popUp(menu, QPoint(20, 120)));
    ASSERT_TRUE(click(display, pill));
    EXPECT_TRUE(eventually([&] { return !menu.isVisible(); })) << "the press did not close the menu";
    for (int turn = 0; turn < 20; ++turn)
        QApplication::processEvents(QEventLoop::AllEvents, 20);

    // Closed again and torn down as at quitting.
    ASSERT_TRUE(click(display, QPoint(600, 420)));
    ASSERT_TRUE(eventually([&] { return model.presentation().isCompact() && panel->geometry() == collapsed; }));
    controller.tearDown();
    QApplication::processEvents();

    qInstallMessageHandler(previousHandler);
    EXPECT_TRUE(printedWarnings.empty()) << "first warning: " << printedWarnings.front();
}

TEST(VadozPanelFocusOnX11Test, ThePanelTakesTheKeyboardOnlyWhileOpenAndPrintsNoWarning)
{
    if (XvfbDisplay::executablePath().empty() || OpenboxSession::programPath("openbox").empty() ||
        OpenboxSession::programPath("xdotool").empty())
        GTEST_SKIP() << "Xvfb, openbox or xdotool is not installed";
    XvfbDisplay display;
    OpenboxSession session(display.name(), 1);

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display.name()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
    // Qt's xcb platform keeps a D-Bus buffer for the process's life.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=VadozPanelFocusOnX11Child.*")});
    ASSERT_TRUE(child.waitForFinished(120000)) << "the child did not finish";
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

} // namespace
} // namespace velquin
