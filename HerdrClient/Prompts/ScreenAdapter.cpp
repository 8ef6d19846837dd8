/*
 * Supplies the helpers concrete screen adapters share: one evens out line ends before parsing,
 * another packs what was seen into the evidence of a prompt, converting the pane revision on the
 * way.
 */
#include "HerdrClient/Prompts/ScreenAdapter.h"

#include "HerdrClient/Support/Text/Lines.h"

#include <limits>

namespace velquin {

std::string ScreenAdapter::normalizedText(const ScreenAdapterInput &input)
{
    return text::normalizedNewlines(input.detectionText);
}

std::optional<std::int64_t> ScreenAdapter::evidenceRevision(std::optional<std::uint64_t> revision)
{
    // The bound is checked while the value is still unsigned, since a larger one cannot be held as
    // a signed number: 2^63 - 1 passes, 2^63 gives nothing.
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!revision || *revision > largest)
        return std::nullopt;
    return static_cast<std::int64_t>(*revision);
}

InteractionEvidence ScreenAdapter::screenEvidence(const ScreenAdapterInput &input, const std::string &adapterID,
                                                  InteractionConfidence confidence, std::string capturedText)
{
    return InteractionEvidence{.source = InteractionSourceKind::screen,
                               .providerID = adapterID,
                               .agentID = input.agentID,
                               .paneRevision = evidenceRevision(input.paneRevision),
                               .confidence = confidence,
                               .capturedText = std::move(capturedText)};
}

} // namespace velquin
