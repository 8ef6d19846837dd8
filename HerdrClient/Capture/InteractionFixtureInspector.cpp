/*
 * Rebuilds a screen adapter's input from a recorded fixture and returns what the classifier's
 * registry parses from it. inspect verifies the directory first, then loads both texts itself and
 * takes the pane's identity from the metadata of the source capture.
 */
#include "HerdrClient/Capture/InteractionFixtureInspector.h"

#include "HerdrClient/Capture/PaneFixtureExtractor.h"
#include "HerdrClient/Capture/ToolingFileReader.h"
#include "HerdrClient/Interaction/ScreenInteractionProvider.h"
#include "HerdrClient/Prompts/ScreenAdapter.h"
#include "HerdrClient/Support/Text/UTF8.h"

#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>

namespace velquin {

namespace {

// Reports bad encoding with the same exception type as a failed read, path included, so callers
// can handle both in one place.
std::string readFixtureText(const std::filesystem::path &path)
{
    std::string bytes = readToolingFile(path, "fixture text", maxToolingScreenBytes);
    if (!text::isValidUTF8(bytes))
        throw std::filesystem::filesystem_error("Cannot read fixture text: not valid UTF-8", path,
                                                std::error_code(EILSEQ, std::generic_category()));
    return bytes;
}

} // namespace

PendingInteraction InteractionFixtureInspector::inspect(const std::filesystem::path &directory) const
{
    // Must stay first, because it throws before any unverified text is parsed. It hands back only
    // metadata, which is why both texts are read from disk again below.
    const PaneFixtureMetadata metadata = PaneFixtureExtractor().verifyFixture(directory);
    std::string detection = readFixtureText(directory / "detection.txt");
    std::string visible = readFixtureText(directory / "visible.ansi");
    // Taken before visible is moved into the input; afterwards the string would no longer hold the
    // screen.
    std::optional<std::string> tabLabel = ScreenInteractionProvider::currentTabLabel(visible);

    const PaneCaptureMetadata &source = metadata.sourceCapture();
    const ScreenAdapterInput input{.paneID = source.paneID,
                                   .agentID = source.agent,
                                   .detectionText = std::move(detection),
                                   .visibleANSIText = std::move(visible),
                                   .paneRevision = source.paneRevisionBefore,
                                   .currentTabLabel = std::move(tabLabel)};
    return m_classifier.registry().parse(input);
}

} // namespace velquin
