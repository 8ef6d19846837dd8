/*
 * Pins down how the screen saver's settings are read, written and turned into file paths. Small
 * JSON texts go through `decode`, and the results are compared field by field, against the default
 * configuration, or against the exact text that `encode` must produce. A second group covers the
 * choice of a wallpaper for a screen, the stored style texts, and the folder and file names below
 * the support folder. The path tests compare names, and the environment is handed in as a value,
 * so the process's own variables stay untouched.
 */
#include "ScreenSaveKit/ScreenSaveConfiguration.h"
#include "HerdrClient/Protocol/JSONValue.h"
#include "ScreenSaveKit/ScreenSaveLocations.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace velquin {
namespace {

// Goes through the real parser, so a case covers text to configuration in one step. Errors from
// either the parser or `decode` pass through to the caller.
ScreenSaveConfiguration decoded(const std::string &json)
{
    return ScreenSaveConfiguration::decode(JSONValue::parse(json));
}

TEST(ScreenSaveConfigurationFile, DecodingIsLenientAboutTheStyleAndMissingKeys)
{
    const ScreenSaveWallpaperAsset asset{"7", 1, "display-7.png"};
    // Absent and null keys both give the defaults: schema 1, classic, no wallpapers. Style texts
    // are matched exactly, so "Aurora" falls back to classic just like the unknown "sunset". A
    // foreign schema number is kept here, because replacing it is the job of `validated`.
    const struct {
        std::string json;
        std::int64_t schema;
        ScreenSaveStyleID style;
        std::vector<ScreenSaveWallpaperAsset> wallpapers;
    } cases[] = {
        {"{}", 1, ScreenSaveStyleID::classic, {}},
        {"{\"schema\":null,\"style\":null,\"wallpapers\":null}", 1, ScreenSaveStyleID::classic, {}},
        {"{\"style\":\"aurora\"}", 1, ScreenSaveStyleID::aurora, {}},
        {"{\"style\":\"current-wallpaper\"}", 1, ScreenSaveStyleID::currentWallpaper, {}},
        {"{\"style\":\"Aurora\"}", 1, ScreenSaveStyleID::classic, {}},
        {"{\"style\":\"sunset\"}", 1, ScreenSaveStyleID::classic, {}},
        {"{\"schema\":2,\"style\":\"aurora\",\"other\":true}", 2, ScreenSaveStyleID::aurora, {}},
        {"{\"wallpapers\":[{\"displayID\":\"7\",\"screenIndex\":1,\"fileName\":\"display-7.png\"}]}",
         1,
         ScreenSaveStyleID::classic,
         {asset}},
    };
    for (const auto &test : cases) {
        const ScreenSaveConfiguration configuration = decoded(test.json);
        EXPECT_EQ(configuration.schema(), test.schema) << test.json;
        EXPECT_EQ(configuration.style, test.style) << test.json;
        EXPECT_EQ(configuration.wallpapers, test.wallpapers) << test.json;
    }
    // Leniency ends at the wrong JSON type: an unknown style text is tolerated, but the number 3
    // is not. A wallpaper entry needs its file name and a textual display id, and one bad entry
    // fails the whole configuration.
    for (const char *json : {"{\"style\":3}", "{\"wallpapers\":[{\"displayID\":\"7\",\"screenIndex\":1}]}",
                             "{\"wallpapers\":[{\"displayID\":7,\"screenIndex\":1,\"fileName\":\"x\"}]}",
                             "{\"wallpapers\":\"none\"}", "[]"})
        EXPECT_THROW(decoded(json), JSONError) << json;
}

TEST(ScreenSaveConfigurationFile, AnotherSchemaIsReplacedByTheDefault)
{
    // Decoding keeps schema 2 and aurora as read; `validated` then drops the style too, not just
    // the number, since fields of another schema can't be relied on to mean the same. A schema 1
    // configuration passes through unchanged.
    const ScreenSaveConfiguration later = decoded("{\"schema\":2,\"style\":\"aurora\"}");
    EXPECT_EQ(later.validated(), ScreenSaveConfiguration::defaultConfiguration());
    EXPECT_EQ(later.validated().schema(), 1);
    EXPECT_EQ(later.validated().style, ScreenSaveStyleID::classic);
    const ScreenSaveConfiguration current = decoded("{\"style\":\"aurora\"}");
    EXPECT_EQ(current.validated(), current);
}

TEST(ScreenSaveConfigurationFile, IsCompactWithSortedKeysAndAlwaysListsTheWallpapers)
{
    // The exact text matters: no spaces, keys in alphabetical order at both levels, and an empty
    // list instead of a missing key. Hence `fileName` precedes `screenIndex` in the output
    // although the asset is built the other way round.
    EXPECT_EQ(ScreenSaveConfiguration(ScreenSaveStyleID::aurora).encode().serialized(),
              "{\"schema\":1,\"style\":\"aurora\",\"wallpapers\":[]}");
    const ScreenSaveConfiguration configuration(ScreenSaveStyleID::currentWallpaper, {{"12", 0, "display-12.jpg"}});
    EXPECT_EQ(configuration.encode().serialized(),
              "{\"schema\":1,\"style\":\"current-wallpaper\",\"wallpapers\":[{\"displayID\":\"12\","
              "\"fileName\":\"display-12.jpg\",\"screenIndex\":0}]}");
    EXPECT_EQ(decoded(configuration.encode().serialized()), configuration);
}

TEST(ScreenSaveConfigurationFile, EachScreenFindsAWallpaperWhileAnyIsCached)
{
    const ScreenSaveWallpaperAsset a{"1", 0, "display-1.png"};
    const ScreenSaveWallpaperAsset b{"2", 1, "display-2.png"};
    const ScreenSaveConfiguration configuration(ScreenSaveStyleID::currentWallpaper, {a, b});
    // The lookup goes by display id, then by index, then to the first entry. In the first case "2"
    // names b while index 0 names a, so only the right order of steps gives b. Without any entries
    // the result is empty.
    const struct {
        std::string name;
        std::optional<std::string> displayID;
        std::int64_t screenIndex;
        std::optional<ScreenSaveWallpaperAsset> expected;
    } cases[] = {
        {"the id wins over the index", "2", 0, b},
        {"an unknown id falls back to the index", "9", 1, b},
        {"no id, an unknown index: the first", std::nullopt, 5, a},
    };
    for (const auto &test : cases)
        EXPECT_EQ(configuration.wallpaper(test.displayID, test.screenIndex), test.expected) << test.name;
    EXPECT_EQ(ScreenSaveConfiguration().wallpaper("1", 0), std::nullopt);
}

TEST(ScreenSaveStyles, HaveTheirStoredTextsAndNames)
{
    // The raw texts are what the configuration file holds. Changing one would make existing files
    // with the old text decode as classic.
    std::vector<std::string> raws;
    std::vector<std::string> names;
    for (ScreenSaveStyleID style : allCases<ScreenSaveStyleID>) {
        raws.emplace_back(rawValue(style));
        names.emplace_back(displayName(style));
    }
    EXPECT_EQ(raws, (std::vector<std::string>{"classic", "aurora", "current-wallpaper"}));
    EXPECT_EQ(names, (std::vector<std::string>{"Classic", "Aurora Observatory", "Current Wallpaper"}));
}

TEST(ScreenSaveLocations, AllLieInTheSupportFolder)
{
    const std::filesystem::path home = "/home/ada";
    // An empty or relative data folder is ignored in favour of `.local/share` under the home
    // folder.
    EXPECT_EQ(ScreenSaveSnapshotLocation::directoryURL(home, ""), "/home/ada/.local/share/velquin");
    EXPECT_EQ(ScreenSaveSnapshotLocation::directoryURL(home, "/data"), "/data/velquin");
    EXPECT_EQ(ScreenSaveSnapshotLocation::directoryURL(home, "relative/data"), "/home/ada/.local/share/velquin");

    const std::filesystem::path folder = "/data/velquin";
    EXPECT_EQ(ScreenSaveSnapshotLocation::fileURL(folder), "/data/velquin/screensaver-status.json");
    EXPECT_EQ(ScreenSaveConfigurationLocation::fileURL(folder), "/data/velquin/screensaver-configuration.json");
    EXPECT_EQ(ScreenSaveWallpaperCacheLocation::directoryURL(folder), "/data/velquin/ScreenSaverWallpapers");
}

TEST(ScreenSaveLocations, AWallpaperNameNeverLeadsOutOfItsFolder)
{
    const std::filesystem::path folder = "/data/velquin";
    EXPECT_EQ(ScreenSaveWallpaperCacheLocation::fileURL({"1", 0, "display-1.png"}, folder),
              std::filesystem::path("/data/velquin/ScreenSaverWallpapers/display-1.png"));
    // Joining a folder with an absolute path yields the absolute path alone, so "/etc/passwd"
    // would otherwise leave the folder entirely. The last name is built with its length 3, because
    // a plain literal would stop at the zero byte and become the harmless "a".
    for (const std::string &name :
         {std::string(""), std::string("../display-1.png"), std::string("a/b.png"), std::string("/etc/passwd"),
          std::string("."), std::string(".."), std::string(".hidden.png"), std::string("a\0b", 3)})
        EXPECT_EQ(ScreenSaveWallpaperCacheLocation::fileURL({"1", 0, name}, folder), std::nullopt) << name;
}

TEST(ScreenSaveLocations, TheFolderFollowsXDGDataHomeThenHomeThenTheUserDatabase)
{
    // The user id may have no database entry, and then `getpwuid` returns null. The expected
    // folder then starts at "/", as it does for a home that isn't absolute.
    passwd *entry = ::getpwuid(::getuid());
    const std::filesystem::path database =
        entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] == '/' ? entry->pw_dir : "/";
    struct Case {
        SocketPath::Environment environment;
        std::filesystem::path folder;
    };
    const std::vector<Case> cases{
        {{{"HOME", "/home/ada"}}, "/home/ada/.local/share/velquin"},
        {{{"HOME", "/home/ada"}, {"XDG_DATA_HOME", "/data"}}, "/data/velquin"},
        {{{"HOME", "/home/ada"}, {"XDG_DATA_HOME", "relative"}}, "/home/ada/.local/share/velquin"},
        {{{"HOME", "/home/ada"}, {"XDG_DATA_HOME", ""}}, "/home/ada/.local/share/velquin"},
        // Without a usable $HOME, the user database's home.
        {{{"HOME", "relative"}}, database / ".local/share/velquin"},
        {{}, database / ".local/share/velquin"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ScreenSaveSnapshotLocation::directoryURL(c.environment), c.folder);
}

} // namespace
} // namespace velquin
