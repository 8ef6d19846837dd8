#include "VelquinApp/Settings/InMemoryUserDefaultsStore.h"
#include "VelquinApp/Settings/Settings.h"
#include "VelquinApp/ViewModel/VadozViewModel.h"

#include <gtest/gtest.h>

#include <memory>

namespace velquin {
namespace {

// The views ask the model for shortcut texts; the model answers from the preferences, so an
// assignment made in the settings window shows on the next repaint.
TEST(VadozViewModelShortcuts, FollowThePreferences)
{
    VadozViewModel model(std::nullopt);
    EXPECT_EQ(model.choiceShortcutLabel(0), std::nullopt) << "no preferences, no texts";

    Settings settings(std::make_shared<InMemoryUserDefaultsStore>());
    model.setSettings(&settings);

    EXPECT_EQ(model.choiceShortcutLabel(0), settings.shortcutLabel(AppShortcutID::pick1));
    EXPECT_EQ(model.choiceShortcutLabel(8), settings.shortcutLabel(AppShortcutID::pick9));
    EXPECT_EQ(model.choiceShortcutLabel(9), std::nullopt) << "only nine choices have keys";
    EXPECT_EQ(model.choiceShortcutLabel(-1), std::nullopt);
    EXPECT_EQ(model.sendTaskShortcutLabel(), settings.shortcutLabel(AppShortcutID::sendTask));
    EXPECT_EQ(model.sendTaskKeySequence(), settings.localKeyboardShortcut(AppShortcutID::sendTask));
    EXPECT_EQ(model.localShortcutKeys(AppShortcutID::nextAgent),
              settings.localKeyboardShortcut(AppShortcutID::nextAgent));

    settings.disable(AppShortcutID::pick1);
    EXPECT_EQ(model.choiceShortcutLabel(0), std::nullopt) << "a disabled pick shows no key";
}

} // namespace
} // namespace velquin
