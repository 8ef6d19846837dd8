// One keyboard-settings row over real settings: it shows the entry's effective chord and why it
// is not in effect, and what the recording field reports goes through the settings' operations.
#include "VelquinApp/SettingsWindow/AppShortcutRow.h"

#include "VelquinApp/Settings/InMemoryUserDefaultsStore.h"
#include "VelquinApp/Settings/Settings.h"
#include "VelquinApp/SettingsWindow/ShortcutRecorder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace velquin {
namespace {

constexpr std::uint64_t ctrl = GlobalKeyboardShortcut::controlBit;
constexpr std::uint64_t alt = GlobalKeyboardShortcut::optionBit;

// Runs rows against a real Settings object over an in-memory store, so each test starts with no
// overrides and can check the stored result as well as what the row displays.
class AppShortcutRowTest : public testing::Test {
protected:
    void SetUp() override
    {
        settings.setAgentGlobalHotkeysEnabled(true);
        // The window takes ownership of the layout, and show() needs it in place to add rows.
        window.setLayout(new QVBoxLayout);
    }

    // Adds a row to the window and waits until the window is active, so that the simulated input
    // meets a visible, active widget. The window owns the row, so tests do not delete it, and
    // calling this twice leaves both rows in place. The wait uses EXPECT because ASSERT cannot be
    // used in a function that returns a value.
    AppShortcutRow *show(AppShortcutID id)
    {
        auto *row = new AppShortcutRow(settings, id, false, &window);
        window.layout()->addWidget(row);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        return row;
    }
    // Clicking the recording field is what starts a recording.
    static void clickField(AppShortcutRow *row)
    {
        QTest::mouseClick(row->recorder(), Qt::LeftButton, Qt::NoModifier, row->recorder()->rect().center());
    }
    // Returns a copy of the stored override, or nothing if the entry has none. That separates a
    // reset entry from a disabled one, which does have a record.
    std::optional<ShortcutOverrideRecord> overrideOf(AppShortcutID id) const
    {
        const auto found = settings.shortcutOverrides().find(std::string(rawValue(id)));
        return found == settings.shortcutOverrides().end() ? std::nullopt
                                                           : std::optional<ShortcutOverrideRecord>(found->second);
    }

    // Must stay declared before the window. Members are destroyed in reverse order, so the window
    // and its rows go first, while the settings they refer to still exist.
    Settings settings{std::make_shared<InMemoryUserDefaultsStore>()};
    QWidget window;
};

TEST_F(AppShortcutRowTest, ADefaultEntryShowsItsTitleChordAndBothButtons)
{
    AppShortcutRow *row = show(AppShortcutID::approve);
    const QLabel *title = row->findChild<QLabel *>();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Approve"));
    // Compared with the binding rather than a fixed text, so this holds whatever the default chord
    // is.
    EXPECT_EQ(row->recorder()->displayedText().toStdString(),
              settings.binding(AppShortcutID::approve).shortcut->displayText());
    EXPECT_EQ(row->recorder()->size(), QSize(150, 28));
    EXPECT_EQ(row->recorder()->accessibleName(), QStringLiteral("Approve shortcut"));
    EXPECT_EQ(row->recorder()->toolTip(), QStringLiteral("Click to record. Esc cancels; Backspace disables."));
    EXPECT_TRUE(row->disableButton()->isEnabled());
    EXPECT_TRUE(row->resetButton()->isEnabled());
    EXPECT_TRUE(row->issueText().isEmpty());
    EXPECT_FALSE(row->isRecording());
}

TEST_F(AppShortcutRowTest, DisableIsGreyedWhileTheEntryHasNoChordResetStaysAvailable)
{
    AppShortcutRow *saver = show(AppShortcutID::screenSaver);
    EXPECT_FALSE(saver->disableButton()->isEnabled()) << "the screen saver has no default chord";
    EXPECT_TRUE(saver->resetButton()->isEnabled());

    AppShortcutRow *deny = show(AppShortcutID::deny);
    deny->disableButton()->click();
    // Disabling stores a record without a chord, which differs from having no record at all.
    EXPECT_EQ(overrideOf(AppShortcutID::deny), (ShortcutOverrideRecord{true, std::nullopt}));
    EXPECT_FALSE(deny->disableButton()->isEnabled());
    EXPECT_EQ(deny->recorder()->displayedText(), QString::fromUtf8(ShortcutRecorder::emptyText));
    deny->resetButton()->click();
    // Reset removes the record instead of storing the default chord as an override.
    EXPECT_EQ(overrideOf(AppShortcutID::deny), std::nullopt);
    EXPECT_TRUE(deny->disableButton()->isEnabled());
}

TEST_F(AppShortcutRowTest, ResetWithoutAnOverrideKeepsTheChordAndClearsTheFeedback)
{
    AppShortcutRow *row = show(AppShortcutID::nextStep);
    const QString chord = row->recorder()->displayedText();
    // Set by hand to stand for a message left by an earlier attempt. Reset has to clear it even
    // though there is no override to remove.
    settings.setShortcutFeedback("Already used by Deny.");
    row->resetButton()->click();
    EXPECT_EQ(row->recorder()->displayedText(), chord);
    EXPECT_EQ(settings.shortcutFeedback(), std::nullopt);
}

TEST_F(AppShortcutRowTest, ARecordedChordIsAssignedAndTheCaptureEnds)
{
    AppShortcutRow *row = show(AppShortcutID::approve);
    clickField(row);
    EXPECT_TRUE(row->isRecording());
    EXPECT_TRUE(settings.isCapturingShortcut()) << "other shortcuts hold still while recording";

    // The press is turned into key code 16 with the label "Y", the form in which chords are stored
    // and compared.
    QTest::keyClick(row->recorder(), Qt::Key_Y, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(row->isRecording());
    EXPECT_FALSE(settings.isCapturingShortcut());
    // Ctrl+Alt+Y is also Approve's default, so the displayed text alone would not prove an
    // assignment. The stored record does, and it shows that recording the default still creates an
    // override.
    EXPECT_EQ(overrideOf(AppShortcutID::approve),
              (ShortcutOverrideRecord{false, GlobalKeyboardShortcut{16, ctrl | alt, "Y"}}));
    EXPECT_EQ(row->recorder()->displayedText().toStdString(), "Ctrl+Alt+Y");

    row->resetButton()->click();
    EXPECT_EQ(overrideOf(AppShortcutID::approve), std::nullopt);
}

TEST_F(AppShortcutRowTest, AChordAnotherEntryUsesIsRefusedAndRecordingEnds)
{
    AppShortcutRow *row = show(AppShortcutID::approve);
    // Copied before the attempt, to show afterwards that the refused chord did not replace it.
    const GlobalKeyboardShortcut before = *settings.binding(AppShortcutID::approve).shortcut;
    const GlobalKeyboardShortcut denyChord = *settings.binding(AppShortcutID::deny).shortcut;
    // Stops here if Deny's default has changed, because the key press below would then no longer
    // cause a conflict.
    ASSERT_EQ(denyChord, (GlobalKeyboardShortcut{45, ctrl | alt, "N"})) << "the default this case relies on";
    clickField(row);
    QTest::keyClick(row->recorder(), Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
    // A conflict ends the recording, unlike a key without a modifier, which leaves it running for
    // another try.
    EXPECT_FALSE(row->isRecording());
    EXPECT_FALSE(settings.isCapturingShortcut());
    EXPECT_EQ(overrideOf(AppShortcutID::approve), std::nullopt);
    EXPECT_EQ(settings.shortcutFeedback(), "Already used by Deny.");
    EXPECT_EQ(row->recorder()->displayedText().toStdString(), before.displayText());
}

TEST_F(AppShortcutRowTest, BackspaceSwitchesTheEntryOffAndAKeyWithoutModifierIsRefusedAsFeedback)
{
    AppShortcutRow *row = show(AppShortcutID::deny);
    clickField(row);
    // Without Ctrl or Super the key only produces feedback. Nothing is assigned and the field
    // keeps listening.
    QTest::keyClick(row->recorder(), Qt::Key_A);
    EXPECT_EQ(settings.shortcutFeedback(), std::string(AppShortcutCatalog::missingModifierText));
    EXPECT_TRUE(row->isRecording()) << "another try is possible";

    QTest::keyClick(row->recorder(), Qt::Key_Backspace);
    EXPECT_FALSE(row->isRecording());
    // Backspace leaves the same record as the disable button: switched off, with no chord.
    EXPECT_EQ(overrideOf(AppShortcutID::deny), (ShortcutOverrideRecord{true, std::nullopt}));
    EXPECT_EQ(row->recorder()->displayedText(), QString::fromUtf8(ShortcutRecorder::emptyText));
}

TEST_F(AppShortcutRowTest, TheIssueComesFromTheBindingElseFromTheRegistrationProblems)
{
    AppShortcutRow *pick = show(AppShortcutID::pick1);
    // Problems are keyed by the entry's raw name. The row already exists at this point, so its
    // issue text has to follow later changes in the settings.
    settings.setAgentRegistrationProblems({{"pick1", "Ctrl+Alt+1 is taken by another program."}});
    EXPECT_EQ(pick->issueText(), QStringLiteral("Ctrl+Alt+1 is taken by another program."));
    settings.setAgentRegistrationProblems({});
    EXPECT_TRUE(pick->issueText().isEmpty());

    // Approve takes Deny's chord: Deny's own binding says why it is not registered.
    AppShortcutRow *deny = new AppShortcutRow(settings, AppShortcutID::deny, false, &window);
    // Read before the override is set, because afterwards Deny's binding no longer has a chord to
    // copy.
    const GlobalKeyboardShortcut denyChord = *settings.binding(AppShortcutID::deny).shortcut;
    // Written straight into the settings, since recording this chord for Approve would be refused
    // as already used by Deny.
    settings.setShortcutOverrides({{"approve", ShortcutOverrideRecord{false, denyChord}}});
    // The fallback text makes the comparison fail if the binding has no issue, where an empty
    // string would match an empty row.
    EXPECT_EQ(deny->issueText().toStdString(), settings.binding(AppShortcutID::deny).issue.value_or("(none)"));
    EXPECT_FALSE(deny->issueText().isEmpty());
}

// Recording sets a capture flag in the settings, which outlive the row. If the row did not clear
// it on destruction, the settings would stay in capture mode with no field left to end it.
TEST_F(AppShortcutRowTest, ARowGoingAwayWhileRecordingEndsTheCapture)
{
    AppShortcutRow *row = show(AppShortcutID::nextStep);
    clickField(row);
    ASSERT_TRUE(settings.isCapturingShortcut());
    // Deleting a child by hand is fine in Qt: it leaves its parent's list, so the window does not
    // delete it again.
    delete row;
    EXPECT_FALSE(settings.isCapturingShortcut());
}

} // namespace
} // namespace velquin
