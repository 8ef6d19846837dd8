#include "VelquinApp/ScreenSave/XScreenSaverPrograms.h"

#include <vector>

namespace velquin::XScreenSaverPrograms {

namespace {

struct Line {
    std::size_t begin = 0;
    // Without the line feed; a carriage return before it is kept in the text.
    std::string_view text;
};

std::vector<Line> splitLines(std::string_view file)
{
    std::vector<Line> lines;
    std::size_t begin = 0;
    while (begin < file.size()) {
        std::size_t end = file.find('\n', begin);
        if (end == std::string_view::npos)
            end = file.size();
        lines.push_back({begin, file.substr(begin, end - begin)});
        begin = end + 1;
    }
    return lines;
}

std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool continues(std::string_view line) { return trimmed(line).ends_with('\\'); }

// The lines of the list: the header's index and the index of the line that ends the value (the
// first line not ending in a backslash), or none without a list.
struct Block {
    std::size_t header = 0;
    std::size_t last = 0;
};

std::optional<Block> findBlock(const std::vector<Line> &lines)
{
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view text = lines[i].text;
        // A resource name starts its line; "programs" is the whole name.
        const std::size_t start = text.find_first_not_of(" \t");
        if (start == std::string_view::npos || text.substr(start, 8) != "programs")
            continue;
        const std::string_view rest = trimmed(text.substr(start + 8));
        if (!rest.starts_with(':'))
            continue;
        std::size_t last = i;
        while (last < lines.size() && continues(lines[last].text))
            ++last;
        return Block{i, std::min(last, lines.size() - 1)};
    }
    return std::nullopt;
}

// The command of one entry: the line without its continuation, its "\n" marks, the off mark, the
// visual and the title.
std::string_view entryCommand(std::string_view line)
{
    std::string_view text = trimmed(line);
    if (text.ends_with('\\'))
        text = trimmed(text.substr(0, text.size() - 1));
    while (text.ends_with("\\n"))
        text = trimmed(text.substr(0, text.size() - 2));
    if (text.starts_with('-'))
        text = trimmed(text.substr(1));
    // A visual ("GL:", "default:") is a word ending in a colon.
    const std::size_t space = text.find_first_of(" \t");
    if (space != std::string_view::npos && space > 0 && text[space - 1] == ':' && text.front() != '"' &&
        text.front() != '\'')
        text = trimmed(text.substr(space));
    if (text.starts_with('"')) {
        const std::size_t close = text.find('"', 1);
        text = close == std::string_view::npos ? std::string_view() : trimmed(text.substr(close + 1));
    }
    return text;
}

} // namespace

std::optional<std::string> command(std::string_view program)
{
    if (!program.starts_with('/'))
        return std::nullopt;
    // The daemon hands a command holding any of these to /bin/sh; "=" would make the path a variable.
    constexpr std::string_view shellCharacters = "*?$&!<>[];`'\"\\=";
    for (const char c : program)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f || shellCharacters.find(c) != std::string_view::npos)
            return std::nullopt;
    return std::string(program);
}

std::string legacyCommand(std::string_view program) { return "'" + std::string(program) + "'"; }

namespace {

// The list's line whose entry runs `command` (arguments may follow the program), if any.
std::optional<std::size_t> findEntry(const std::vector<Line> &lines, const Block &block, std::string_view command)
{
    for (std::size_t i = block.header + 1; i <= block.last; ++i) {
        const std::string_view entry = entryCommand(lines[i].text);
        if (entry == command ||
            (entry.starts_with(command) && (entry[command.size()] == ' ' || entry[command.size()] == '\t')))
            return i;
    }
    return std::nullopt;
}

} // namespace

bool lists(std::string_view file, std::string_view command)
{
    const std::vector<Line> lines = splitLines(file);
    const std::optional<Block> block = findBlock(lines);
    return block && findEntry(lines, *block, command).has_value();
}

Result add(std::string_view file, std::string_view title, std::string_view command,
           std::optional<std::string_view> legacy)
{
    const std::vector<Line> lines = splitLines(file);
    const std::optional<Block> block = findBlock(lines);
    if (!block)
        return {};
    if (findEntry(lines, *block, command))
        return {Edit::alreadyListed, {}};
    if (legacy && !legacy->empty()) {
        if (const std::optional<std::size_t> old = findEntry(lines, *block, *legacy)) {
            // Only the command changes: the title, the marks and the entry's place stay.
            const Line &line = lines[*old];
            const std::string_view entry = entryCommand(line.text);
            const std::size_t at = line.begin + static_cast<std::size_t>(entry.data() - line.text.data());
            std::string edited(file.substr(0, at));
            edited += command;
            edited += file.substr(at + legacy->size());
            return {Edit::replaced, std::move(edited)};
        }
    }

    // Our line continues into whatever ended the list, so that line keeps ending it. When the list
    // ends with its last entry (no blank line after it), ours goes right before that entry.
    const bool crlf = lines[block->header].text.ends_with('\r');
    std::string entry = "\t\t\t\t\"" + std::string(title) + "\"  " + std::string(command) + "\t\t\t    \\n\\";
    if (crlf)
        entry += '\r';
    entry += '\n';

    std::size_t at = lines[block->last].begin;
    if (block->last == block->header) {
        // The header holds the whole value on one line: nothing to continue, so ours cannot join.
        return {};
    }
    std::string edited(file.substr(0, at));
    edited += entry;
    edited += file.substr(at);
    return {Edit::added, std::move(edited)};
}

} // namespace velquin::XScreenSaverPrograms
