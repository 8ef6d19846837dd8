#pragma once

#include "HerdrClient/Protocol/SocketPath.h"
#include "HerdrClient/State/EscalatedQuestion.h"
#include "HerdrClient/State/PiHarnessJournal.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace velquin {

// The last good contents of one session's pi harness files: the registry (raw bytes, decoded by
// AgentTree) and the question journal (folded). Owned by one session runtime on the main thread,
// which runs read() on a worker and hands its result to apply(); the cache itself never touches
// the disk there.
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

    // Folds the journal's bytes; by default PiHarnessJournal's own fold.
    using JournalParser = std::function<PiHarnessJournal(std::string_view data)>;
    // Size and modification time of each file as last read, by relative path.
    using Signatures = std::map<std::string, std::string>;

    // What one pass over the folder found: the new value of each file that changed (none: keep
    // the cached one) and the signatures to compare with next time.
    struct Reading {
        std::optional<std::string> registry;
        std::optional<PiHarnessJournal> journal;
        Signatures signatures;
    };

    // VELQUIN_PI_ORDWEN_DIR when set and not empty, else ".pi/agent/ordwen" under `homeFolder`.
    static std::filesystem::path directoryFor(const SocketPath::Environment &environment,
                                              const std::filesystem::path &homeFolder);

    // Reads nothing yet. An empty parser means the default fold.
    explicit PiHarnessFiles(std::filesystem::path directory, JournalParser parser = {});

    // Blocking, any thread: re-reads each file whose size or modification time differs from
    // `previous`. A file that disappears empties its value once; a file that cannot be read keeps
    // it and is tried again next time. Never fails.
    static Reading read(std::filesystem::path directory, Signatures previous, JournalParser parser);
    // Takes a reading made from this cache's signatures.
    void apply(Reading reading);
    // read() and apply() in one, blocking the caller.
    void refresh();

    const std::string &registry() const { return m_registry; }
    const PiHarnessJournal &journal() const { return m_journal; }
    const std::filesystem::path &directory() const { return m_directory; }
    const Signatures &signatures() const { return m_signatures; }
    const JournalParser &parser() const { return m_parser; }

    // Blocking, any thread: the open escalation with this id from a fresh read and fold of the
    // journal, bypassing any cache; absent when the journal cannot be read or has no such one.
    static std::optional<EscalatedQuestion> readEscalation(std::filesystem::path directory, std::string id,
                                                           JournalParser parser);
    std::optional<EscalatedQuestion> freshEscalation(const std::string &id) const;

private:
    std::string m_registry;
    PiHarnessJournal m_journal;
    std::filesystem::path m_directory;
    JournalParser m_parser;
    Signatures m_signatures;
};

} // namespace velquin
