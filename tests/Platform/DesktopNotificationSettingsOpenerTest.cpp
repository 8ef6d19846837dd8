// Which settings program opens the notification settings on which desktop.
#include "Platform/Desktop/DesktopNotificationSettingsOpener.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velquin;

TEST(DesktopNotificationSettingsOpenerTest, KnowsGnomeAndPlasmaAndNothingElse)
{
    using Commands = std::vector<std::vector<std::string>>;
    const Commands gnome{{"gnome-control-center", "notifications"}};
    const Commands plasma{{"systemsettings", "kcm_notifications"}, {"systemsettings5", "kcm_notifications"}};
    const struct {
        const char *desktop;
        Commands expected;
    } cases[] = {
        {"GNOME", gnome}, {"ubuntu:GNOME", gnome},     {"gnome", gnome}, {"KDE", plasma}, {"XFCE", {}}, {"", {}},
        {"::", {}},       {"X-Cinnamon:GNOMEish", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DesktopNotificationSettingsOpener::candidateCommands(c.desktop), c.expected) << c.desktop;
}
