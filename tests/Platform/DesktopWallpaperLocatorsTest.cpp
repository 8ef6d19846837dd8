/*
 * Checks how the wallpaper picture of each screen is read from GSettings, Xfce's xfconf and feh's
 * script, and how the combined locator chooses between them. The fixture writes shell scripts that
 * print what the real tools would, and the locators run them through a real process runner. A
 * locator takes a list of screen names and returns one entry per screen in that order, empty where
 * it knows no picture. The last test covers the text parsing on its own, without any process.
 */
#include "Platform/Desktop/DesktopWallpaperLocators.h"
#include "HerdrClient/Sessions/ProcessCommandRunner.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace velquin {
namespace {

using Pictures = std::vector<std::optional<std::string>>;

// Stand-ins for the desktop's tools in a private folder, run for real through the process runner.
class WallpaperToolsFixture : public ::testing::Test {
protected:
    // Writing the same name again replaces the script, which lets one test go through many
    // gsettings answers. The body needs its own final newline where one matters.
    std::string writeTool(const std::string &name, const std::string &body)
    {
        const std::filesystem::path path = bin / name;
        std::ofstream(path) << "#!/bin/sh\n" << body;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path.string();
    }

    // A gsettings that answers "get <schema> <key>" from `values` (printed as gsettings prints
    // them) and fails like a missing schema otherwise.
    std::string writeGSettings(const std::map<std::string, std::string> &values)
    {
        // The script matches its three arguments joined by blanks against one pattern per key, so
        // a key here is the schema, a blank and the key name.
        std::string body = "case \"$1 $2 $3\" in\n";
        // The quoted END keeps the shell from expanding anything in the value, so its quotes and
        // backslashes are printed as they stand.
        for (const auto &[key, printed] : values)
            body += "  \"get " + key + "\") cat <<'END'\n" + printed + "\nEND\n  ;;\n";
        body += "  *) echo \"No such schema\" >&2; exit 1;;\nesac\n";
        return writeTool("gsettings", body);
    }

    test::TemporaryFolder folder{"vq-wall"};
    // Initialised from the folder, which therefore has to be declared first: members are
    // initialised in the order of their declaration.
    std::filesystem::path bin = [this] {
        std::filesystem::create_directory(folder.path() / "bin");
        return folder.path() / "bin";
    }();
    std::shared_ptr<CommandRunning> runner = std::make_shared<ProcessCommandRunner>();
    const std::vector<std::string> twoScreens{"DP-1", "HDMI-1"};
};

TEST_F(WallpaperToolsFixture, GnomeTakesTheDarkPictureWhileTheDesktopPrefersDark)
{
    using Desktop = GSettingsWallpaperLocator::Desktop;
    const std::string light = "org.gnome.desktop.background picture-uri";
    const std::string dark = "org.gnome.desktop.background picture-uri-dark";
    const std::string scheme = "org.gnome.desktop.interface color-scheme";
    // The dark picture needs both the prefer-dark scheme and a value that is not empty; otherwise
    // the light one is used, also when the scheme key is missing altogether. Values arrive quoted,
    // and as URIs for GNOME and Cinnamon, so My%20Lake.jpg has to come out as My Lake.jpg, while
    // MATE's is a plain path. An https address gives no picture.
    const struct {
        std::string name;
        Desktop desktop;
        std::map<std::string, std::string> values;
        std::optional<std::string> picture;
    } cases[] = {
        {"light",
         Desktop::gnome,
         {{light, "'file:///pics/My%20Lake.jpg'"}, {scheme, "'default'"}},
         "/pics/My Lake.jpg"},
        {"dark",
         Desktop::gnome,
         {{light, "'file:///pics/day.png'"}, {dark, "'file:///pics/night.png'"}, {scheme, "'prefer-dark'"}},
         "/pics/night.png"},
        {"dark without a dark picture",
         Desktop::gnome,
         {{light, "'file:///pics/day.png'"}, {dark, "''"}, {scheme, "'prefer-dark'"}},
         "/pics/day.png"},
        {"no colour scheme key (older GNOME)", Desktop::gnome, {{light, "'file:///pics/day.png'"}}, "/pics/day.png"},
        {"a quote in the name", Desktop::gnome, {{light, "\"file:///pics/it's.png\""}}, "/pics/it's.png"},
        {"not a local file", Desktop::gnome, {{light, "'https://example.com/a.png'"}}, std::nullopt},
        {"no schema", Desktop::gnome, {}, std::nullopt},
        {"cinnamon", Desktop::cinnamon, {{"org.cinnamon.desktop.background picture-uri", "'file:///c.jpg'"}}, "/c.jpg"},
        {"mate", Desktop::mate, {{"org.mate.background picture-filename", "'/usr/share/m.png'"}}, "/usr/share/m.png"},
    };
    for (const auto &test : cases) {
        GSettingsWallpaperLocator locator(runner, writeGSettings(test.values), test.desktop);
        // These settings hold one picture for the whole desktop, so both screens get the same
        // entry, or both an empty one.
        EXPECT_EQ(locator.wallpapers(twoScreens), Pictures(2, test.picture)) << test.name;
    }
}

TEST_F(WallpaperToolsFixture, XfceGivesEachMonitorItsOwnPicture)
{
    // The script fails unless it is called with exactly these arguments. Its rows separate the
    // property from the value by a run of blanks, and the value may contain blanks itself, as left
    // side.jpg does.
    const std::string tool = writeTool("xfconf-query", R"(
[ "$*" = "-c xfce4-desktop -l -v" ] || exit 1
cat <<'END'
/backdrop/screen0/monitorDP-1/workspace0/color-style   0
/backdrop/screen0/monitorDP-1/workspace0/last-image    /pics/left side.jpg
/backdrop/screen0/monitorDP-1/workspace1/last-image    /pics/other.jpg
/backdrop/screen0/monitor1/image-path                  /pics/old.png
END
)");
    XfconfWallpaperLocator locator(runner, tool);
    // DP-1 has rows of its own: the colour row is passed over and workspace0 goes before
    // workspace1. HDMI-1, at index 1 of the list, has no row by name and gets the picture of
    // monitor1. DP-3 matches nothing and stays empty.
    EXPECT_EQ(locator.wallpapers({"DP-1", "HDMI-1", "DP-3"}),
              (Pictures{"/pics/left side.jpg", "/pics/old.png", std::nullopt}));

    // A failing tool still gives one empty entry per screen, not an empty list, so that the
    // positions keep matching the screens.
    XfconfWallpaperLocator failing(runner, writeTool("xfconf-query-failing", "exit 1\n"));
    EXPECT_EQ(failing.wallpapers(twoScreens), Pictures(2));
}

TEST_F(WallpaperToolsFixture, FehsScriptNamesOnePicturePerScreen)
{
    const std::filesystem::path fehbg = folder.path() / ".fehbg";
    // Neither the options nor black, the value of --image-bg, may be taken for a picture. In the
    // second name the shell quoting closes the string, adds an escaped quote and opens it again,
    // which gives it's.png.
    std::ofstream(fehbg) << "#!/bin/sh\nfeh --no-fehbg --bg-fill --image-bg 'black' '/pics/a b.jpg' "
                            "'/pics/it'\\''s.png' \n";
    FehWallpaperLocator locator(fehbg);
    // With more screens than pictures the list starts over: the third screen gets the first
    // picture again.
    EXPECT_EQ(locator.wallpapers({"A", "B", "C"}), (Pictures{"/pics/a b.jpg", "/pics/it's.png", "/pics/a b.jpg"}));
    EXPECT_EQ(FehWallpaperLocator(folder.path() / "missing").wallpapers(twoScreens), Pictures(2));
}

TEST_F(WallpaperToolsFixture, TheDesktopsSettingsComeFirstThenXfceThenFeh)
{
    // All three sources are set up at once with different pictures, so each result shows which one
    // answered.
    writeGSettings({{"org.gnome.desktop.background picture-uri", "'file:///gnome.png'"}});
    writeTool("xfconf-query", "echo '/backdrop/screen0/monitorHDMI-1/workspace0/last-image /xfce.png'\n");
    std::ofstream(folder.path() / ".fehbg") << "feh --bg-scale '/feh.png'\n";
    const auto locate = [&](const std::string &desktop) {
        ExecutableLocator::Environment environment{{"PATH", bin.string()}};
        // An empty name leaves the variable out of the environment altogether instead of setting
        // it to an empty string.
        if (!desktop.empty())
            environment.emplace("XDG_CURRENT_DESKTOP", desktop);
        return makeDesktopWallpaperLocator(environment, runner, folder.path())->wallpapers(twoScreens);
    };
    EXPECT_EQ(locate("ubuntu:GNOME"), Pictures(2, "/gnome.png"));
    // Xfce's session may have GNOME's settings installed; they do not speak for its desktop.
    EXPECT_EQ(locate("XFCE"), (Pictures{"/feh.png", "/xfce.png"}));
    // The choice is made per screen: the xfconf script knows HDMI-1 alone, so DP-1 falls through
    // to feh's picture. With no desktop named, GNOME's settings are passed over although the tool
    // is on the PATH.
    EXPECT_EQ(locate(""), (Pictures{"/feh.png", "/xfce.png"}));
}

// An empty quoted string is a value and comes back as an empty string, while text that is no
// quoted string gives none; the dark picture's fallback meets the first of these.
TEST(WallpaperSettingsText, ReadsTheToolsOutput)
{
    using namespace WallpaperSettingsText;
    EXPECT_EQ(unquotedGVariantString("'file:///a.png'\n"), "file:///a.png");
    EXPECT_EQ(unquotedGVariantString("'it\\'s'"), "it's");
    EXPECT_EQ(unquotedGVariantString("''"), "");
    EXPECT_EQ(unquotedGVariantString("@ms nothing"), std::nullopt);
    // Percent escapes stand for bytes: C3 A9 is the UTF-8 form of é.
    EXPECT_EQ(localPath("file:///home/a/Bild%C3%A9.png"), "/home/a/Bildé.png");
    EXPECT_EQ(localPath("/plain/path.png"), "/plain/path.png");
    EXPECT_EQ(localPath("relative.png"), std::nullopt);
    // A file URI that names a host is not a local path, and neither is a relative name.
    EXPECT_EQ(localPath("file://host/remote.png"), std::nullopt);
    // Quotes and backslashes are resolved as a shell would, and an unquoted # ends the line, so
    // note is dropped.
    EXPECT_EQ(shellWords("feh --bg 'a b' \"c \\\"d\\\"\" e\\ f # note"),
              (std::vector<std::string>{"feh", "--bg", "a b", "c \"d\"", "e f"}));

    using Desktop = GSettingsWallpaperLocator::Desktop;
    EXPECT_EQ(GSettingsWallpaperLocator::desktopFromCurrentDesktop("GNOME"), Desktop::gnome);
    EXPECT_EQ(GSettingsWallpaperLocator::desktopFromCurrentDesktop("ubuntu:GNOME"), Desktop::gnome);
    EXPECT_EQ(GSettingsWallpaperLocator::desktopFromCurrentDesktop("X-Cinnamon"), Desktop::cinnamon);
    EXPECT_EQ(GSettingsWallpaperLocator::desktopFromCurrentDesktop("MATE"), Desktop::mate);
    // An entry that is not known is skipped and the next one tried, so Budgie ends up with GNOME's
    // settings.
    EXPECT_EQ(GSettingsWallpaperLocator::desktopFromCurrentDesktop("Budgie:GNOME"), Desktop::gnome);
    EXPECT_EQ(GSettingsWallpaperLocator::desktopFromCurrentDesktop("XFCE"), std::nullopt);
    EXPECT_EQ(GSettingsWallpaperLocator::desktopFromCurrentDesktop("KDE"), std::nullopt);
}

} // namespace
} // namespace velquin
