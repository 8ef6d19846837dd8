/*
 * Picks and prepares a per-user folder that only its owner can enter. The path is worked out as
 * plain text first, then a usable XDG_RUNTIME_DIR is told from an unusable one by looking at the
 * file system, and only the last step creates or changes anything. That step checks the folder
 * through an open descriptor and throws when it cannot be made private. The entry point for the
 * process runs these in order and reports a rejected variable on standard error.
 */
#include "HerdrClient/Support/Files/RuntimeFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <system_error>

namespace velquin {

namespace {

// The notOwned text leaves out errno, since no system call failed in that case.
std::string describe(RuntimeFolderError::Kind kind, const std::string &path, int errorNumber)
{
    switch (kind) {
    case RuntimeFolderError::Kind::create:
        return "Couldn't create the private folder \"" + path + "\": " + std::generic_category().message(errorNumber);
    case RuntimeFolderError::Kind::open:
        return "Couldn't open the private folder \"" + path + "\": " + std::generic_category().message(errorNumber);
    case RuntimeFolderError::Kind::notOwned: return "The private folder \"" + path + "\" belongs to another user";
    case RuntimeFolderError::Kind::setMode:
        return "Couldn't make the folder \"" + path + "\" private: " + std::generic_category().message(errorNumber);
    }
    return "Couldn't prepare the private folder \"" + path + "\"";
}

// Closes the descriptor on every way out.
class Descriptor {
public:
    // Takes a negative number from a failed open as well; the destructor then has nothing to
    // close.
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

RuntimeFolderError::RuntimeFolderError(Kind kind, std::string path, int errorNumber)
    : VelquinError(describe(kind, path, errorNumber)), kind(kind), path(std::move(path)), errorNumber(errorNumber)
{
}

namespace RuntimeFolder {

std::string location(const std::optional<std::string> &xdgRuntimeDir, const std::string &fallbackBase)
{
    // The emptiness test must come before front(), which is undefined on an empty string.
    if (xdgRuntimeDir && !xdgRuntimeDir->empty() && xdgRuntimeDir->front() == '/') {
        std::string folder = *xdgRuntimeDir;
        // Stops at one character so that "/" survives: "/run/user/1000//" becomes
        // "/run/user/1000", while "///" becomes "/" and is handled apart below to avoid
        // "//velquin".
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        return folder == "/" ? "/velquin" : folder + "/velquin";
    }
    std::string base = fallbackBase;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    // The user id keeps users who share the base apart: "/tmp/" with id 1000 gives
    // "/tmp/velquin-1000".
    return base + (base == "/" ? "" : "/") + "velquin-" + std::to_string(::geteuid());
}

Choice choose(const std::optional<std::string> &xdgRuntimeDir, const std::string &fallbackBase)
{
    const std::string folder = location(xdgRuntimeDir, fallbackBase);
    // Unset or empty is the ordinary case the fallback is for; it needs no word.
    if (!xdgRuntimeDir || xdgRuntimeDir->empty())
        return {folder, {}};
    // The first check that fails supplies the reason, and the order matters: the owner and mode
    // tests read the status that the stat before them filled in. That stat follows links, so a
    // link to a suitable folder is accepted.
    std::string problem;
    struct stat status {};
    if (xdgRuntimeDir->front() != '/')
        problem = "is not an absolute path";
    else if (::stat(xdgRuntimeDir->c_str(), &status) != 0)
        problem = errno == ENOENT ? std::string("does not exist")
                                  : "cannot be read (" + std::generic_category().message(errno) + ")";
    else if (!S_ISDIR(status.st_mode))
        problem = "is not a folder";
    else if (status.st_uid != ::geteuid())
        problem = "belongs to another user";
    else if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        problem = "can be written by other users";
    if (problem.empty())
        return {folder, {}};
    // Passing nullopt forces the fallback path; with the rejected value, an absolute path would be
    // chosen again.
    const std::string fallback = location(std::nullopt, fallbackBase);
    return {fallback, "XDG_RUNTIME_DIR \"" + *xdgRuntimeDir + "\" " + problem + "; using the private folder \"" +
                          fallback + "\" instead."};
}

std::string ensure(const std::string &folder)
{
    // EEXIST says only that something has this name, so it passes here and the checks below
    // decide. Only the last component is created.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw RuntimeFolderError(RuntimeFolderError::Kind::create, folder, errno);
    // Checked through the descriptor, so a link or folder swapped in after mkdir is never trusted.
    Descriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (descriptor.get() < 0)
        throw RuntimeFolderError(RuntimeFolderError::Kind::open, folder, errno);
    struct stat status {};
    if (::fstat(descriptor.get(), &status) != 0)
        throw RuntimeFolderError(RuntimeFolderError::Kind::open, folder, errno);
    if (!S_ISDIR(status.st_mode))
        throw RuntimeFolderError(RuntimeFolderError::Kind::open, folder, ENOTDIR);
    // Ownership is tested before the mode, so a privileged process does not change the mode of
    // another user's folder.
    if (status.st_uid != ::geteuid())
        throw RuntimeFolderError(RuntimeFolderError::Kind::notOwned, folder, 0);
    // The mask covers the setuid, setgid and sticky bits too, so 02700 is reset to 0700, as is a
    // mode that is too narrow, such as 0500.
    if ((status.st_mode & 07777) != 0700 && ::fchmod(descriptor.get(), 0700) != 0)
        throw RuntimeFolderError(RuntimeFolderError::Kind::setMode, folder, errno);
    return folder;
}

std::string ensureForProcess()
{
    // A null result means unset and must not reach the std::string constructor.
    const char *xdg = std::getenv("XDG_RUNTIME_DIR");
    std::optional<std::string> value;
    if (xdg != nullptr)
        value = std::string(xdg);
    const Choice choice = choose(value);
    if (!choice.notice.empty()) {
        // Every part of the process asks for the folder; the person needs to hear it once.
        static std::once_flag said;
        // Threads that arrive together wait until the first has written. The lambda runs before
        // call_once returns, so holding the local choice by reference is fine.
        std::call_once(said, [&choice] { std::cerr << ("velquin: " + choice.notice + "\n") << std::flush; });
    }
    // Runs on each call, so a folder removed since the last one is made again.
    return ensure(choice.folder);
}

} // namespace RuntimeFolder

} // namespace velquin
