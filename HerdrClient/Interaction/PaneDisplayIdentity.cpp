#include "HerdrClient/Interaction/PaneDisplayIdentity.h"

#include "HerdrClient/Support/Text/CaseMapping.h"
#include "HerdrClient/Support/Text/CharacterProperties.h"
#include "HerdrClient/Support/Text/Graphemes.h"
#include "HerdrClient/Support/Text/Trimming.h"
#include "HerdrClient/Support/Text/UTF8.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

namespace velquin {

namespace {

// The trimmed text when something remains of it.
std::optional<std::string> usable(const std::optional<std::string> &text)
{
    if (!text)
        return std::nullopt;
    std::string trimmed = text::trimmedFully(*text);
    if (trimmed.empty())
        return std::nullopt;
    return trimmed;
}

// The last component of a path; a path of slashes only is the root "/".
std::optional<std::string> directoryName(const std::optional<std::string> &path)
{
    if (!path)
        return std::nullopt;
    std::string trimmed = text::trimmedFully(*path);
    if (trimmed.empty())
        return std::nullopt;
    const auto end = trimmed.find_last_not_of('/');
    if (end == std::string::npos)
        return std::string("/");
    const auto slash = trimmed.rfind('/', end);
    std::string name = trimmed.substr(slash == std::string::npos ? 0 : slash + 1,
                                      end + 1 - (slash == std::string::npos ? 0 : slash + 1));
    if (name.empty())
        return std::nullopt;
    return name;
}

// The components of an absolute path with "." and ".." resolved, "/" first; none for a relative
// path, which names no folder we could test.
std::optional<std::vector<std::string>> standardizedComponents(const std::string &path)
{
    if (path.empty() || path.front() != '/')
        return std::nullopt;
    std::vector<std::string> components{"/"};
    std::size_t start = 0;
    while (start <= path.size()) {
        auto slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        const std::string piece = path.substr(start, slash - start);
        if (piece == "..") {
            if (components.size() > 1)
                components.pop_back();
        } else if (!piece.empty() && piece != ".") {
            components.push_back(piece);
        }
        start = slash + 1;
    }
    return components;
}

bool allNumeric(const std::string &text)
{
    bool numeric = true;
    text::forEachGrapheme(text, [&numeric](std::string_view character) {
        numeric = text::isNumberCharacter(character);
        return numeric;
    });
    return numeric;
}

std::string withoutWhitespace(std::string_view text)
{
    std::string compact;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const auto decoded = text::decodeCodePoint(text, offset);
        if (!text::isWhitespaceOrNewline(decoded.codePoint))
            compact.append(text.substr(offset, decoded.length));
        offset += decoded.length;
    }
    return compact;
}

// "3" and "1 2" become "Tab 3" and "Tab 12", "tab 12" and "TAB7" become "Tab 12" and "Tab 7";
// any other title stays as it is.
std::string normalizedGenericTabTitle(const std::string &title)
{
    const std::string compact = withoutWhitespace(title);
    if (compact.empty())
        return title;
    if (allNumeric(compact))
        return "Tab " + compact;
    if (text::graphemeCount(compact) < 4)
        return title;
    if (text::lowercased(text::graphemePrefix(compact, 3)) != "tab")
        return title;
    const std::string rest = text::graphemeSlice(compact, 3);
    if (allNumeric(rest))
        return "Tab " + rest;
    return title;
}

} // namespace

std::optional<PaneDisplayIdentity::GitRootCache::Entry>
PaneDisplayIdentity::GitRootCache::lookup(const std::string &path) const
{
    std::lock_guard guard(m_lock);
    const auto found = m_entries.find(path);
    if (found == m_entries.end())
        return std::nullopt;
    return found->second;
}

void PaneDisplayIdentity::GitRootCache::store(const std::string &path, Entry entry)
{
    std::lock_guard guard(m_lock);
    if (m_entries.size() > capacity)
        m_entries.clear();
    m_entries.insert_or_assign(path, std::move(entry));
}

std::size_t PaneDisplayIdentity::GitRootCache::count() const
{
    std::lock_guard guard(m_lock);
    return m_entries.size();
}

bool PaneDisplayIdentity::folderHasGitEntry(const std::string &folder)
{
    struct stat info {};
    return ::stat((folder + "/.git").c_str(), &info) == 0;
}

std::optional<std::string> PaneDisplayIdentity::projectTitle(const std::string &path, bool resolveGitRoot,
                                                             GitRootCache &cache, const GitEntryTest &hasGitEntry)
{
    auto standardized = standardizedComponents(path);
    if (!standardized)
        return std::nullopt;
    std::vector<std::string> components = std::move(*standardized);

    // A worktree checked out under the repository's ".worktrees" folder names both.
    const auto worktrees = std::find(components.rbegin(), components.rend(), ".worktrees");
    if (worktrees != components.rend()) {
        const auto position = static_cast<std::size_t>(components.rend() - worktrees) - 1;
        if (position >= 2 && position + 1 < components.size())
            return components[position - 1] + " · " + components[position + 1];
    }

    if (!resolveGitRoot)
        return std::nullopt;

    if (auto remembered = cache.lookup(path))
        return remembered->title;

    std::optional<std::string> answer;
    std::size_t tested = 0;
    while (components.size() >= 2 && tested < maxGitRootWalk) {
        std::string folder;
        for (std::size_t index = 1; index < components.size(); ++index)
            folder += "/" + components[index];
        ++tested;
        if (hasGitEntry(folder)) {
            answer = components.back();
            break;
        }
        components.pop_back();
    }

    cache.store(path, GitRootCache::Entry{.title = answer});
    return answer;
}

std::string PaneDisplayIdentity::projectTitle(const PaneInfo &pane, const std::optional<std::string> &workspaceLabel,
                                              bool resolveGitRoot, GitRootCache &cache, const GitEntryTest &hasGitEntry)
{
    for (const auto *folder : {&pane.foregroundCwd, &pane.cwd}) {
        if (auto path = usable(*folder)) {
            if (auto title = projectTitle(*path, resolveGitRoot, cache, hasGitEntry))
                return *title;
        }
    }
    // Without a project folder the project is named as the space is.
    return spaceTitle(pane, workspaceLabel);
}

std::string PaneDisplayIdentity::spaceTitle(const PaneInfo &pane, const std::optional<std::string> &workspaceLabel)
{
    if (auto label = usable(workspaceLabel))
        return *label;
    if (auto name = directoryName(pane.cwd))
        return *name;
    if (auto name = directoryName(pane.foregroundCwd))
        return *name;
    return pane.workspaceID;
}

std::string PaneDisplayIdentity::taskTitle(const PaneInfo &pane, const std::optional<std::string> &workspaceLabel)
{
    const std::optional<std::string> candidates[] = {
        pane.title,        pane.label, directoryName(pane.cwd), directoryName(pane.foregroundCwd), workspaceLabel,
        pane.displayAgent, pane.agent,
    };
    for (const auto &candidate : candidates) {
        if (auto title = usable(candidate))
            return *title;
    }
    return pane.paneID;
}

std::string PaneDisplayIdentity::tabTitle(const std::optional<std::string> &label,
                                          const std::optional<std::int64_t> &number)
{
    if (auto trimmed = usable(label))
        return normalizedGenericTabTitle(*trimmed);
    if (number)
        return "Tab " + std::to_string(*number);
    return "Tab";
}

std::optional<std::string> PaneDisplayIdentity::modelBadge(const PaneInfo &pane)
{
    if (!pane.tokens || pane.tokens->empty())
        return std::nullopt;
    const auto found = pane.tokens->find("opencode_model");
    if (found == pane.tokens->end())
        return std::nullopt;
    return usable(found->second);
}

} // namespace velquin
