/*
 * Checks fileAttributes() against real entries made in a scratch folder. A regular file must give
 * its size, kind and modification time, other kinds of entry must still give attributes but be
 * marked as not regular, and a path that does not exist must give an empty optional.
 */
#include "HerdrClient/Support/Files/FileAttributes.h"

#include "HerdrClient/Support/Files/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>

using namespace velquin;
using namespace velquin::fileTests;
namespace fs = std::filesystem;

TEST(FileAttributesTest, DescribesARegularFile)
{
    TemporaryFolder folder;
    const fs::path path = folder.path() / "questions.jsonl";
    writePlainFile(path, "0123456789");
    // utimensat takes the access time first and the modification time second. Half a second is
    // exact in a double, so 1'600'000'000.5 can be compared with EXPECT_EQ below.
    const timespec times[2] = {{.tv_sec = 1'600'000'000, .tv_nsec = 500'000'000},
                               {.tv_sec = 1'600'000'000, .tv_nsec = 500'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

    const auto attributes = fileAttributes(path);
    ASSERT_TRUE(attributes.has_value());
    EXPECT_EQ(attributes->size, 10u);
    EXPECT_TRUE(attributes->isRegular);
    EXPECT_EQ(attributes->modificationSecondsSince1970(), 1'600'000'000.5);
    EXPECT_EQ(attributes->modificationTime,
              std::chrono::system_clock::time_point(std::chrono::milliseconds(1'600'000'000'500)));
}

TEST(FileAttributesTest, MarksWhatIsNotARegularFileAndNeverOpensIt)
{
    TemporaryFolder folder;
    // A FIFO without a writer: opening it for reading would block, a stat does not.
    ASSERT_EQ(::mkfifo((folder.path() / "pipe").c_str(), 0600), 0);
    fs::create_directory(folder.path() / "asks");

    for (const fs::path &path : {folder.path() / "pipe", folder.path() / "asks", fs::path("/dev/null")}) {
        SCOPED_TRACE(path.string());
        const auto attributes = fileAttributes(path);
        ASSERT_TRUE(attributes.has_value());
        EXPECT_FALSE(attributes->isRegular);
    }
}

TEST(FileAttributesTest, GivesNothingForAMissingFile)
{
    TemporaryFolder folder;
    EXPECT_FALSE(fileAttributes(folder.path() / "absent.json").has_value());
    // Here the parent folder is absent as well, and the answer must be the same empty optional.
    EXPECT_FALSE(fileAttributes(folder.path() / "absent" / "deeper.json").has_value());
}
