#pragma once

#include "HerdrClient/Support/VelquinError.h"
#include "VelquinPiExtension/PiExtensionFileOperations.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velquin {

// Everything Velquin does with its pi extension file on disk: says what is at the install place,
// installs the shipped copy, replaces a different file only when asked and only after a backup,
// and removes only a file that is byte for byte its own. It never acts beside the person's own
// harness copy ("pi-velquin-signal.ts"), which would publish every ask twice. A plain value;
// every operation runs synchronously and reads the file system afresh.
class PiExtensionInstaller {
public:
    static constexpr std::string_view fileName = "velquin-signal.ts";
    static constexpr std::string_view harnessFileName = "pi-velquin-signal.ts";
    static constexpr std::string_view backupFileName = "velquin-signal.ts.bak";

    // What is at the install place.
    struct Status {
        enum class Kind {
            installed,    // our file holds exactly the shipped bytes (path)
            harness,      // the harness copy exists (path, resolvedPath, alsoAppCopy)
            different,    // our file exists with other bytes, or is no regular file (path, size, modified)
            piMissing,    // the agent folder is missing, no folder, or holds only Velquin's asks folder
            notInstalled, // neither our file nor the harness copy
        };

        Kind kind = Kind::notInstalled;
        std::filesystem::path path = {};
        // harness: the harness copy's link target when it is a symbolic link.
        std::optional<std::filesystem::path> resolvedPath = std::nullopt;
        // harness: our file exists too.
        bool alsoAppCopy = false;
        // different: the size stat reports (0 when it cannot say), and the modification time.
        std::uint64_t size = 0;
        std::optional<std::chrono::system_clock::time_point> modified = std::nullopt;

        static Status installed(std::filesystem::path path);
        static Status harness(std::filesystem::path path, std::optional<std::filesystem::path> resolvedPath,
                              bool alsoAppCopy);
        static Status different(std::filesystem::path path, std::uint64_t size,
                                std::optional<std::chrono::system_clock::time_point> modified);
        static Status piMissing();
        static Status notInstalled();

        friend bool operator==(const Status &, const Status &) = default;
    };

    // A refusal or a failed write; userMessage() is the sentence a person is shown.
    class Failure : public VelquinError {
    public:
        enum class Kind { harnessCopyActive, differentFileExists, notOurs, writeFailed, piMissing };

        static Failure harnessCopyActive(std::filesystem::path path);
        static Failure differentFileExists(std::filesystem::path path);
        static Failure notOurs(std::filesystem::path path);
        static Failure writeFailed(std::filesystem::path path, std::string reason);
        static Failure piMissing();

        // "permission denied" for EACCES and EPERM (the words the set-up step looks for),
        // "read-only file system" for EROFS, else the system's own message.
        static std::string reasonFor(int errorNumber);

        friend bool operator==(const Failure &lhs, const Failure &rhs)
        {
            return lhs.kind == rhs.kind && lhs.path == rhs.path && lhs.reason == rhs.reason;
        }

        Kind kind;
        std::filesystem::path path;
        std::string reason; // writeFailed only

    private:
        Failure(Kind kind, std::filesystem::path path, std::string reason);
    };

    // What an install writes, for the set-up step to show.
    struct Plan {
        std::filesystem::path path;
        std::uint64_t size = 0;
        std::string sha256; // 64 lowercase hex digits

        friend bool operator==(const Plan &, const Plan &) = default;
    };

    PiExtensionInstaller(std::filesystem::path agentDirectory, std::string bundled, std::string bundledPath,
                         std::shared_ptr<PiExtensionFileOperations> files = PiExtensionFileOperations::system());

    // An installer for the shipped file at `bundledPath` (read whole, at most 1 MiB) and the agent
    // folder of this process (PiAgentFolders); none when the file cannot be read.
    static std::optional<PiExtensionInstaller> forShippedFile(const std::filesystem::path &bundledPath);

    const std::filesystem::path &agentDirectory() const { return m_agentDirectory; }
    const std::string &bundled() const { return m_bundled; }
    const std::string &bundledPath() const { return m_bundledPath; }

    std::filesystem::path extensionsDirectory() const { return m_agentDirectory / "extensions"; }
    std::filesystem::path installedPath() const { return extensionsDirectory() / fileName; }
    std::filesystem::path harnessPath() const { return extensionsDirectory() / harnessFileName; }
    std::filesystem::path backupPath() const { return extensionsDirectory() / backupFileName; }

    // Never fails.
    Status status() const;
    Plan plan() const;
    // Throws Failure.
    Plan install(bool replacing) const;
    // Throws Failure.
    void uninstall() const;

    static std::string sha256(std::string_view bytes);

private:
    // Our file holds exactly the shipped bytes; reads at most its size + 1 bytes and never blocks.
    bool holdsShippedBytes(const std::filesystem::path &path) const;
    void backUp() const;
    void keepOlderBackup(const std::string &previous, bool previousIsLink) const;

    std::filesystem::path m_agentDirectory;
    std::string m_bundled;
    std::string m_bundledPath;
    std::shared_ptr<PiExtensionFileOperations> m_files;
};

} // namespace velquin
