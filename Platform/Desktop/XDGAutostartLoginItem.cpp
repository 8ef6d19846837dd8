/*
 * Switches launch at login on and off by writing or removing one desktop entry, and reads that
 * file back to tell the current state. No state is cached, so an edit made by another program
 * shows at the next status(). Writing passes the program path through execArgument, and status()
 * passes the Exec value through execProgram, which undoes it. The two must stay exact inverses for
 * non-empty paths: if one changes alone, an entry just written would read as off.
 */
#include "Platform/Desktop/XDGAutostartLoginItem.h"

#include "HerdrClient/Support/Files/AtomicFileWriter.h"
#include "HerdrClient/Support/Files/BoundedFileReader.h"

#include <iostream>
#include <syslog.h>
#include <system_error>

namespace velquin {

namespace {

// A character from this set forces quotes around the whole argument. "%" is not in it, since
// doubling alone protects it.
constexpr std::string_view reservedCharacters = " \t\n\"'\\><~|&;$*?#()`";

// An entry is a few hundred bytes; anything much larger is nobody's entry of ours.
constexpr std::uint64_t maxEntryBytes = 64 * 1024;

// Standard error for a person who started the program from a terminal; the system log for a
// start at login, where standard error goes nowhere.
void logLine(const std::string &line)
{
    std::cerr << ("velquin: " + line + '\n') << std::flush;
    ::syslog(LOG_USER | LOG_WARNING, "%s", line.c_str());
}

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    // A carriage return is cut at the end only, so files with CRLF line ends read like the others.
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The key file's string escapes undone: \s, \n, \t, \r and \\; any other pair is kept whole, so
// the Exec quoting's own backslashes reach the next step.
std::string unescapedValue(std::string_view value)
{
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A lone backslash at the very end has no partner and is kept as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        switch (const char next = value[++i]) {
        case 's': text += ' '; break;
        case 'n': text += '\n'; break;
        case 't': text += '\t'; break;
        case 'r': text += '\r'; break;
        case '\\': text += '\\'; break;
        default: text += '\\'; text += next;
        }
    }
    return text;
}

} // namespace

// An empty logger is replaced here, so setEnabled can call m_log without testing it.
XDGAutostartLoginItem::XDGAutostartLoginItem(std::filesystem::path entryPath, std::string executable, Logger log)
    : m_entryPath(std::move(entryPath)), m_executable(std::move(executable)),
      m_log(log ? std::move(log) : Logger(logLine))
{
}

std::filesystem::path XDGAutostartLoginItem::defaultEntryPath(const SocketPath::Environment &environment)
{
    std::filesystem::path base;
    const auto config = environment.find("XDG_CONFIG_HOME");
    // An empty or relative XDG_CONFIG_HOME is passed over as if it were unset. Without HOME as
    // well, the entry is "/.config/autostart/velquin.desktop".
    if (config != environment.end() && std::filesystem::path(config->second).is_absolute()) {
        base = config->second;
    } else {
        const auto home = environment.find("HOME");
        base = std::filesystem::path(home != environment.end() ? home->second : std::string("/")) / ".config";
    }
    return base / "autostart" / "velquin.desktop";
}

std::string XDGAutostartLoginItem::programPath(const SocketPath::Environment &environment, std::string running)
{
    const auto appImage = environment.find("APPIMAGE");
    if (appImage != environment.end() && std::filesystem::path(appImage->second).is_absolute())
        return appImage->second;
    return running;
}

std::optional<std::string> XDGAutostartLoginItem::problem() const
{
    // This is advice only: setEnabled logs it and still writes the entry.
    if (m_executable.find_first_of("%\\") == std::string::npos)
        return std::nullopt;
    return "The path of Velquin, " + m_executable +
           ", holds \"%\" or \"\\\", which some desktops refuse in a login entry; if Velquin does not "
           "start at login, move it to a folder whose path has neither.";
}

std::optional<std::string> XDGAutostartLoginItem::execProgram(std::string_view value)
{
    // The escapes must be undone before the quoting, the reverse of the order in execArgument. The
    // file text "/a\\\\b" in quotes first becomes "/a\\b", and the quote loop then yields /a\b.
    const std::string text = unescapedValue(trimmed(value));
    std::string program;
    std::size_t i = 0;
    if (!text.empty() && text.front() == '"') {
        for (i = 1; i < text.size() && text[i] != '"'; ++i) {
            // The character after a backslash is taken literally, so an escaped quote does not end
            // the argument.
            if (text[i] == '\\' && i + 1 < text.size())
                ++i;
            program += text[i];
        }
        // The loop ran off the end without meeting the closing quote.
        if (i == text.size())
            return std::nullopt;
    } else {
        program = text.substr(0, text.find_first_of(" \t"));
    }
    if (program.empty())
        return std::nullopt;
    std::string::size_type at = 0;
    // Stepping past each "%" just written keeps it from pairing with the next one: "%%%%" becomes
    // "%%", not "%".
    while ((at = program.find("%%", at)) != std::string::npos)
        program.replace(at++, 2, "%");
    return program;
}

std::string XDGAutostartLoginItem::execArgument(std::string_view argument)
{
    const bool quoted = argument.empty() || argument.find_first_of(reservedCharacters) != std::string_view::npos;
    std::string word;
    if (quoted)
        word += '"';
    for (const char c : argument) {
        // Backslashes are added only inside quotes. An argument holding one of these four
        // characters is always quoted, as all four are reserved.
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
    // A second pass over the finished word is needed because the backslashes added above must be
    // escaped too: "$" becomes \$ in the first pass and \\$ here.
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
            if (const std::optional<std::string> warning = problem())
                m_log(*warning);
            // The whole file is replaced, so a Hidden=true or arguments added by the user are gone
            // after enabling.
            writeFileAtomically(m_entryPath, entryText(m_executable), {.fileMode = 0644, .missingFolderMode = 0700});
        } else {
            std::error_code error;
            // Removing a file that isn't there sets no error, so disabling twice is silent. A real
            // error is thrown to reach the same log line as a failed write.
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
    const BoundedFileRead read = readBoundedFile(m_entryPath, maxEntryBytes);
    // A missing entry is the ordinary off state, so a failed read is not logged.
    if (!read.isOk())
        return Status::off;
    bool inMainGroup = false;
    std::optional<std::string> program;
    bool hidden = false;
    std::string_view rest = read.bytes;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = trimmed(rest.substr(0, end));
        // The last line may lack a newline; emptying the rest then ends the loop.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            // Another group's header turns this off again, so an Exec in an action group can't
            // replace the main one.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        // Only the first "=" separates key from value, so a path may contain more of them.
        const std::size_t equals = line.find('=');
        if (!inMainGroup || equals == std::string_view::npos)
            continue;
        const std::string_view key = trimmed(line.substr(0, equals));
        const std::string_view value = trimmed(line.substr(equals + 1));
        if (key == "Exec")
            program = execProgram(value);
        else if (key == "Hidden")
            hidden = value == "true";
    }
    // An Exec that is missing or can't be parsed leaves the optional empty, which never equals a
    // string, so the result is off. If a key is repeated, its last value counts.
    return program == m_executable && !hidden ? Status::on : Status::off;
}

} // namespace velquin
