/*
 * Turns the outcome of a bounded read into either the file's bytes or one thrown error whose
 * message, path and code tell the caller why the read failed.
 */
#include "HerdrClient/Capture/ToolingFileReader.h"

#include "HerdrClient/Support/Files/BoundedFileReader.h"

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>

namespace velquin {

std::string readToolingFile(const std::filesystem::path &path, std::string_view kind, std::uint64_t maxBytes)
{
    BoundedFileRead read = readBoundedFile(path, maxBytes);
    int error = 0;
    switch (read.outcome) {
    // A member is not moved implicitly on return; without std::move the whole file would be
    // copied.
    case BoundedFileRead::Outcome::ok: return std::move(read.bytes);
    // An error number of zero would make the error_code below mean success, so ENOENT and EIO
    // stand in when none was recorded.
    case BoundedFileRead::Outcome::missing: error = read.errorNumber != 0 ? read.errorNumber : ENOENT; break;
    case BoundedFileRead::Outcome::notRegularFile: error = EINVAL; break;
    case BoundedFileRead::Outcome::tooLarge: error = EFBIG; break;
    case BoundedFileRead::Outcome::unreadable: error = read.errorNumber != 0 ? read.errorNumber : EIO; break;
    }
    std::string what = "Cannot read " + std::string(kind);
    if (read.outcome == BoundedFileRead::Outcome::notRegularFile)
        what += ": not a regular file";
    else if (read.outcome == BoundedFileRead::Outcome::tooLarge)
        what += ": larger than " + std::to_string(maxBytes) + " bytes";
    throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

} // namespace velquin
