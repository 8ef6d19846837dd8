/*
 * Stores a capture bundle on disk as a directory named after its pane. write creates the parent,
 * derives the name, looks for an existing entry and then hands three files to assembleDirectory
 * together with the DirectoryMover chosen at construction. The static helpers settle the name and
 * the metadata bytes without touching the disk.
 */
#include "HerdrClient/Capture/PaneCaptureWriter.h"

#include "HerdrClient/Capture/PaneCaptureError.h"
#include "HerdrClient/Capture/PaneCaptureJSON.h"
#include "HerdrClient/Support/Files/AtomicFileWriter.h"
#include "HerdrClient/Support/Text/UTF8.h"

#include <unicode/uchar.h>

#include <sys/stat.h>
#include <system_error>

namespace velquin {

namespace {

bool isAllowedScalar(char32_t scalar)
{
    if (scalar == U'-' || scalar == U'_' || scalar == U'.')
        return true;
    // The macro yields one bit for the scalar's general category, tested here against the letter,
    // mark and number groups. The number group is wider than decimal digits, so "½" is kept as
    // well as "7", while a space or a slash is not.
    const std::uint32_t categories = U_GET_GC_MASK(static_cast<UChar32>(scalar));
    return (categories & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

// lstat does not follow symbolic links, so even a dangling link counts as an entry. Any failure of
// the call, not just a missing entry, gives false.
bool entryExists(const std::filesystem::path &path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

} // namespace

PaneCaptureWriter::PaneCaptureWriter() : m_mover(SystemDirectoryMover::shared()) {}

PaneCaptureWriter::PaneCaptureWriter(std::shared_ptr<DirectoryMover> mover) : m_mover(std::move(mover)) {}

std::filesystem::path PaneCaptureWriter::write(const PaneCaptureBundle &bundle, const std::filesystem::path &parent,
                                               bool overwrite) const
{
    try {
        // Folders made for bundles are as private as the bundles.
        createMissingFolders(parent, 0700);
    } catch (const FileError &error) {
        // Translates the folder helper's error into the promised exception type, keeping the
        // folder and the errno value.
        throw std::filesystem::filesystem_error("Cannot create directory", error.path,
                                                std::error_code(error.errorNumber, std::generic_category()));
    }
    const std::filesystem::path finalPath = parent / bundleDirectoryName(bundle.metadata.paneID);

    const bool existed = entryExists(finalPath);
    if (existed && !overwrite)
        throw PaneCaptureError::bundleAlreadyExists(finalPath.string());

    const std::vector<AssembledFile> files{
        {"detection.txt", bundle.detectionText},
        {"visible.ansi", bundle.visibleANSIText},
        {"metadata.json", metadataFileBytes(bundle.metadata)},
    };
    // Only an entry seen above is replaced; one that appears meanwhile fails the move.
    const auto existing =
        existed ? DirectoryAssemblyOptions::Existing::exchange : DirectoryAssemblyOptions::Existing::refuse;
    return assembleDirectory(finalPath, files, DirectoryAssemblyOptions::privateData(existing), *m_mover);
}

// Different ids can give the same name: "w1:p2" and "w1/p2" both become "w1_p2". write then treats
// the second as an entry that already exists.
std::string PaneCaptureWriter::safeFileComponent(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    // Advancing by the decoded length keeps or replaces a scalar as a whole: "é" keeps its two
    // bytes, and the three bytes of "→" become a single "_". The loop relies on that length being
    // at least 1.
    for (std::size_t offset = 0; offset < text.size();) {
        const text::DecodedCodePoint decoded = text::decodeCodePoint(text, offset);
        if (isAllowedScalar(decoded.codePoint))
            result.append(text.substr(offset, decoded.length));
        else
            result += '_';
        offset += decoded.length;
    }
    // Each scalar adds something to the result, so only empty input ends up empty. The fallback
    // keeps the directory from being called just ".capture".
    return result.empty() ? "pane" : result;
}

std::string PaneCaptureWriter::bundleDirectoryName(std::string_view paneID)
{
    return safeFileComponent(paneID) + ".capture";
}

std::string PaneCaptureWriter::metadataFileBytes(const PaneCaptureMetadata &metadata)
{
    return prettyPrintedJSON(metadata.encode()) + "\n";
}

} // namespace velquin
