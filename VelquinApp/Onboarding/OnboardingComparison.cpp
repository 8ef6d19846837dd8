#include "VelquinApp/Onboarding/OnboardingComparison.h"

#include "HerdrClient/Sessions/CommandRunning.h"
#include "HerdrClient/Support/Files/FileError.h"
#include "HerdrClient/Support/Files/RuntimeFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace velquin::OnboardingComparison {

namespace {

// A new file of our own: never an existing name, never through a link.
void writeNewPrivateFile(const std::filesystem::path &path, std::string_view bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw FileError(FileError::Kind::createTemporary, path, errno);
    int failure = 0;
    if (::fchmod(fd, 0600) != 0)
        failure = errno;
    while (failure == 0 && !bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0) {
            failure = errno;
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure != 0)
        throw FileError(FileError::Kind::write, path, failure);
}

std::string makePrivateFolder(const std::string &runtimeFolder)
{
    const std::string parent = RuntimeFolder::ensure(runtimeFolder);
    std::string name = (std::filesystem::path(parent) / (std::string(folderPrefix) + "XXXXXX")).string();
    // mkdtemp makes the folder 0700 under a name nobody else could have planted.
    if (::mkdtemp(name.data()) == nullptr)
        throw FileError(FileError::Kind::createFolder, name, errno);
    return name;
}

std::string sentenceFor(const CommandOutput &output)
{
    if (output.status == 0)
        return "The two files hold the same text.";
    const std::string message = output.errorMessage();
    return message.empty() ? "Couldn't compare the two files." : "Couldn't compare the two files: " + message;
}

} // namespace

std::string shownText(std::string_view output, std::size_t shownBytes)
{
    if (output.size() <= shownBytes)
        return std::string(output);
    std::string_view kept = output.substr(0, shownBytes);
    const std::size_t lastLineEnd = kept.rfind('\n');
    kept = lastLineEnd == std::string_view::npos ? std::string_view() : kept.substr(0, lastLineEnd + 1);
    return std::string(kept) + "[The comparison is longer; the rest is not shown.]\n";
}

std::string runtimeFolderFor(const SocketPath::Environment &environment)
{
    const auto found = environment.find("XDG_RUNTIME_DIR");
    return RuntimeFolder::choose(found != environment.end() ? std::optional<std::string>(found->second) : std::nullopt)
        .folder;
}

Result compare(CommandRunning &runner, const std::string &diffProgram, const std::string &personsFile,
               std::string_view bundled, const std::string &runtimeFolder, std::chrono::milliseconds timeLimit,
               std::size_t shownBytes) noexcept
{
    Result result;
    try {
        result.folder = makePrivateFolder(runtimeFolder);
    } catch (const std::exception &error) {
        result.text = "Couldn't prepare the comparison: " + userMessage(error);
        return result;
    }
    const std::filesystem::path folder = *result.folder;
    const std::filesystem::path appCopy = folder / appCopyName;
    try {
        writeNewPrivateFile(appCopy, bundled);
    } catch (const std::exception &) {
        // diff then says the copy is missing, which is what the viewer shows.
    }
    std::string output;
    try {
        const std::vector<std::string> arguments{"-u", personsFile, appCopy.string()};
        const CommandOutput ran = runner.run(diffProgram, arguments, timeLimit);
        output = ran.standardOutput;
        result.text = output.empty() ? sentenceFor(ran) : shownText(output, shownBytes);
    } catch (const std::exception &error) {
        result.text = userMessage(error);
    }
    try {
        writeNewPrivateFile(folder / outputName, output);
    } catch (const std::exception &) {
        // The viewer already holds the text; the file is only its copy on disk.
    }
    return result;
}

void discard(const std::optional<std::string> &folder) noexcept
{
    if (!folder || folder->empty())
        return;
    const std::filesystem::path path = *folder;
    // Only a folder this code made, and only the names it wrote there.
    if (!path.filename().string().starts_with(folderPrefix))
        return;
    ::unlink((path / appCopyName).c_str());
    ::unlink((path / outputName).c_str());
    ::rmdir(path.c_str());
}

} // namespace velquin::OnboardingComparison
