/*
 * Builds the message of a file error from three parts: a phrase for the failed step, the quoted
 * path and the system's text for errno.
 */
#include "HerdrClient/Support/Files/FileError.h"

#include <system_error>

namespace velquin {

namespace {

const char *actionText(FileError::Kind kind)
{
    // Has no default label, so compilers that check enum switches can point out a Kind without a
    // phrase; the return after it covers values outside the enumerators.
    switch (kind) {
    case FileError::Kind::invalidPath: return "Cannot write to a path without a file name";
    case FileError::Kind::createFolder: return "Could not create the folder";
    case FileError::Kind::createTemporary: return "Could not create a temporary file beside";
    case FileError::Kind::setMode: return "Could not set the mode of the temporary file for";
    case FileError::Kind::write: return "Could not write";
    case FileError::Kind::sync: return "Could not flush to disk";
    case FileError::Kind::rename: return "Could not replace";
    case FileError::Kind::syncFolder: return "Replaced but could not flush the folder of";
    case FileError::Kind::followLink: return "Could not follow the link";
    }
    return "Could not write";
}

// For example, write with "/a/b" and ENOSPC gives: Could not write "/a/b": No space left on
// device.
std::string describe(FileError::Kind kind, const std::filesystem::path &path, int errorNumber)
{
    return std::string(actionText(kind)) + " \"" + path.string() +
           "\": " + std::generic_category().message(errorNumber);
}

} // namespace

// The base is constructed before the members, so describe reads the path before it is moved from.
FileError::FileError(Kind kind, std::filesystem::path path, int errorNumber)
    : VelquinError(describe(kind, path, errorNumber)), kind(kind), path(std::move(path)), errorNumber(errorNumber)
{
}

std::string FileError::errorText() const { return std::generic_category().message(errorNumber); }

} // namespace velquin
