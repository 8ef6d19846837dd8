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

PiHarnessFiles::PiHarnessFiles(std::filesystem::path directory) : m_directory(std::move(directory)) {}

std::optional<std::string> PiHarnessFiles::changedContent(const std::string &relativePath, std::uint64_t maxBytes)
{
    const std::filesystem::path path = m_directory / relativePath;
    const std::optional<FileAttributes> attributes = fileAttributes(path);
    if (!attributes) {
        // Gone: empty the cached value once; a file that comes back is read again.
        if (m_signatures.erase(relativePath) > 0)
            return std::string();
        return std::nullopt;
    }
    std::string current = signature(*attributes);
    if (const auto stored = m_signatures.find(relativePath); stored != m_signatures.end() && stored->second == current)
        return std::nullopt;
    // Anything but a regular file within the limit counts as a failed read: the cache stays and
    // the signature is not stored, so the next refresh tries again.
    BoundedFileRead read = readBoundedFile(path, maxBytes);
    if (!read.isOk())
        return std::nullopt;
    m_signatures.insert_or_assign(relativePath, std::move(current));
    return std::move(read.bytes);
}

void PiHarnessFiles::refresh()
{
    if (std::optional<std::string> registry = changedContent(registryRelativePath, registryMaximumBytes))
        m_registry = std::move(*registry);
    if (std::optional<std::string> journal = changedContent(journalRelativePath, journalMaximumBytes))
        m_journal = PiHarnessJournal(*journal);
}

std::optional<EscalatedQuestion> PiHarnessFiles::freshEscalation(const std::string &id) const
{
    const BoundedFileRead read = readBoundedFile(m_directory / journalRelativePath, journalMaximumBytes);
    if (!read.isOk())
        return std::nullopt;
    PiHarnessJournal journal(read.bytes);
    const auto found = std::find_if(journal.escalations.begin(), journal.escalations.end(),
                                    [&](const EscalatedQuestion &question) { return question.id == id; });
    if (found == journal.escalations.end())
        return std::nullopt;
    return std::move(*found);
}

} // namespace velquin
