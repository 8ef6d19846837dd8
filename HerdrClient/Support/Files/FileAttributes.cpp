/*
 * Turns the result of a stat call into a size, a modification time and a regular-file flag, and
 * converts that time to floating-point seconds.
 */
#include "HerdrClient/Support/Files/FileAttributes.h"

namespace velquin {

double FileAttributes::modificationSecondsSince1970() const
{
    // Whole seconds and the fraction apart: a nanosecond count near 2^60 loses digits as a double.
    using namespace std::chrono;
    const auto sinceEpoch = modificationTime.time_since_epoch();
    // Rounds down, also before 1970, so the remainder is never negative: -0.25 s splits into -1
    // and 0.75.
    const auto whole = floor<seconds>(sinceEpoch);
    return static_cast<double>(whole.count()) + duration<double>(sinceEpoch - whole).count();
}

FileAttributes FileAttributes::fromStat(const struct stat &status)
{
    using namespace std::chrono;
    // Added in nanoseconds first, then cut to whatever tick system_clock has.
    const auto sinceEpoch = seconds(status.st_mtim.tv_sec) + nanoseconds(status.st_mtim.tv_nsec);
    return FileAttributes{
        .size = status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0,
        .modificationTime = system_clock::time_point(duration_cast<system_clock::duration>(sinceEpoch)),
        .isRegular = S_ISREG(status.st_mode),
    };
}

std::optional<FileAttributes> fileAttributes(const std::filesystem::path &path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return FileAttributes::fromStat(status);
}

} // namespace velquin
