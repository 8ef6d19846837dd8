#include "HerdrClient/Interaction/PaneDisplayIdentity.h"

#include "HerdrClient/Support/Text/CaseMapping.h"
#include "HerdrClient/Support/Text/CharacterProperties.h"
#include "HerdrClient/Support/Text/Graphemes.h"
#include "HerdrClient/Support/Text/Trimming.h"
#include "HerdrClient/Support/Text/UTF8.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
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

// Runs on a worker: plain values in and out, nothing thrown across the pool.
PaneDisplayIdentity::GitRootCache::Entry walkBlocking(std::string path, PaneDisplayIdentity::GitEntryTest hasGitEntry,
                                                      std::shared_ptr<std::atomic_bool> stopped) noexcept
{
    if (stopped->load())
        return {};
    try {
        return {PaneDisplayIdentity::gitRootTitle(path, hasGitEntry)};
    } catch (...) {
        return {};
    }
}

} // namespace

struct PaneDisplayIdentity::GitRootCache::Walks {
    // Answers are delivered through it; when it goes, answers still out are dropped.
    QObject context;
    std::shared_ptr<std::atomic_bool> stopped = std::make_shared<std::atomic_bool>(false);
    // Owned; left behind only when a walk is stuck in a folder test at teardown.
    QThreadPool *pool = new QThreadPool;
};

PaneDisplayIdentity::GitRootCache::GitRootCache(std::function<void()> onResolved, GitEntryTest hasGitEntry,
                                                std::size_t capacity)
    : m_capacity(std::max<std::size_t>(capacity, 1)), m_onResolved(std::move(onResolved)),
      m_hasGitEntry(std::move(hasGitEntry)), m_walks(std::make_unique<Walks>())
{
    // A few threads: paths on a hung mount hold theirs, the rest still get answers.
    m_walks->pool->setMaxThreadCount(4);
}

PaneDisplayIdentity::GitRootCache::~GitRootCache()
{
    // Walks not started yet return at once; a stat on a dead mount must not hold up quitting.
    m_walks->stopped->store(true);
    if (m_walks->pool->waitForDone(1000))
        delete m_walks->pool;
    else
        qWarning("Git root look-up still blocked in a folder test; leaving it behind.");
}

std::optional<PaneDisplayIdentity::GitRootCache::Entry>
PaneDisplayIdentity::GitRootCache::lookup(const std::string &path)
{
    if (const auto found = m_entries.find(path); found != m_entries.end()) {
        m_uses.splice(m_uses.begin(), m_uses, found->second.use);
        return found->second.entry;
    }
    if (m_inFlight.contains(path) || m_waitingPaths.contains(path))
        return std::nullopt;
    if (m_inFlight.size() < maxWalksInFlight) {
        startWalk(path);
    } else if (m_waiting.size() < m_capacity) {
        // Started as earlier walks end: waiting for a redraw to ask again cost a rebuild of every
        // row per few dozen folders.
        m_waiting.push_back(path);
        m_waitingPaths.insert(path);
    }
    return std::nullopt;
}

void PaneDisplayIdentity::GitRootCache::startWalk(const std::string &path)
{
    m_inFlight.insert(path);
    QFuture<Entry> walking = QtConcurrent::run(m_walks->pool, &walkBlocking, path, m_hasGitEntry, m_walks->stopped);
    // A watcher, not a continuation with a context: Qt 6.4 crashed now and then starting such a
    // continuation's own future. The watcher reports on a later turn even for a walk already done,
    // so answers never arrive inside the lookup that asked, and not at all once the cache has gone.
    auto *watcher = new QFutureWatcher<Entry>(&m_walks->context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, &m_walks->context, [this, path, watcher] {
        Entry entry = watcher->result();
        watcher->deleteLater();
        m_inFlight.erase(path);
        store(path, std::move(entry));
        startWaitingWalks();
        if (m_onResolved)
            m_onResolved();
    });
    watcher->setFuture(walking);
}

void PaneDisplayIdentity::GitRootCache::startWaitingWalks()
{
    while (!m_waiting.empty() && m_inFlight.size() < maxWalksInFlight) {
        std::string path = std::move(m_waiting.front());
        m_waiting.pop_front();
        m_waitingPaths.erase(path);
        if (!m_entries.contains(path) && !m_inFlight.contains(path))
            startWalk(path);
    }
}

void PaneDisplayIdentity::GitRootCache::store(const std::string &path, Entry entry)
{
    if (const auto found = m_entries.find(path); found != m_entries.end()) {
        found->second.entry = std::move(entry);
        m_uses.splice(m_uses.begin(), m_uses, found->second.use);
        return;
    }
    if (m_entries.size() >= m_capacity) {
        m_entries.erase(m_uses.back());
        m_uses.pop_back();
    }
    m_uses.push_front(path);
    m_entries.emplace(path, Remembered{std::move(entry), m_uses.begin()});
}

bool PaneDisplayIdentity::folderHasGitEntry(const std::string &folder)
{
    struct stat info {};
    return ::stat((folder + "/.git").c_str(), &info) == 0;
}

std::optional<std::string> PaneDisplayIdentity::gitRootTitle(const std::string &path, const GitEntryTest &hasGitEntry)
{
    auto standardized = standardizedComponents(path);
    if (!standardized)
        return std::nullopt;
    std::vector<std::string> components = std::move(*standardized);
    std::size_t tested = 0;
    while (components.size() >= 2 && tested < maxGitRootWalk) {
        std::string folder;
        for (std::size_t index = 1; index < components.size(); ++index)
            folder += "/" + components[index];
        ++tested;
        if (hasGitEntry(folder))
            return components.back();
        components.pop_back();
    }
    return std::nullopt;
}

PaneDisplayIdentity::PathTitle PaneDisplayIdentity::projectTitle(const std::string &path, bool resolveGitRoot,
                                                                 GitRootCache &cache)
{
    const auto standardized = standardizedComponents(path);
    if (!standardized)
        return {};
    const std::vector<std::string> &components = *standardized;

    // A worktree checked out under the repository's ".worktrees" folder names both.
    const auto worktrees = std::find(components.rbegin(), components.rend(), ".worktrees");
    if (worktrees != components.rend()) {
        const auto position = static_cast<std::size_t>(components.rend() - worktrees) - 1;
        if (position >= 2 && position + 1 < components.size())
            return {components[position - 1] + " · " + components[position + 1], false};
    }

    if (!resolveGitRoot)
        return {};
    if (const auto remembered = cache.lookup(path))
        return {remembered->title, false};
    return {std::nullopt, true};
}

std::string PaneDisplayIdentity::projectTitle(const PaneInfo &pane, const std::optional<std::string> &workspaceLabel,
                                              bool resolveGitRoot, GitRootCache &cache)
{
    // An earlier folder still being walked may name the project yet: until then the fallback
    // shows, never a later folder's title that would give way to it.
    bool resolving = false;
    for (const auto *folder : {&pane.foregroundCwd, &pane.cwd}) {
        if (auto path = usable(*folder)) {
            const PathTitle title = projectTitle(*path, resolveGitRoot, cache);
            if (title.resolving)
                resolving = true;
            else if (title.title && !resolving)
                return *title.title;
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
