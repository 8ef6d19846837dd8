// The shipped extension type-checks strictly against the pinned pi package's own declarations, so
// a call that pi's extension API does not have, or has with other types, fails here rather than
// when pi loads the file. A broken copy of it must fail the same check.

#include "support/AgentInstall.h"
#include "support/FileContent.h"
#include "support/LaunchedProgram.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace velquin::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path shippedExtension = fs::path(VELQUIN_TEST_DATA_DIR) / "../VelquinPiExtension/velquin-signal.ts";

struct Check {
    bool passed = false;
    std::string output;
};

// tsc --noEmit --strict on `file`, its imports resolved from the test agents' install as pi resolves
// them for an extension.
Check typeCheck(const AgentInstall &install, const fs::path &file, const fs::path &folder)
{
    const fs::path modules = install.folder() / "node_modules";
    const fs::path config = folder / "tsconfig.json";
    std::ofstream(config) << R"({"compilerOptions": {"strict": true, "noEmit": true, "target": "es2022",
        "module": "esnext", "moduleResolution": "bundler", "skipLibCheck": true, "noUnusedLocals": true,
        "noUnusedParameters": true, "baseUrl": ".", "paths": {"*": [")"
                          << (install.piPackage() / "node_modules").string() << R"(/*", ")" << modules.string()
                          << R"(/*"]}, "typeRoots": [")" << (modules / "@types").string()
                          << R"("], "types": ["node"]}, "files": [")" << file.string() << R"("]})";
    LaunchedProgram tsc({install.node(), (modules / "typescript/bin/tsc").string(), "-p", config.string()},
                        LaunchedProgram::environmentWith({}), (folder / "out.txt").string(),
                        (folder / "err.txt").string());
    const std::optional<LaunchedProgram::Ending> ending = tsc.waitForEnd(120s);
    if (!ending)
        tsc.signal(SIGKILL);
    return {ending && ending->exited && ending->status == 0,
            fileContent((folder / "out.txt").string()) + fileContent((folder / "err.txt").string())};
}

TEST(PiExtensionTypeCheck, TheShippedFileChecksStrictlyAgainstPisDeclarationsAndABrokenCopyDoesNot)
{
    const AgentInstall install = AgentInstall::located();
    if (!fs::exists(install.folder() / "node_modules/typescript/bin/tsc"))
        FAIL() << "tsc is not installed in " << install.folder() << "; run: bash scripts/install-deps.sh test";
    TemporaryFolder folder("vq-tsc");

    const Check shipped = typeCheck(install, shippedExtension, folder.path());
    EXPECT_TRUE(shipped.passed) << shipped.output;

    // The selector takes a list of labels: passing one label instead must be caught.
    std::string source = fileContent(shippedExtension.string());
    const std::string call = "ctx.ui.select(title, labels, { signal })";
    const std::size_t at = source.find(call);
    ASSERT_NE(at, std::string::npos) << "the extension no longer calls the selector this way";
    source.replace(at, call.size(), "ctx.ui.select(title, labels[0], { signal })");
    const fs::path broken = folder.path() / "broken.ts";
    std::ofstream(broken) << source;
    const Check brokenCheck = typeCheck(install, broken, folder.path());
    EXPECT_FALSE(brokenCheck.passed) << "a wrong argument type passed the check";
    EXPECT_NE(brokenCheck.output.find("not assignable to parameter of type 'string[]'"), std::string::npos)
        << brokenCheck.output;
}

} // namespace
} // namespace velquin::test
