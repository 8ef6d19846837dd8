/*
 * Runs the publisher in virtual time and checks what it leaves on disk as settings change, folders
 * vanish or the source goes away. The fixture hands it fake sources, screens, time and wallpapers,
 * and a spy on its published signal tells a test when a pass has finished. A test calls make, then
 * start, then firstPass, and after that nextPass for each further pass, changing settings or fakes
 * in between. Files are read back from disk, so the checks cover what another program would find.
 */
#include "VelquinApp/ScreenSave/ScreenSaveSnapshotPublisher.h"
#include "HerdrClient/Support/Async/Detach.h"
#include "ScreenSaveKit/ScreenSaveDisplayID.h"
#include "ScreenSaveKit/ScreenSaveLocations.h"
#include "VelquinApp/Settings/InMemoryUserDefaultsStore.h"
#include "VelquinApp/Settings/Settings.h"
#include "support/FakeClock.h"
#include "support/FakeSleeper.h"
#include "support/TemporaryFolder.h"

#include <QColor>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace velquin {
namespace {

using namespace std::chrono_literals;

// Real milliseconds, not virtual ones. A passing wait ends as soon as its condition holds, so the
// full time is spent only on failure.
constexpr int watchdogMilliseconds = 10'000;

JSONValue readJSON(const std::filesystem::path &path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return JSONValue::parse(text.str());
}

// Stands in for the view model: hands out the agents it is given, or nothing once "gone".
class FakeSnapshotSource final : public ScreenSaveSnapshotSource {
public:
    // The caller's time goes straight into the snapshot, which lets tests compare generatedAt with
    // the fake clock.
    std::optional<ScreenSaveSnapshot> screenSaveSnapshot(TimePoint at) const override
    {
        if (gone)
            return std::nullopt;
        return ScreenSaveSnapshot(at, connection, agents);
    }
    bool gone = false;
    ScreenSaveConnection connection = ScreenSaveConnection::connecting;
    std::vector<ScreenSaveAgentSnapshot> agents;
};

// Names the pictures it is given; counts how often it was asked (from the worker thread).
class FakeWallpaperLocator final : public WallpaperLocating {
public:
    // The answer is as long as names, with nullopt where no picture is set: two names and one
    // picture give that picture and then nullopt.
    std::vector<std::optional<std::string>> wallpapers(const std::vector<std::string> &names) override
    {
        ++asked;
        std::vector<std::optional<std::string>> result(names.size());
        for (std::size_t index = 0; index < names.size() && index < pictures.size(); ++index)
            result[index] = pictures[index];
        return result;
    }
    // Atomic because the worker thread raises it while the test thread reads it. The picture list
    // has no such protection, so tests change it only before the start or between passes.
    std::atomic<int> asked = 0;
    std::vector<std::string> pictures;
};

// One screen that does not change; the handler is dropped, so no change is ever reported. The
// wallpaper test builds its expected file name from the same "DP-1".
class FixedScreens final : public ScreenProviding {
public:
    std::vector<ScreenDescription> screens() const override
    {
        ScreenDescription screen;
        screen.number = "DP-1";
        return {screen};
    }
    void setScreensChangedHandler(std::function<void()>) override {}
};

class PublisherFixture : public ::testing::Test {
protected:
    // The publisher goes first, then the detached tasks are waited for while the settings, screens
    // and fakes they may use still exist; members are destroyed only after this body.
    ~PublisherFixture() override
    {
        publisher.reset();
        EXPECT_TRUE(QTest::qWaitFor([] { return unfinishedDetachedTasks() == 0; }, watchdogMilliseconds));
        // No event loop runs after this, so objects waiting on deleteLater are deleted here by
        // hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The spy is attached before the caller can start the publisher, so the first pass is not
    // missed. Each call also begins a new count. Reset the old publisher before calling again, or
    // the new one is built while the old is still alive.
    ScreenSaveSnapshotPublisher &make(bool screenSaveMode = false)
    {
        ScreenSaveSnapshotPublisher::Services services;
        services.source = source;
        services.settings = &settings;
        services.screens = &screens;
        services.wallpapers = locator;
        services.clock = clock;
        services.sleeper = sleeper;
        publisher = std::make_unique<ScreenSaveSnapshotPublisher>(services, support, screenSaveMode);
        spy = std::make_unique<QSignalSpy>(publisher.get(), &ScreenSaveSnapshotPublisher::published);
        return *publisher;
    }

    // Lets the next pass run in virtual time and waits for its writes.
    void nextPass(std::chrono::nanoseconds after = 1s)
    {
        // Counted before time moves, so a pass that finishes quickly is still seen as new.
        const qsizetype before = spy->count();
        sleeper->advance(after);
        // A failed ASSERT leaves only this helper; the test itself goes on with the failure
        // recorded.
        ASSERT_TRUE(QTest::qWaitFor([&] { return spy->count() > before; }, watchdogMilliseconds));
    }
    // Does not advance the clock: the first pass is due at once, without a pause before it.
    void firstPass()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return spy->count() > 0; }, watchdogMilliseconds));
    }

    std::filesystem::path statusFile() const { return ScreenSaveSnapshotLocation::fileURL(support); }
    std::filesystem::path configurationFile() const { return ScreenSaveConfigurationLocation::fileURL(support); }
    ScreenSaveSnapshot status() const { return ScreenSaveSnapshot::decode(readJSON(statusFile())); }
    ScreenSaveConfiguration configuration() const
    {
        return ScreenSaveConfiguration::decode(readJSON(configurationFile()));
    }
    // Writes a real PNG next to the support folder's parent, so removing support does not delete
    // the picture.
    std::string picture(const std::string &name, int width)
    {
        const std::filesystem::path path = folder.path() / name;
        QImage image(width, 2, QImage::Format_RGB32);
        image.fill(QColor(1, 2, 3));
        EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
        return path.string();
    }

    test::TemporaryFolder folder{"vq-pub"};
    // Built from folder, so it must stay below it. The fixture does not create this directory,
    // which lets a test read its existence as proof that something was written.
    std::filesystem::path support = folder.path() / "data" / "velquin";
    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    std::shared_ptr<test::FakeSleeper> sleeper = std::make_shared<test::FakeSleeper>(*clock);
    std::shared_ptr<FakeSnapshotSource> source = std::make_shared<FakeSnapshotSource>();
    std::shared_ptr<FakeWallpaperLocator> locator = std::make_shared<FakeWallpaperLocator>();
    FixedScreens screens;
    // The extra starts switched on, so tests that need it off must say so.
    Settings settings{std::make_shared<InMemoryUserDefaultsStore>(
        InMemoryUserDefaultsStore::Values{{"screenSaverExtraEnabled", UserDefaultsValue(true)}})};
    std::unique_ptr<ScreenSaveSnapshotPublisher> publisher;
    std::unique_ptr<QSignalSpy> spy;
};

TEST_F(PublisherFixture, TheFirstPassWritesBothFilesAtOncePrivately)
{
    ScreenSaveAgentSnapshot agent;
    agent.id = "local:default/p1";
    agent.status = ScreenSaveStatus::blocked;
    source->agents = {agent};
    settings.setScreenSaveStyle(ScreenSaveStyleID::aurora);
    make().start();
    firstPass();

    // The fake clock has not moved since the start, so its present time is exactly the snapshot's
    // time.
    EXPECT_EQ(status(), ScreenSaveSnapshot(clock->now(), ScreenSaveConnection::connecting, {agent}));
    EXPECT_EQ(configuration(), ScreenSaveConfiguration(ScreenSaveStyleID::aurora));
    for (const auto &[path, mode] :
         {std::pair{statusFile(), 0600u}, std::pair{configurationFile(), 0600u}, std::pair{support, 0700u}}) {
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0) << path;
        // The mask drops the file type bits: a regular file's 0100600 becomes 0600. Files must be
        // readable and writable by the owner alone, and the folder open to the owner alone.
        EXPECT_EQ(info.st_mode & 0777, mode) << path;
    }

    // Every second, even when nothing changed.
    clock->advance(0s);
    nextPass();
    EXPECT_EQ(status().generatedAt, clock->now());
    // One pause of a second is requested after each of the two passes.
    EXPECT_EQ(sleeper->requestedDurations(), (std::vector<std::chrono::nanoseconds>{1s, 1s}));
}

TEST_F(PublisherFixture, ASecondStartRunsNoSecondLoop)
{
    ScreenSaveSnapshotPublisher &started = make();
    started.start();
    started.start();
    firstPass();
    EXPECT_EQ(spy->count(), 1);
    // Each loop would leave its own sleep pending, so a second one would show here as 2.
    EXPECT_EQ(sleeper->pendingCount(), 1u);
}

TEST_F(PublisherFixture, WritesNothingWhileTheExtraIsOffUnlessThisRunIsTheScreenSave)
{
    settings.setScreenSaverExtraEnabled(false);
    ScreenSaveSnapshotPublisher &off = make();
    off.start();
    // Nothing signals that a pass did not happen, so a short real wait gives a wrong one the
    // chance to show itself.
    QTest::qWait(50);
    EXPECT_FALSE(off.isRunning());
    EXPECT_FALSE(std::filesystem::exists(support));

    // There is no second start: the publisher must notice the setting change by itself.
    settings.setScreenSaverExtraEnabled(true);
    firstPass();
    EXPECT_TRUE(std::filesystem::exists(statusFile()));

    settings.setScreenSaverExtraEnabled(false);
    // Time is not advanced, so switching off has to end the loop during its pause and not at the
    // next pass.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !off.isRunning(); }, watchdogMilliseconds));
    // The agents' names do not stay behind; the configuration (style and pictures) does.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !std::filesystem::exists(statusFile()); }, watchdogMilliseconds));
    EXPECT_TRUE(std::filesystem::exists(configurationFile()));
    std::filesystem::remove_all(support);
    // Covers several one-second pauses, so a loop still alive would have written the folder again.
    sleeper->advance(5s);
    QTest::qWait(50);
    EXPECT_FALSE(std::filesystem::exists(support));

    // The extra is still off here, so only the screen-save flag passed to make can cause the
    // following pass.
    publisher.reset();
    make(true).start();
    firstPass();
    EXPECT_TRUE(std::filesystem::exists(statusFile()));
}

TEST_F(PublisherFixture, QuittingWithTheExtraOffRemovesTheStatusFileAndWithItOnKeepsIt)
{
    for (const bool extraOn : {true, false}) {
        SCOPED_TRACE(extraOn ? "extra on" : "extra off");
        // A file left by an earlier run, or by this one.
        std::filesystem::create_directories(support);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the publisher starts.
        std::ofstream(statusFile()) << "{}";
        settings.setScreenSaverExtraEnabled(extraOn);
        ScreenSaveSnapshotPublisher &quitting = make();
        quitting.start();
        // With the extra off no pass comes, and waiting for one would run into the watchdog.
        if (extraOn)
            firstPass();
        quitting.stop();
        publisher.reset(); // waits for its worker
        EXPECT_EQ(std::filesystem::exists(statusFile()), extraOn);
    }
}

TEST_F(PublisherFixture, AScreenSaveRunKeepsItsStatusFileWhenTheExtraIsSwitchedOff)
{
    settings.setScreenSaverExtraEnabled(true);
    make(true).start();
    firstPass();
    settings.setScreenSaverExtraEnabled(false);
    // Waits for another published signal, so it also shows that the loop outlived the switch,
    // unlike in a normal run.
    nextPass();
    EXPECT_TRUE(std::filesystem::exists(statusFile()));
}

TEST_F(PublisherFixture, ALostFolderIsMadeAgainAndABlockedOneIsRetriedSilently)
{
    make().start();
    firstPass();
    std::filesystem::remove_all(support);
    nextPass();
    EXPECT_TRUE(std::filesystem::exists(statusFile()));
    EXPECT_TRUE(std::filesystem::exists(configurationFile()));

    std::filesystem::remove_all(support);
    // The folder must be gone first, since a file cannot be opened for writing where a directory
    // stands.
    std::ofstream(support) << "a plain file where the folder belongs";
    // The signal comes even though nothing can be written, so a failed write neither stops the
    // loop nor holds back the pass.
    nextPass();
    nextPass();
    EXPECT_TRUE(publisher->isRunning());
    std::filesystem::remove(support);
    nextPass();
    EXPECT_TRUE(std::filesystem::exists(statusFile()));
}

TEST_F(PublisherFixture, EndsWhenTheModelIsGone)
{
    make().start();
    firstPass();
    source->gone = true;
    // Advances directly because no pass is expected; nextPass would wait for a signal and fail.
    sleeper->advance(1s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !publisher->isRunning(); }, watchdogMilliseconds));
    EXPECT_EQ(spy->count(), 1);
}

TEST_F(PublisherFixture, TheWallpaperCacheIsAskedAtMostOnceAMinuteWhileTheStyleShowsIt)
{
    locator->pictures = {picture("first.png", 3)};
    const ScreenSaveWallpaperAsset asset{*screenSaveDisplayID("DP-1"), 0,
                                         "display-" + *screenSaveDisplayID("DP-1") + ".png"};
    make().start();
    firstPass();
    EXPECT_EQ(locator->asked, 0);
    EXPECT_EQ(publisher->lastWallpaperRefresh(), std::nullopt);

    // Switched on: this very pass refreshes, and its configuration already names the copy.
    settings.setScreenSaveStyle(ScreenSaveStyleID::currentWallpaper);
    // Taken before nextPass moves the clock by its default second, so this is the time at which
    // the refreshing pass runs.
    const TimePoint firstRefresh = clock->now() + 1s;
    nextPass();
    EXPECT_EQ(locator->asked, 1);
    EXPECT_EQ(configuration(), ScreenSaveConfiguration(ScreenSaveStyleID::currentWallpaper, {asset}));
    EXPECT_TRUE(std::filesystem::exists(support / "ScreenSaverWallpapers" / asset.fileName));

    // Away and back within the minute: no new refresh, and the assets stay named.
    settings.setScreenSaveStyle(ScreenSaveStyleID::classic);
    nextPass();
    EXPECT_EQ(configuration(), ScreenSaveConfiguration(ScreenSaveStyleID::classic, {asset}));
    settings.setScreenSaveStyle(ScreenSaveStyleID::currentWallpaper);
    // The classic pass came 1 s after the refresh, and 58 s more make 59, still inside the minute.
    nextPass(58s); // 59 s after the refresh
    EXPECT_EQ(locator->asked, 1);

    // Sixty seconds after the last refresh: asked again. A cache that yields nothing keeps the
    // previous assets and still counts as the refresh.
    locator->pictures.clear();
    nextPass();
    // One more second makes exactly 60, so the limit is inclusive: a refresh is due at sixty
    // seconds, not after them.
    EXPECT_EQ(clock->now() - firstRefresh, 60s);
    EXPECT_EQ(locator->asked, 2);
    EXPECT_EQ(publisher->lastWallpaperRefresh(), clock->now());
    EXPECT_EQ(configuration().wallpapers, (std::vector<ScreenSaveWallpaperAsset>{asset}));
}

} // namespace
} // namespace velquin
