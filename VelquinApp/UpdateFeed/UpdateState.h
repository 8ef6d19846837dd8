/*
 * Holds one state of the update check as a tagged union, so a message or a release can't outlive
 * the state it belongs to. New states come from the static factories, since the constructor from a
 * value is private. Readers ask stateCase() which state holds and manifest() for the release,
 * which is null in the other states.
 */
#pragma once

#include "HerdrClient/Support/Async/Clock.h"
#include "VelquinApp/UpdateFeed/UpdateManifest.h"

#include <optional>
#include <string>
#include <variant>

namespace velquin {

// Where the update checker stands; equal when the case and the payload are equal.
class UpdateState {
public:
    // The order must match the alternatives of Value, because stateCase() casts the variant's
    // index straight to this type: an UpdateManifest sits at index 1, which reads as available.
    // Reordering either list alone would silently mislabel states.
    enum class Case { upToDate, available, failed, idle, checking };

    static UpdateState upToDate(TimePoint asOf) { return UpdateState(UpToDate{asOf}); }
    static UpdateState available(UpdateManifest manifest) { return UpdateState(std::move(manifest)); }
    static UpdateState failed(std::string message) { return UpdateState(Failed{std::move(message)}); }
    static UpdateState idle() { return UpdateState(Idle{}); }
    static UpdateState checking() { return UpdateState(Checking{}); }

    Case stateCase() const { return static_cast<Case>(m_value.index()); }
    // The release on offer while `available`.
    const UpdateManifest *manifest() const { return std::get_if<UpdateManifest>(&m_value); }

    friend bool operator==(const UpdateState &, const UpdateState &) = default;

private:
    struct UpToDate {
        TimePoint asOf;
        friend bool operator==(const UpToDate &, const UpToDate &) = default;
    };
    struct Failed {
        std::string message;
        friend bool operator==(const Failed &, const Failed &) = default;
    };
    struct Idle {
        friend bool operator==(const Idle &, const Idle &) = default;
    };
    struct Checking {
        friend bool operator==(const Checking &, const Checking &) = default;
    };
    using Value = std::variant<UpToDate, UpdateManifest, Failed, Idle, Checking>;
    explicit UpdateState(Value value) : m_value(std::move(value)) {}

    Value m_value;
};

} // namespace velquin
