// The shipped extension, compiled and run under Node with a stand-in for pi's extension API and a
// herdr that records its command lines: each question is published while its dialog is open (a
// private details file, byte for byte the form in tests/fixtures/pi-asks, and the pane token that
// names it), and withdrawn as soon as the dialog ends. Outside a herdr pane it does nothing.

#include "HerdrClient/Protocol/JSONValue.h"
#include "support/AgentInstall.h"
#include "support/FileContent.h"
#include "support/LaunchedProgram.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velquin::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path sourceRoot = fs::path(VELQUIN_TEST_DATA_DIR) / "..";

std::vector<std::string> strings(const JSONValue *array)
{
    std::vector<std::string> values;
    if (array && array->arrayValue())
        for (const JSONValue &element : *array->arrayValue())
            values.push_back(element.stringValue() ? *element.stringValue() : element.serialized());
    return values;
}

bool run(const std::vector<std::string> &arguments, const std::map<std::string, std::optional<std::string>> &changes,
         const fs::path &output, std::string &errors)
{
    LaunchedProgram program(arguments, LaunchedProgram::environmentWith(changes), output.string(),
                            output.string() + ".err");
    const std::optional<LaunchedProgram::Ending> ending = program.waitForEnd(120s);
    if (!ending)
        program.signal(SIGKILL);
    errors = fileContent(output.string()) + fileContent(output.string() + ".err");
    return ending && ending->exited && ending->status == 0;
}

class PiExtensionPublishing : public testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(install.folder() / "node_modules/typescript"))
            FAIL() << "TypeScript is not installed in " << install.folder()
                   << "; run: bash scripts/install-deps.sh test";
        // The compiled file imports pi's modules the way pi resolves them for an extension: pi's
        // own first, then the install's.
        fs::create_directories(folder.path() / "out");
        fs::create_directory_symlink(install.piPackage() / "node_modules", folder.path() / "out/node_modules");
        fs::create_directory_symlink(install.folder() / "node_modules", folder.path() / "node_modules");
        std::ofstream(folder.path() / "package.json") << R"({"type": "module"})";
        std::string errors;
        ASSERT_TRUE(run({install.node(),
                         (fs::path(VELQUIN_TEST_DATA_DIR) / "VelquinPiExtension/transpile-extension.mjs").string(),
                         (install.folder() / "node_modules/typescript").string(),
                         (sourceRoot / "VelquinPiExtension/velquin-signal.ts").string(),
                         (folder.path() / "out/velquin-signal.js").string()},
                        {}, folder.path() / "transpile.txt", errors))
            << errors;
        std::ofstream(herdr) << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"$HERDR_LOG\"\n";
        fs::permissions(herdr, fs::perms::owner_all);
        fs::create_directories(kept);
    }

    JSONValue drive(std::optional<std::string> paneID)
    {
        std::string output;
        const bool ran =
            run({install.node(), (fs::path(VELQUIN_TEST_DATA_DIR) / "VelquinPiExtension/drive-extension.mjs").string(),
                 (folder.path() / "out/velquin-signal.js").string(), kept.string()},
                {{"HERDR_PANE_ID", paneID},
                 {"HERDR_BIN_PATH", herdr.string()},
                 {"HERDR_LOG", (folder.path() / "herdr.log").string()},
                 {"PI_CODING_AGENT_DIR", (folder.path() / "agent").string()},
                 {"VELQUIN_PI_HOME", std::nullopt}},
                folder.path() / "drive.txt", output);
        EXPECT_TRUE(ran) << output;
        return JSONValue::parse(fileContent((folder.path() / "drive.txt").string()));
    }

    AgentInstall install = AgentInstall::located();
    TemporaryFolder folder{"vq-piext-run"};
    fs::path herdr = folder.path() / "herdr";
    fs::path kept = folder.path() / "kept";
};

TEST_F(PiExtensionPublishing, EachQuestionIsPublishedWhileItsDialogIsOpenAndWithdrawnAfter)
{
    const JSONValue report = drive("pane-7");
    EXPECT_EQ(strings(report.member("tools")), (std::vector<std::string>{"ask_user", "request_approval"}));
    EXPECT_EQ(strings(report.member("results")),
              (std::vector<std::string>{"The person answered: staging", "The person approved.",
                                        "The person dismissed the question without answering."}));

    const std::vector<std::string> prefix = {"pane report-metadata pane-7 --source velquin-signal --token nh=v1:"};
    ASSERT_TRUE(report.member("dialogs") && report.member("dialogs")->arrayValue());
    std::size_t herdrLinesBefore = 0;
    for (const JSONValue &dialog : *report.member("dialogs")->arrayValue()) {
        const std::string name = *dialog.member("name")->stringValue();
        SCOPED_TRACE(name);
        const std::vector<std::string> files = strings(dialog.member("files"));
        ASSERT_EQ(files.size(), 1u) << "one details file while the dialog is open";
        EXPECT_EQ(dialog.member("fileMode")->intValue(), std::optional<std::int64_t>(0600));
        EXPECT_EQ(dialog.member("folderMode")->intValue(), std::optional<std::int64_t>(0700));

        // The written form is the fixture's, but for the ask's own id and time.
        JSONValue written = JSONValue::parse(fileContent((kept / name).string()));
        const JSONValue golden =
            JSONValue::parse(fileContent((fs::path(VELQUIN_TEST_DATA_DIR) / "fixtures/pi-asks" / name).string()));
        const std::string id = *written.member("id")->stringValue();
        EXPECT_EQ(files.front(), id + ".json");
        EXPECT_EQ(id.size(), 12u);
        auto normalised = [](JSONValue value) {
            auto object = *value.objectValue();
            object.erase("id");
            object.erase("since");
            return JSONValue(object);
        };
        EXPECT_EQ(normalised(written), normalised(golden)) << written.serialized();

        // Published: the token that names the file, and the pane reported blocked.
        const std::vector<std::string> herdrLines = strings(dialog.member("herdr"));
        ASSERT_EQ(herdrLines.size(), herdrLinesBefore + 2) << "herdr was not told exactly twice";
        EXPECT_EQ(herdrLines[herdrLinesBefore], prefix.front() + id);
        EXPECT_EQ(herdrLines[herdrLinesBefore + 1],
                  "pane report-agent pane-7 --source velquin-signal --agent pi --state blocked");
        herdrLinesBefore += 4;
    }

    // Withdrawn after each dialog: the token cleared, the pane working again, the file gone.
    const std::vector<std::string> all = strings(report.member("afterwards")->member("herdr"));
    ASSERT_EQ(all.size(), 12u);
    for (std::size_t at = 2; at < all.size(); at += 4) {
        EXPECT_EQ(all[at], "pane report-metadata pane-7 --source velquin-signal --clear-token nh");
        EXPECT_EQ(all[at + 1], "pane report-agent pane-7 --source velquin-signal --agent pi --state working");
    }
    EXPECT_TRUE(strings(report.member("afterwards")->member("files")).empty());
}

TEST_F(PiExtensionPublishing, OutsideAHerdrPaneItRegistersNothingAndPublishesNothing)
{
    for (const std::optional<std::string> &pane : {std::optional<std::string>(), std::optional<std::string>("")}) {
        SCOPED_TRACE(pane ? "empty pane id" : "no pane id");
        const JSONValue report = drive(pane);
        EXPECT_TRUE(strings(report.member("tools")).empty());
        EXPECT_TRUE(strings(report.member("afterwards")->member("herdr")).empty());
        EXPECT_FALSE(fs::exists(folder.path() / "agent"));
    }
}

} // namespace
} // namespace velquin::test
