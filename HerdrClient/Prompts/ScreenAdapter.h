#pragma once

#include "HerdrClient/Prompts/PendingInteraction.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace velquin {

// Everything a screen adapter reads about one pane. Make it with a designated initializer that
// names every field.
struct ScreenAdapterInput {
    std::string paneID;
    std::optional<std::string> agentID;         // the agent name herdr reports, e.g. "claude"
    std::string detectionText;                  // the plain screen text
    std::optional<std::string> visibleANSIText; // the visible screen with its styling
    std::optional<std::uint64_t> paneRevision;
    std::optional<std::string> currentTabLabel; // the wizard tab drawn highlighted

    friend bool operator==(const ScreenAdapterInput &, const ScreenAdapterInput &) = default;
};

// Turns the screen of a pane whose agent waits for the user into a prompt. One adapter per
// agent family; implementations are immutable, so one value may parse on many threads at once.
class ScreenAdapter {
public:
    virtual ~ScreenAdapter() = default;

    // Every interaction the adapter builds itself carries this as evidence.providerID.
    virtual const std::string &adapterID() const = 0;
    // The agent names the adapter serves.
    virtual const std::set<std::string> &agentIDs() const = 0;
    // Never fails: a screen without a prompt of the adapter's kind gives the generic result.
    virtual PendingInteraction parse(const ScreenAdapterInput &input) const = 0;

    // The detection text with every CR LF pair and then every lone CR turned into LF.
    static std::string normalizedText(const ScreenAdapterInput &input);
    // herdr's unsigned revision as evidence carries it: absent when it does not fit in a
    // signed 64-bit integer.
    static std::optional<std::int64_t> evidenceRevision(std::optional<std::uint64_t> revision);
    // What an adapter saw on the pane's screen, as the evidence of the prompt it built from it.
    static InteractionEvidence screenEvidence(const ScreenAdapterInput &input, const std::string &adapterID,
                                              InteractionConfidence confidence, std::string capturedText);

protected:
    ScreenAdapter() = default;
    ScreenAdapter(const ScreenAdapter &) = default;
    ScreenAdapter &operator=(const ScreenAdapter &) = default;
};

} // namespace velquin
