/*
 * Checks how desktop pictures become copies in a private folder, from screen descriptions to the
 * bytes on disk. Named screens get an ID and an index, a locator supplies a picture for each, and
 * the writer copies what remains into files named after the display ID. The fixture gives each
 * test a temporary folder and one writer, which is called repeatedly because it has to decide
 * between calls what needs copying again.
 */
#include "VelquinApp/ScreenSave/ScreenSaveWallpaperCache.h"
#include "ScreenSaveKit/ScreenSaveDisplayID.h"
#include "support/TemporaryFolder.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace velquin {
namespace {

// A file that cannot be opened gives an empty string rather than an error, so a missing copy shows
// up as a mismatch against a marker or a picture's bytes.
std::string contents(const std::filesystem::path &path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class WallpaperCacheFixture : public ::testing::Test {
protected:
    // A real picture Qt can decode, `width` pixels wide so that two pictures differ in size.
    std::filesystem::path picture(const std::string &name, int width = 4)
    {
        const std::filesystem::path path = folder.path() / "pictures" / name;
        std::filesystem::create_directories(path.parent_path());
        QImage image(width, 3, QImage::Format_RGB32);
        image.fill(QColor(10, 20, 30));
        // PNG data is written whatever the name says: picture("a.jpg") holds PNG bytes, because
        // these tests use the extension for naming, not for the format.
        EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
        return path;
    }
    std::filesystem::path cached(const std::string &name) const { return cacheFolder / name; }

    // Declared first because the two members below are initialised from it. Neither "support" nor
    // the folder inside it is created here, so the writer has to make both.
    test::TemporaryFolder folder{"vq-cache"};
    std::filesystem::path cacheFolder = folder.path() / "support" / "ScreenSaverWallpapers";
    ScreenSaveWallpaperCacheWriter writer{cacheFolder};
};

TEST(ScreenSaveWallpaperNames, KeepAShortPlainExtensionLowercased)
{
    // Extensions of up to ten letters survive in lower case; eleven letters, a hyphen or an
    // underscore turn into "image", and a lone trailing dot counts as no extension. "ÉTÉ" shows
    // that lowercasing has to reach beyond ASCII.
    const struct {
        const char *source;
        const char *name;
    } cases[] = {
        {"/p/Lake.HEIC", "display-1.heic"},
        {"/p/photo.JPG", "display-1.jpg"},
        {"/p/noextension", "display-1"},
        {"/p/photo.my-pic", "display-1.image"},
        {"/p/photo.my_pic", "display-1.image"},
        {"/p/photo.abcdefghijk", "display-1.image"},
        {"/p/photo.abcdefghij", "display-1.abcdefghij"},
        {"/p/photo.ÉTÉ", "display-1.été"},
        {"/p/trailing.", "display-1"},
    };
    for (const auto &test : cases)
        EXPECT_EQ(ScreenSaveWallpaperCacheWriter::fileName({"1", 0, test.source}), test.name) << test.source;
}

TEST(ScreenSaveWallpaperScreens, ScreensWithoutANameAreSkippedButKeepTheirPlace)
{
    ScreenDescription unnamed;
    ScreenDescription second;
    second.number = "HDMI-1";
    second.serialNumber = "SN9";
    const std::vector<ScreenSaveWallpaperScreen> screens = screenSaveWallpaperScreens({unnamed, second});
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0], (ScreenSaveWallpaperScreen{*screenSaveDisplayID("HDMI-1", "SN9"), 1, "HDMI-1"}));
}

// Returns its fixed list whatever names it is asked for, so answers match screens by position; the
// names are kept for the test to compare.
class ListedPictures final : public WallpaperLocating {
public:
    explicit ListedPictures(std::vector<std::optional<std::string>> pictures) : m_pictures(std::move(pictures)) {}
    std::vector<std::optional<std::string>> wallpapers(const std::vector<std::string> &names) override
    {
        asked = names;
        return m_pictures;
    }
    std::vector<std::string> asked;

private:
    std::vector<std::optional<std::string>> m_pictures;
};

TEST_F(WallpaperCacheFixture, AScreenWithoutAPictureYieldsNoSource)
{
    ListedPictures locator({std::nullopt, picture("b.png").string()});
    const std::vector<ScreenSaveWallpaperSource> sources =
        currentWallpaperSources({{"10", 0, "DP-1"}, {"20", 1, "DP-2"}}, locator);
    EXPECT_EQ(locator.asked, (std::vector<std::string>{"DP-1", "DP-2"}));
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0].screenIndex, 1);
    const std::vector<ScreenSaveWallpaperAsset> assets = writer.cache(sources);
    EXPECT_EQ(assets, (std::vector<ScreenSaveWallpaperAsset>{{"20", 1, "display-20.png"}}));
}

TEST_F(WallpaperCacheFixture, CopiesByteForByteIntoAPrivateFolder)
{
    const std::filesystem::path source = picture("Lake.PNG");
    EXPECT_EQ(writer.cache({{"1", 0, source}}), (std::vector<ScreenSaveWallpaperAsset>{{"1", 0, "display-1.png"}}));
    EXPECT_EQ(contents(cached("display-1.png")), contents(source));
    struct stat status {};
    ASSERT_EQ(::stat(cached("display-1.png").c_str(), &status), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for anyone else.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(cacheFolder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST_F(WallpaperCacheFixture, CopiesAgainOnlyWhatChangedOrWentMissing)
{
    const std::filesystem::path one = picture("one.png");
    const std::filesystem::path two = picture("two.png");
    const std::vector<ScreenSaveWallpaperSource> sources{{"1", 0, one}, {"2", 1, two}};
    const std::vector<ScreenSaveWallpaperAsset> assets{{"1", 0, "display-1.png"}, {"2", 1, "display-2.png"}};
    ASSERT_EQ(writer.cache(sources), assets);

    // A marker in each copy shows whether it was written again.
    std::ofstream(cached("display-1.png")) << "kept";
    std::ofstream(cached("display-2.png")) << "kept";
    // Both copies now differ from their sources, yet stay untouched: an unchanged source with a
    // copy in place is enough to skip, and the copy's contents are not compared.
    EXPECT_EQ(writer.cache(sources), assets);
    EXPECT_EQ(contents(cached("display-1.png")), "kept");
    EXPECT_EQ(contents(cached("display-2.png")), "kept");

    // A new picture on display 2 alone, written in place under the same name.
    picture("two.png", 9);
    // The new picture is 9 pixels wide against 4, so its content really differs. The marker on
    // display 1 has to survive, which shows that the decision is made per display.
    EXPECT_EQ(writer.cache(sources), assets);
    EXPECT_EQ(contents(cached("display-1.png")), "kept");
    EXPECT_EQ(contents(cached("display-2.png")), contents(two));

    // A copy the user deleted comes back.
    std::filesystem::remove(cached("display-1.png"));
    EXPECT_EQ(writer.cache(sources), assets);
    EXPECT_EQ(contents(cached("display-1.png")), contents(one));
}

TEST_F(WallpaperCacheFixture, ANewExtensionLeavesTheOldCopyBehind)
{
    writer.cache({{"1", 0, picture("a.jpg")}});
    // The name follows the extension, so display-1.png does not overwrite display-1.jpg. The
    // returned asset, not a listing of the folder, tells which copy is current.
    EXPECT_EQ(writer.cache({{"1", 0, picture("b.png")}}),
              (std::vector<ScreenSaveWallpaperAsset>{{"1", 0, "display-1.png"}}));
    EXPECT_TRUE(std::filesystem::exists(cached("display-1.jpg")));
    EXPECT_TRUE(std::filesystem::exists(cached("display-1.png")));
}

TEST_F(WallpaperCacheFixture, WhatCannotBeReadDecodedOrWrittenIsLeftOut)
{
    const std::filesystem::path text = folder.path() / "notes.jpg";
    std::ofstream(text) << "not a picture";
    const std::filesystem::path good = picture("good.png");
    // Each bad source is dropped by itself: undecodable text, a missing path and a directory. The
    // good one keeps index 3 instead of moving up to 0.
    EXPECT_EQ(writer.cache(
                  {{"1", 0, text}, {"2", 1, folder.path() / "missing.png"}, {"3", 2, folder.path()}, {"4", 3, good}}),
              (std::vector<ScreenSaveWallpaperAsset>{{"4", 3, "display-4.png"}}));
    EXPECT_FALSE(std::filesystem::exists(cached("display-1.jpg")));

    // A plain file where the cache folder belongs: nothing can be cached.
    std::filesystem::create_directories(folder.path() / "blocked");
    std::ofstream(folder.path() / "blocked" / "ScreenSaverWallpapers") << "in the way";
    ScreenSaveWallpaperCacheWriter blocked(folder.path() / "blocked" / "ScreenSaverWallpapers");
    // The same picture was cached a moment ago, so the empty result comes from the destination;
    // the failure is reported by returning no assets.
    EXPECT_TRUE(blocked.cache({{"4", 3, good}}).empty());
}

} // namespace
} // namespace velquin
