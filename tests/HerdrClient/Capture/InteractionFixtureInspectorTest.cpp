/*
 * Checks that a stored fixture is verified first and then parsed just as a live read of the same
 * screen would be. Each parsing test writes a real capture bundle to a temporary folder, cuts a
 * fixture from it and hands the directory to the inspector. The result is compared either with a
 * direct parse of the same input or with the inputs a recording adapter kept. Spoiled fixtures
 * must fail before an adapter sees them, and an absent one must give the plain file error.
 */
#include "HerdrClient/Capture/InteractionFixtureInspector.h"

#include "HerdrClient/Capture/PaneCaptureBundle.h"
#include "HerdrClient/Capture/PaneCaptureError.h"
#include "HerdrClient/Capture/PaneCaptureWriter.h"
#include "HerdrClient/Capture/PaneFixtureAnnotations.h"
#include "HerdrClient/Capture/PaneFixtureExtractor.h"
#include "HerdrClient/Interaction/ScreenInteractionProvider.h"
#include "HerdrClient/Prompts/ScreenAdapter.h"
#include "HerdrClient/Prompts/ScreenAdapterRegistry.h"
#include "HerdrClient/Protocol/SHA256Digest.h"
#include "HerdrClient/Support/Files/FilesTestSupport.h"
#include "support/PromptPrinting.h"
#include "support/ScreenFixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace velquin {
namespace {

namespace fs = std::filesystem;

struct Recording {
    std::optional<std::string> agent;
    std::string detection;
    std::string visible;
    // The two revisions differ by default, so a parse that took the later one would show 41 where
    // the tests expect 40.
    std::uint64_t revisionBefore = 40;
    std::uint64_t revisionAfter = 41;
};

// A fixture made the way tools make one: a capture bundle written to disk, then cut by the
// extractor.
fs::path makeFixture(const fs::path &root, const Recording &recording)
{
    // Byte counts and digests are computed from the recorded texts, so the bundle agrees with
    // itself for whatever screen a test supplies. A fixture then fails verification only when a
    // test spoils it afterwards.
    const PaneCaptureMetadata metadata{
        .paneID = "w2:1",
        .terminalID = "term-4",
        .agent = recording.agent,
        .agentStatusBefore = AgentStatus::blocked,
        .agentStatusAfter = AgentStatus::blocked,
        .paneRevisionBefore = recording.revisionBefore,
        .paneRevisionAfter = recording.revisionAfter,
        .herdrVersion = "0.5.1",
        .herdrProtocol = 3,
        .capturedAt = "2026-12-14T17:00:00Z",
        .detectionByteCount = static_cast<std::int64_t>(recording.detection.size()),
        .visibleANSIByteCount = static_cast<std::int64_t>(recording.visible.size()),
        .detectionSHA256 = SHA256Digest::hex(recording.detection),
        .visibleANSISHA256 = SHA256Digest::hex(recording.visible),
    };
    const PaneCaptureBundle bundle{
        .metadata = metadata, .detectionText = recording.detection, .visibleANSIText = recording.visible};
    const fs::path capture = PaneCaptureWriter().write(bundle, root / "captures", false);
    // The same annotations serve every recording, including the permission screen that is no
    // question. They say nothing reliable about the prompt, so expectations must come from the
    // parsed screen.
    const PaneFixtureAnnotations annotations{
        .name = "prompt",
        .interactionKind = "question",
        .progress = std::nullopt,
        .title = std::nullopt,
        .optionLabels = {},
        .optionDescriptions = {},
        .selectedChoicePreview = std::nullopt,
        .observedCursorIndex = std::nullopt,
        .observedCheckedIndexes = {},
        .responseMechanism = "arrowNavigate",
        .expectedResponsePlans = {},
        .manifestRule = std::nullopt,
        .notes = {},
    };
    // Captures and fixtures go to separate folders under the same root, and the returned path is
    // the fixture directory that the tests inspect or spoil.
    return PaneFixtureExtractor().extract(capture, annotations, root / "fixtures", std::nullopt, std::nullopt,
                                          std::nullopt);
}

// Serves the agent "recorder": keeps every input it is given and reads it as Claude would.
class RecordingAdapter final : public ScreenAdapter {
public:
    explicit RecordingAdapter(std::shared_ptr<std::vector<ScreenAdapterInput>> inputs) : m_inputs(std::move(inputs)) {}

    const std::string &adapterID() const override { return m_id; }
    const std::set<std::string> &agentIDs() const override { return m_agents; }
    PendingInteraction parse(const ScreenAdapterInput &input) const override
    {
        // Stored before the parse, so the input is kept even if parsing throws. The method is
        // const, but the vector is reached through a pointer and may still grow.
        m_inputs->push_back(input);
        // The input is passed on unchanged, so the Claude adapter is chosen here by key while the
        // agent in the input stays "recorder".
        return ScreenAdapterRegistry::standard().byAgentID().at("claude")->parse(input);
    }

private:
    // The id and the agent set are members because the accessors return references, which must
    // stay valid as long as the adapter does.
    std::string m_id = "recording-screen";
    std::set<std::string> m_agents = {"recorder"};
    // Shared with the test, which has no other way to reach what the adapter saw once the adapter
    // is inside the registry.
    std::shared_ptr<std::vector<ScreenAdapterInput>> m_inputs;
};

// Its registry lists one adapter, for the agent "recorder", so a recording must name that agent
// for its input to be kept.
struct RecordingInspector {
    RecordingInspector()
        : inputs(std::make_shared<std::vector<ScreenAdapterInput>>()),
          inspector(PromptClassifier(ScreenAdapterRegistry({std::make_shared<RecordingAdapter>(inputs)}, nullptr)))
    {
    }

    // Must stay ahead of inspector: the adapter built for the inspector copies this pointer, so it
    // has to be initialised first.
    std::shared_ptr<std::vector<ScreenAdapterInput>> inputs;
    InteractionFixtureInspector inspector;
};

InteractionFixtureInspector standardInspector()
{
    return InteractionFixtureInspector(PromptClassifier(ScreenAdapterRegistry::standard()));
}

TEST(InteractionFixtureInspector, ParsesTheRecordedScreenAsALiveReadWould)
{
    fileTests::TemporaryFolder folder;
    const Recording recording{.agent = "claude",
                              .detection = test::loadScreenFixture("screens/claude/wizard-question.txt"),
                              .visible = test::loadScreenFixture("screens/claude/wizard-question.ansi.txt")};
    const fs::path fixture = makeFixture(folder.path(), recording);

    const PendingInteraction inspected = standardInspector().inspect(fixture);

    const auto label = ScreenInteractionProvider::currentTabLabel(recording.visible);
    // Without a label the comparison below would also pass for an inspector that forgets to work
    // one out.
    ASSERT_TRUE(label.has_value());
    // Built by hand from the recording as the live counterpart. The revision is 40, the one before
    // the capture, although the recording ended at 41.
    const ScreenAdapterInput live{.paneID = "w2:1",
                                  .agentID = "claude",
                                  .detectionText = recording.detection,
                                  .visibleANSIText = recording.visible,
                                  .paneRevision = 40,
                                  .currentTabLabel = label};
    EXPECT_EQ(inspected, ScreenAdapterRegistry::standard().parse(live));
    EXPECT_EQ(inspected.evidence.providerID, "claude-screen");
    EXPECT_EQ(inspected.kind, InteractionKind::question);
    EXPECT_FALSE(inspected.steps.empty());
}

TEST(InteractionFixtureInspector, HandsTheAdapterTheRevisionBeforeTheRecordingAndTheTabLabel)
{
    struct Case {
        const char *name;
        const char *visiblePath;
        std::optional<std::string> tabLabel;
    };
    // Both cases share the same detection text and differ only in the styled text, so the label
    // must come from the styled text. The second case expects no label at all, not an empty one.
    const Case cases[] = {
        {"wizard tab strip", "screens/claude/wizard-question.ansi.txt",
         ScreenInteractionProvider::currentTabLabel(
             test::loadScreenFixture("screens/claude/wizard-question.ansi.txt"))},
        {"no tab strip", "screens/generic/shell-styled.txt", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fileTests::TemporaryFolder folder;
        // The revisions are set far apart, 40 and 57, so neither the later one nor a value counted
        // up from the first could pass for the expected 40.
        const Recording recording{.agent = "recorder",
                                  .detection = test::loadScreenFixture("screens/claude/wizard-question.txt"),
                                  .visible = test::loadScreenFixture(c.visiblePath),
                                  .revisionBefore = 40,
                                  .revisionAfter = 57};
        const fs::path fixture = makeFixture(folder.path(), recording);
        RecordingInspector recorder;

        recorder.inspector.inspect(fixture);

        const std::vector<ScreenAdapterInput> expected = {{.paneID = "w2:1",
                                                           .agentID = "recorder",
                                                           .detectionText = recording.detection,
                                                           .visibleANSIText = recording.visible,
                                                           .paneRevision = 40,
                                                           .currentTabLabel = c.tabLabel}};
        // Comparing with a list of one also shows that the adapter is asked exactly once per
        // inspection.
        EXPECT_EQ(*recorder.inputs, expected);
    }
}

TEST(InteractionFixtureInspector, RecordingWithoutAnAgentGoesToTheFallbackAdapter)
{
    fileTests::TemporaryFolder folder;
    // The text is a Claude permission prompt, yet with no agent recorded it must not reach the
    // Claude adapter: the recorded agent decides, not the look of the screen.
    const Recording recording{.agent = std::nullopt,
                              .detection = test::loadScreenFixture("screens/claude/bash-permission.txt"),
                              .visible = ""};
    const fs::path fixture = makeFixture(folder.path(), recording);

    const PendingInteraction inspected = standardInspector().inspect(fixture);

    // The id is taken from the registry, so the test keeps working if the standard fallback is
    // exchanged for another.
    EXPECT_EQ(inspected.evidence.providerID, ScreenAdapterRegistry::standard().fallback().adapterID());
    EXPECT_EQ(inspected.evidence.agentID, std::nullopt);
    EXPECT_EQ(inspected.paneID, "w2:1");
}

TEST(InteractionFixtureInspector, FixtureThatFailsVerificationIsNotParsed)
{
    struct Case {
        const char *name;
        std::function<fs::path(const fs::path &fixture)> spoil; // returns the directory to inspect
        std::string reason;
    };
    const Case cases[] = {
        {"detection edited",
         [](const fs::path &fixture) {
             // Rewrites the text but leaves the recorded digest alone, so the two no longer agree.
             fileTests::writePlainFile(fixture / "detection.txt", "Do you want to proceed?\n> 1. Yes\n");
             return fixture;
         },
         "fixture SHA-256 mismatch"},
        {"directory renamed",
         [](const fs::path &fixture) {
             // The content stays intact and only the digits in the directory name change, so this
             // case fails on the name alone.
             const fs::path moved = fixture.parent_path() / "prompt-000000000000.fixture";
             fs::rename(fixture, moved);
             return moved;
         },
         "fixture directory is not content-addressed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases record the same content, so each gets its own folder and cannot meet the
        // fixture the other one spoiled.
        fileTests::TemporaryFolder folder;
        const Recording recording{.agent = "recorder",
                                  .detection = test::loadScreenFixture("screens/claude/bash-permission.txt"),
                                  .visible = "plain"};
        const fs::path inspected = c.spoil(makeFixture(folder.path(), recording));
        RecordingInspector recorder;

        try {
            recorder.inspector.inspect(inspected);
            // Records the failure without leaving the test, so the check on the inputs and the
            // remaining case still run.
            ADD_FAILURE() << "inspection should fail";
        } catch (const PaneCaptureError &error) {
            EXPECT_EQ(error, PaneCaptureError::invalidBundle(c.reason));
        }
        // An empty list shows that verification comes before parsing; an error alone could also
        // have been raised after the adapter had run.
        EXPECT_TRUE(recorder.inputs->empty());
    }
}

// An absent directory is reported as a filesystem error and not as an invalid bundle, so a caller
// can tell a wrong path from a damaged fixture.
TEST(InteractionFixtureInspector, MissingFixtureFailsWithTheFileError)
{
    fileTests::TemporaryFolder folder;
    try {
        standardInspector().inspect(folder.path() / "absent-0123456789ab.fixture");
        ADD_FAILURE() << "inspection should fail";
    } catch (const fs::filesystem_error &error) {
        // Error codes are equal only when both value and category match, so ENOENT has to arrive
        // in the generic category.
        EXPECT_EQ(error.code(), std::error_code(ENOENT, std::generic_category()));
    }
}

} // namespace
} // namespace velquin
