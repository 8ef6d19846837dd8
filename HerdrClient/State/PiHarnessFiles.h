#pragma once

#include "HerdrClient/Protocol/SocketPath.h"
#include "HerdrClient/State/EscalatedQuestion.h"
#include "HerdrClient/State/PiHarnessJournal.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace velquin {

// The last good contents of one session's pi harness files: the registry (raw bytes, decoded by
// AgentTree) and the question journal (folded). Owned by one session runtime, main thread only.
//
// Reads go through the bounded reader: anything but a regular file (a FIFO, a device, a link to
// one) or a file over its limit counts as a read failure and leaves the cache as it was, so a
// read never blocks.
class PiHarnessFiles {
public:
    static constexpr const char *registryRelativePath = "registry.json";
    static constexpr const char *journalRelativePath = "questions/questions.jsonl";
    static constexpr std::uint64_t registryMaximumBytes = 1024 * 1024;
    static constexpr std::uint64_t journalMaximumBytes = 16 * 1024 * 1024;

    // VELQUIN_PI_ORDWEN_DIR when set and not empty, else ".pi/agent/ordwen" under `homeFolder`.
    static std::filesystem::path directoryFor(const SocketPath::Environment &environment,
                                              const std::filesystem::path &homeFolder);

    // Reads nothing yet.
    explicit PiHarnessFiles(std::filesystem::path directory);

    // Re-reads each file whose size or modification time changed. A file that disappears empties
    // its cached value once; a file that cannot be read leaves it unchanged and is tried again on
    // the next call. Never fails.
    void refresh();

    const std::string &registry() const { return m_registry; }
    const PiHarnessJournal &journal() const { return m_journal; }
    const std::filesystem::path &directory() const { return m_directory; }

    // The open escalation with this id from a fresh read and fold of the journal, bypassing and
    // leaving the cache; absent when the journal cannot be read or has no such open escalation.
    std::optional<EscalatedQuestion> freshEscalation(const std::string &id) const;

private:
    // Reads one file when its signature changed; the bytes to use, or nothing when the cached
    // value stays.
    std::optional<std::string> changedContent(const std::string &relativePath, std::uint64_t maxBytes);

    std::string m_registry;
    PiHarnessJournal m_journal;
    std::filesystem::path m_directory;
    std::map<std::string, std::string> m_signatures;
};

} // namespace velquin
