/*
 * Pins the texts and key masks behind the preference enums. The first test turns every case listed
 * in allCases into its raw value and back, then compares the collected texts with a literal list,
 * so a renamed, added or reordered case fails. The second collects the modifier masks in the same
 * case order and compares them likewise.
 */
#include "VelquinApp/Settings/CompactIndicatorMode.h"
#include "VelquinApp/Settings/DisplayPlacement.h"
#include "VelquinApp/Settings/HotkeyModifier.h"
#include "VelquinApp/Settings/PreferredTerminal.h"
#include "VelquinApp/Settings/ScreenSaveStyleID.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velquin {
namespace {

// The result follows the order of allCases, so the literal lists depend on that order as well as
// on the texts.
template <typename Enum, typename FromRaw>
std::vector<std::string> rawValuesReadBack(FromRaw fromRaw)
{
    std::vector<std::string> raws;
    for (Enum value : allCases<Enum>) {
        raws.emplace_back(rawValue(value));
        EXPECT_EQ(fromRaw(rawValue(value)), value) << rawValue(value);
    }
    return raws;
}

TEST(PreferenceEnumerations, StoreTheirRawValuesAndReadThemBackExactly)
{
    EXPECT_EQ(rawValuesReadBack<HotkeyModifier>(hotkeyModifierFromRawValue),
              (std::vector<std::string>{"controlOption", "control", "option", "commandOption", "commandControl",
                                        "command", "controlOptionShift"}));
    EXPECT_EQ(rawValuesReadBack<DisplayPlacement>(displayPlacementFromRawValue),
              (std::vector<std::string>{"vadozDisplay", "activeDisplay", "ghosttyDisplay"}));
    EXPECT_EQ(rawValuesReadBack<PreferredTerminal>(preferredTerminalFromRawValue),
              (std::vector<std::string>{"automatic", "ghostty", "terminal", "iTerm2", "kitty", "wezTerm", "alacritty",
                                        "warp", "custom"}));
    EXPECT_EQ(rawValuesReadBack<CompactIndicatorMode>(compactIndicatorModeFromRawValue),
              (std::vector<std::string>{"revealOnHover", "alwaysShow"}));
    EXPECT_EQ(rawValuesReadBack<ScreenSaveStyleID>(screenSaveStyleIDFromRawValue),
              (std::vector<std::string>{"classic", "aurora", "current-wallpaper"}));
    // The case is called terminalDisplay, but its stored text is ghosttyDisplay, so the case name
    // must not read back.
    EXPECT_EQ(displayPlacementFromRawValue("terminalDisplay"), std::nullopt);
    EXPECT_EQ(screenSaveStyleIDFromRawValue("currentWallpaper"), std::nullopt);
}

TEST(PreferenceEnumerations, HotkeyModifierMasks)
{
    // Masks are sums of single bits: control 0x40000 plus option 0x80000 is 0xC0000, and shift
    // 0x20000 on top makes 0xE0000.
    const std::vector<std::uint64_t> expected{0xC0000, 0x40000, 0x80000, 0x180000, 0x140000, 0x100000, 0xE0000};
    std::vector<std::uint64_t> masks;
    for (HotkeyModifier modifier : allCases<HotkeyModifier>)
        masks.push_back(modifierMask(modifier));
    EXPECT_EQ(masks, expected);
}

} // namespace
} // namespace velquin
