// The dump's bytes and its file: pretty JSON with keys sorted at every level and slashes escaped,
// written whole with mode 0600, and a failure reported beside it without touching an earlier dump.
#include "VelquinApp/Shell/UITestState.h"

#include "VelquinApp/Shell/JSONPrinting.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>

namespace velquin {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a missing file shows up as a mismatch
// against non-empty expected text. Binary mode keeps the bytes exactly as written.
std::string contentOf(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Masking with 07777 drops the file type bits and keeps the permission, set-id and sticky bits. A
// failed stat gives 0, which cannot pass for the expected 0600.
mode_t modeOf(const fs::path &file)
{
    struct stat status {};
    return ::stat(file.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

// The suffix goes after the whole name, so "velquin-pi-ui.json" gives "velquin-pi-ui.json.error"
// in the same folder.
fs::path errorFileOf(const fs::path &dump) { return fs::path(dump.string() + ".error"); }

// The slash in the value lets a test look for its escaped form in the written file.
QJsonObject sample()
{
    return QJsonObject{{QStringLiteral("selected"), QStringLiteral("local:a/p1")},
                       {QStringLiteral("floorArmed"), true}};
}

TEST(UITestStateSerialiseTest, KeysAreSortedAtEveryLevelAndTheLayoutIsIndented)
{
    // Keys are out of order in the outer object, in a nested one and in one inside an array, so
    // sorting has to reach through arrays as well. Empty containers are expected on one line,
    // without a break between their brackets.
    const QJsonObject object{
        {QStringLiteral("zeta"), QJsonArray{QJsonObject{{QStringLiteral("b"), 1}, {QStringLiteral("a"), 2}}}},
        {QStringLiteral("Zed"), QJsonValue(QJsonValue::Null)},
        {QStringLiteral("alpha"),
         QJsonObject{{QStringLiteral("y"), false}, {QStringLiteral("x"), QJsonArray{}}, {QStringLiteral("é"), 3}}},
        {QStringLiteral("empty"), QJsonObject{}},
    };
    // Byte order: capitals before lower case, "é" (0xC3 0xA9) after every ASCII key.
    EXPECT_EQ(UITestState::serialise(object).toStdString(), "{\n"
                                                            "  \"Zed\" : null,\n"
                                                            "  \"alpha\" : {\n"
                                                            "    \"x\" : [],\n"
                                                            "    \"y\" : false,\n"
                                                            "    \"é\" : 3\n"
                                                            "  },\n"
                                                            "  \"empty\" : {},\n"
                                                            "  \"zeta\" : [\n"
                                                            "    {\n"
                                                            "      \"a\" : 2,\n"
                                                            "      \"b\" : 1\n"
                                                            "    }\n"
                                                            "  ]\n"
                                                            "}\n");
}

TEST(UITestStateSerialiseTest, StringsAndNumbersAreWrittenAsJSONWithSlashesEscaped)
{
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so that case fails if the integer
    // is printed by way of a double.
    const struct {
        const char *name;
        QJsonValue value;
        const char *written;
    } cases[] = {
        {"slash", QStringLiteral("local:a/p1"), R"("local:a\/p1")"},
        {"quote and backslash", QStringLiteral("say \"hi\" \\ bye"), R"("say \"hi\" \\ bye")"},
        {"control characters", QString::fromUtf8("a\nb\tc\rd\be\ff\x01g"), R"("a\nb\tc\rd\be\ff\u0001g")"},
        {"unicode stays as it is", QString::fromUtf8("  ↳ api · ✔"), "\"  ↳ api · ✔\""},
        {"negative integer", -1, "-1"},
        {"large integer", qint64(9007199254740993), "9007199254740993"},
        {"fraction", 0.5, "0.5"},
    };
    for (const auto &c : cases) {
        const QByteArray bytes = UITestState::serialise(QJsonObject{{QStringLiteral("k"), c.value}});
        EXPECT_EQ(bytes.toStdString(), std::string("{\n  \"k\" : ") + c.written + "\n}\n") << c.name;
        // Whatever the layout, a JSON reader gets the same value back.
        const QJsonValue read = QJsonDocument::fromJson(bytes).object().value(QStringLiteral("k"));
        EXPECT_EQ(read.toString(), c.value.toString()) << c.name;
        EXPECT_EQ(read.toDouble(), c.value.toDouble()) << c.name;
    }
}

TEST(UITestStateWriteTest, TheDumpIsWrittenWholeWithModeSixHundredAndReplacesTheLastOne)
{
    test::TemporaryFolder folder("vq-dump");
    const fs::path dump = folder.path() / "velquin-pi-ui.json";
    // This first dump has a key the second lacks, so anything left over from it would break the
    // comparison of the whole content.
    UITestState::writeDump(QJsonObject{{QStringLiteral("first"), 1}}, dump);
    UITestState::writeDump(sample(), dump);

    EXPECT_EQ(contentOf(dump), UITestState::serialise(sample()).toStdString());
    // The line above compares with serialise itself. This one checks the escaped slash against a
    // literal.
    EXPECT_NE(contentOf(dump).find(R"("local:a\/p1")"), std::string::npos);
    EXPECT_EQ(modeOf(dump), 0600u);
    EXPECT_FALSE(fs::exists(errorFileOf(dump)));
    // Nothing but the dump is left in the folder: the temporary was renamed.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(UITestStateWriteTest, AFolderThatDoesNotExistGetsNeitherDumpNorErrorFile)
{
    // The error file would belong in the same missing folder, so it cannot be written unless the
    // writer creates the folder, which the last check rules out.
    test::TemporaryFolder folder("vq-dump");
    const fs::path dump = folder.path() / "missing" / "velquin-pi-ui.json";
    UITestState::writeDump(sample(), dump);
    EXPECT_FALSE(fs::exists(dump));
    EXPECT_FALSE(fs::exists(errorFileOf(dump)));
    EXPECT_FALSE(fs::exists(folder.path() / "missing"));
}

TEST(UITestStateWriteTest, AFolderInTheDumpsPlaceGetsAnErrorFileAndStaysAsItWas)
{
    test::TemporaryFolder folder("vq-dump");
    const fs::path dump = folder.path() / "velquin-pi-ui.json";
    // A folder with something in it stands where the file should go, so the check on "inside"
    // would notice if the writer cleared the way.
    fs::create_directories(dump / "inside");
    UITestState::writeDump(sample(), dump);

    EXPECT_TRUE(fs::is_directory(dump / "inside"));
    const std::string error = contentOf(errorFileOf(dump));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test: 0
    // when the text begins so, npos otherwise.
    EXPECT_EQ(error.rfind("UAT dump failed: ", 0), 0u) << error;
    EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
    EXPECT_EQ(modeOf(errorFileOf(dump)), 0600u);
}

// The process may write at most `limit` bytes per file while it lives; root is bound by it too.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        // Writing past the limit raises SIGXFSZ, which ends the process by default. Once it is
        // ignored, the write fails with EFBIG instead, so this must come before the limit is
        // lowered.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_saved;
        // Just the soft limit changes. The hard limit stays as it was, so the destructor can raise
        // the soft one again without privileges.
        lowered.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // Undoes the constructor in reverse: the limit goes back up before the signal regains its old
    // handler, so the default action is not in force while the low limit is.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_saved{};
    void (*m_handler)(int) = nullptr;
};

TEST(UITestStateWriteTest, AWriteThatFailsLeavesTheEarlierDumpAndSaysWhyBesideIt)
{
    test::TemporaryFolder folder("vq-dump");
    const fs::path dump = folder.path() / "velquin-pi-ui.json";
    UITestState::writeDump(sample(), dump);
    const std::string earlier = contentOf(dump);

    QJsonObject large = sample();
    // 4096 characters of padding push the dump well past the 1024 bytes allowed below, while the
    // earlier, small dump was written without a limit.
    large.insert(QStringLiteral("padding"), QString(4096, QLatin1Char('x')));
    {
        // Room for the short error text, not for the dump.
        const FileSizeLimit limit(1024);
        // The limit covers every file this process writes, so the scope holds the dump alone and
        // ends before the checks run.
        UITestState::writeDump(large, dump);
    }

    EXPECT_EQ(contentOf(dump), earlier);
    const std::string error = contentOf(errorFileOf(dump));
    // The wording places the failure in the writing step, before any rename could replace the
    // earlier dump.
    EXPECT_EQ(error.rfind("UAT dump failed: Could not write", 0), 0u) << error;
    // This is the system's text for EFBIG, which ties the failure to the lowered limit. The two
    // folder entries counted below are the earlier dump and this error file.
    EXPECT_NE(error.find("File too large"), std::string::npos) << error;
    // No temporary is left behind by the failed write.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2);
}

} // namespace
} // namespace velquin
