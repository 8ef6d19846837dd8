#include "VelquinApp/ScreenSave/ScreenSaveFileWriters.h"
#include "support/TemporaryFolder.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>

namespace velquin {
namespace {

using namespace std::chrono_literals;

ScreenSaveSnapshot snapshotOf(std::size_t agentCount, int stamp)
{
    std::vector<ScreenSaveAgentSnapshot> agents(agentCount);
    for (std::size_t index = 0; index < agentCount; ++index) {
        agents[index].id = "local:default/p" + std::to_string(index);
        agents[index].taskTitle = std::string(200, 'x');
        agents[index].activeSince = TimePoint(std::chrono::seconds(1'800'000'000 + stamp));
    }
    return ScreenSaveSnapshot(TimePoint(std::chrono::seconds(1'800'000'000 + stamp)), ScreenSaveConnection::connected,
                              std::move(agents));
}

// The screen-saver program reads the file whenever it likes: a reader in another process, reading
// in a loop while the file is rewritten in a loop with contents of very different sizes, only ever
// sees one whole file.
TEST(ScreenSaveFileWriting, AReaderInAnotherProcessNeverSeesAPartialFile)
{
    test::TemporaryFolder folder{"vq-atomic"};
    const ScreenSaveSnapshotWriter writer{folder.path() / "velquin" / "screensaver-status.json"};
    writer.write(snapshotOf(1, 0));

    QProcess reader;
    reader.start(VELQUIN_SCREEN_SAVE_READER_PATH,
                 {QString::fromStdString(writer.fileURL.string()), QStringLiteral("2000")});
    ASSERT_TRUE(reader.waitForStarted(10'000));
    int written = 0;
    while (reader.state() != QProcess::NotRunning && written < 100'000) {
        writer.write(snapshotOf(written % 2 == 0 ? 200 : 1, written));
        ++written;
        reader.waitForFinished(0);
    }
    if (reader.state() != QProcess::NotRunning) {
        ASSERT_TRUE(reader.waitForFinished(30'000));
    }
    EXPECT_EQ(reader.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    EXPECT_GT(reader.readAllStandardOutput().trimmed().toLong(), 0);
    EXPECT_GT(written, 1);
}

} // namespace
} // namespace velquin
