#pragma once

#include "HerdrClient/Support/Async/Clock.h"
#include "HerdrClient/Support/VelquinError.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velquin {

// What the onboarding model needs of the pi extension installer: where the extension stands on
// disk, and installing, replacing and removing it. The installer itself is wired in by the
// composition root through this interface.
class PiExtensionInstalling {
public:
    // What is at the install location. Compared by value, every payload included.
    struct Status {
        enum class Kind {
            installed,    // our file, byte for byte the shipped one
            harness,      // the user's own copy "pi-velquin-signal.ts" is there
            different,    // our file's name holds other bytes
            piMissing,    // no pi agent folder
            notInstalled, // neither file
        };

        Kind kind = Kind::notInstalled;
        std::string path;                        // installed, harness, different
        std::optional<std::string> resolvedPath; // harness: the link's target when it is a link
        bool alsoAppCopy = false;                // harness: our file is there too
        std::int64_t size = 0;                   // different
        std::optional<TimePoint> modified;       // different

        static Status piMissing()
        {
            Status status;
            status.kind = Kind::piMissing;
            return status;
        }
        static Status notInstalled() { return Status(); }

        friend bool operator==(const Status &, const Status &) = default;
    };

    // What an install writes: our file's path, the shipped byte count and its SHA-256 in hex.
    struct Plan {
        std::string path;
        std::int64_t size = 0;
        std::string sha256;
        friend bool operator==(const Plan &, const Plan &) = default;
    };

    // A refusal or a failed write; what() is the user-facing sentence.
    class Failure : public VelquinError {
    public:
        enum class Kind { harnessCopyActive, differentFileExists, notOurs, writeFailed, piMissing };
        Failure(Kind kind, std::string description) : VelquinError(std::move(description)), kind(kind) {}
        Kind kind;
    };

    virtual ~PiExtensionInstalling() = default;

    virtual Status status() const = 0;
    virtual Plan plan() const = 0;
    // Throws Failure.
    virtual Plan install(bool replacing) = 0;
    // Throws Failure.
    virtual void uninstall() = 0;
    // The shipped file: its whole content and where it lies.
    virtual const std::string &bundled() const = 0;
    virtual const std::string &bundledPath() const = 0;
};

} // namespace velquin
