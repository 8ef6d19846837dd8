/*
 * Checks how an ask is decoded: the "nh" token decides whether there is a signal at all, and a
 * JSON file named after its id can add details. AskFolder supplies a temporary folder,
 * validDetails with withMember and withoutMember builds files that differ from a good one in one
 * respect, and decodePromptly runs the decoder on them. A refused file is recognised by equality
 * with bareSignal, so a half-filled result fails too. Further tests cover the hard-floor marker,
 * category words, kind spellings and the written form.
 */
#include "HerdrClient/State/NeedsHumanSignal.h"

#include "HerdrClient/Support/Files/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <future>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace velquin;
using namespace velquin::fileTests;
namespace fs = std::filesystem;
using Category = HardFloorVerdict::Category;
using Floor = NeedsHumanSignal::Floor;
using Tokens = std::map<std::string, std::string>;

namespace {

// Builds the signal expected when a token is valid but no details are kept. Kind question and
// since 0 are the fallback values; the optional fields stay unset, and the pane is the one the
// caller passed to the decoder.
NeedsHumanSignal bareSignal(const std::string &id, std::optional<std::string> pane)
{
    NeedsHumanSignal signal;
    signal.v = 1;
    signal.id = id;
    signal.kind = NeedsHumanSignal::Kind::question;
    signal.since = 0;
    signal.pane = std::move(pane);
    return signal;
}

// A details file that passes every check for the token "v1:abc" on pane "p1".
JSONValue validDetails()
{
    // The values differ from the bare fallback on purpose: kind is approval and since is not 0, so
    // a test can tell whether they came from the file. Three options with rec 0 leave room to move
    // the index to its last valid value, 2, and past it, 3.
    return JSONValue::object({
        {"v", 1},
        {"id", "abc"},
        {"kind", "approval"},
        {"q", "Ship the release?"},
        {"header", "Deploy"},
        {"options", JSONValue::array({"Yes", "No", "Later"})},
        {"rec", 0},
        {"since", JSONValue::number(1700000000123.0)},
        {"onBehalfOf", "worker-7"},
        {"pane", "p1"},
        {"floor", JSONValue::object({{"class", "prod"}, {"target", "shop-prod"}})},
    });
}

// Returns a copy with one member added or replaced. The value must be an object, since the result
// of objectValue() is dereferenced unchecked.
JSONValue withMember(JSONValue value, const std::string &key, JSONValue member)
{
    JSONValue::Object object = *value.objectValue();
    object[key] = std::move(member);
    return JSONValue(std::move(object));
}

// Counterpart of withMember for missing members; erasing a key that is not there changes nothing.
// The same precondition holds: the value must be an object.
JSONValue withoutMember(JSONValue value, const std::string &key)
{
    JSONValue::Object object = *value.objectValue();
    object.erase(key);
    return JSONValue(std::move(object));
}

// A temporary home with its asks folder.
class AskFolder {
public:
    // The asks folder lies several levels below the home, so the whole chain of parents has to be
    // created.
    AskFolder() : m_directory(NeedsHumanSignal::asksDirectory(m_home.path())) { fs::create_directories(m_directory); }

    const fs::path &directory() const { return m_directory; }
    // The id from the token is the file's stem: token "v1:abc" leads to "abc.json".
    fs::path file(const std::string &id) const { return m_directory / (id + ".json"); }
    // The id here only picks the file name. The bytes are written as given, so a test can store
    // content whose own id disagrees with it.
    void write(const std::string &id, const std::string &bytes) const { writePlainFile(file(id), bytes); }

    // Decodes on a worker with a watchdog: should reading block (a FIFO opened for reading waits
    // for a writer), the watchdog opens the FIFO for writing to release it and the test fails.
    std::optional<NeedsHumanSignal> decodePromptly(const std::string &token, std::optional<std::string> paneID,
                                                   const fs::path &blockingPath = {}) const
    {
        const Tokens tokens{{"nh", token}};
        // Local copies let the [=] lambda hold its own values, so the worker does not reach
        // through this object.
        const fs::path directory = m_directory;
        auto pending =
            std::async(std::launch::async, [=] { return NeedsHumanSignal::decode(tokens, paneID, directory, true); });
        // Ten seconds is far more than a small local read needs, so reaching the limit is treated
        // as a blocked read.
        if (pending.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
            ADD_FAILURE() << "decoding the ask blocked";
            // O_NONBLOCK keeps the watchdog from hanging as well: with no reader on the FIFO the
            // open fails at once and fd is negative. When a reader is waiting, opening and closing
            // the write end gives it end of file.
            const int fd = ::open(blockingPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        }
        // Waits for the worker even after a time-out, which is why the release has to come before
        // this line. An exception thrown by the decoder is rethrown here, in the test's own
        // thread.
        return pending.get();
    }

private:
    // Must stay declared before m_directory: members are initialised in declaration order, and
    // m_directory is computed from this folder's path.
    TemporaryFolder m_home;
    fs::path m_directory;
};

} // namespace

TEST(NeedsHumanSignalTest, AsksFolderLivesUnderTheGivenHome)
{
    EXPECT_EQ(NeedsHumanSignal::asksDirectory("/home/ada"), fs::path("/home/ada/.pi/agent/velquin/asks"));
}

TEST(NeedsHumanSignalTest, OnlyAWellFormedTokenNamesAnAsk)
{
    // The limit covers the whole token, prefix included: 3 bytes of "v1:" plus 77 make 80, which
    // is accepted, and one more byte is refused.
    const std::string longestID(77, 'a');
    struct Case {
        const char *name;
        std::optional<Tokens> tokens;
        std::optional<std::string> expectedID;
    };
    // An id may hold ASCII letters, digits, "_" and "-". As it becomes part of a file name,
    // separators and dots must be refused, or "../../.ssh/id_rsa" would lead out of the asks
    // folder. The NUL row passes its length, 7, explicitly because a plain C string would end at
    // the NUL and turn into the valid token "v1:ab".
    const std::vector<Case> cases = {
        {"no tokens", std::nullopt, std::nullopt},
        {"empty tokens", Tokens{}, std::nullopt},
        {"no nh entry", Tokens{{"nh_parent", "p0"}}, std::nullopt},
        {"empty id", Tokens{{"nh", "v1:"}}, std::nullopt},
        {"other version", Tokens{{"nh", "v2:abc"}}, std::nullopt},
        {"capital prefix", Tokens{{"nh", "V1:abc"}}, std::nullopt},
        {"no prefix", Tokens{{"nh", "abc"}}, std::nullopt},
        {"slash", Tokens{{"nh", "v1:a/b"}}, std::nullopt},
        {"full stop", Tokens{{"nh", "v1:a.b"}}, std::nullopt},
        {"non-ASCII letter", Tokens{{"nh", "v1:\xC3\xA4"}}, std::nullopt},
        {"parent folder", Tokens{{"nh", "v1:../../.ssh/id_rsa"}}, std::nullopt},
        {"dot dot", Tokens{{"nh", "v1:.."}}, std::nullopt},
        {"space", Tokens{{"nh", "v1:a b"}}, std::nullopt},
        {"trailing line feed", Tokens{{"nh", "v1:abc\n"}}, std::nullopt},
        {"NUL byte", Tokens{{"nh", std::string("v1:ab\0c", 7)}}, std::nullopt},
        {"80 bytes", Tokens{{"nh", "v1:" + longestID}}, longestID},
        {"81 bytes", Tokens{{"nh", "v1:" + longestID + "a"}}, std::nullopt},
        {"every allowed byte kind", Tokens{{"nh", "v1:Az09_-"}}, std::string("Az09_-")},
        {"plain", Tokens{{"nh", "v1:abc"}, {"nh_parent", "p0"}}, std::string("abc")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Details are switched off and the folder does not exist, so the outcome depends on the
        // token alone.
        const auto signal = NeedsHumanSignal::decode(c.tokens, std::string("p1"), "/nonexistent", false);
        ASSERT_EQ(signal.has_value(), c.expectedID.has_value());
        if (signal) {
            EXPECT_EQ(signal->id, *c.expectedID);
        }
    }
}

TEST(NeedsHumanSignalTest, WithoutDetailsTheBareSignalIsMadeAndNoFileIsRead)
{
    AskFolder folder;
    // The file is valid, so reading it would give kind approval and a question text. That makes
    // the equality with the bare signal below proof that it was left alone.
    folder.write("abc", validDetails().serialized());
    const Tokens tokens{{"nh", "v1:abc"}};

    const auto signal = NeedsHumanSignal::decode(tokens, std::string("p1"), folder.directory(), false);
    ASSERT_TRUE(signal);
    EXPECT_EQ(*signal, bareSignal("abc", "p1"));
    EXPECT_FALSE(signal->hasDetails());
    EXPECT_EQ(signal->kind, NeedsHumanSignal::Kind::question);
    EXPECT_EQ(signal->since, 0);

    // Without a pane id the signal is still made, and its pane stays empty.
    const auto withoutPane = NeedsHumanSignal::decode(tokens, std::nullopt, folder.directory(), false);
    ASSERT_TRUE(withoutPane);
    EXPECT_EQ(*withoutPane, bareSignal("abc", std::nullopt));
}

TEST(NeedsHumanSignalTest, AValidDetailsFileIsKeptExactlyAsWritten)
{
    AskFolder folder;
    folder.write("abc", validDetails().serialized());

    // Every field is spelled out so that the comparison covers the whole struct. The millisecond
    // value is a whole number well below 2^53, so a double holds it exactly and equality is sound.
    NeedsHumanSignal expected;
    expected.v = 1;
    expected.id = "abc";
    expected.kind = NeedsHumanSignal::Kind::approval;
    expected.q = "Ship the release?";
    expected.header = "Deploy";
    expected.options = std::vector<std::string>{"Yes", "No", "Later"};
    expected.rec = 0;
    expected.since = 1700000000123.0;
    expected.onBehalfOf = "worker-7";
    expected.pane = "p1";
    // The file says "class": "prod"; the decoder turns that word into the production category and,
    // from it, sets isFloor.
    expected.floor = Floor{.isFloor = true, .category = Category::production, .target = "shop-prod"};

    const auto signal = folder.decodePromptly("v1:abc", "p1");
    ASSERT_TRUE(signal);
    EXPECT_EQ(*signal, expected);
    EXPECT_TRUE(signal->hasDetails());
}

// Every way a details file can be refused costs only the question text: the ask stays, bare.
TEST(NeedsHumanSignalTest, DetailsFileChecks)
{
    // Pads the valid file with an unknown member to exactly `size` bytes.
    const auto paddedTo = [](std::size_t size) {
        // The skeleton already contains the padding key with an empty string, so each "x" adds
        // exactly one byte to the file. The requested size must not be smaller than the skeleton,
        // or the unsigned subtraction would wrap around.
        const std::string skeleton = withMember(validDetails(), "padding", "").serialized();
        return withMember(validDetails(), "padding", std::string(size - skeleton.size(), 'x')).serialized();
    };
    // A minimal file whose "since" is written as given, so that numbers beyond a double parse too.
    const auto withSince = [](const std::string &since) {
        return R"({"v":1,"id":"abc","kind":"question","q":"?","since":)" + since + "}";
    };
    // Lets the rows at the time limit be derived from maximumSince, so they follow the constant if
    // it changes.
    const auto number = [](double value) { return JSONValue::number(value).serialized(); };

    // One details file and what becomes of it. The pane id is part of the row because the same
    // file can be kept or refused depending on it.
    struct Case {
        const char *name;
        std::optional<std::string> file; // nothing: no file at all
        std::optional<std::string> paneID;
        bool keepsDetails;
    };
    // Required members must be present and of the right type, so a null kind is refused, while a
    // null header counts as absent. A file naming another pane is refused only when the caller
    // knows its own pane. The recommendation is an index from 0: with three options 2 is kept and
    // 3 is refused, and without options even 0 is refused. Unknown members and an odd marker cost
    // nothing.
    const std::vector<Case> cases = {
        {"no file", std::nullopt, "p1", false},
        {"exactly the size limit", paddedTo(NeedsHumanSignal::maximumBytes), "p1", true},
        {"one byte over the limit", paddedTo(NeedsHumanSignal::maximumBytes + 1), "p1", false},
        {"empty file", "", "p1", false},
        {"not JSON", "{\"v\": 1, \"id\": ", "p1", false},
        {"an array", "[1, 2]", "p1", false},
        {"another id", withMember(validDetails(), "id", "abd").serialized(), "p1", false},
        {"version 2", withMember(validDetails(), "v", 2).serialized(), "p1", false},
        {"fractional version", withMember(validDetails(), "v", JSONValue::number(1.5)).serialized(), "p1", false},
        {"empty question", withMember(validDetails(), "q", "").serialized(), "p1", false},
        {"negative since", withMember(validDetails(), "since", -1).serialized(), "p1", false},
        {"since overflowing a double", withSince("1e999"), "p1", false},
        {"since beyond any point in time", withSince("1e300"), "p1", false},
        {"since at the last point in time", withSince(number(NeedsHumanSignal::maximumSince)), "p1", true},
        {"since a millisecond later", withSince(number(NeedsHumanSignal::maximumSince + 1)), "p1", false},
        {"since zero", withSince("0"), "p1", true},
        {"since as text", withMember(validDetails(), "since", "1700000000000").serialized(), "p1", false},
        {"unknown kind", withMember(validDetails(), "kind", "urgent").serialized(), "p1", false},
        {"kind in capitals", withMember(validDetails(), "kind", "Question").serialized(), "p1", false},
        {"no since", withoutMember(validDetails(), "since").serialized(), "p1", false},
        {"no question", withoutMember(validDetails(), "q").serialized(), "p1", false},
        {"null kind", withMember(validDetails(), "kind", nullptr).serialized(), "p1", false},
        {"header of the wrong type", withMember(validDetails(), "header", 5).serialized(), "p1", false},
        {"null header", withMember(validDetails(), "header", nullptr).serialized(), "p1", true},
        {"option that is not text", withMember(validDetails(), "options", JSONValue::array({"Yes", 2})).serialized(),
         "p1", false},
        {"another pane", withMember(validDetails(), "pane", "p2").serialized(), "p1", false},
        {"another pane, pane id unknown", withMember(validDetails(), "pane", "p2").serialized(), std::nullopt, true},
        {"last option recommended", withMember(validDetails(), "rec", 2).serialized(), "p1", true},
        {"recommendation past the options", withMember(validDetails(), "rec", 3).serialized(), "p1", false},
        {"negative recommendation", withMember(validDetails(), "rec", -1).serialized(), "p1", false},
        {"recommendation without options", withoutMember(validDetails(), "options").serialized(), "p1", false},
        {"unknown members", withMember(validDetails(), "extra", JSONValue::object({{"x", 1}})).serialized(), "p1",
         true},
        {"marker of an odd shape", withMember(validDetails(), "floor", JSONValue::array({1})).serialized(), "p1", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each row keeps an earlier row's abc.json from standing in for the "no
        // file" case or hiding a failed write.
        AskFolder folder;
        // An empty optional means no file, which differs from the empty string: that one creates a
        // file of zero bytes.
        if (c.file)
            folder.write("abc", *c.file);
        const auto signal = folder.decodePromptly("v1:abc", c.paneID);
        ASSERT_TRUE(signal) << "a valid token always yields a signal";
        EXPECT_EQ(signal->hasDetails(), c.keepsDetails);
        if (!c.keepsDetails) {
            // Refusal is all or nothing. Fields that were valid in the file must not survive, and
            // the pane is again the caller's.
            EXPECT_EQ(*signal, bareSignal("abc", c.paneID));
        }
    }
}

TEST(NeedsHumanSignalTest, KeptDetailsCarryTheFilesOwnPane)
{
    AskFolder folder;
    // A file without a pane passes the pane check even though the caller knows its pane is "p1".
    folder.write("abc", withoutMember(validDetails(), "pane").serialized());

    const auto signal = folder.decodePromptly("v1:abc", "p1");
    ASSERT_TRUE(signal);
    EXPECT_TRUE(signal->hasDetails());
    EXPECT_EQ(signal->pane, std::nullopt) << "the bare signal's pane id does not leak into kept details";
}

TEST(NeedsHumanSignalTest, WhatIsNotARegularFileCostsTheDetailsWithoutBlocking)
{
    // The prepare step puts something other than a plain abc.json in place. It returns void, which
    // the ASSERT macros inside the lambdas require; such a failure ends the lambda, not the test.
    struct Case {
        const char *name;
        std::function<void(const AskFolder &)> prepare;
        bool keepsDetails;
    };
    // What counts is the object a link leads to, not the link itself: a link to a regular file
    // keeps its details, while links to a FIFO or a device lose them. /dev/zero never reaches end
    // of file, so reading until the end would not finish. The loop points at itself and the
    // dangling link at a file that was never made, so neither resolves.
    const std::vector<Case> cases = {
        {"FIFO", [](const AskFolder &f) { ASSERT_EQ(::mkfifo(f.file("abc").c_str(), 0600), 0); }, false},
        {"symbolic link to a FIFO",
         [](const AskFolder &f) {
             ASSERT_EQ(::mkfifo((f.directory() / "pipe").c_str(), 0600), 0);
             fs::create_symlink(f.directory() / "pipe", f.file("abc"));
         },
         false},
        {"symbolic link to a device", [](const AskFolder &f) { fs::create_symlink("/dev/zero", f.file("abc")); },
         false},
        {"folder", [](const AskFolder &f) { fs::create_directory(f.file("abc")); }, false},
        {"symbolic link loop", [](const AskFolder &f) { fs::create_symlink(f.file("abc"), f.file("abc")); }, false},
        {"dangling symbolic link", [](const AskFolder &f) { fs::create_symlink(f.file("gone"), f.file("abc")); },
         false},
        {"symbolic link to a regular file",
         [](const AskFolder &f) {
             writePlainFile(f.directory() / "real", validDetails().serialized());
             fs::create_symlink(f.directory() / "real", f.file("abc"));
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AskFolder folder;
        c.prepare(folder);
        const auto signal = folder.decodePromptly("v1:abc", "p1", folder.directory() / "pipe");
        ASSERT_TRUE(signal);
        EXPECT_EQ(signal->hasDetails(), c.keepsDetails);
        if (!c.keepsDetails) {
            // The ask itself survives with its id and pane, whatever stands at the file's path.
            EXPECT_EQ(*signal, bareSignal("abc", "p1"));
        }
    }
}

// Runs through absent, written, rewritten and removed at one path with one token. Each step
// depends on the state left by the one before, so their order matters.
TEST(NeedsHumanSignalTest, EveryDecodeReadsTheFileAgain)
{
    AskFolder folder;
    // The miss must not be remembered, or the file written next would go unnoticed.
    EXPECT_FALSE(folder.decodePromptly("v1:abc", "p1")->hasDetails());

    folder.write("abc", validDetails().serialized());
    EXPECT_EQ(folder.decodePromptly("v1:abc", "p1")->q, "Ship the release?");

    // Same path, new question: a result cached by id or path would still show the old text.
    folder.write("abc", withMember(validDetails(), "q", "Ship it now?").serialized());
    EXPECT_EQ(folder.decodePromptly("v1:abc", "p1")->q, "Ship it now?");

    // Once the file is gone, the details have to go with it rather than linger from the last good
    // read.
    fs::remove(folder.file("abc"));
    EXPECT_FALSE(folder.decodePromptly("v1:abc", "p1")->hasDetails());
}

TEST(NeedsHumanSignalTest, HardFloorMarkerShapes)
{
    // A marker as raw JSON text and the Floor it becomes. An expected nullopt means no marker at
    // all, which differs from a marker whose isFloor is false.
    struct Case {
        const char *name;
        std::string floorJSON; // "" leaves "floor" out
        std::optional<Floor> expected;
    };
    // A "class" that is text wins over "category" even when it names nothing, so "misc" beside
    // "security" gives no floor. A class of another type is skipped and category is used: 5 beside
    // "security" gives security. A target alone is enough to set isFloor, a reason alone is not.
    // Fields of the wrong type are dropped one by one, which leaves an empty marker with isFloor
    // false.
    const std::vector<Case> cases = {
        {"missing", "", std::nullopt},
        {"null", "null", std::nullopt},
        {"true", "true", Floor{.isFloor = true}},
        {"false", "false", Floor{.isFloor = false}},
        {"category word", "\"Deploy\"", Floor{.isFloor = true, .category = Category::production}},
        {"unknown word", "\"misc\"", Floor{.isFloor = false}},
        {"class before category", R"({"class": "money", "category": "security"})",
         Floor{.isFloor = true, .category = Category::money}},
        {"class not text", R"({"class": 5, "category": "security"})",
         Floor{.isFloor = true, .category = Category::security}},
        {"class names nothing", R"({"class": "misc", "category": "security"})", Floor{.isFloor = false}},
        {"target alone", R"({"target": "prod-db"})", Floor{.isFloor = true, .target = "prod-db"}},
        {"reason alone", R"({"reason": "why"})", Floor{.isFloor = false, .reason = "why"}},
        {"every field",
         R"({"category": "delete", "target": "orders", "reason": "cleanup", "command": "DROP TABLE orders"})",
         Floor{.isFloor = true,
               .category = Category::destructive,
               .target = "orders",
               .reason = "cleanup",
               .command = "DROP TABLE orders"}},
        {"fields of the wrong type", R"({"target": 1, "reason": false, "command": ["rm"]})", Floor{.isFloor = false}},
        {"number", "7", Floor{.isFloor = false}},
        {"array", "[\"prod\"]", Floor{.isFloor = false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The file is put together as text so that the marker can be any JSON, or be missing
        // altogether. The other members are the required ones, hence a lost detail can be blamed
        // on the marker.
        std::string file = R"({"v":1,"id":"abc","kind":"approval","q":"Go?","since":5)";
        if (!c.floorJSON.empty())
            file += ",\"floor\":" + c.floorJSON;
        file += "}";
        AskFolder folder;
        folder.write("abc", file);
        const auto signal = folder.decodePromptly("v1:abc", "p1");
        ASSERT_TRUE(signal);
        // Stops before the comparison because a refused file would also have no floor and would
        // let the "missing" and "null" rows pass for the wrong reason.
        ASSERT_TRUE(signal->hasDetails()) << "a marker never costs the details";
        EXPECT_EQ(signal->floor, c.expected);
    }
}

TEST(NeedsHumanSignalTest, CategoryWords)
{
    struct Case {
        const char *word;
        std::optional<Category> expected;
    };
    // Case is ignored. Most words match by a fragment: "PRODUKTION" is production and "undelete"
    // is destructive. "deploy" must be the whole word, so "deployment" and "redeploy" name
    // nothing. When several categories fit, the order production, money, destructive, security
    // decides: "production-delete" is production, "payment-credentials" is money and
    // "delete-credentials" is destructive.
    const std::vector<Case> cases = {
        {"prod", Category::production},
        {"Production", Category::production},
        {"PROD-DB", Category::production},
        {"deploy", Category::production},
        {"Deploy", Category::production},
        {"deployment", std::nullopt},
        {"redeploy", std::nullopt},
        {"money", Category::money},
        {"Money-transfer", Category::money},
        {"live-charge", Category::money},
        {"Payments", Category::money},
        {"destructive", Category::destructive},
        {"destruction", Category::destructive},
        {"undelete", Category::destructive},
        {"security", Category::security},
        {"Secure", Category::security},
        {"API-CREDENTIALS", Category::security},
        {"production-delete", Category::production},
        {"payment-credentials", Category::money},
        {"delete-credentials", Category::destructive},
        {"misc", std::nullopt},
        {"", std::nullopt},
        {"PRODUKTION", Category::production},
        {"\xC3\x9C"
         "BERWEISUNG-PAYMENT",
         Category::money}, // Ü lower-cases before the test
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(Floor::categoryForWord(c.word), c.expected);
    }
}

TEST(NeedsHumanSignalTest, KindRawValuesAreExact)
{
    using Kind = NeedsHumanSignal::Kind;
    // The round trip shows that both functions agree, but it would still pass if a spelling
    // changed in both, so one spelling is pinned separately below.
    for (const Kind kind : {Kind::question, Kind::approval, Kind::escalation})
        EXPECT_EQ(NeedsHumanSignal::kindFromRawValue(rawValue(kind)), kind);
    EXPECT_EQ(rawValue(Kind::escalation), "escalation");
    // Unlike category words, kinds are case-sensitive; a details file with "Approval" would
    // therefore be refused.
    EXPECT_EQ(NeedsHumanSignal::kindFromRawValue("Approval"), std::nullopt);
    EXPECT_EQ(NeedsHumanSignal::kindFromRawValue("urgent"), std::nullopt);
}

TEST(NeedsHumanSignalTest, EncodingWritesPresentFieldsAndTheMarkerWithoutItsClass)
{
    // Unset optionals leave no key behind, whereas q and since are written even when empty or 0.
    // The whole string is compared, so the sorted key order is part of what is tested.
    NeedsHumanSignal bare = bareSignal("abc", std::nullopt);
    EXPECT_EQ(bare.encode().serialized(), R"({"id":"abc","kind":"question","q":"","since":0,"v":1})");

    // Sets every optional field of the signal so that none can be dropped unnoticed. In the
    // marker, command stays unset and must not appear in the output.
    NeedsHumanSignal full = bareSignal("abc", "p1");
    full.kind = NeedsHumanSignal::Kind::escalation;
    full.q = "Rotate keys?";
    full.header = "Keys";
    full.options = std::vector<std::string>{"Yes", "No"};
    full.rec = 1;
    full.since = 1700000000000.0;
    full.onBehalfOf = "w1";
    full.floor = Floor{.isFloor = true, .category = Category::security, .target = "kms", .reason = "rotation"};
    // The marker writes its category under "category", and isFloor is not written at all. The
    // large since value has to appear as plain digits, without an exponent or a fraction.
    EXPECT_EQ(full.encode().serialized(),
              R"({"floor":{"category":"security","reason":"rotation","target":"kms"},"header":"Keys",)"
              R"("id":"abc","kind":"escalation","onBehalfOf":"w1","options":["Yes","No"],"pane":"p1",)"
              R"("q":"Rotate keys?","rec":1,"since":1700000000000,"v":1})");
    // Equality holds although isFloor was not written, because the category "security" sets it
    // again on reading.
    EXPECT_EQ(NeedsHumanSignal::decode(full.encode()), full) << "what is written reads back the same";

    // A marker flagged by a bare Boolean has nothing to write.
    EXPECT_EQ(Floor{.isFloor = true}.encode().serialized(), "{}");
}
