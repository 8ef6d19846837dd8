/*
 * Builds a throwaway folder with a small shell wrapper that sources a switches file and then hands
 * its arguments to the shared script. Changing a switch updates the map in memory and rewrites
 * that file, so a call works with the values it finds when it starts. The log the script leaves
 * behind is parsed back into one argument list per call.
 */
#include "support/FakeHerdr.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace velquin::test {

namespace {

void writeFile(const std::string &path, const std::string &content, mode_t mode)
{
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
        // Flushed explicitly, because an error while the destructor closes the stream would go
        // unreported.
        if (!out.flush())
            throw std::runtime_error("fake herdr: cannot write " + path);
    }
    if (::chmod(path.c_str(), mode) != 0)
        throw std::runtime_error("fake herdr: cannot set the mode of " + path);
}

} // namespace

std::string shellQuoted(const std::string &text)
{
    std::string quoted = "'";
    for (char c : text) {
        // A quote cannot stand inside single quotes, so the word is closed, an escaped quote added
        // and the word reopened: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

FakeHerdr::FakeHerdr()
{
    char folderTemplate[] = "/tmp/vq-herdr-XXXXXX";
    if (!::mkdtemp(folderTemplate))
        throw std::runtime_error("fake herdr: cannot make a folder");
    m_folder = folderTemplate;
    m_path = m_folder + "/herdr";
    m_logPath = m_folder + "/calls.log";
    // The wrapper sources this file on each call, so it must exist, even empty, before the first
    // one.
    writeSwitches();
    // The exec makes the script take over the wrapper's process, so a signal sent to the pid the
    // caller started reaches the script itself.
    const std::string wrapper = "#!/bin/sh\n"
                                "FAKE_HERDR_LOG=" +
                                shellQuoted(m_logPath) +
                                "\n"
                                "export FAKE_HERDR_LOG\n"
                                ". " +
                                shellQuoted(m_folder + "/switches") +
                                "\n"
                                "exec /bin/sh " +
                                shellQuoted(scriptPath()) + " \"$@\"\n";
    writeFile(m_path, wrapper, 0755);
}

FakeHerdr::~FakeHerdr()
{
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

std::string FakeHerdr::scriptPath() { return std::string(VELQUIN_TEST_DATA_DIR) + "/support/fake-herdr"; }

void FakeHerdr::set(const std::string &variable, const std::string &value)
{
    m_switches[variable] = value;
    writeSwitches();
}

void FakeHerdr::unset(const std::string &variable)
{
    m_switches.erase(variable);
    writeSwitches();
}

void FakeHerdr::writeSwitches() const
{
    std::string content;
    for (const auto &[variable, value] : m_switches)
        content += variable + "=" + shellQuoted(value) + "\nexport " + variable + "\n";
    // Replaced whole, so a call running now reads either the old or the new switches.
    const std::string temporary = m_folder + "/switches.new";
    writeFile(temporary, content, 0644);
    std::filesystem::rename(temporary, m_folder + "/switches");
}

std::vector<std::vector<std::string>> FakeHerdr::calls() const
{
    // No log yet means no call has been recorded, which readLog() would report as an error.
    if (!std::filesystem::exists(m_logPath))
        return {};
    return readLog(m_logPath);
}

std::vector<std::vector<std::string>> FakeHerdr::readLog(const std::string &logPath)
{
    std::ifstream in(logPath, std::ios::binary);
    if (!in)
        throw std::runtime_error("fake herdr: cannot read " + logPath);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::vector<std::string>> calls;
    std::size_t at = 0;
    // A call appends its record in several writes: a record cut at the end of the log is one still
    // being written, and is left for the next read.
    auto field = [&]() -> std::optional<std::string> {
        const std::size_t end = log.find('\0', at);
        if (end == std::string::npos)
            return std::nullopt;
        std::string value = log.substr(at, end - at);
        at = end + 1;
        return value;
    };
    // A record is an argument count, that many arguments, each ended by a NUL, and a newline: the
    // call "session list" is 2\0session\0list\0\n.
    while (at < log.size()) {
        const std::optional<std::string> count = field();
        if (!count)
            break;
        std::size_t arguments = 0;
        std::istringstream(*count) >> arguments;
        std::vector<std::string> call;
        for (std::size_t index = 0; index < arguments; ++index) {
            std::optional<std::string> argument = field();
            if (!argument)
                return calls;
            call.push_back(std::move(*argument));
        }
        if (at >= log.size())
            break;
        // Anything but a newline here means the count does not match the fields that followed it.
        if (log[at] != '\n')
            throw std::runtime_error("fake herdr: a malformed log record in " + logPath);
        ++at;
        calls.push_back(std::move(call));
    }
    return calls;
}

} // namespace velquin::test
