/*
 * Checks the screen saver settings in two layers. A table first passes facts to
 * ScreenSaverSectionRows::make and compares the complete result with a baseline that each case
 * alters. The widget tests then build the real section over in-memory settings and a fake model:
 * state goes in through the model's changed signal and the settings, and clicks come back as
 * strings in the model's call list or as a count of previews. The widget tests also save pictures
 * of the section at two scales, which are checked only for having been written.
 */
#include "VelquinApp/SettingsWindow/ScreenSaverSettingsSection.h"

#include "VelquinApp/Settings/InMemoryUserDefaultsStore.h"
#include "VelquinApp/Settings/Settings.h"
#include "VelquinApp/SettingsWindow/ScreenSaverSectionModel.h"
#include "support/TestOutputFolder.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <string>
#include <vector>

namespace velquin {
namespace {

using Install = ScreenSaverSectionState::Install;
using Automation = ScreenSaverSectionState::Automation;
using Registration = ScreenSaverSectionState::Registration;

// The modifier bits are combined with a bitwise or. Assigning this shortcut is what makes the Test
// button usable in the widget tests.
const GlobalKeyboardShortcut ctrlAltL{37, GlobalKeyboardShortcut::controlBit | GlobalKeyboardShortcut::optionBit, "L"};

// Rows -------------------------------------------------------------------------------------------

struct RowCase {
    // Doubles as the generated test's name, so it must be unique within the table.
    const char *name;
    ScreenSaverSectionRows::Facts facts;
    // What differs from the rows of the default facts.
    std::function<void(ScreenSaverSectionRows &)> expect;
};

// What default facts must give, as the BuildRequired case checks by changing nothing on either
// side. Fields not set here keep the default of the rows type. Each case starts from this, so a
// new row whose default text or state is not the type's own default must be added here, or the
// whole table fails.
ScreenSaverSectionRows baseline()
{
    ScreenSaverSectionRows rows;
    rows.installText = "Build required";
    rows.automationText = "Not checked";
    rows.enableEnabled = true;
    rows.registrationText = "Not configured";
    rows.installTitle = "Install…";
    return rows;
}

// Each call alters its own fresh default value, so cases can't leak state into one another and a
// case names only the facts that matter to it.
ScreenSaverSectionRows::Facts facts(std::function<void(ScreenSaverSectionRows::Facts &)> change)
{
    ScreenSaverSectionRows::Facts result;
    change(result);
    return result;
}

class ScreenSaverSectionRowsTable : public testing::TestWithParam<RowCase> {};

TEST_P(ScreenSaverSectionRowsTable, FollowTheStates)
{
    // The comparison covers the complete rows, so a state that also disturbs a row it has no
    // business with fails its case, even though the case lists only the differences.
    ScreenSaverSectionRows expected = baseline();
    GetParam().expect(expected);
    EXPECT_EQ(ScreenSaverSectionRows::make(GetParam().facts), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScreenSaverSectionRowsTable,
    testing::Values(
        RowCase{"BuildRequired", facts([](auto &) {}), [](auto &) {}},
        RowCase{"NotInstalled", facts([](auto &f) { f.state.install = Install::notInstalled; }),
                [](auto &r) {
                    // The baseline's title "Install…" stays and reload stays off: there is no
                    // installed saver to reload yet, only one that can be installed.
                    r.installText = "Not installed";
                    r.installEnabled = true;
                }},
        RowCase{"Installed", facts([](auto &f) { f.state.install = Install::installed; }),
                [](auto &r) {
                    // An installed saver can be installed again, so the button stays usable under
                    // another title, and reload becomes possible.
                    r.installText = "Installed";
                    r.installTitle = "Reinstall…";
                    r.installEnabled = true;
                    r.reloadEnabled = true;
                }},
        RowCase{"UpdateAvailable", facts([](auto &f) { f.state.install = Install::updateAvailable; }),
                [](auto &r) {
                    // An outdated saver is still an installed one, so reload is on here as well;
                    // only the text and the title differ from the Installed case.
                    r.installText = "Update available";
                    r.installTitle = "Update…";
                    r.installEnabled = true;
                    r.reloadEnabled = true;
                }},
        RowCase{"Wallpaper", facts([](auto &f) { f.style = ScreenSaveStyleID::currentWallpaper; }),
                [](auto &r) { r.showsWallpaperCaption = true; }},
        RowCase{"Aurora", facts([](auto &f) { f.style = ScreenSaveStyleID::aurora; }), [](auto &) {}},
        RowCase{"Allowed", facts([](auto &f) { f.state.automation = Automation::authorized; }),
                [](auto &r) {
                    // Once permission is there, nothing is left to request, so this is the one
                    // automation state in the table that turns the enable button off.
                    r.automationText = "Allowed";
                    r.enableEnabled = false;
                }},
        RowCase{"Denied", facts([](auto &f) {
                    f.state.automation = Automation::denied;
                    f.state.automationMessage = "refused";
                }),
                [](auto &r) {
                    // The enable button keeps the baseline's true, so the person can ask again or
                    // go to the desktop's settings through the extra button.
                    r.automationText = "Permission needed";
                    r.showsOpenAutomationSettings = true;
                    r.automationMessage = "refused";
                }},
        RowCase{"Unavailable", facts([](auto &f) { f.state.automation = Automation::unavailable; }),
                [](auto &r) { r.automationText = "Unavailable"; }},
        RowCase{"ShortcutSet", facts([](auto &f) { f.hasShortcut = true; }), [](auto &r) { r.testEnabled = true; }},
        RowCase{"Conflict", facts([](auto &f) {
                    f.state.registration = Registration::conflict;
                    f.state.registrationMessage = "taken";
                }),
                [](auto &r) {
                    // The message appears beside the fixed text for conflict and unavailable, and
                    // is dropped for ready. It is separate from shortcutFeedback, which comes from
                    // its own fact.
                    r.registrationText = "Shortcut conflict";
                    r.registrationMessage = "taken";
                }},
        RowCase{"RegistrationUnavailable", facts([](auto &f) {
                    f.state.registration = Registration::unavailable;
                    f.state.registrationMessage = "no X11";
                }),
                [](auto &r) {
                    r.registrationText = "Unavailable";
                    r.registrationMessage = "no X11";
                }},
        // A stale sentence of a ready grab is not shown.
        RowCase{"Ready", facts([](auto &f) {
                    f.state.registration = Registration::ready;
                    f.state.registrationMessage = "stale";
                }),
                [](auto &r) { r.registrationText = "Ready"; }},
        RowCase{"Feedback", facts([](auto &f) { f.shortcutFeedback = "Already used by Approve."; }),
                [](auto &r) { r.shortcutFeedback = "Already used by Approve."; }},
        RowCase{"InstallerMessage", facts([](auto &f) { f.state.installMessage = "Installed for xscreensaver."; }),
                [](auto &r) { r.installMessage = "Installed for xscreensaver."; }}),
    [](const testing::TestParamInfo<RowCase> &info) { return info.param.name; });

// Widget -----------------------------------------------------------------------------------------

class FakeModel final : public ScreenSaverSectionModel {
public:
    ScreenSaverSectionState sectionState() const override { return state; }
    // The flag is folded into the recorded string, so one list of strings can hold both the order
    // of calls and this argument.
    void windowShown(bool checkScreenSaver) override
    {
        calls.push_back(checkScreenSaver ? "windowShown+check" : "windowShown");
    }
    void install() override { calls.push_back("install"); }
    void reloadInstalledSaver() override { calls.push_back("reload"); }
    void openScreenSaverSettings() override { calls.push_back("openScreenSaverSettings"); }
    void startScreenSaver() override { calls.push_back("start"); }
    void requestPermission() override { calls.push_back("requestPermission"); }
    void openAutomationSettings() override { calls.push_back("openAutomationSettings"); }

    // The state is replaced before the signal goes out, because a slot that answers changed() by
    // reading sectionState() must find the new value. Writing to state directly would leave the
    // section unaware of it.
    void set(ScreenSaverSectionState next)
    {
        state = std::move(next);
        emit changed();
    }

    ScreenSaverSectionState state;
    // Operations are recorded in call order and never change the state, so a click can't alter
    // which buttons are enabled halfway through a test.
    std::vector<std::string> calls;
};

QString outputFolder() { return test::outputFolder(QStringLiteral("ScreenSaverSettingsSection")); }

class ScreenSaverSettingsSectionTest : public testing::Test {
protected:
    // Looks the child up by both type and object name, and the failure message carries the name.
    // It uses EXPECT because GoogleTest's ASSERT macros can't be used in a function that returns a
    // value.
    template <typename T>
    T *find(const char *name)
    {
        T *child = section.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    // Shown as the user would see it: the section shown, the child not hidden on the way up.
    bool visible(const char *name) { return find<QWidget>(name)->isVisibleTo(&section); }

    // Takes the height from the size hint at the time of the call, so rows that have appeared
    // since the last picture get their room.
    void render(const QString &name)
    {
        section.resize(520, section.sizeHint().height());
        for (const qreal scale : {1.0, 2.0}) {
            // At scale 2 the image is 1040 pixels wide for the 520 wide section. The device pixel
            // ratio then makes the painter use the same logical size, so the picture gains detail
            // and not area.
            QImage image((section.size() * scale), QImage::Format_ARGB32);
            image.setDevicePixelRatio(scale);
            // A new QImage has undefined contents, so it is filled before anything is drawn on it.
            image.fill(section.palette().window().color());
            section.render(&image);
            EXPECT_TRUE(image.save(outputFolder() + QStringLiteral("/%1@%2x.png").arg(name).arg(scale)));
        }
    }

    // Order matters: the section takes the settings and the model and its callback counts in
    // previews, so all three are declared before it. Members are destroyed in reverse, which makes
    // the section go first.
    Settings settings{std::make_shared<InMemoryUserDefaultsStore>()};
    FakeModel model;
    int previews = 0;
    ScreenSaverSettingsSection section{settings, model, [this] { ++previews; }};
};

TEST_F(ScreenSaverSettingsSectionTest, EveryRowFollowsTheModelAndTheSettingsOnEveryChange)
{
    section.show();
    EXPECT_EQ(find<QLabel>("screen-saver-install-row-value")->text(), QStringLiteral("Build required"));
    EXPECT_FALSE(find<QPushButton>("screen-saver-install-button")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("screen-saver-reload-button")->isEnabled());
    EXPECT_TRUE(find<QPushButton>("screen-saver-preview-button")->isEnabled());
    EXPECT_TRUE(find<QPushButton>("screen-saver-open-settings-button")->isEnabled());
    // No shortcut is assigned at the start, and the test button depends on one.
    EXPECT_FALSE(find<QPushButton>("screen-saver-test-button")->isEnabled());
    EXPECT_FALSE(visible("screen-saver-open-automation-settings-button"));
    EXPECT_FALSE(visible("screen-saver-wallpaper-caption"));
    EXPECT_FALSE(visible("screen-saver-registration-message"));
    EXPECT_TRUE(visible("shortcut-row-screenSaver"));
    render(QStringLiteral("build-required"));

    // From here the change arrives by three routes, the model's signal and two separate settings,
    // and no refresh is called. The expectations below hold only if the section listens to each of
    // them.
    ScreenSaverSectionState state;
    state.install = Install::installed;
    state.installMessage = "Installed for xscreensaver. Choose Velquin in its settings.";
    state.automation = Automation::denied;
    state.automationMessage = "The desktop refused to let Velquin start the screen saver.";
    state.registration = Registration::conflict;
    state.registrationMessage = "Another application has reserved this shortcut. Record a different combination.";
    model.set(state);
    settings.assign(ctrlAltL, AppShortcutID::screenSaver);
    settings.setScreenSaveStyle(ScreenSaveStyleID::currentWallpaper);

    EXPECT_EQ(find<QPushButton>("screen-saver-install-button")->text(), QStringLiteral("Reinstall…"));
    EXPECT_TRUE(find<QPushButton>("screen-saver-reload-button")->isEnabled());
    EXPECT_TRUE(find<QPushButton>("screen-saver-test-button")->isEnabled());
    EXPECT_TRUE(visible("screen-saver-open-automation-settings-button"));
    // Denied permission does not switch this off; only the authorized state further down does.
    EXPECT_TRUE(find<QPushButton>("screen-saver-enable-button")->isEnabled());
    EXPECT_TRUE(visible("screen-saver-wallpaper-caption"));
    EXPECT_EQ(find<QComboBox>("screen-saver-style-picker")->currentText(), QStringLiteral("Current Wallpaper"));
    EXPECT_TRUE(visible("screen-saver-registration-message"));
    EXPECT_EQ(find<QLabel>("screen-saver-registration-row-value")->text(), QStringLiteral("Shortcut conflict"));
    EXPECT_EQ(find<QLabel>("screen-saver-installer-message")->text(),
              QStringLiteral("Installed for xscreensaver. Choose Velquin in its settings."));
    render(QStringLiteral("installed-denied-conflict"));

    // Restoring the shortcut defaults disables the test button again.
    settings.resetShortcut(AppShortcutID::screenSaver);
    // The reset leaves this action without a shortcut, so the button falls back to its state at
    // the start.
    EXPECT_FALSE(find<QPushButton>("screen-saver-test-button")->isEnabled());
    // The local copy still says installed, so this second change touches only automation and
    // registration.
    state.automation = Automation::authorized;
    state.automationMessage.reset();
    // The conflict sentence is left in registrationMessage on purpose: the last expectation shows
    // that ready hides it, whereas the automation message was really removed.
    state.registration = Registration::ready;
    model.set(state);
    EXPECT_FALSE(find<QPushButton>("screen-saver-enable-button")->isEnabled());
    EXPECT_FALSE(visible("screen-saver-open-automation-settings-button"));
    EXPECT_FALSE(visible("screen-saver-automation-message"));
    EXPECT_FALSE(visible("screen-saver-registration-message"));
}

TEST_F(ScreenSaverSettingsSectionTest, EachButtonCallsItsOneOperation)
{
    // This state makes all six buttons usable at once: an available update enables install and
    // reload, denied permission keeps enable on and brings up the automation settings button, and
    // the shortcut below enables test. QPushButton::click() does nothing on a disabled button, so
    // a missing fact would show up as a missing call.
    ScreenSaverSectionState state;
    state.install = Install::updateAvailable;
    state.automation = Automation::denied;
    model.set(state);
    settings.assign(ctrlAltL, AppShortcutID::screenSaver);
    section.show();

    for (const char *name :
         {"screen-saver-enable-button", "screen-saver-open-automation-settings-button", "screen-saver-test-button",
          "screen-saver-install-button", "screen-saver-open-settings-button", "screen-saver-reload-button"})
        find<QPushButton>(name)->click();
    // Comparing the complete list catches a button that calls two operations or the wrong one. It
    // also shows that showing the section does not by itself call windowShown on the model.
    EXPECT_EQ(model.calls, (std::vector<std::string>{"requestPermission", "openAutomationSettings", "start", "install",
                                                     "openScreenSaverSettings", "reload"}));
    // Preview goes to the callback given to the constructor and not to the model, hence the
    // separate count.
    find<QPushButton>("screen-saver-preview-button")->click();
    EXPECT_EQ(previews, 1);

    QComboBox *picker = find<QComboBox>("screen-saver-style-picker");
    // Setting the index from code does not emit activated, which Qt keeps for a choice by the
    // user, so the test emits it by hand.
    picker->setCurrentIndex(1);
    emit picker->activated(1);
    EXPECT_EQ(settings.screenSaveStyle(), ScreenSaveStyleID::aurora);
    render(QStringLiteral("update-available"));
}

} // namespace
} // namespace velquin
