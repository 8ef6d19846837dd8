/*
 * Drives a real shortcut field in a shown window with simulated clicks and keys, and checks both
 * what it reports and what it displays. The fixture plays the owner: the field announces start,
 * cancel, record, clear or refusal through callbacks, and the fixture updates its own state and
 * hands it back with setState. The tests therefore exercise the whole round trip rather than the
 * field alone. They need an active window, because recording depends on keyboard focus. The
 * drawing tests grab the field as an image, measure pixels and save the pictures.
 */
#include "VelquinApp/SettingsWindow/ShortcutRecorder.h"
#include "VelquinApp/WidgetKit/DarkWindowPalette.h"
#include "support/TestOutputFolder.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace velquin {
namespace {

// The field displays the option bit as Alt and the command bit as Super, so the short names match
// the texts expected below.
constexpr std::uint64_t ctrl = GlobalKeyboardShortcut::controlBit, alt = GlobalKeyboardShortcut::optionBit,
                        shift = GlobalKeyboardShortcut::shiftBit, super = GlobalKeyboardShortcut::commandBit;

QString outputFolder() { return test::outputFolder(QStringLiteral("ShortcutRecorder")); }

// Compares channel by channel with an inclusive limit and ignores alpha: at the default tolerance,
// reds of 100 and 140 are near, 100 and 141 are not.
bool near(QColor a, QColor b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// A settings row in miniature: owns the chord and the recording flag, as the keyboard section
// does, and stores what the field reports.
class RecorderHost : public testing::Test {
protected:
    void SetUp() override
    {
        window.setLayout(new QVBoxLayout);
        field = new ShortcutRecorder(&window);
        other = new QLineEdit(&window);
        window.layout()->addWidget(field);
        window.layout()->addWidget(other);
        field->onStartRecording = [this] { setRecording(true); };
        field->onCancelRecording = [this] { setRecording(false); };
        field->onRecorded = [this](GlobalKeyboardShortcut chord) {
            recorded.push_back(chord);
            // The chord must be stored before recording ends, since setRecording passes the stored
            // chord to the field; the other way round the field would be handed the old one.
            shortcut = chord;
            setRecording(false);
        };
        field->onCleared = [this] {
            ++cleared;
            shortcut.reset();
            setRecording(false);
        };
        field->onInvalid = [this](std::string text) { invalid.push_back(std::move(text)); };
        field->setState(shortcut, recording);
        window.show();
        QApplication::setActiveWindow(&window);
        // Focus changes take effect only in an active window. A failed assertion here also keeps
        // the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // Focus starts elsewhere, so a test that finds it on the field knows that the click or the
        // recording moved it.
        other->setFocus();
    }

    // Flag and field change together, as the field is told of each change through setState.
    void setRecording(bool value)
    {
        recording = value;
        field->setState(shortcut, recording);
    }

    void click() { QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier, field->rect().center()); }

    QWidget window;
    // Both children belong to the window, which deletes them.
    ShortcutRecorder *field = nullptr;
    QLineEdit *other = nullptr;
    std::optional<GlobalKeyboardShortcut> shortcut;
    bool recording = false;
    std::vector<GlobalKeyboardShortcut> recorded;
    int cleared = 0;
    std::vector<std::string> invalid;
};

// One key press during recording and its expected outcome; shown is the field's text afterwards.
struct KeyCase {
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::optional<GlobalKeyboardShortcut> recorded;
    bool cleared;
    bool refused;
    bool stillRecording;
    const char *shown;
};

class RecorderKeys : public RecorderHost, public testing::WithParamInterface<KeyCase> {};

TEST_P(RecorderKeys, AfterAClickOneKeyDecides)
{
    const KeyCase &c = GetParam();
    // An existing chord tells cancelling from clearing: Escape brings "Super+[" back, while
    // Backspace leaves "Set Shortcut…".
    shortcut = GlobalKeyboardShortcut{33, super, "["};
    field->setState(shortcut, false);
    click();
    ASSERT_TRUE(recording);
    ASSERT_TRUE(field->hasFocus());
    EXPECT_EQ(field->displayedText().toStdString(), "Press shortcut…");

    QTest::keyClick(field, c.key, c.modifiers);
    EXPECT_EQ(recorded.empty() ? std::nullopt : std::optional(recorded.front()), c.recorded);
    EXPECT_EQ(cleared == 1, c.cleared);
    EXPECT_EQ(invalid.empty() ? std::string() : invalid.front(),
              c.refused ? "Use a key with Ctrl or Super, such as Super+Alt+S." : "");
    // A refused key or a lone modifier leaves recording on, so the user can try again.
    EXPECT_EQ(recording, c.stillRecording);
    EXPECT_EQ(field->displayedText().toStdString(), c.shown);
}

// Escape is pressed with Ctrl to show that it cancels even with a modifier that would make another
// key a valid chord. Shift with the exclamation mark has to come back as the "1" key plus Shift.
// The case names become test names, so they must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, RecorderKeys,
    testing::Values(
        KeyCase{"CtrlAltS", Qt::Key_S, Qt::ControlModifier | Qt::AltModifier,
                GlobalKeyboardShortcut{1, ctrl | alt, "S"}, false, false, false, "Ctrl+Alt+S"},
        KeyCase{"AltSRefused", Qt::Key_S, Qt::AltModifier, std::nullopt, false, true, true, "Press shortcut…"},
        KeyCase{"ModifierAloneWaits", Qt::Key_Control, Qt::ControlModifier, std::nullopt, false, false, true,
                "Press shortcut…"},
        KeyCase{"EscapeCancels", Qt::Key_Escape, Qt::ControlModifier, std::nullopt, false, false, false, "Super+["},
        KeyCase{"BackspaceClears", Qt::Key_Backspace, Qt::NoModifier, std::nullopt, true, false, false,
                "Set Shortcut…"},
        KeyCase{"ShiftedSymbolIsItsKey", Qt::Key_Exclam, Qt::ShiftModifier | Qt::MetaModifier,
                GlobalKeyboardShortcut{18, shift | super, "1"}, false, false, false, "Shift+Super+1"},
        KeyCase{"SuperReturn", Qt::Key_Return, Qt::MetaModifier, GlobalKeyboardShortcut{36, super, "↩"}, false, false,
                false, "Super+↩"}),
    [](const testing::TestParamInfo<KeyCase> &info) { return info.param.name; });

TEST_F(RecorderHost, CtrlQAndCtrlCommaStayWithTheApplicationOtherChordsAreRecorded)
{
    int quits = 0, settingsOpened = 0, taken = 0;
    auto *quit = new QAction(&window);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    auto *openSettings = new QAction(&window);
    openSettings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    auto *someAction = new QAction(&window);
    someAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
    // Having the window as parent is not enough: an action's shortcut responds only once the
    // action is added to a widget.
    window.addActions({quit, openSettings, someAction});
    QObject::connect(quit, &QAction::triggered, [&] { ++quits; });
    QObject::connect(openSettings, &QAction::triggered, [&] { ++settingsOpened; });
    QObject::connect(someAction, &QAction::triggered, [&] { ++taken; });

    click();
    QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(settingsOpened, 1);
    EXPECT_TRUE(recorded.empty());
    EXPECT_TRUE(recording);

    QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(taken, 0);
    // Comparing the whole list also proves that the two application chords left no entry and that
    // this one was reported once.
    EXPECT_EQ(recorded, (std::vector<GlobalKeyboardShortcut>{{40, ctrl | shift, "K"}}));

    // Not recording, the window's shortcuts work as ever.
    QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(taken, 1);
}

// Only the cancel callback can have reset the flag here, as the record and clear callbacks would
// have left a trace in the final checks.
TEST_F(RecorderHost, RecordingEndsWithASecondClickLostFocusOrHidingWithoutAReport)
{
    click();
    click();
    EXPECT_FALSE(recording);

    click();
    other->setFocus();
    EXPECT_FALSE(recording);

    click();
    // Hiding comes last because a hidden field can't be clicked again.
    field->hide();
    EXPECT_FALSE(recording);
    EXPECT_TRUE(recorded.empty());
    EXPECT_EQ(cleared, 0);
}

TEST_F(RecorderHost, NotRecordingKeysDoNothingAndTheFieldShowsTheChord)
{
    EXPECT_EQ(field->displayedText().toStdString(), "Set Shortcut…");
    field->setFocus();
    // Ctrl+S and Backspace would record and clear during recording; with focus alone they must do
    // neither.
    QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_TRUE(recorded.empty());
    EXPECT_EQ(cleared, 0);
    field->setState(GlobalKeyboardShortcut{36, ctrl | alt, "↩"}, false);
    EXPECT_EQ(field->displayedText().toStdString(), "Ctrl+Alt+↩");
}

// In the settings window's dark palette the prompt and the border of a recording field stand out
// from the field: its highlight there is a selection shade next to the field's own colour.
TEST_F(RecorderHost, RecordingIsReadableInTheDarkSettingsPalette)
{
    // The field inherits the window's palette, so this has to precede the grab.
    window.setPalette(darkWindowPalette(window.palette()));
    field->resize(150, 28);
    setRecording(true);
    const QImage image = field->grab().toImage();
    EXPECT_TRUE(image.save(outputFolder() + QStringLiteral("/recording-dark.png")));
    const QColor base = field->palette().color(QPalette::Base);
    const auto lightness = [](QColor colour) { return colour.lightness(); };
    int brightestText = 0;
    // Scans the middle half of the width and skips six rows at top and bottom, which keeps the
    // border out of the text measurement. A 150 by 28 image gives x from 37 to 111 and y from 6 to
    // 21.
    for (int x = image.width() / 4; x < image.width() * 3 / 4; ++x)
        for (int y = 6; y < image.height() - 6; ++y)
            brightestText = std::max(brightestText, lightness(image.pixelColor(x, y)));
    // Lightness runs from 0 to 255; over a base of 40 the brightest text pixel must reach at least
    // 161.
    EXPECT_GT(brightestText - lightness(base), 120) << "\"Press shortcut…\" is drawn in a readable colour";
    EXPECT_GT(lightness(image.pixelColor(1, image.height() / 2)) - lightness(base), 60) << "the border shows";
}

TEST_F(RecorderHost, RecordingStartedByTheHostTakesFocusAndDrawsTheAccentBorder)
{
    field->resize(field->sizeHint());
    const QColor accent = field->palette().color(QPalette::Highlight);
    // The idle picture is the control: the same edge pixel must not already look like the accent.
    const QImage idle = field->grab().toImage();
    EXPECT_FALSE(near(idle.pixelColor(1, idle.height() / 2), accent));

    // Without this, the focus check after recording starts would prove nothing.
    ASSERT_FALSE(field->hasFocus());
    setRecording(true);
    EXPECT_TRUE(field->hasFocus());
    const QImage active = field->grab().toImage();
    EXPECT_TRUE(near(active.pixelColor(1, active.height() / 2), accent));
    EXPECT_TRUE(idle.save(outputFolder() + QStringLiteral("/idle.png")));
    EXPECT_TRUE(active.save(outputFolder() + QStringLiteral("/recording.png")));

    // Recording begun without a click must accept a chord just the same.
    QTest::keyClick(field, Qt::Key_Y, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(recorded, (std::vector<GlobalKeyboardShortcut>{{16, ctrl | alt, "Y"}}));
    EXPECT_TRUE(field->grab().toImage().save(outputFolder() + QStringLiteral("/recorded.png")));
}

} // namespace
} // namespace velquin
