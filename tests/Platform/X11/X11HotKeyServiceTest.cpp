#include "Platform/X11/X11HotKeyService.h"
#include "Platform/X11/X11Connection.h"
#include "support/XvfbDisplay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velquin {
namespace {

using test::XvfbDisplay;

constexpr GlobalHotKeyChord ctrlAltY{16, 0x40000 | 0x80000};
constexpr GlobalHotKeyChord superShiftN{45, 0x100000 | 0x20000};

struct RecordingOwner final : GlobalHotKeyOwner {
    std::vector<GlobalHotKeyChord> presses;
    void globalHotKeyPressed(const GlobalHotKeyChord &chord) override { presses.push_back(chord); }
};

class X11HotKeyServiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (XvfbDisplay::executablePath().empty() || QStandardPathsFindXdotool().isEmpty())
            GTEST_SKIP() << "Xvfb or xdotool is not installed";
        m_display = std::make_unique<XvfbDisplay>();
        m_service = X11HotKeyService::connectTo(m_display->name());
        ASSERT_NE(m_service, nullptr);
    }

    static QString QStandardPathsFindXdotool()
    {
        for (const QString &folder : qEnvironmentVariable("PATH").split(QLatin1Char(':')))
            if (QFileInfo::exists(folder + QStringLiteral("/xdotool")))
                return folder + QStringLiteral("/xdotool");
        return {};
    }

    // Runs xdotool on the test's display with `arguments`, one key action after another.
    void xdotool(const QStringList &arguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(m_display->name()));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral("xdotool"), arguments);
        ASSERT_TRUE(process.waitForFinished(10000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }

    // Lets the service read what the server sent, until `done` holds or the server has nothing
    // more to say; then everything that arrived before is handed out.
    void settle(const std::function<bool()> &done)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        m_service->synchronize();
        QCoreApplication::processEvents();
    }

    // Another X client of the display grabbing every key with these modifiers.
    std::unique_ptr<X11Connection> grabEverythingElsewhere(std::uint16_t modifiers)
    {
        std::unique_ptr<X11Connection> other = X11Connection::open(m_display->name());
        xcb_generic_error_t *error = xcb_request_check(
            other->connection(), xcb_grab_key_checked(other->connection(), 1, other->root(), modifiers, XCB_GRAB_ANY,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        EXPECT_EQ(error, nullptr);
        std::free(error);
        return other;
    }

    std::unique_ptr<XvfbDisplay> m_display;
    std::unique_ptr<X11HotKeyService> m_service;
};

TEST_F(X11HotKeyServiceTest, APressReachesItsOwnerOnceWhateverTheLocks)
{
    RecordingOwner owner;
    ASSERT_EQ(m_service->grab(&owner, ctrlAltY), 0);
    ASSERT_EQ(m_service->grab(&owner, superShiftN), 0);

    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+y")});
    settle([&] { return !owner.presses.empty(); });
    EXPECT_EQ(owner.presses, (std::vector<GlobalHotKeyChord>{ctrlAltY}));

    // Caps Lock and Num Lock on: the same chords still act. Without its modifiers the key is not
    // ours; the last chord marks the end of what was sent.
    xdotool({QStringLiteral("key"), QStringLiteral("Caps_Lock"), QStringLiteral("key"), QStringLiteral("Num_Lock"),
             QStringLiteral("key"), QStringLiteral("ctrl+alt+y"), QStringLiteral("key"), QStringLiteral("ctrl+y"),
             QStringLiteral("key"), QStringLiteral("super+shift+n")});
    settle([&] { return owner.presses.size() >= 3; });
    EXPECT_EQ(owner.presses, (std::vector<GlobalHotKeyChord>{ctrlAltY, ctrlAltY, superShiftN}));
}

TEST_F(X11HotKeyServiceTest, AHeldKeyActsOncePerPress)
{
    RecordingOwner owner;
    ASSERT_EQ(m_service->grab(&owner, ctrlAltY), 0);
    ASSERT_EQ(m_service->grab(&owner, superShiftN), 0);

    // Held for a second: the server's own auto-repeat (after its 660 ms delay) sends presses of
    // the key that is already down, with no release in between.
    xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+alt+y"), QStringLiteral("sleep"), QStringLiteral("1"),
             QStringLiteral("keyup"), QStringLiteral("ctrl+alt+y"), QStringLiteral("key"),
             QStringLiteral("super+shift+n")});
    settle([&] { return owner.presses.size() >= 2; });
    EXPECT_EQ(owner.presses, (std::vector<GlobalHotKeyChord>{ctrlAltY, superShiftN}));

    // Released, the key acts again.
    xdotool(
        {QStringLiteral("key"), QStringLiteral("ctrl+alt+y"), QStringLiteral("key"), QStringLiteral("super+shift+n")});
    settle([&] { return owner.presses.size() >= 4; });
    EXPECT_EQ(owner.presses, (std::vector<GlobalHotKeyChord>{ctrlAltY, superShiftN, ctrlAltY, superShiftN}));
}

TEST_F(X11HotKeyServiceTest, AChordAnotherClientHoldsIsRefusedAndLeavesNothingBehind)
{
    std::unique_ptr<X11Connection> other = grabEverythingElsewhere(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
    RecordingOwner owner;
    EXPECT_EQ(m_service->grab(&owner, ctrlAltY), GlobalHotKeyGrabbing::alreadyGrabbedStatus);
    EXPECT_EQ(m_service->grab(&owner, superShiftN), 0);

    // The refused grab left none of its Caps Lock and Num Lock variants behind.
    grabEverythingElsewhere(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_LOCK);
    grabEverythingElsewhere(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_2);

    // Once the other client lets go, the chord can be had.
    xcb_ungrab_key(other->connection(), XCB_GRAB_ANY, other->root(), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
    std::free(xcb_get_input_focus_reply(other->connection(), xcb_get_input_focus(other->connection()), nullptr));
    EXPECT_EQ(m_service->grab(&owner, ctrlAltY), 0);
}

TEST_F(X11HotKeyServiceTest, TwoOwnersOfOneChordShareOneGrabUntilTheLastLetsGo)
{
    RecordingOwner first, second;
    ASSERT_EQ(m_service->grab(&first, ctrlAltY), 0);
    EXPECT_EQ(m_service->grab(&second, ctrlAltY), GlobalHotKeyGrabbing::alreadyGrabbedStatus);

    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+y")});
    settle([&] { return !first.presses.empty(); });
    EXPECT_EQ(first.presses.size(), 1u);
    EXPECT_TRUE(second.presses.empty());

    // The first owner lets go: the grab stays, and the press goes to the one still holding it.
    m_service->releaseAll(&first);
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+y")});
    settle([&] { return !second.presses.empty(); });
    EXPECT_EQ(first.presses.size(), 1u);
    EXPECT_EQ(second.presses.size(), 1u);
    // Another client still cannot have it...
    {
        std::unique_ptr<X11Connection> other = X11Connection::open(m_display->name());
        xcb_generic_error_t *error = xcb_request_check(
            other->connection(),
            xcb_grab_key_checked(other->connection(), 1, other->root(), XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1,
                                 XCB_GRAB_ANY, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->error_code, GlobalHotKeyGrabbing::alreadyGrabbedStatus);
        std::free(error);
    }
    // ...until the last owner lets go.
    m_service->release(&second, ctrlAltY);
    grabEverythingElsewhere(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
}

TEST(X11HotKeyServiceWithoutDisplay, AnUnreachableDisplayGivesNoService)
{
    EXPECT_EQ(X11HotKeyService::connectTo(":65000"), nullptr);
    UnavailableHotKeyGrabbing unavailable;
    RecordingOwner owner;
    EXPECT_EQ(unavailable.grab(&owner, ctrlAltY), GlobalHotKeyGrabbing::unavailableStatus);
}

} // namespace
} // namespace velquin
