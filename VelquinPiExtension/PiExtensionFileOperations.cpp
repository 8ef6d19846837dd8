#include "VelquinPiExtension/PiExtensionFileOperations.h"

#include "HerdrClient/Support/Files/AtomicFileWriter.h"
#include "HerdrClient/Support/Files/FileError.h"
#include "HerdrClient/Support/Random/RandomBytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace velquin {

namespace {

class SystemFileOperations final : public PiExtensionFileOperations {
public:
    void createFolders(const std::filesystem::path &folder, mode_t mode) override
    {
        createMissingFolders(folder, mode);
    }

    void writeFile(const std::filesystem::path &path, std::string_view bytes, mode_t mode,
                   bool replaceExisting) override
    {
        writeFileAtomically(path, bytes,
                            {.fileMode = mode,
                             .missingFolderMode = std::nullopt,
                             .followLinks = false,
                             .replaceExisting = replaceExisting});
    }

    void writeLink(const std::filesystem::path &path, const std::filesystem::path &target) override
    {
        // Hidden and without the ".ts" ending, so pi never loads the link while it is being made.
        const std::filesystem::path temporary =
            path.parent_path() / ("." + path.filename().string() + ".tmp-" + randomUUIDText());
        if (::symlink(target.c_str(), temporary.c_str()) != 0)
            throw FileError(FileError::Kind::createTemporary, path, errno);
        if (::rename(temporary.c_str(), path.c_str()) != 0) {
            const int error = errno;
            ::unlink(temporary.c_str());
            throw FileError(FileError::Kind::rename, path, error);
        }
    }

    void rename(const std::filesystem::path &from, const std::filesystem::path &to, bool replaceExisting) override
    {
        const int renamed = replaceExisting
                                ? ::rename(from.c_str(), to.c_str())
                                : ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
        if (renamed != 0)
            throw FileError(FileError::Kind::rename, to, errno);
    }

    void remove(const std::filesystem::path &path) override
    {
        if (::unlink(path.c_str()) != 0)
            throw FileError(FileError::Kind::write, path, errno);
    }
};

} // namespace

std::shared_ptr<PiExtensionFileOperations> PiExtensionFileOperations::system()
{
    return std::make_shared<SystemFileOperations>();
}

} // namespace velquin
