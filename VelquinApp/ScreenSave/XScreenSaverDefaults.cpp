#include "VelquinApp/ScreenSave/XScreenSaverDefaults.h"

#include <map>
#include <vector>

namespace velquin::XScreenSaverDefaults {

namespace {

// The preferences xscreensaver 6 saves, in the order it writes them; "" is a blank line.
constexpr std::string_view savedPreferences[] = {
    "timeout",
    "cycle",
    "lock",
    "lockTimeout",
    "passwdTimeout",
    "visualID",
    "installColormap",
    "verbose",
    "splash",
    "splashDuration",
    "demoCommand",
    "nice",
    "fade",
    "unfade",
    "fadeSeconds",
    "ignoreUninstalledPrograms",
    "dpmsEnabled",
    "dpmsQuickOff",
    "dpmsStandby",
    "dpmsSuspend",
    "dpmsOff",
    "grabDesktopImages",
    "grabVideoFrames",
    "chooseRandomImages",
    "imageDirectory",
    "",
    "mode",
    "selected",
    "",
    "textMode",
    "textLiteral",
    "textFile",
    "textProgram",
    "textURL",
    "dialogTheme",
    "settingsGeom",
    "",
    "programs",
    "",
    "pointerHysteresis",
    "authWarningSlack",
    "",
};

constexpr int tabWidth = 8;

// The resources of an app-defaults file that bind to xscreensaver: name without its binding to the
// application ("*timeout", "XScreenSaver.timeout" give "timeout") to value. A tighter binding wins
// over a looser one, a later line over an earlier one of the same binding.
class Resources {
public:
    explicit Resources(std::string_view file) { parse(file); }

    const std::string *find(const std::string &name) const
    {
        const auto found = m_values.find(name);
        return found == m_values.end() ? nullptr : &found->second.value;
    }

private:
    struct Entry {
        int binding = 0;
        std::string value;
    };

    void put(std::string_view name, std::string value)
    {
        int binding = 0;
        if (name.starts_with("XScreenSaver.")) {
            binding = 3;
            name.remove_prefix(13);
        } else if (name.starts_with("XScreenSaver*")) {
            binding = 2;
            name.remove_prefix(13);
        } else if (name.starts_with("*")) {
            binding = 1;
            name.remove_prefix(1);
        } else {
            return;
        }
        Entry &entry = m_values[std::string(name)];
        if (binding >= entry.binding)
            entry = {binding, std::move(value)};
    }

    // X resource file syntax: "name: value" lines; "!" starts a comment and "#" a directive line;
    // a backslash before the line feed continues the value on the next line; in a value "\n" is a
    // line feed, "\\" a backslash and "\ooo" an octal byte.
    void parse(std::string_view file)
    {
        std::size_t at = 0;
        const auto atEnd = [&] { return at >= file.size(); };
        while (!atEnd()) {
            while (!atEnd() && (file[at] == ' ' || file[at] == '\t'))
                ++at;
            if (atEnd())
                break;
            if (file[at] == '\n') {
                ++at;
                continue;
            }
            const std::size_t lineEnd = std::min(file.find('\n', at), file.size());
            if (file[at] == '!' || file[at] == '#') {
                at = lineEnd + 1;
                continue;
            }
            const std::size_t colon = file.find(':', at);
            if (colon == std::string_view::npos || colon > lineEnd) {
                at = lineEnd + 1;
                continue;
            }
            std::string_view name = file.substr(at, colon - at);
            while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
                name.remove_suffix(1);
            at = colon + 1;
            while (!atEnd() && (file[at] == ' ' || file[at] == '\t'))
                ++at;
            std::string value;
            while (!atEnd() && file[at] != '\n') {
                const char c = file[at];
                if (c != '\\' || at + 1 >= file.size()) {
                    value += c;
                    ++at;
                    continue;
                }
                const char next = file[at + 1];
                if (next == '\n') {
                    at += 2;
                } else if (next == 'n') {
                    value += '\n';
                    at += 2;
                } else if (next == '\\' || next == ' ' || next == '\t') {
                    value += next;
                    at += 2;
                } else if (at + 3 < file.size() && next >= '0' && next <= '7' && file[at + 2] >= '0' &&
                           file[at + 2] <= '7' && file[at + 3] >= '0' && file[at + 3] <= '7') {
                    value +=
                        static_cast<char>(((next - '0') << 6) | ((file[at + 2] - '0') << 3) | (file[at + 3] - '0'));
                    at += 4;
                } else {
                    value += c;
                    ++at;
                }
            }
            ++at;
            put(name, std::move(value));
        }
    }

    std::map<std::string, Entry, std::less<>> m_values;
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view stripped(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// The column after `text` written from column `column`.
int columnsAfter(std::string_view text, int column)
{
    for (const char c : text) {
        if (c == '\n')
            column = 0;
        else if (c == '\t')
            column = (column / tabWidth + 1) * tabWidth;
        else
            ++column;
    }
    return column;
}

// Tabs, then spaces, from column `from` to column `to`; the column reached.
int padTo(std::string &out, int from, int to)
{
    const int lastTabStop = (to / tabWidth) * tabWidth;
    while (from < lastTabStop) {
        out += '\t';
        from = (from / tabWidth + 1) * tabWidth;
    }
    while (from < to) {
        out += ' ';
        ++from;
    }
    return from;
}

// A command as xscreensaver keeps it: runs of spaces and tabs as one space up to the first quote,
// backquote or backslash (from there on the text is the shell's), no white space at the end.
std::string command(std::string_view text)
{
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '\'' || c == '"' || c == '`' || c == '\\') {
            out += text.substr(at);
            break;
        }
        if (c == ' ' || c == '\t') {
            while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
                ++at;
            out += ' ';
            continue;
        }
        out += c;
        ++at;
    }
    while (!out.empty() && isSpace(out.back()))
        out.pop_back();
    return out;
}

struct Program {
    bool enabled = true;
    std::string visual;
    std::string title;
    std::string command;
};

// One line of the list: "[-] [visual:] ["title"] command".
Program parseProgram(std::string_view line)
{
    Program program;
    const auto skipSpace = [&] {
        while (!line.empty() && isSpace(line.front()))
            line.remove_prefix(1);
    };
    skipSpace();
    if (line.starts_with('-')) {
        program.enabled = false;
        line.remove_prefix(1);
        skipSpace();
    }
    std::size_t word = 0;
    while (word < line.size() && line[word] != ':' && line[word] != '"' && !isSpace(line[word]))
        ++word;
    if (word < line.size() && line[word] == ':') {
        program.visual = line.substr(0, word);
        line.remove_prefix(word + 1);
        skipSpace();
    }
    if (line.starts_with('"')) {
        const std::size_t close = line.find('"', 1);
        program.title = line.substr(1, (close == std::string_view::npos ? line.size() : close) - 1);
        line.remove_prefix(close == std::string_view::npos ? line.size() : close + 1);
        skipSpace();
    }
    program.command = command(line);
    return program;
}

// The title xscreensaver shows for a command without one: its "hacks.<program>.name" resource,
// else the program's file name, capitalised unless it has capitals ("Xmatrix" as "XMatrix",
// "Glmatrix" as "GLMatrix").
std::string defaultTitle(const Resources &resources, std::string_view commandText)
{
    std::string name(commandText.substr(0, std::min(commandText.size(), commandText.find_first_of(" \t\n\r\v\f"))));
    if (const std::size_t slash = name.rfind('/'); slash != std::string::npos)
        name = name.substr(slash + 1);
    if (name.size() > 50)
        name.resize(50);
    if (const std::string *title = resources.find("hacks." + name + ".name"))
        return *title;
    for (const char c : name)
        if (c >= 'A' && c <= 'Z')
            return name;
    const auto upper = [](char &c) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    };
    if (!name.empty())
        upper(name[0]);
    if (name.size() > 1 && name[0] == 'X')
        upper(name[1]);
    if (name.size() > 2 && name[0] == 'G' && name[1] == 'l' && name[2] >= 'a' && name[2] <= 'z') {
        name[1] = 'L';
        upper(name[2]);
    }
    return name;
}

// One entry as xscreensaver writes it: the off mark and visual, the title when it is not the
// default one, the command from column 32.
std::string formatProgram(const Resources &resources, const Program &program)
{
    constexpr int commandColumn = 32;
    std::string out;
    if (!program.enabled)
        out += '-';
    if (!program.visual.empty()) {
        if (program.enabled)
            out += ' ';
        out += ' ' + program.visual + ": ";
    }
    if (!program.title.empty() && program.title != defaultTitle(resources, program.command)) {
        const int column = columnsAfter(out, 0);
        const int width = static_cast<int>(program.title.size()) + 2;
        if (width + column < commandColumn)
            padTo(out, column, commandColumn - width - 2);
        else
            out += ' ';
        out += '"' + program.title + '"';
        const int afterTitle = columnsAfter(out, 0);
        if (afterTitle >= commandColumn)
            padTo(out, afterTitle, 77);
        else
            out += ' ';
    }
    padTo(out, columnsAfter(out, 0), commandColumn);
    out += command(program.command);
    return out;
}

// The programs resource: each entry on a line of its own ending in "\n\", long ones wrapped at
// white space onto a continuation line, the value closed by an empty line.
void writePrograms(std::string &out, const std::vector<std::string> &entries)
{
    constexpr int entryIndent = 32;
    out += "programs:";
    int column = padTo(out, 9, 77);
    out += " \\\n";
    for (const std::string &entry : entries) {
        column = 0;
        if (columnsAfter(entry, 0) > 75) {
            std::size_t start = 0;
            std::size_t end = 0;
            while (start < entry.size()) {
                while (end < entry.size() && (entry[end] == ' ' || entry[end] == '\t'))
                    ++end;
                while (end < entry.size() && entry[end] != ' ' && entry[end] != '\t' && entry[end] != '\n')
                    ++end;
                if (columnsAfter(std::string_view(entry).substr(start, end - start), column) >= 74) {
                    padTo(out, column, 75);
                    out += "   \\\n";
                    column = padTo(out, 0, entryIndent + 2);
                    while (start < end && (entry[start] == ' ' || entry[start] == '\t'))
                        ++start;
                }
                const std::string_view word = std::string_view(entry).substr(start, end - start);
                column = columnsAfter(word, column);
                out += word;
                start = end;
            }
        } else {
            out += entry;
            column = columnsAfter(entry, 0);
        }
        padTo(out, column, 75);
        out += " \\n\\\n";
    }
    out += '\n';
}

} // namespace

std::optional<std::string> preferencesFile(std::string_view appDefaults, std::string_view source)
{
    const Resources resources(appDefaults);
    const std::string *programs = resources.find("programs");
    if (programs == nullptr)
        return std::nullopt;
    std::vector<std::string> entries;
    std::size_t start = 0;
    while (start < programs->size()) {
        const std::size_t end = std::min(programs->find('\n', start), programs->size());
        const Program program = parseProgram(std::string_view(*programs).substr(start, end - start));
        if (!program.command.empty())
            entries.push_back(formatProgram(resources, program));
        start = end + 1;
    }
    if (entries.empty())
        return std::nullopt;

    std::string out = "# XScreenSaver Preferences File\n# Written by Velquin from " + std::string(source) +
                      ".\n# https://www.jwz.org/xscreensaver/\n\n";
    for (const std::string_view key : savedPreferences) {
        if (key.empty()) {
            out += '\n';
        } else if (key == "programs") {
            writePrograms(out, entries);
        } else if (const std::string *value = resources.find(std::string(key))) {
            const std::string_view text = stripped(*value);
            if (text.find_first_of("\\\n") != std::string_view::npos)
                continue;
            out += std::string(key) + ':';
            int column = static_cast<int>(key.size()) + 1;
            if (key.size() > 14)
                column = padTo(out, column, 20);
            padTo(out, column, 16);
            out += text;
            out += '\n';
        }
    }
    return out;
}

} // namespace velquin::XScreenSaverDefaults
