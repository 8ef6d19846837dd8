#include "VelquinPiExtension/PiExtensionInstaller.h"

#include "HerdrClient/Protocol/SHA256Digest.h"
#include "HerdrClient/State/PiAgentFolders.h"
#include "HerdrClient/Support/Files/BoundedFileReader.h"
#include "HerdrClient/Support/Files/FileAttributes.h"
#include "HerdrClient/Support/Files/FileError.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string_view>

namespace velquin {

namespace {

// The largest shipped file the installer loads.
constexpr std::uint64_t maximumBundledBytes = 1024 * 1024;
// Folders that pi, and the person, must be able to read.
constexpr mode_t extensionsFolderMode = 0755;
// pi reads the extension; nothing in it is private.
constexpr mode_t extensionFileMode = 0644;

std::optional<struct stat> linkStatus(const std::filesystem::path &path)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return std::nullopt;
    return status;
}

std::optional<struct stat> followedStatus(const std::filesystem::path &path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return status;
}

// Reachable, or a symbolic link even when its target is missing.
bool entryExists(const std::filesystem::path &path) { return linkStatus(path).has_value(); }

std::optional<std::filesystem::path> linkTarget(const std::filesystem::path &path)
{
    const std::optional<struct stat> status = linkStatus(path);
    if (!status || !S_ISLNK(status->st_mode))
        return std::nullopt;
    std::error_code error;
    std::filesystem::path target = std::filesystem::read_symlink(path, error);
    if (error)
        return std::nullopt;
    return target;
}

bool isRealFolder(const std::filesystem::path &path)
{
    const std::optional<struct stat> status = linkStatus(path);
    return status && S_ISDIR(status->st_mode);
}

// `folder` lists nothing but entries named in `allowed`, each a folder of its own (no link); one
// that cannot be listed does not.
bool holdsOnlyFolders(const std::filesystem::path &folder, std::initializer_list<std::string_view> allowed)
{
    std::error_code error;
    std::filesystem::directory_iterator entry(folder, error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (std::find(allowed.begin(), allowed.end(), name) == allowed.end() || !isRealFolder(entry->path()))
            return false;
    }
    return !error;
}

// The agent folder holds only the asks folder that Velquin's setup test made for its own ask
// ("velquin", holding at most "asks"): no sign of pi, which keeps its own files there.
bool holdsOnlyVelquinsAsks(const std::filesystem::path &agent)
{
    return holdsOnlyFolders(agent, {"velquin"}) && isRealFolder(agent / "velquin") &&
           holdsOnlyFolders(agent / "velquin", {"asks"});
}

// "20250214-093015", the time in UTC.
std::string dateStamp(std::chrono::system_clock::time_point time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm parts{};
    ::gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
    return text;
}

} // namespace

// --- Status ---------------------------------------------------------------------------------------

PiExtensionInstaller::Status PiExtensionInstaller::Status::installed(std::filesystem::path path)
{
    return {.kind = Kind::installed, .path = std::move(path)};
}

PiExtensionInstaller::Status PiExtensionInstaller::Status::harness(std::filesystem::path path,
                                                                   std::optional<std::filesystem::path> resolvedPath,
                                                                   bool alsoAppCopy)
{
    return {.kind = Kind::harness,
            .path = std::move(path),
            .resolvedPath = std::move(resolvedPath),
            .alsoAppCopy = alsoAppCopy};
}

PiExtensionInstaller::Status
PiExtensionInstaller::Status::different(std::filesystem::path path, std::uint64_t size,
                                        std::optional<std::chrono::system_clock::time_point> modified)
{
    return {.kind = Kind::different, .path = std::move(path), .size = size, .modified = modified};
}

PiExtensionInstaller::Status PiExtensionInstaller::Status::piMissing() { return {.kind = Kind::piMissing}; }

PiExtensionInstaller::Status PiExtensionInstaller::Status::notInstalled() { return {.kind = Kind::notInstalled}; }

// --- Failure --------------------------------------------------------------------------------------

namespace {

std::string failureText(PiExtensionInstaller::Failure::Kind kind, const std::filesystem::path &path,
                        const std::string &reason)
{
    using Kind = PiExtensionInstaller::Failure::Kind;
    switch (kind) {
    case Kind::harnessCopyActive:
        return path.string() + " is already active; a second copy would publish every ask twice.";
    case Kind::differentFileExists: return path.string() + " differs from the copy in this app and was left as is.";
    case Kind::notOurs: return path.string() + " is not the file Velquin installed.";
    case Kind::writeFailed: return path.string() + ": " + reason;
    case Kind::piMissing: return "pi is not installed for this user (no ~/.pi/agent).";
    }
    return path.string();
}

} // namespace

PiExtensionInstaller::Failure::Failure(Kind kind, std::filesystem::path path, std::string reason)
    : VelquinError(failureText(kind, path, reason)), kind(kind), path(std::move(path)), reason(std::move(reason))
{
}

PiExtensionInstaller::Failure PiExtensionInstaller::Failure::harnessCopyActive(std::filesystem::path path)
{
    return Failure(Kind::harnessCopyActive, std::move(path), {});
}

PiExtensionInstaller::Failure PiExtensionInstaller::Failure::differentFileExists(std::filesystem::path path)
{
    return Failure(Kind::differentFileExists, std::move(path), {});
}

PiExtensionInstaller::Failure PiExtensionInstaller::Failure::notOurs(std::filesystem::path path)
{
    return Failure(Kind::notOurs, std::move(path), {});
}

PiExtensionInstaller::Failure PiExtensionInstaller::Failure::writeFailed(std::filesystem::path path, std::string reason)
{
    return Failure(Kind::writeFailed, std::move(path), std::move(reason));
}

PiExtensionInstaller::Failure PiExtensionInstaller::Failure::piMissing() { return Failure(Kind::piMissing, {}, {}); }

std::string PiExtensionInstaller::Failure::reasonFor(int errorNumber)
{
    if (errorNumber == EACCES || errorNumber == EPERM)
        return "permission denied";
    if (errorNumber == EROFS)
        return "read-only file system";
    return std::strerror(errorNumber);
}

// --- Installer ------------------------------------------------------------------------------------

PiExtensionInstaller::PiExtensionInstaller(std::filesystem::path agentDirectory, std::string bundled,
                                           std::string bundledPath, std::shared_ptr<PiExtensionFileOperations> files)
    : m_agentDirectory(std::move(agentDirectory)), m_bundled(std::move(bundled)), m_bundledPath(std::move(bundledPath)),
      m_files(std::move(files))
{
}

std::optional<PiExtensionInstaller> PiExtensionInstaller::forShippedFile(const std::filesystem::path &bundledPath)
{
    BoundedFileRead read = readBoundedFile(bundledPath, maximumBundledBytes);
    if (!read.isOk())
        return std::nullopt;
    return PiExtensionInstaller(PiAgentFolders::agentDirectoryForProcess(), std::move(read.bytes),
                                bundledPath.string());
}

std::string PiExtensionInstaller::sha256(std::string_view bytes) { return SHA256Digest::hex(bytes); }

PiExtensionInstaller::Plan PiExtensionInstaller::plan() const
{
    return {installedPath(), m_bundled.size(), sha256(m_bundled)};
}

bool PiExtensionInstaller::holdsShippedBytes(const std::filesystem::path &path) const
{
    // A size that differs settles it without reading; a FIFO or device is never opened.
    const std::optional<struct stat> status = followedStatus(path);
    if (!status || !S_ISREG(status->st_mode) || static_cast<std::uint64_t>(status->st_size) != m_bundled.size())
        return false;
    const BoundedFileRead read = readBoundedFile(path, m_bundled.size());
    return read.isOk() && read.bytes == m_bundled;
}

PiExtensionInstaller::Status PiExtensionInstaller::status() const
{
    const std::optional<struct stat> agent = followedStatus(m_agentDirectory);
    if (!agent || !S_ISDIR(agent->st_mode) || holdsOnlyVelquinsAsks(m_agentDirectory))
        return Status::piMissing();
    const std::filesystem::path ours = installedPath();
    const bool oursExists = entryExists(ours);
    if (entryExists(harnessPath()))
        return Status::harness(harnessPath(), linkTarget(harnessPath()), oursExists);
    if (!oursExists)
        return Status::notInstalled();
    if (holdsShippedBytes(ours))
        return Status::installed(ours);
    const std::optional<FileAttributes> attributes = fileAttributes(ours);
    if (!attributes)
        return Status::different(ours, 0, std::nullopt);
    return Status::different(ours, attributes->size, attributes->modificationTime);
}

void PiExtensionInstaller::keepOlderBackup(const std::string &previous, bool previousIsLink) const
{
    const std::filesystem::path backup = backupPath();
    const std::optional<struct stat> status = linkStatus(backup);
    if (!status)
        return;
    // The same content again: overwriting it loses nothing.
    if (S_ISLNK(status->st_mode)) {
        if (previousIsLink && linkTarget(backup) == std::filesystem::path(previous))
            return;
    } else if (!previousIsLink && S_ISREG(status->st_mode) &&
               static_cast<std::uint64_t>(status->st_size) == previous.size()) {
        const BoundedFileRead read = readBoundedFile(backup, previous.size(), {.followSymlinks = false});
        if (read.isOk() && read.bytes == previous)
            return;
    }
    const std::string dated =
        std::string(backupFileName) + "-" +
        dateStamp(std::chrono::system_clock::time_point(std::chrono::seconds(status->st_mtim.tv_sec)));
    for (int attempt = 1;; ++attempt) {
        const std::string name = attempt == 1 ? dated : dated + "-" + std::to_string(attempt);
        try {
            m_files->rename(backup, extensionsDirectory() / name, false);
            return;
        } catch (const FileError &error) {
            if (error.errorNumber != EEXIST || attempt == 100)
                throw;
        }
    }
}

void PiExtensionInstaller::backUp() const
{
    const std::filesystem::path ours = installedPath();
    const std::optional<struct stat> status = linkStatus(ours);
    if (!status)
        throw FileError(FileError::Kind::write, ours, ENOENT);
    // A link is kept as a link: the file it leads to is the person's, wherever it is.
    if (S_ISLNK(status->st_mode)) {
        const std::optional<std::filesystem::path> target = linkTarget(ours);
        if (!target)
            throw FileError(FileError::Kind::write, ours, EIO);
        keepOlderBackup(target->string(), true);
        m_files->writeLink(backupPath(), *target);
        return;
    }
    if (!S_ISREG(status->st_mode))
        throw Failure::writeFailed(ours, "it is not a regular file, so it cannot be backed up");
    const BoundedFileRead read =
        readBoundedFile(ours, static_cast<std::uint64_t>(status->st_size), {.followSymlinks = false});
    if (read.outcome == BoundedFileRead::Outcome::tooLarge)
        throw Failure::writeFailed(ours, "it changed while it was being backed up");
    if (!read.isOk())
        throw FileError(FileError::Kind::write, ours, read.errorNumber != 0 ? read.errorNumber : EIO);
    keepOlderBackup(read.bytes, false);
    m_files->writeFile(backupPath(), read.bytes, status->st_mode & 07777, true);
}

PiExtensionInstaller::Plan PiExtensionInstaller::install(bool replacing) const
{
    const Status current = status();
    const std::filesystem::path ours = installedPath();
    switch (current.kind) {
    case Status::Kind::installed: return plan();
    case Status::Kind::harness: throw Failure::harnessCopyActive(harnessPath());
    case Status::Kind::piMissing: throw Failure::piMissing();
    case Status::Kind::different:
        if (!replacing)
            throw Failure::differentFileExists(ours);
        break;
    case Status::Kind::notInstalled: break;
    }
    const bool fresh = current.kind == Status::Kind::notInstalled;
    try {
        if (!fresh)
            backUp();
        m_files->createFolders(extensionsDirectory(), extensionsFolderMode);
        // A fresh install never replaces a file that appeared since the status was read.
        m_files->writeFile(ours, m_bundled, extensionFileMode, !fresh);
    } catch (const FileError &error) {
        if (fresh && error.kind == FileError::Kind::rename && error.errorNumber == EEXIST) {
            if (holdsShippedBytes(ours))
                return plan();
            throw Failure::differentFileExists(ours);
        }
        throw Failure::writeFailed(ours, Failure::reasonFor(error.errorNumber));
    }
    return plan();
}

void PiExtensionInstaller::uninstall() const
{
    const Status current = status();
    const std::filesystem::path ours = installedPath();
    switch (current.kind) {
    case Status::Kind::piMissing:
    case Status::Kind::notInstalled: return;
    case Status::Kind::different: throw Failure::notOurs(ours);
    case Status::Kind::harness:
        if (!current.alsoAppCopy)
            return;
        if (!holdsShippedBytes(ours))
            throw Failure::notOurs(ours);
        break;
    case Status::Kind::installed: break;
    }
    try {
        m_files->remove(ours);
    } catch (const FileError &error) {
        throw Failure::writeFailed(ours, Failure::reasonFor(error.errorNumber));
    }
}

} // namespace velquin
