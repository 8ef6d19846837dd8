#pragma once

#include "HerdrClient/Protocol/JSONValue.h"
#include "HerdrClient/State/HardFloorVerdict.h"
#include "HerdrClient/Support/Async/Clock.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

// An explicit ask that a pi agent published: the pane token "nh" = "v1:<id>" and, optionally, a
// details file "<id>.json" in the asks folder. Identified by `id`.
struct NeedsHumanSignal {
    enum class Kind { question, approval, escalation };

    // The agent's own hard-floor marker.
    struct Floor {
        bool isFloor = false;
        std::optional<HardFloorVerdict::Category> category = std::nullopt;
        std::optional<std::string> target = std::nullopt;
        std::optional<std::string> reason = std::nullopt;
        std::optional<std::string> command = std::nullopt;

        // Maps a free category word ("Deploy", "prod-db", "payment", "undelete", ...) to a
        // category after Unicode lower-casing; nothing for a word that names none.
        static std::optional<HardFloorVerdict::Category> categoryForWord(std::string_view word);

        // The marker under "floor" (a Boolean, a category word or an object). Never throws: a
        // value of any other shape gives a marker that is not a floor.
        static Floor decode(const JSONValue &value);
        // Writes "category", "target", "reason" and "command", each only when present.
        JSONValue encode() const;

        friend bool operator==(const Floor &, const Floor &) = default;
    };

    std::int64_t v = 1;
    std::string id = {};
    Kind kind = Kind::question;
    std::string q = {};
    std::optional<std::string> header = std::nullopt;
    std::optional<std::vector<std::string>> options = std::nullopt;
    std::optional<std::int64_t> rec = std::nullopt;
    double since = 0; // milliseconds since 1970-01-01 UTC
    std::optional<std::string> onBehalfOf = std::nullopt;
    std::optional<std::string> pane = std::nullopt;
    std::optional<Floor> floor = std::nullopt;

    // The largest files that are read, in bytes.
    static constexpr std::uint64_t maximumBytes = 16384;
    // The longest "nh" token, "v1:" included, in bytes.
    static constexpr std::size_t maximumTokenBytes = 80;
    // The latest `since` (milliseconds) that a TimePoint can hold. A details file with a later one
    // is rejected like one with a negative `since`, so every decoded `since` / 1000 converts to a
    // TimePoint without overflow.
    static constexpr double maximumSince =
        static_cast<double>(std::chrono::floor<std::chrono::milliseconds>(TimePoint::duration::max()).count());

    // The asks folder, ".pi/agent/velquin/asks" under the given home folder.
    static std::filesystem::path asksDirectory(const std::filesystem::path &homeDirectory);

    // The ask named by the pane's "nh" token, or nothing when the token is missing or malformed.
    // With `loadDetails`, the details file "<id>.json" in `directory` is read (regular files of at
    // most maximumBytes only; FIFOs and devices are never opened for reading); a missing,
    // oversized, malformed or mismatched file gives the bare signal (empty question, since 0).
    // Never throws.
    static std::optional<NeedsHumanSignal> decode(const std::optional<std::map<std::string, std::string>> &tokens,
                                                  const std::optional<std::string> &paneID,
                                                  const std::filesystem::path &directory, bool loadDetails);

    // One details file's JSON as a record, without the checks against the token. Throws
    // JSONError: a required key missing or null, a value of the wrong type, an unknown kind.
    static NeedsHumanSignal decode(const JSONValue &value);
    // Required fields always, optional ones only when present.
    JSONValue encode() const;

    // True when a details file was read and kept (the question is not empty).
    bool hasDetails() const { return !q.empty(); }

    static std::optional<Kind> kindFromRawValue(std::string_view text);

    friend bool operator==(const NeedsHumanSignal &, const NeedsHumanSignal &) = default;
};

std::string_view rawValue(NeedsHumanSignal::Kind kind);

} // namespace velquin
