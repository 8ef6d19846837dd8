#include "HerdrClient/State/PiHarnessFiles.h"

#include "HerdrClient/Support/Files/BoundedFileReader.h"
#include "HerdrClient/Support/Files/FileAttributes.h"

#include <algorithm>
#include <utility>

namespace velquin {

namespace {

// Modification time in the clock's full resolution and the size: finer than whole seconds, so
// an edit within the same second is noticed as long as the file system records it.
std::string signature(const FileAttributes &attributes)
{
    return std::to_string(attributes.modificationTime.time_since_epoch().count()) + ":" +
           std::to_string(attributes.size);
}

} // namespace

std::filesystem::path PiHarnessFiles::directoryFor(const SocketPath::Environment &environment,
                                                   const std::filesystem::path &homeFolder)
{
    if (const auto named = environment.find("VELQUIN_PI_ORDWEN_DIR");
        named != environment.end() && !named->second.empty())
        return named->second;
    return homeFolder / ".pi" / "agent" / "ordwen";
}

PiHarnessFiles::PiHarnessFiles(std::filesystem::path directory, JournalParser parser)
    : m_directory(std::move(directory)), m_parser(std::move(parser))
{
}

namespace {

PiHarnessJournal fold(const PiHarnessFiles::JournalParser &parser, std::string_view data)
{
    return parser ? parser(data) : PiHarnessJournal(data);
}

// Reads one file when its signature changed; the bytes to use, or nothing when the cached value
// stays. Updates the signatures.
std::optional<std::string> changedContent(const std::filesystem::path &directory, const std::string &relativePath,
                                          std::uint64_t maxBytes, PiHarnessFiles::Signatures &signatures)
{
    const std::filesystem::path path = directory / relativePath;
    const std::optional<FileAttributes> attributes = fileAttributes(path);
    if (!attributes) {
        // Gone: empty the cached value once; a file that comes back is read again.
        if (signatures.erase(relativePath) > 0)
            return std::string();
        return std::nullopt;
    }
    std::string current = signature(*attributes);
    if (const auto stored = signatures.find(relativePath); stored != signatures.end() && stored->second == current)
        return std::nullopt;
    // Anything but a regular file within the limit counts as a failed read: the cache stays and
    // the signature is not stored, so the next refresh tries again.
    BoundedFileRead read = readBoundedFile(path, maxBytes);
    if (!read.isOk())
        return std::nullopt;
    signatures.insert_or_assign(relativePath, std::move(current));
    return std::move(read.bytes);
}

} // namespace

PiHarnessFiles::Reading PiHarnessFiles::read(std::filesystem::path directory, Signatures previous, JournalParser parser)
{
    Reading reading;
    reading.signatures = std::move(previous);
    reading.registry = changedContent(directory, registryRelativePath, registryMaximumBytes, reading.signatures);
    if (std::optional<std::string> journal =
            changedContent(directory, journalRelativePath, journalMaximumBytes, reading.signatures))
        reading.journal = fold(parser, *journal);
    return reading;
}

void PiHarnessFiles::apply(Reading reading)
{
    if (reading.registry)
        m_registry = std::move(*reading.registry);
    if (reading.journal)
        m_journal = std::move(*reading.journal);
    m_signatures = std::move(reading.signatures);
}

void PiHarnessFiles::refresh() { apply(read(m_directory, m_signatures, m_parser)); }

std::optional<EscalatedQuestion> PiHarnessFiles::readEscalation(std::filesystem::path directory, std::string id,
                                                                JournalParser parser)
{
    const BoundedFileRead read = readBoundedFile(directory / journalRelativePath, journalMaximumBytes);
    if (!read.isOk())
        return std::nullopt;
    PiHarnessJournal journal = fold(parser, read.bytes);
    const auto found = std::find_if(journal.escalations.begin(), journal.escalations.end(),
                                    [&](const EscalatedQuestion &question) { return question.id == id; });
    if (found == journal.escalations.end())
        return std::nullopt;
    return std::move(*found);
}

std::optional<EscalatedQuestion> PiHarnessFiles::freshEscalation(const std::string &id) const
{
    return readEscalation(m_directory, id, m_parser);
}

} // namespace velquin
