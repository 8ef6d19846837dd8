/*
 * Keeps launch at login as a file: setEnabled writes or removes the entry, and status looks for it
 * on disk at each call, so no on/off state is held in memory. entryText builds the contents, with
 * the program path escaped by execArgument. A failed update ends in the logger, and the caller can
 * learn of it through status.
 */
#include "Platform/XDGAutostartLoginItem.h"

#include "HerdrClient/Support/Files/AtomicFileWriter.h"

#include <syslog.h>
#include <system_error>

namespace velquin {

namespace {

// '%' is absent because it needs doubling, not quoting.
constexpr std::string_view reservedCharacters = " \t\n\"'\\><~|&;$*?#()`";

void logToSyslog(const std::string &line) { ::syslog(LOG_USER | LOG_WARNING, "%s", line.c_str()); }

} // namespace

// An empty `log` is replaced here, so setEnabled can call m_log without testing it.
XDGAutostartLoginItem::XDGAutostartLoginItem(std::filesystem::path entryPath, std::string executable, Logger log)
    : m_entryPath(std::move(entryPath)), m_executable(std::move(executable)),
      m_log(log ? std::move(log) : Logger(logToSyslog))
{
}

std::filesystem::path XDGAutostartLoginItem::defaultEntryPath(const SocketPath::Environment &environment)
{
    std::filesystem::path base;
    const auto config = environment.find("XDG_CONFIG_HOME");
    // A relative or empty XDG_CONFIG_HOME is passed over in favour of HOME; HOME=/home/user gives
    // /home/user/.config/autostart/velquin.desktop.
    if (config != environment.end() && std::filesystem::path(config->second).is_absolute()) {
        base = config->second;
    } else {
        const auto home = environment.find("HOME");
        base = std::filesystem::path(home != environment.end() ? home->second : std::string("/")) / ".config";
    }
    return base / "autostart" / "velquin.desktop";
}

std::string XDGAutostartLoginItem::execArgument(std::string_view argument)
{
    // An empty argument needs the quotes too, or it would vanish from the command line.
    const bool quoted = argument.empty() || argument.find_first_of(reservedCharacters) != std::string_view::npos;
    std::string word;
    if (quoted)
        word += '"';
    for (const char c : argument) {
        if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\'))
            word += '\\';
        if (c == '%')
            word += '%';
        word += c;
    }
    if (quoted)
        word += '"';
    // The key file's own string escapes come on top of the Exec quoting.
    std::string value;
    // A second pass, because a reader undoes the key file's escapes before it parses Exec: the
    // argument a$b first becomes "a\$b" with its quotes, then "a\\$b" in the file.
    for (const char c : word) {
        switch (c) {
        case '\\': value += "\\\\"; break;
        case '\n': value += "\\n"; break;
        case '\t': value += "\\t"; break;
        case '\r': value += "\\r"; break;
        default: value += c;
        }
    }
    return value;
}

std::string XDGAutostartLoginItem::entryText(const std::string &executable)
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Velquin\n"
           "Comment=Watches your coding agents in herdr and answers their prompts\n"
           "Exec=" +
           execArgument(executable) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

void XDGAutostartLoginItem::setEnabled(bool enabled)
{
    try {
        if (enabled) {
            writeFileAtomically(m_entryPath, entryText(m_executable), {.fileMode = 0644, .missingFolderMode = 0700});
        } else {
            std::error_code error;
            // Removing an entry that is not there sets no error, so switching off twice logs
            // nothing.
            std::filesystem::remove(m_entryPath, error);
            if (error)
                throw std::system_error(error, m_entryPath.string());
        }
    } catch (const std::exception &error) {
        m_log(std::string("Couldn't update launch-at-login: ") + error.what());
    }
}

XDGAutostartLoginItem::Status XDGAutostartLoginItem::status() const
{
    std::error_code error;
    return std::filesystem::is_regular_file(m_entryPath, error) ? Status::on : Status::off;
}

} // namespace velquin
