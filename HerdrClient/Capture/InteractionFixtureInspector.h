#pragma once

#include "HerdrClient/Prompts/PendingInteraction.h"
#include "HerdrClient/Prompts/PromptClassifier.h"

#include <filesystem>
#include <utility>

namespace velquin {

// Replays a stored fixture through the screen adapters, showing how today's adapters read a
// recorded prompt. Synchronous and read-only.
class InteractionFixtureInspector {
public:
    explicit InteractionFixtureInspector(PromptClassifier classifier) : m_classifier(std::move(classifier)) {}

    // Only the classifier's adapter registry is used.
    const PromptClassifier &classifier() const { return m_classifier; }

    // Verifies the fixture directory, then parses its two texts as the live pane read would, with
    // the recorded pane id and agent and the revision from before the recording.
    // Errors: the fixture verification errors unchanged (PaneCaptureError::invalidBundle,
    // std::filesystem::filesystem_error, JSONError); std::filesystem::filesystem_error for a text
    // that cannot be read again or is not valid UTF-8 (EILSEQ).
    PendingInteraction inspect(const std::filesystem::path &directory) const;

private:
    PromptClassifier m_classifier;
};

} // namespace velquin
