// The settings form over real settings in a real preferences file: each control writes its
// preference and a change made elsewhere shows in the form; dependent rows come and go with the
// state; every section renders legibly at 1x and 2x.
#include "VelquinApp/SettingsWindow/SettingsView.h"

#include "Platform/Desktop/XDGAutostartLoginItem.h"
#include "VelquinApp/Settings/InMemoryUserDefaultsStore.h"
#include "VelquinApp/Settings/JSONFileUserDefaultsStore.h"
#include "VelquinApp/Settings/Settings.h"
#include "VelquinApp/SettingsWindow/AppShortcutRow.h"
#include "VelquinApp/SettingsWindow/ScreenSaverSectionModel.h"
#include "VelquinApp/SettingsWindow/SettingsNotificationSource.h"
#include "VelquinApp/SettingsWindow/SettingsWindowController.h"
#include "VelquinApp/SettingsWindow/ShortcutRecorder.h"
#include "support/TemporaryFolder.h"
#include "support/TestOutputFolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace velquin {
namespace {

using Auth = AgentNotificationAuthorization;

QString outputFolder() { return test::outputFolder(QStringLiteral("SettingsView")); }

// Answers from plain fields that a test sets directly. Assigning a field tells nobody; only set()
// also emits changed(), as a controller whose answer arrives later would.
class FakeNotifications final : public SettingsNotificationSource {
public:
    bool controller = true;
    Auth auth = Auth::authorized;
    bool timeSensitive = false;
    int opened = 0;

    bool hasController() const override { return controller; }
    Auth authorization() const override { return auth; }
    bool supportsTimeSensitive() const override { return timeSensitive; }
    // Without a controller the answer is fixed and summaryText is ignored.
    std::string summary() const override { return controller ? summaryText : "Unavailable"; }
    bool canOpenNotificationSettings() const override { return canOpen; }
    void openNotificationSettings() override { ++opened; }
    bool canOpen = true;
    std::string summaryText = "Allowed by the system";
    void set(Auth value)
    {
        auth = value;
        emit changed();
    }
};

// Shows one state fixed at construction. Its actions do nothing, so pressing a button in the
// section leaves the state as it was.
class FakeScreenSaver final : public ScreenSaverSectionModel {
public:
    explicit FakeScreenSaver(ScreenSaverSectionState shown) : state(std::move(shown)) {}
    ScreenSaverSectionState sectionState() const override { return state; }
    void windowShown(bool) override {}
    void install() override {}
    void reloadInstalledSaver() override {}
    void openScreenSaverSettings() override {}
    void startScreenSaver() override {}
    void requestPermission() override {}
    void openAutomationSettings() override {}
    ScreenSaverSectionState state;
};

// Settings over the preferences file in a private folder, as the app keeps them.
class SettingsViewTest : public testing::Test {
protected:
    // The view exists before a test body starts. A test that needs other inputs or another file
    // changes them and calls open() again.
    SettingsViewTest() { open(); }

    void open()
    {
        // The view goes first because it holds a bare pointer to the settings, and the settings go
        // before the store because they share it. Were they still alive, resetting the store here
        // would not destroy it, and nothing pending would be written. Pointers to widgets of the
        // old view are dangling afterwards.
        view.reset();
        settings.reset();
        store.reset(); // writes what is pending before the file is read again
        store = std::make_shared<JSONFileUserDefaultsStore>(folder.path() / "velquin" / "defaults.json");
        // The autostart entry lies in the private folder too, so switching the login item leaves
        // the user's own session alone.
        loginItem = std::make_shared<XDGAutostartLoginItem>(folder.path() / "autostart" / "velquin.desktop",
                                                            "/usr/bin/velquin", [](const std::string &) {});
        settings = std::make_unique<Settings>(store, loginItem);
        SettingsView::Inputs inputs;
        inputs.settings = settings.get();
        inputs.notifications = &notifications;
        // Null unless a test has set it before calling open(); setting it later does not reach a
        // view that is already built.
        inputs.screenSaver = screenSaver;
        view = std::make_unique<SettingsView>(std::move(inputs));
    }

    // What a fresh start reads from the file.
    std::unique_ptr<Settings> reread()
    {
        // The live store may still hold unwritten changes, and the second store reads only the
        // file. Without the flush it could see the old values.
        store->flush();
        return std::make_unique<Settings>(
            std::make_shared<JSONFileUserDefaultsStore>(folder.path() / "velquin" / "defaults.json"));
    }

    template <typename T>
    T *named(const char *name) const
    {
        // Searches by type and object name together, so the right name on another kind of widget
        // counts as missing. The failure is recorded but the test goes on with nullptr, which is
        // why some callers assert before using the result.
        T *found = view->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    bool visible(const char *name) const
    {
        const QWidget *widget = named<QWidget>(name);
        // Asks whether the widget would show if the view did, so it also works while the window is
        // hidden. A name that does not exist is recorded as a failure by named(), so expecting
        // false still requires the widget to exist.
        return widget && widget->isVisibleTo(view.get());
    }
    static void settle() { QCoreApplication::processEvents(); }
    static void choose(QComboBox *picker, const QString &text)
    {
        const int index = picker->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        picker->setCurrentIndex(index);
        // Changing the index from code does not emit activated, which Qt keeps for a choice made
        // by the user, so the signal is sent by hand. A failed ASSERT above leaves only this
        // helper, not the calling test.
        emit picker->activated(index);
    }

    // Members are destroyed from the last to the first: the view goes before the settings and the
    // notifications it points to, and the folder goes after the store that writes into it.
    test::TemporaryFolder folder{"velquin-settings"};
    FakeNotifications notifications;
    std::shared_ptr<ScreenSaverSectionModel> screenSaver;
    std::shared_ptr<JSONFileUserDefaultsStore> store;
    std::shared_ptr<XDGAutostartLoginItem> loginItem;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<SettingsView> view;
};

// The name is both the check box's object name and the test's suffix. The two member pointers let
// one test body read and write any of the boolean preferences.
struct SwitchCase {
    const char *name;
    bool (Settings::*read)() const;
    void (Settings::*write)(bool);
};

// The fixture is already a testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class SettingsViewSwitches : public SettingsViewTest, public testing::WithParamInterface<SwitchCase> {};

TEST_P(SettingsViewSwitches, AClickIsStoredAndAChangeElsewhereShows)
{
    const SwitchCase &c = GetParam();
    auto *box = named<QCheckBox>(c.name);
    ASSERT_NE(box, nullptr);
    // Reads the starting value instead of assuming it, so the same body serves switches that start
    // on and those that start off.
    const bool before = ((*settings).*c.read)();
    EXPECT_EQ(box->isChecked(), before);
    // click() has no effect on a disabled button, so a switch that starts disabled would fail the
    // next check.
    box->click();
    EXPECT_EQ(((*reread()).*c.read)(), !before) << "written to the preferences file";

    ((*settings).*c.write)(before);
    settle();
    // The value was put back through the setter and not through the box, so the box can only have
    // followed the settings.
    EXPECT_EQ(box->isChecked(), before);
    open();
    // Looked up again because open() destroyed the view that owned the former box.
    EXPECT_EQ(named<QCheckBox>(c.name)->isChecked(), before) << "read back when the window is made";
}

INSTANTIATE_TEST_SUITE_P(
    Table, SettingsViewSwitches,
    testing::Values(
        SwitchCase{"autoExpandOnDoneSwitch", &Settings::autoExpandOnDone, &Settings::setAutoExpandOnDone},
        SwitchCase{"soundEnabledSwitch", &Settings::soundEnabled, &Settings::setSoundEnabled},
        SwitchCase{"notificationsEnabledSwitch", &Settings::notificationsEnabled, &Settings::setNotificationsEnabled},
        SwitchCase{"respectDNDSwitch", &Settings::respectDND, &Settings::setRespectDND},
        SwitchCase{"agentGlobalHotkeysSwitch", &Settings::agentGlobalHotkeysEnabled,
                   &Settings::setAgentGlobalHotkeysEnabled},
        SwitchCase{"screenSaverExtraSwitch", &Settings::screenSaverExtraEnabled, &Settings::setScreenSaverExtraEnabled},
        SwitchCase{"launchAtLoginSwitch", &Settings::launchAtLogin, &Settings::setLaunchAtLogin}),
    [](const testing::TestParamInfo<SwitchCase> &info) { return std::string(info.param.name); });

TEST_F(SettingsViewTest, PickersStoreTheChosenCaseAndShowTheStoredOne)
{
    // Four choices are made before the file is read once, so a picker that overwrote another one's
    // preference would be caught. The labels are the desktop's words and the cases keep their own
    // names: Super + Alt is stored as commandOption.
    choose(named<QComboBox>("compactIndicatorPicker"), QStringLiteral("Always show"));
    choose(named<QComboBox>("displayPlacementPicker"), QStringLiteral("Display with terminal"));
    choose(named<QComboBox>("hotkeyModifierPicker"), QStringLiteral("Super + Alt"));
    choose(named<QComboBox>("preferredTerminalPicker"), QStringLiteral("kitty"));
    const std::unique_ptr<Settings> stored = reread();
    EXPECT_EQ(stored->compactIndicatorMode(), CompactIndicatorMode::alwaysShow);
    EXPECT_EQ(stored->displayPlacement(), DisplayPlacement::terminalDisplay);
    EXPECT_EQ(stored->hotkeyModifier(), HotkeyModifier::commandOption);
    EXPECT_EQ(stored->preferredTerminal(), PreferredTerminal::kitty);

    // The other direction: the settings change without a click, and the pickers as well as the
    // caption under the placement have to follow.
    settings->setHotkeyModifier(HotkeyModifier::controlOptionShift);
    settings->setDisplayPlacement(DisplayPlacement::activeDisplay);
    settle();
    EXPECT_EQ(named<QComboBox>("hotkeyModifierPicker")->currentText(), QStringLiteral("Ctrl + Alt + Shift"));
    EXPECT_EQ(named<QComboBox>("displayPlacementPicker")->currentText(), QStringLiteral("Active display"));
    EXPECT_EQ(named<QLabel>("displayPlacementCaption")->text().toStdString(),
              SettingsForm::caption(DisplayPlacement::activeDisplay));
}

TEST_F(SettingsViewTest, CustomTerminalFieldsWriteOnceWhenEditingEndsAndSurviveAnotherChoice)
{
    // The test types and moves the keyboard focus between fields, so the window has to be on
    // screen.
    view->show();
    EXPECT_FALSE(visible("customTerminalFields"));
    choose(named<QComboBox>("preferredTerminalPicker"), QStringLiteral("Custom application"));
    settle();
    ASSERT_TRUE(visible("customTerminalFields"));
    auto *name = named<QLineEdit>("customTerminalAppNameField");
    auto *windowClass = named<QLineEdit>("customTerminalWindowClassField");
    EXPECT_TRUE(name->text().isEmpty());
    EXPECT_TRUE(windowClass->text().isEmpty());

    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("foot"));
    // Flipped rather than set to a fixed value, so it is a real change whatever the preference
    // started as.
    settings->setSoundEnabled(!settings->soundEnabled()); // a refresh while typing
    settle();
    EXPECT_EQ(name->text(), QStringLiteral("foot")) << "what is being typed stays";
    EXPECT_EQ(settings->customTerminalAppName(), "") << "nothing is written per key press";
    // Return ends editing in a line edit, and this is the first moment the name may reach the
    // settings.
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(settings->customTerminalAppName(), "foot");

    windowClass->setFocus();
    QTest::keyClicks(windowClass, QStringLiteral("foot-client"));
    name->setFocus(); // leaving the field ends editing too
    // The window class is stored under the bundle id's preference, so that is the getter to read
    // back.
    EXPECT_EQ(reread()->customTerminalBundleID(), "foot-client");

    // Choosing another terminal only hides the two fields. Both values must still be in the file,
    // so that going back to the custom application finds them.
    choose(named<QComboBox>("preferredTerminalPicker"), QStringLiteral("Ghostty"));
    settle();
    EXPECT_FALSE(visible("customTerminalFields"));
    const std::unique_ptr<Settings> stored = reread();
    EXPECT_EQ(stored->customTerminalAppName(), "foot");
    EXPECT_EQ(stored->customTerminalBundleID(), "foot-client");
}

TEST_F(SettingsViewTest, TheScreenSaverSlotAppearsAfterExtrasAtOnce)
{
    // Switched off explicitly, so the click below is certain to turn it on whatever the default
    // is.
    settings->setScreenSaverExtraEnabled(false);
    settle();
    const std::vector<std::string> base{"sessionsSectionSlot", "herdrDiagnosticsSectionSlot",
                                        "behaviorSection",     "displayKeyboardSection",
                                        "extrasSection",       "jumpSection",
                                        "startupSection",      "updatesSection"};
    EXPECT_EQ(view->visibleSections(), base);
    named<QCheckBox>("screenSaverExtraSwitch")->click();
    settle();
    std::vector<std::string> with = base;
    // Index 5 is the place right behind extrasSection, the fifth entry of the base list.
    with.insert(with.begin() + 5, "screenSaverSectionSlot");
    EXPECT_EQ(view->visibleSections(), with);
}

TEST_F(SettingsViewTest, NotificationRowsFollowTheSwitchAndTheControllersAnswer)
{
    view->show();
    // Starts from notifications on, DND ignored, and the fake's defaults, which are authorized and
    // without time sensitive support. That combination gives the note but no button.
    settings->setNotificationsEnabled(true);
    settings->setRespectDND(false);
    settle();
    EXPECT_TRUE(visible("notificationPermissionGroup"));
    EXPECT_EQ(named<QLabel>("notificationPermissionValue")->text(), QStringLiteral("Allowed by the system"));
    EXPECT_FALSE(visible("openNotificationSettingsButton"));
    EXPECT_TRUE(visible("dndNoteCaption"));

    // No preference changes here. The button can only appear because the view listens to the
    // source's changed() signal.
    notifications.set(Auth::denied);
    settle();
    ASSERT_TRUE(visible("openNotificationSettingsButton"));
    named<QPushButton>("openNotificationSettingsButton")->click();
    EXPECT_EQ(notifications.opened, 1);

    // The switch was turned on above, so this click turns it off, and the group and the note go
    // although the controller still says denied.
    named<QCheckBox>("notificationsEnabledSwitch")->click();
    settle();
    EXPECT_FALSE(visible("notificationPermissionGroup"));
    EXPECT_FALSE(visible("dndNoteCaption"));
}

TEST_F(SettingsViewTest, TheModifierPickerHidesWithGlobalShortcutsAndKeepsItsValue)
{
    view->show();
    // Chosen before the row is hidden, so the last two checks can tell that hiding it neither
    // reset the picker nor the stored value. The case command is shown as Super.
    settings->setHotkeyModifier(HotkeyModifier::command);
    settings->setAgentGlobalHotkeysEnabled(false);
    settle();
    EXPECT_FALSE(visible("hotkeyModifierRow"));
    settings->setAgentGlobalHotkeysEnabled(true);
    settle();
    EXPECT_TRUE(visible("hotkeyModifierRow"));
    EXPECT_EQ(named<QComboBox>("hotkeyModifierPicker")->currentText(), QStringLiteral("Super"));
    EXPECT_EQ(reread()->hotkeyModifier(), HotkeyModifier::command);
}

TEST_F(SettingsViewTest, OneRowPerKeyboardShortcutInOrderAndRestoreAllClearsEveryCustomisation)
{
    view->show();
    std::vector<AppShortcutID> rows;
    // Rows are gathered in the order of the widget tree and compared as a whole list, so a
    // missing, doubled or swapped row fails.
    for (const AppShortcutRow *row : view->findChildren<AppShortcutRow *>())
        rows.push_back(row->shortcutID());
    EXPECT_EQ(rows, appShortcutKeyboardSection());

    // Four different things are set up before the restore: the modifier, an override, the screen
    // saver's chord and a feedback text. The button must clear the last three and leave the first.
    settings->setHotkeyModifier(HotkeyModifier::command);
    settings->disable(AppShortcutID::approve);
    settings->setScreenSaverShortcut(GlobalKeyboardShortcut{1, GlobalKeyboardShortcut::controlBit, "S"});
    settings->setShortcutFeedback("Already used by Deny.");
    settle();
    ASSERT_TRUE(visible("shortcutFeedbackCaption"));
    EXPECT_EQ(named<QLabel>("shortcutFeedbackCaption")->text(), QStringLiteral("Already used by Deny."));

    named<QPushButton>("restoreShortcutDefaultsButton")->click();
    settle();
    EXPECT_FALSE(visible("shortcutFeedbackCaption"));
    const std::unique_ptr<Settings> stored = reread();
    EXPECT_TRUE(stored->shortcutOverrides().empty());
    EXPECT_EQ(stored->screenSaverShortcut(), std::nullopt);
    // The key itself has to be gone from the store; an entry holding an empty value would not do.
    EXPECT_FALSE(store->object(SettingsKeys::screenSaverShortcut).has_value());
    EXPECT_EQ(stored->hotkeyModifier(), HotkeyModifier::command) << "the modifier is not a customisation";
}

// A chord stored without Ctrl or Super (written by hand, or by an older build) is never grabbed;
// its row says so, with the reason, rather than showing the default as if it held.
TEST_F(SettingsViewTest, AStoredChordWithoutCtrlOrSuperIsMarkedNotInEffectOnItsRow)
{
    // The store from the constructor is taken down before the file is written by hand, as its own
    // pending write could otherwise replace that content.
    view.reset();
    settings.reset();
    store.reset();
    // One override for pick1 that is not disabled and whose chord the row is expected to name as
    // Alt+1.
    const QByteArray overrides = QByteArrayLiteral(
        R"({"pick1":{"disabled":false,"shortcut":{"keyCode":18,"modifierRawValue":524288,"keyLabel":"1"}}})");
    const std::filesystem::path file = folder.path() / "velquin" / "defaults.json";
    std::filesystem::create_directories(file.parent_path());
    // The overrides are kept as bytes, which the JSON file holds as base64 inside an object with
    // the key $data. The temporary stream closes at the end of this statement, so the file is
    // complete before open() reads it.
    std::ofstream(file) << R"({"appShortcutOverrides":{"$data":")" << overrides.toBase64().toStdString() << R"("}})";
    open();
    view->show();
    settle();
    auto *recorder = named<ShortcutRecorder>("shortcut-recorder-pick1");
    EXPECT_NE(recorder->displayedText(), QStringLiteral("Ctrl+Alt+1")) << "the default is not what holds";
    ASSERT_TRUE(visible("shortcut-issue-pick1"));
    EXPECT_EQ(named<QLabel>("shortcut-issue-pick1")->text(),
              QStringLiteral("Alt+1 holds neither Ctrl nor Super, so this one is not registered."));
    // The disable button is greyed out for a chord that is not in effect.
    EXPECT_FALSE(named<QPushButton>("shortcut-disable-pick1")->isEnabled());
}

TEST_F(SettingsViewTest, UpdatesShowTheVersionAndADisabledSwitchWithItsReason)
{
    view->show();
    // The fixture passes no version and no update checks to the view, so the fallback texts are
    // what appears.
    EXPECT_EQ(named<QLabel>("versionValue")->text(), QStringLiteral("development build"));
    EXPECT_FALSE(named<QCheckBox>("automaticUpdateChecksSwitch")->isEnabled());
    EXPECT_EQ(named<QLabel>("updateChecksCaption")->text(),
              QStringLiteral("Update checks are not available in this build."));
    // findChildren is used because named() would record a failure for a button that is meant to be
    // absent.
    EXPECT_TRUE(view->findChildren<QPushButton *>(QStringLiteral("checkNowButton")).isEmpty());
}

TEST_F(SettingsViewTest, TheLoginItemFollowsTheSwitch)
{
    auto *launch = named<QCheckBox>("launchAtLoginSwitch");
    // Both the box and the preference are brought to off first, so the first click below means on
    // and the second means off.
    launch->setChecked(false);
    settings->setLaunchAtLogin(false);
    settle();
    launch->click();
    EXPECT_TRUE(loginItem->isEnabled()) << "the autostart entry was written";
    launch->click();
    EXPECT_FALSE(loginItem->isEnabled());
    EXPECT_FALSE(visible("launchAtLoginProblemCaption"));
}

TEST_F(SettingsViewTest, EverySectionRendersAt1xAnd2x)
{
    // The following settings bring out as many dependent rows as possible at once: the screen
    // saver slot, the custom terminal fields, the notification group with its note, the feedback,
    // two problem lines and the pinned socket.
    settings->setScreenSaverExtraEnabled(true);
    settings->setPreferredTerminal(PreferredTerminal::custom);
    settings->setNotificationsEnabled(true);
    settings->setRespectDND(false);
    settings->setShortcutFeedback("Ctrl+, and Ctrl+Q stay available for Settings and Quit.");
    // Approve is given the chord that deny currently has, read from its binding so the test does
    // not repeat the default.
    settings->setShortcutOverrides(
        {{"approve", ShortcutOverrideRecord{false, *settings->binding(AppShortcutID::deny).shortcut}}});
    // Two chords another program holds, and a pinned socket.
    settings->setAgentRegistrationProblems(
        {{"sendRecommended", "Another program holds Ctrl+Alt+↩, so this shortcut is not in effect. Record another "
                             "chord, or free it in that program."},
         {"pick2", "Another program holds Ctrl+Alt+2, so this shortcut is not in effect. Record another chord, or "
                   "free it in that program."}});
    settings->setSocketPathOverride("/run/user/1000/herdr/custom.sock");
    notifications.auth = Auth::denied;
    view->show();
    // A changed row asks its parent to lay out again one level per turn, up to the form.
    for (int turn = 0; turn < 10; ++turn)
        settle();

    // The scroll area's inner widget, which holds the sections at their full height; the view
    // itself shows only the part that fits the window.
    QWidget *form = view->scrollArea()->widget();
    for (const qreal scale : {1.0, 2.0}) {
        const QString suffix = scale == 1.0 ? QStringLiteral("@1x.png") : QStringLiteral("@2x.png");
        for (const std::string &name : view->visibleSections()) {
            QWidget *section = view->section(name.c_str());
            // A pixmap without height is null and cannot be saved, so such a slot would fail the
            // check on save.
            if (section->height() == 0)
                continue; // an empty slot
            // The pixmap is counted in device pixels and the ratio scales the drawing: a section
            // of 400 by 100 gives 800 by 200 pixels at scale 2, still covering the same logical
            // area.
            QPixmap picture(section->size() * scale);
            picture.setDevicePixelRatio(scale);
            // Only the children are drawn here, not the section's own background, so the pixmap is
            // filled first; otherwise the area between them would be left undefined.
            picture.fill(view->palette().color(QPalette::Window));
            section->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
            EXPECT_TRUE(picture.save(outputFolder() + QLatin1Char('/') + QString::fromStdString(name) + suffix));
        }
        QPixmap whole(form->size() * scale);
        whole.setDevicePixelRatio(scale);
        whole.fill(view->palette().color(QPalette::Window));
        form->render(&whole, QPoint(), QRegion(), QWidget::DrawChildren);
        EXPECT_TRUE(whole.save(outputFolder() + QStringLiteral("/form") + suffix));
        QPixmap window(view->size() * scale);
        window.setDevicePixelRatio(scale);
        // Rendered with the default flags, which include the window's background, so this pixmap
        // needs no filling.
        view->render(&window);
        EXPECT_TRUE(window.save(outputFolder() + QStringLiteral("/window") + suffix));
    }
    // Every wrapped text gets the height its lines need, also with the scroll bar showing.
    for (const QLabel *label : form->findChildren<QLabel *>()) {
        if (label->isVisibleTo(form) && label->wordWrap()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        }
    }
    // Nothing runs past the form's right edge: the rows fit the fixed width.
    for (const QWidget *child : form->findChildren<QWidget *>()) {
        if (!child->isVisibleTo(form))
            continue;
        // Maps the right edge through the nested parents, so a child that fits its own row is
        // still caught when that row reaches too far.
        EXPECT_LE(child->mapTo(form, QPoint(child->width(), 0)).x(), form->width())
            << child->objectName().toStdString();
    }
    // The window keeps its size although almost every optional row is showing; further content has
    // to go into the scrolling form.
    EXPECT_EQ(view->size(), QSize(500, 800));
    // Shortcut titles fit on one line; the refused chords carry their problem line.
    for (const AppShortcutRow *row : view->findChildren<AppShortcutRow *>()) {
        const auto *title = row->findChild<QLabel *>(QStringLiteral("shortcut-title-") +
                                                     QString::fromLatin1(rawValue(row->shortcutID()).data()));
        ASSERT_NE(title, nullptr);
        // One line's height plus two pixels of tolerance. With a line spacing of 17 a title may
        // need 19, while a second line would bring it to about 34.
        EXPECT_LE(title->heightForWidth(title->width()), title->fontMetrics().lineSpacing() + 2)
            << title->text().toStdString() << " wraps";
    }
    EXPECT_TRUE(visible("shortcut-issue-sendRecommended"));
    EXPECT_TRUE(visible("shortcut-issue-pick2"));
    // The override set above is a path and not a session name, and the picker has an entry of its
    // own for that.
    EXPECT_EQ(named<QComboBox>("pin-session-picker")->currentText(), QStringLiteral("Pinned to the socket below"));
}

// The form is as wide as the window's viewport whatever it shows: a longer text wraps onto another
// line instead of pushing the rows under the scroll bar, and every button keeps its whole title.
TEST_F(SettingsViewTest, TheFormKeepsToTheViewportWidthWhateverItShows)
{
    struct Case {
        const char *name;
        bool service;
        Auth auth;
        std::string summary;
        bool longTexts;
    };
    // Has no spaces, so it puts one very long piece of text into the messages built from it.
    const std::string longPath = "/home/someone-with-a-long-name/.local/share/velquin/screen-saver/installed";
    // The cases share the fixture's folder, and open() reads what the former case stored. The long
    // texts come last, so their custom terminal does not show up in the two shorter cases.
    for (const Case &c :
         {Case{"without-service", false, Auth::unknown, "", false},
          Case{"with-service", true, Auth::authorized, "Shown by your desktop's notification service", false},
          Case{"with-service-long-texts", true, Auth::denied,
               "Disabled in the system's notification settings, and another sentence of reasons why "
               "no banner can be shown on this desktop right now",
               true}}) {
        SCOPED_TRACE(c.name);
        notifications.controller = c.service;
        notifications.auth = c.auth;
        notifications.summaryText = c.summary;
        // In the long case no settings program can be opened, so a sentence takes the button's
        // place and adds one more text to wrap.
        notifications.canOpen = !c.longTexts;
        ScreenSaverSectionState saver;
        saver.install = ScreenSaverSectionState::Install::notInstalled;
        if (c.longTexts) {
            saver.install = ScreenSaverSectionState::Install::updateAvailable;
            saver.installMessage = "Could not copy the screen saver into " + longPath + ": permission denied.";
            saver.registrationMessage = "Another program holds Ctrl+Alt+Shift+S, so this shortcut is not in effect.";
        }
        screenSaver = std::make_shared<FakeScreenSaver>(saver);
        // Rebuilds the view after the fakes are filled, because the screen saver's model is handed
        // over only when the view is constructed.
        open();
        settings->setNotificationsEnabled(true);
        settings->setRespectDND(false);
        settings->setScreenSaverExtraEnabled(true);
        if (c.longTexts) {
            settings->setPreferredTerminal(PreferredTerminal::custom);
            settings->setCustomTerminalAppName("a-terminal-whose-name-goes-on-and-on-without-any-break-at-all");
            settings->setShortcutFeedback("Ctrl+, and Ctrl+Q stay available for Settings and Quit.");
            settings->setAgentRegistrationProblems(
                {{"approve", "Another program holds Ctrl+Alt+Y, so this shortcut is not in effect: " + longPath}});
        }
        view->show();
        // As in the rendering test, a changed row needs several turns until its new height has
        // reached the form.
        for (int turn = 0; turn < 10; ++turn)
            settle();

        QScrollArea *scroll = view->scrollArea();
        QWidget *form = scroll->widget();
        // The viewport is what remains beside the scroll bar, so it is a stricter limit than the
        // window's width.
        const int viewport = scroll->viewport()->width();
        QPixmap window(view->size());
        view->render(&window);
        EXPECT_TRUE(window.save(outputFolder() + QStringLiteral("/width-%1.png").arg(QString::fromLatin1(c.name))));
        QPixmap whole(form->size());
        whole.fill(view->palette().color(QPalette::Window));
        form->render(&whole, QPoint(), QRegion(), QWidget::DrawChildren);
        EXPECT_TRUE(whole.save(outputFolder() + QStringLiteral("/width-%1-form.png").arg(QString::fromLatin1(c.name))));
        EXPECT_EQ(form->width(), viewport) << "the form is wider than the window shows";
        // The minimum is checked as well as the width, since a form that needs more room than the
        // viewport could not be squeezed into it.
        EXPECT_LE(form->minimumSizeHint().width(), viewport);
        for (const QWidget *child : form->findChildren<QWidget *>()) {
            if (!child->isVisibleTo(form))
                continue;
            EXPECT_LE(child->mapTo(form, QPoint(child->width(), 0)).x(), viewport)
                << child->objectName().toStdString() << " runs under the scroll bar";
        }
        for (const QPushButton *button : form->findChildren<QPushButton *>()) {
            // Buttons without a title, such as those with only an icon, have nothing that could be
            // cut.
            if (!button->isVisibleTo(form) || button->text().isEmpty())
                continue;
            // The room for the title plus the icon, if there is one. A title of 90 pixels with a
            // 16 pixel icon needs 106, and the button has to be wider than that, at least 107.
            const int needed = button->fontMetrics().horizontalAdvance(button->text()) +
                               (button->icon().isNull() ? 0 : button->iconSize().width());
            EXPECT_GT(button->width(), needed) << button->text().toStdString() << " is cut";
        }
        // Squeezed into the viewport's width, no text is cut: each label has its longest word's width
        // (its whole line when it does not wrap) and the height of its lines.
        for (const QLabel *label : form->findChildren<QLabel *>()) {
            if (!label->isVisibleTo(form) || label->text().isEmpty())
                continue;
            EXPECT_GE(label->width(), label->minimumSizeHint().width()) << label->text().toStdString() << " is cut";
            if (label->wordWrap()) {
                EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
            }
        }
    }
}

// Each time the window shows, the pin picker's names are listed afresh off the main thread; a failed
// listing keeps what is shown, an empty one empties it.
TEST(SettingsViewDiscovery, EachShowingListsTheLocalSessionsAgain)
{
    Settings settings(std::make_shared<InMemoryUserDefaultsStore>());
    // One answer per showing: two names, then nullopt for a failed listing, then an empty list.
    std::vector<std::optional<std::vector<std::string>>> answers{std::vector<std::string>{"alpha", "beta"},
                                                                 std::nullopt, std::vector<std::string>{}};
    // Atomic because the listing runs on another thread while the test reads the count here. It is
    // declared before the view, as answers is, so both outlive it.
    std::atomic<std::size_t> asked = 0;
    SettingsView::Inputs inputs;
    inputs.settings = &settings;
    inputs.availableSessions = {"opened"};
    // at() throws on a fourth call, so a listing beyond the three showings does not read past the
    // end of the answers.
    inputs.discoverSessions = [&answers, &asked] { return answers.at(asked++); };
    SettingsView view(std::move(inputs));
    auto *picker = view.findChild<QComboBox *>(QStringLiteral("pin-session-picker"));
    ASSERT_NE(picker, nullptr);
    const auto offers = [picker](const QString &name) { return picker->findText(name) >= 0; };
    EXPECT_TRUE(offers(QStringLiteral("opened")));

    for (const std::size_t showing : {1u, 2u, 3u}) {
        view.show();
        // The count rises when the listing is asked for, before its answer has reached the picker.
        // The turns that follow let the main thread take the answer in.
        ASSERT_TRUE(QTest::qWaitFor([&] { return asked == showing; }));
        QTest::qWait(0);
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
        // Alpha comes with the first answer, stays through the failed second one and goes with the
        // empty third. The name opened, given at construction, is gone from the first showing on,
        // so a listing replaces the names rather than adding to them.
        const bool listed = showing != 3;
        EXPECT_EQ(offers(QStringLiteral("alpha")), listed) << showing;
        EXPECT_FALSE(offers(QStringLiteral("opened"))) << showing;
        // Hidden again so that the next show() counts as a new showing.
        view.hide();
    }
}

// The one window of the run.
TEST(SettingsWindowControllerTest, OpeningAgainRaisesTheSameWindowWithoutBuildingIt)
{
    Settings settings(std::make_shared<InMemoryUserDefaultsStore>());
    int built = 0;
    SettingsWindowController controller([&] {
        // Counts how often the controller asks for the inputs, which stands for how often a window
        // is built.
        ++built;
        SettingsView::Inputs inputs;
        inputs.settings = &settings;
        return inputs;
    });
    // Constructing the controller builds no window; that waits for the first show().
    EXPECT_EQ(controller.window(), nullptr);
    controller.show();
    SettingsView *first = controller.window();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Velquin Settings"));
    EXPECT_TRUE(first->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(first->windowFlags() & Qt::WindowMinimizeButtonHint);

    // Closing must only hide the window: the same pointer is used again below, which needs the
    // view to be still alive.
    first->close();
    EXPECT_FALSE(first->isVisible());
    controller.show();
    EXPECT_EQ(controller.window(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(built, 1);
}

TEST(SettingsWindowControllerTest, ClosingTheWindowWhileARowRecordsEndsTheCapture)
{
    Settings settings(std::make_shared<InMemoryUserDefaultsStore>());
    SettingsWindowController controller([&] {
        SettingsView::Inputs inputs;
        inputs.settings = &settings;
        return inputs;
    });
    controller.show();
    // The window has to be active before the click, as recording a chord depends on the keyboard
    // focus.
    QApplication::setActiveWindow(controller.window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller.window()));
    auto *row = controller.window()->findChild<AppShortcutRow *>(QStringLiteral("shortcut-row-approve"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row->recorder(), Qt::LeftButton, Qt::NoModifier, row->recorder()->rect().center());
    // Asserted so that the checks after the close mean something; had no capture started, they
    // would hold without the close ending anything.
    ASSERT_TRUE(settings.isCapturingShortcut());
    controller.window()->close();
    // The settings keep one flag for the whole app and the row has a state of its own. Both have
    // to end, or shortcuts would still count as being captured with no window to finish it.
    EXPECT_FALSE(settings.isCapturingShortcut());
    EXPECT_FALSE(row->isRecording());
}

} // namespace
} // namespace velquin
