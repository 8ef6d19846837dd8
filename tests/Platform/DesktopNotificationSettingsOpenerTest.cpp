// Which settings program opens the notification settings on which desktop.
#include "Platform/Desktop/DesktopNotificationSettingsOpener.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace velquin;

// Runs two tables: one maps a desktop name to its candidate commands, the other checks what is
// offered and started for a given set of installed programs. The opener gets its desktop name, its
// program lookup and its launcher from outside, so nothing real is searched for or started. A name
// goes to the candidates, each candidate's program to the lookup, and the first one found is
// started with its full path in place of the bare name.
TEST(DesktopNotificationSettingsOpenerTest, KnowsTheSettingsProgramOfEachDesktopThatHasOne)
{
    using Commands = std::vector<std::vector<std::string>>;
    const Commands gnome{{"gnome-control-center", "notifications"}};
    // Order matters: systemsettings5 is the fallback, reached when systemsettings is not
    // installed.
    const Commands plasma{{"systemsettings", "kcm_notifications"}, {"systemsettings5", "kcm_notifications"}};
    const Commands xfce{{"xfce4-notifyd-config"}};
    const Commands cinnamon{{"cinnamon-settings", "notifications"}};
    const Commands mate{{"mate-notification-properties"}};
    const Commands lxqt{{"lxqt-config-notificationd"}};
    // A name may be a colon-separated list, and an entry has to match as a whole: GNOMEish gives
    // nothing, so X-Cinnamon:GNOMEish gives Cinnamon's command alone. Lower-case gnome matches
    // too, while an empty name or bare colons give an empty list.
    const struct {
        const char *desktop;
        Commands expected;
    } cases[] = {
        {"GNOME", gnome}, {"ubuntu:GNOME", gnome},
        {"gnome", gnome}, {"KDE", plasma},
        {"XFCE", xfce},   {"X-Cinnamon", cinnamon},
        {"MATE", mate},   {"LXQt", lxqt},
        {"", {}},         {"::", {}},
        {"openbox", {}},  {"X-Cinnamon:GNOMEish", cinnamon},
        {"GNOMEish", {}}, {"i3", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DesktopNotificationSettingsOpener::candidateCommands(c.desktop), c.expected) << c.desktop;
}

// Offered only where the desktop's program is installed; started as an argument vector with its
// path, the next candidate when the first is missing.
TEST(DesktopNotificationSettingsOpenerTest, OffersAndStartsOnlyAnInstalledProgram)
{
    const struct {
        const char *desktop;
        std::set<std::string> installed;
        std::vector<std::vector<std::string>> started;
    } cases[] = {
        {"XFCE", {"xfce4-notifyd-config"}, {{"/usr/bin/xfce4-notifyd-config"}}},
        {"XFCE", {}, {}},
        {"KDE", {"systemsettings5"}, {{"/usr/bin/systemsettings5", "kcm_notifications"}}},
        {"openbox", {"xfce4-notifyd-config", "gnome-control-center"}, {}},
        {"", {"gnome-control-center"}, {}},
    };
    for (const auto &c : cases) {
        std::vector<std::vector<std::string>> started;
        DesktopNotificationSettingsOpener opener(
            c.desktop,
            [&](const std::string &name) -> std::optional<std::string> {
                if (!c.installed.contains(name))
                    return std::nullopt;
                return "/usr/bin/" + name;
            },
            [&](const std::vector<std::string> &command) {
                started.push_back(command);
                return true;
            });
        // The offer must agree with what a start then does. Opening is called even where nothing
        // was offered, and has to start nothing there.
        EXPECT_EQ(opener.canOpenNotificationSettings(), !c.started.empty()) << c.desktop;
        opener.openNotificationSettings();
        EXPECT_EQ(started, c.started) << c.desktop;
    }
}
