#pragma once

#include "HerdrClient/Sessions/CommandRunning.h"
#include "HerdrClient/Sessions/ExecutableLocator.h"
#include "Platform/Desktop/WallpaperLocating.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

// The limit each call of a desktop tool gets.
inline constexpr std::chrono::milliseconds wallpaperToolTimeLimit{std::chrono::seconds(5)};

// GNOME-style settings read through `gsettings get`. GNOME (and desktops on its settings: Unity,
// Budgie, Pantheon) keeps one picture for every screen in org.gnome.desktop.background, its dark
// variant while org.gnome.desktop.interface prefers the dark scheme; Cinnamon and MATE keep theirs
// in their own schemas.
class GSettingsWallpaperLocator final : public WallpaperLocating {
public:
    enum class Desktop { gnome, cinnamon, mate };

    GSettingsWallpaperLocator(std::shared_ptr<CommandRunning> runner, std::string gsettingsPath, Desktop desktop);

    // The desktop whose settings hold the picture, from XDG_CURRENT_DESKTOP; nothing for others.
    static std::optional<Desktop> desktopFromCurrentDesktop(std::string_view currentDesktop);

    std::vector<std::optional<std::string>> wallpapers(const std::vector<std::string> &outputNames) override;

private:
    std::optional<std::string> read(std::string_view schema, std::string_view key) const;

    std::shared_ptr<CommandRunning> m_runner;
    std::string m_gsettings;
    Desktop m_desktop;
};

// Xfce's per-monitor pictures from `xfconf-query -c xfce4-desktop -l -v`: the first workspace's
// "last-image" of the monitor named after the output, else of the monitor at the screen's position,
// else that monitor's older "image-path".
class XfconfWallpaperLocator final : public WallpaperLocating {
public:
    XfconfWallpaperLocator(std::shared_ptr<CommandRunning> runner, std::string xfconfQueryPath);

    std::vector<std::optional<std::string>> wallpapers(const std::vector<std::string> &outputNames) override;

private:
    std::shared_ptr<CommandRunning> m_runner;
    std::string m_xfconfQuery;
};

// The pictures feh last set, read from its "~/.fehbg" script: one per screen in order, repeated
// from the first when there are more screens than pictures.
class FehWallpaperLocator final : public WallpaperLocating {
public:
    explicit FehWallpaperLocator(std::filesystem::path fehbgFile);

    std::vector<std::optional<std::string>> wallpapers(const std::vector<std::string> &outputNames) override;

private:
    std::filesystem::path m_fehbgFile;
};

// Asks each locator in order and gives each screen the first picture named for it. Later locators
// are asked only while a screen is still without one.
class ChainedWallpaperLocator final : public WallpaperLocating {
public:
    explicit ChainedWallpaperLocator(std::vector<std::unique_ptr<WallpaperLocating>> locators);

    std::vector<std::optional<std::string>> wallpapers(const std::vector<std::string> &outputNames) override;

private:
    std::vector<std::unique_ptr<WallpaperLocating>> m_locators;
};

// The desktop's settings, Xfce's and feh's, in that order, for this environment; each tool found
// on its PATH and run through `runner`.
std::unique_ptr<WallpaperLocating> makeDesktopWallpaperLocator(const ExecutableLocator::Environment &environment,
                                                               std::shared_ptr<CommandRunning> runner,
                                                               const std::filesystem::path &homeDirectory);

// Helpers of the locators, exposed for their tests.
namespace WallpaperSettingsText {
// A GVariant string as gsettings prints it ('text' or "text", with backslash escapes), unquoted;
// nothing for anything else.
std::optional<std::string> unquotedGVariantString(std::string_view printed);
// A local path from a "file://" address (percent-decoded) or an absolute path; nothing otherwise.
std::optional<std::string> localPath(std::string_view uriOrPath);
// The arguments of a shell command line with quotes and backslashes resolved, as feh writes them.
std::vector<std::string> shellWords(std::string_view line);
} // namespace WallpaperSettingsText

} // namespace velquin
