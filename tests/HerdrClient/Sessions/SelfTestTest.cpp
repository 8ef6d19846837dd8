#include "HerdrClient/Sessions/SelfTest.h"

#include "HerdrClient/Protocol/HerdrClient.h"
#include "HerdrClient/Protocol/HerdrEndpoint.h"
#include "HerdrClient/Sessions/ProcessCommandRunner.h"
#include "support/AwaitTask.h"
#include "support/HerdrStandIn.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velquin {
namespace {

using namespace std::chrono_literals;
using test::HerdrStandIn;

// Ends every pause at once and notes how long it was asked for and how many requests herdr had
// seen by then, so the test sees where the settle falls among the requests.
class NotingSleeper final : public Sleeper {
public:
    explicit NotingSleeper(std::function<void(std::chrono::nanoseconds)> note) : m_note(std::move(note)) {}

    // The note runs before the task gives its answer, so whoever awaits the pause goes on only
    // after the settle is recorded. The stop token is ignored and the answer is always true.
    [[nodiscard]] Task<bool> sleep(std::chrono::nanoseconds duration, std::stop_token) override
    {
        m_note(duration);
        co_return true;
    }

private:
    std::function<void(std::chrono::nanoseconds)> m_note;
};

// Keeps the order of arrival, so comparing the whole list also catches a request that is extra,
// missing or out of place.
std::vector<std::string> methods(const std::vector<HerdrStandIn::ReceivedRequest> &requests)
{
    std::vector<std::string> names;
    for (const auto &request : requests)
        names.push_back(request.method);
    return names;
}

using test::TemporaryFolder;

// The stream is a temporary that closes at the end of the statement, so a read right after the
// call sees all the bytes. An existing file is replaced, not appended to.
void writeFile(const std::string &path, const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class SelfTestDriverTest : public ::testing::Test {
protected:
    SelfTestDriverTest()
        : client(std::make_shared<HerdrClient>(HerdrEndpoint::unixSocket(standIn.socketPath()))),
          sleeper(std::make_shared<NotingSleeper>([this](std::chrono::nanoseconds duration) {
              settles.push_back(duration);
              // Each pause overwrites the count, so it describes the last one. A test that relies
              // on it must first check that there was exactly one pause.
              requestsBeforeSettle = standIn.receivedRequests().size();
          }))
    {
    }

    // Waits for the task to finish and lets its exception out, which is what the catch blocks in
    // the tests rely on. The 600ms is only recorded by the sleeper and costs no real time.
    SelfTest::Launch open(const std::string &command, const std::string &resultPath)
    {
        return test::awaitTask(SelfTest::open(client, command, resultPath, 600ms, sleeper));
    }

    HerdrStandIn standIn;
    std::shared_ptr<HerdrClient> client;
    std::shared_ptr<NotingSleeper> sleeper;
    std::vector<std::chrono::nanoseconds> settles;
    std::size_t requestsBeforeSettle = 0;
    TemporaryFolder folder;
};

TEST_F(SelfTestDriverTest, OpenCreatesAnUnfocusedTabSettlesThenTypesTheCommandAndPressesEnter)
{
    const std::string resultPath = folder.file("result.json");
    // The space in the executable path makes the quoting matter: the typed text begins with
    // '/opt/velquin app/velquin' as one word.
    const std::string command =
        SelfTest::promptCommand("/opt/velquin app/velquin", {"selftest", "--prompt"}, resultPath);

    const SelfTest::Launch launch = open(command, resultPath);

    EXPECT_EQ(launch, (SelfTest::Launch{"standin-tab-1", "standin-pane-1", resultPath}));
    const auto requests = standIn.receivedRequests();
    // An ASSERT, because the lines below index the requests and would read past the end of a
    // shorter list.
    ASSERT_EQ(methods(requests), (std::vector<std::string>{"tab.create", "pane.send_text", "pane.send_keys"}));
    EXPECT_EQ(requests[0].params, JSONValue::object({{"label", "velquin-test"}, {"focus", false}}));
    // The text is the command exactly as built, with no line feed at its end. Enter goes as a key
    // in a request of its own.
    EXPECT_EQ(requests[1].params, JSONValue::object({{"pane_id", "standin-pane-1"}, {"text", command}}));
    EXPECT_EQ(requests[2].params,
              JSONValue::object({{"pane_id", "standin-pane-1"}, {"keys", JSONValue::array({"enter"})}}));
    for (const auto &request : requests)
        EXPECT_EQ(request.id, JSONValue("1"));
    // Exactly one pause of the length given to open. This also makes the request count below
    // belong to that pause.
    ASSERT_EQ(settles, (std::vector<std::chrono::nanoseconds>{600ms}));
    // A count of 1 means only tab.create had arrived. With 0 the pause would come before the tab
    // exists, and with 2 the text would already have been sent.
    EXPECT_EQ(requestsBeforeSettle, 1u) << "the shell settles after the tab exists and before anything is typed";
}

// The reply stands in for the result of tab.create, and the methods are everything herdr may then
// receive.
struct IncompleteReplyCase {
    const char *name;
    JSONValue reply;
    std::vector<std::string> expectedMethods;
};

class SelfTestIncompleteReplyTest : public SelfTestDriverTest,
                                    public ::testing::WithParamInterface<IncompleteReplyCase> {};

TEST_P(SelfTestIncompleteReplyTest, RefusesAndClosesATabItCannotTypeInto)
{
    // The handler keeps its own copy of the reply and ignores the request's parameters.
    standIn.setHandler("tab.create", [reply = GetParam().reply](const JSONValue &) { return reply; });

    try {
        open("'true'", folder.file("result.json"));
        // FAIL records the failure and returns from the test, so the checks after the try block
        // don't run when open wrongly succeeds.
        FAIL() << "open succeeded";
    } catch (const SelfTest::OpenError &error) {
        EXPECT_EQ(error, SelfTest::OpenError("tab.create", "no tab or pane in the reply"));
        EXPECT_STREQ(error.what(), "tab.create \u2192 no tab or pane in the reply");
    }
    const auto requests = standIn.receivedRequests();
    EXPECT_EQ(methods(requests), GetParam().expectedMethods);
    if (requests.size() == 2) {
        EXPECT_EQ(requests[1].params, JSONValue::object({{"tab_id", "t9"}}));
    }
    // Without a pane there is nothing to type into, so open must give up before the settle.
    EXPECT_TRUE(settles.empty());
}

// A tab ID without a usable pane ID leads to tab.close, and a pane_id of 4 counts as unusable
// because it is a number. Without a tab ID there is nothing to close, so tab.create stays the only
// request. The array case holds the text "t9" outside any object, and it must not be taken for a
// tab ID.
INSTANTIATE_TEST_SUITE_P(
    Replies, SelfTestIncompleteReplyTest,
    ::testing::Values(IncompleteReplyCase{"NoPaneID",
                                          JSONValue::object({{"tab", JSONValue::object({{"tab_id", "t9"}})},
                                                             {"root_pane", JSONValue::object({})}}),
                                          {"tab.create", "tab.close"}},
                      IncompleteReplyCase{"NoRootPane",
                                          JSONValue::object({{"tab", JSONValue::object({{"tab_id", "t9"}})}}),
                                          {"tab.create", "tab.close"}},
                      IncompleteReplyCase{"PaneIDNotText",
                                          JSONValue::object({{"tab", JSONValue::object({{"tab_id", "t9"}})},
                                                             {"root_pane", JSONValue::object({{"pane_id", 4}})}}),
                                          {"tab.create", "tab.close"}},
                      IncompleteReplyCase{"NoTab",
                                          JSONValue::object({{"root_pane", JSONValue::object({{"pane_id", "p"}})}}),
                                          {"tab.create"}},
                      IncompleteReplyCase{"NotAnObject", JSONValue::array({"t9"}), {"tab.create"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SelfTestDriverTest, ARefusedTabIsReportedWithHerdrsCodeAndMessage)
{
    // The code and the message are joined by a colon, giving "server_busy: try later" after the
    // arrow.
    standIn.setErrorReply("tab.create", "server_busy", "try later");

    try {
        open("'true'", folder.file("result.json"));
        FAIL() << "open succeeded";
    } catch (const SelfTest::OpenError &error) {
        EXPECT_STREQ(error.what(), "tab.create \u2192 server_busy: try later");
    }
    // No tab was created, so no tab.close may follow.
    EXPECT_EQ(methods(standIn.receivedRequests()), std::vector<std::string>{"tab.create"});
}

TEST_F(SelfTestDriverTest, AnUnreachableServerIsReportedAsATabCreateFailure)
{
    standIn.stop();
    EXPECT_THROW(open("'true'", folder.file("result.json")), SelfTest::OpenError);
}

// Names the step that herdr refuses and the full list of requests expected, including the refused
// one.
struct TypingFailureCase {
    const char *name;
    const char *failingMethod;
    std::vector<std::string> expectedMethods;
};

class SelfTestTypingFailureTest : public SelfTestDriverTest, public ::testing::WithParamInterface<TypingFailureCase> {};

TEST_P(SelfTestTypingFailureTest, ClosesTheTabDeletesTheResultAndReportsPaneSendText)
{
    const std::string resultPath = folder.file("result.json");
    // The file has to exist before open runs, or the check at the end that it is gone would prove
    // nothing.
    writeFile(resultPath, R"({"index":0,"label":"stale","keepOpen":false})");
    standIn.setErrorReply(GetParam().failingMethod, "bad_request", "pane gone");

    try {
        open("'true'", resultPath);
        FAIL() << "open succeeded";
    } catch (const SelfTest::OpenError &error) {
        // Both cases expect "pane.send_text" as the step, even when pane.send_keys is the one
        // refused. Typing the text and pressing Enter are reported as one step.
        EXPECT_EQ(error, SelfTest::OpenError("pane.send_text", "bad_request: pane gone"));
        EXPECT_STREQ(error.what(), "pane.send_text \u2192 bad_request: pane gone");
    }
    const auto requests = standIn.receivedRequests();
    EXPECT_EQ(methods(requests), GetParam().expectedMethods);
    // The last request is the tab.close, and it must name the tab that tab.create had just
    // returned.
    EXPECT_EQ(requests.back().params, JSONValue::object({{"tab_id", "standin-tab-1"}}));
    EXPECT_FALSE(std::filesystem::exists(resultPath));
}

// In the Text case Enter is never sent. In the Enter case the text is already in the pane, and
// closing the tab is what gets rid of it.
INSTANTIATE_TEST_SUITE_P(
    Steps, SelfTestTypingFailureTest,
    ::testing::Values(TypingFailureCase{"Text", "pane.send_text", {"tab.create", "pane.send_text", "tab.close"}},
                      TypingFailureCase{
                          "Enter", "pane.send_keys", {"tab.create", "pane.send_text", "pane.send_keys", "tab.close"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SelfTestDriverTest, ACommandWithAControlCharacterIsRefusedBeforeAnyRequest)
{
    EXPECT_THROW(open("'velquin' 'selftest'\n'rm' '-rf'", folder.file("result.json")), SelfTest::CommandError);
    EXPECT_TRUE(standIn.receivedRequests().empty());
}

TEST_F(SelfTestDriverTest, CloseOnAGoneTabAndAMissingResultFileCompletes)
{
    // Closing is a clean-up, so a tab that is already gone counts as closed, and the result file
    // may never have been written.
    standIn.setErrorReply("tab.close", "tab_not_found", "tab not found: standin-tab-9");
    const SelfTest::Launch launch{"standin-tab-9", "standin-pane-9", folder.file("never-written.json")};

    EXPECT_NO_THROW(test::awaitTask(SelfTest::close(client, launch)));

    const auto requests = standIn.receivedRequests();
    ASSERT_EQ(methods(requests), std::vector<std::string>{"tab.close"});
    EXPECT_EQ(requests[0].params, JSONValue::object({{"tab_id", "standin-tab-9"}}));
}

TEST_F(SelfTestDriverTest, CloseWithoutAServerStillDeletesTheResultAndItsPrivateFolder)
{
    // makeResultPath creates the folder but not the file. The checks below hold it to that: the
    // folder exists and the path inside it doesn't.
    const std::string resultPath = SelfTest::makeResultPath();
    const std::filesystem::path resultFolder = std::filesystem::path(resultPath).parent_path();
    struct stat status {};
    ASSERT_EQ(::stat(resultFolder.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    // The mask 07777 drops the file type and keeps the permission, setuid, setgid and sticky bits.
    // The mode must therefore be exactly 0700, open to the owner alone.
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_FALSE(std::filesystem::exists(resultPath));
    writeFile(resultPath, R"({"index":0,"label":"It works","keepOpen":false})");
    standIn.stop();

    // With the server stopped the tab can't be closed, yet close must neither throw nor skip the
    // files.
    EXPECT_NO_THROW(test::awaitTask(SelfTest::close(client, SelfTest::Launch{"t", "p", resultPath})));

    // The folder being gone implies that the result file written above is gone too.
    EXPECT_FALSE(std::filesystem::exists(resultFolder));
}

TEST(SelfTestResultPathTest, EachResultPathHasAFolderOfItsOwn)
{
    const std::string first = SelfTest::makeResultPath();
    const std::string second = SelfTest::makeResultPath();
    EXPECT_NE(std::filesystem::path(first).parent_path(), std::filesystem::path(second).parent_path());
    // remove deletes a folder only when it is empty and throws otherwise. It is enough here
    // because nothing was written to either path.
    for (const std::string &path : {first, second})
        std::filesystem::remove(std::filesystem::path(path).parent_path());
}

struct QuoteCase {
    const char *text;
    const char *quoted;
};

TEST(SelfTestQuotingTest, QuotesEachWordSoAShellReadsItBackUnchanged)
{
    // A single quote can't appear inside single quotes, so each one becomes '\'' : close the
    // quote, add an escaped quote, open again. For it's that gives 'it'\''s'. The empty text must
    // become '' or the shell would drop the word, and the fourth case shows that nothing else
    // needs escaping.
    const QuoteCase cases[] = {
        {"", "''"},
        {"it's", "'it'\\''s'"},
        {"/tmp/plain", "'/tmp/plain'"},
        {"$(touch x) `id` \"q\" \\ ; & | *", "'$(touch x) `id` \"q\" \\ ; & | *'"},
        {"''", "''\\'''\\'''"},
        {"caf\u00e9 \u2603", "'caf\u00e9 \u2603'"},
    };
    ProcessCommandRunner shell;
    for (const QuoteCase &testCase : cases) {
        SCOPED_TRACE(testCase.text);
        EXPECT_EQ(SelfTest::shellQuote(testCase.text), testCase.quoted);
        // printf '%s' adds no line feed and leaves backslashes alone, so the output can be
        // compared byte for byte. The shell is given the expected text, which the line above has
        // just matched with what shellQuote returns.
        const CommandOutput output = shell.run("/bin/sh", {"-c", std::string("printf '%s' ") + testCase.quoted}, 10s);
        EXPECT_EQ(output.standardOutput, testCase.text);
    }
}

TEST(SelfTestQuotingTest, PromptCommandQuotesEveryPieceAndJoinsThemWithSpaces)
{
    // With no arguments the result option follows the executable directly. The option itself is
    // quoted like any other word.
    EXPECT_EQ(SelfTest::promptCommand("/opt/My App/velquin", {}, "/tmp/r.json"),
              "'/opt/My App/velquin' '--result' '/tmp/r.json'");
    EXPECT_EQ(SelfTest::promptCommand("/usr/bin/velquin", {"selftest", "--prompt"}, "/tmp/it's/result.json"),
              "'/usr/bin/velquin' 'selftest' '--prompt' '--result' '/tmp/it'\\''s/result.json'");
}

TEST(SelfTestQuotingTest, PromptCommandRefusesControlCharacters)
{
    struct Case {
        const char *name;
        std::string executable;
        std::string resultPath;
        // The phrase by which the error must name the offending part.
        const char *named;
    };
    const Case cases[] = {
        {"line feed in the result path", "/usr/bin/velquin", "/tmp/a\nb", "the result path"},
        {"escape in the result path", "/usr/bin/velquin", "/tmp/\x1b[2J", "the result path"},
        {"delete in the result path", "/usr/bin/velquin", "/tmp/a\x7f", "the result path"},
        {"C1 next line in the result path", "/usr/bin/velquin", "/tmp/a\u0085b", "the result path"},
        {"C1 CSI in the executable", "/opt/\u009b2J/velquin", "/tmp/r.json", "the executable path"},
        {"tab in the executable", "/opt/a\tb/velquin", "/tmp/r.json", "the executable path"},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        try {
            SelfTest::promptCommand(testCase.executable, {"selftest", "--prompt"}, testCase.resultPath);
            ADD_FAILURE() << "no error";
        } catch (const SelfTest::CommandError &error) {
            EXPECT_EQ(std::string(error.what()),
                      "The self-test command can't be typed: " + std::string(testCase.named) +
                          " holds a control character. Nothing was sent.");
        }
    }
    // Text outside ASCII is still allowed. U+00A0 is the first character after the C1 range, so it
    // pins the upper end of what is refused.
    EXPECT_NO_THROW(SelfTest::promptCommand("/opt/caf\u00e9/velquin", {}, "/tmp/\u00a0r.json"));
}

TEST(SelfTestResultTest, EncodesItsThreeKeys)
{
    // The keys come out in alphabetical order, not in the order of the struct's fields, where the
    // label precedes keepOpen.
    EXPECT_EQ((SelfTest::Result{2, "o", true}).encode().serialized(), R"({"index":2,"keepOpen":true,"label":"o"})");
}

class SelfTestReadResultTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
};

TEST_F(SelfTestReadResultTest, ReadsOnlyACompleteResultFromARegularFile)
{
    const SelfTest::Result itWorks{0, "It works", false};
    struct Case {
        const char *name;
        std::string bytes;
        std::optional<SelfTest::Result> expected;
    };
    // Extra keys and any key order are accepted, but a missing, null or mistyped member makes the
    // whole result count as absent. The cut-off and empty texts are what a reader could find while
    // the file is still being written. The too-big case is valid JSON followed by 65536 spaces, so
    // its size is the only reason to refuse it.
    const Case cases[] = {
        {"valid", R"({"index":0,"label":"It works","keepOpen":false})", itWorks},
        {"extra key", R"({"index":0,"label":"It works","keepOpen":false,"extra":[1]})", itWorks},
        {"typed answer", R"({"keepOpen":true,"label":"o","index":2})", SelfTest::Result{2, "o", true}},
        {"missing keepOpen", R"({"index":0,"label":"It works"})", std::nullopt},
        {"null label", R"({"index":0,"label":null,"keepOpen":false})", std::nullopt},
        {"keepOpen as text", R"({"index":0,"label":"It works","keepOpen":"false"})", std::nullopt},
        {"fractional index", R"({"index":0.5,"label":"It works","keepOpen":false})", std::nullopt},
        {"not JSON", "{\"index\":0,\"label\":\"It wo", std::nullopt},
        {"not an object", "[0,\"It works\",false]", std::nullopt},
        {"empty", "", std::nullopt},
        {"too big", R"({"index":0,"label":"It works","keepOpen":false})" + std::string(64 * 1024, ' '), std::nullopt},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const std::string path = folder.file("result.json");
        // All cases share one path, and each write replaces the bytes of the case before.
        writeFile(path, testCase.bytes);
        EXPECT_EQ(SelfTest::readResult(path), testCase.expected);
    }
}

TEST_F(SelfTestReadResultTest, AnswersNoneForWhatIsNotARegularFileWithoutBlocking)
{
    const std::string valid = R"({"index":0,"label":"It works","keepOpen":false})";
    const std::string target = folder.file("target.json");
    writeFile(target, valid);
    // Shows that the target is readable under its own name, so the link below can only be refused
    // for being a link.
    ASSERT_TRUE(SelfTest::readResult(target).has_value());

    const std::string fifo = folder.file("fifo.json");
    // Opening a FIFO for reading normally waits until a writer appears, and none ever does here. A
    // plain blocking open in readResult would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string directory = folder.file("directory.json");
    std::filesystem::create_directory(directory);
    const std::string link = folder.file("link.json");
    std::filesystem::create_symlink(target, link);

    for (const std::string &path : {fifo, directory, link, folder.file("missing.json")}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(SelfTest::readResult(path).has_value());
    }
}

} // namespace
} // namespace velquin
