#pragma once

#include "HerdrClient/Protocol/JSONValue.h"
#include "HerdrClient/Protocol/SocketPath.h"
#include "VelquinApp/Settings/UserDefaultsStore.h"

#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velquin {

// The preferences as one typed JSON file, e.g. $XDG_CONFIG_HOME/velquin/defaults.json: an object
// from key to value. Booleans, whole numbers, strings and string arrays are plain JSON; the types
// JSON lacks are tagged objects of one member: {"$data":"<base64>"}, {"$date":<seconds since
// 1970, microseconds kept>}, {"$double":<number>} (a plain fractional number reads as a double
// too). Whole numbers keep 53 bits. A member in any other form is kept and written back
// untouched, and reads as nothing.
//
// The file is read once, at construction. Every set and every removal of a present key changes
// the values at once (reads see it) and asks for the whole file to be written again; all the
// asks of one event-loop turn make one write, of the values as they stand at the end of the turn,
// done on the store's own writer thread through the atomic writer (file 0600, missing folders
// 0700), and skipped when the content is what the file already holds. Writes land in the order
// they were asked for. Destruction, application quit and flush() write what is pending at once.
// Two stores on one file do not see each other: each write replaces the file with the writer's
// own view, so the last writer wins, and the file is always one whole valid document.
//
// A file that is a symbolic link (a dotfile manager's) stays a link: its final target is read and
// written. A link that leads to no file, or in a loop, is left alone: one line on standard error,
// and the store keeps its values in memory only.
class JSONFileUserDefaultsStore final : public UserDefaultsStore {
public:
    static constexpr std::uint64_t maxFileBytes = 4 * 1024 * 1024;
    // Replaces the file with the bytes, atomically; throws FileError. Runs on the writer thread.
    using FileWriter = std::function<void(const std::filesystem::path &path, std::string_view bytes)>;

    // Never throws. A damaged file (not JSON, not an object, larger than maxFileBytes, not a
    // regular file, e.g. a FIFO or a link to one) reads as empty and is renamed aside to
    // "<name>.damaged-<UTC time>" so nothing the user had is lost; one line goes to standard
    // error. A folder at the path is left alone and makes the store unusable. Creates the file's
    // folder when it is missing.
    // `writer` defaults to the atomic writer, following links; tests wrap it to watch the writes.
    explicit JSONFileUserDefaultsStore(std::filesystem::path path, FileWriter writer = {});
    // Writes what is pending, on this thread.
    ~JSONFileUserDefaultsStore() override;
    JSONFileUserDefaultsStore(const JSONFileUserDefaultsStore &) = delete;
    JSONFileUserDefaultsStore &operator=(const JSONFileUserDefaultsStore &) = delete;

    // "$XDG_CONFIG_HOME/velquin" when that variable holds an absolute path, else
    // "<home>/.config/velquin" with $HOME of `environment`, else the user database's home folder.
    static std::filesystem::path folder(const SocketPath::Environment &environment);
    // "<folder>/defaults.json".
    static std::filesystem::path standardPath(const SocketPath::Environment &environment);
    // "<folder>/defaults-<suiteName>.json"; the caller has checked the name is one plain file name.
    static std::filesystem::path suitePath(const SocketPath::Environment &environment, std::string_view suiteName);

    // False when the folder could not be made, or the file could not be read and could not be set
    // aside either. Such a store keeps its values in memory and never writes, so it cannot replace
    // a file it never read.
    bool isUsable() const { return m_usable; }
    const std::filesystem::path &path() const { return m_path; }

    std::optional<UserDefaultsValue> object(std::string_view key) const override;
    void set(std::string_view key, UserDefaultsValue value) override;
    void remove(std::string_view key) override;
    std::vector<std::string> keys() const override;
    // Waits for the writes under way, then writes the pending change on this thread.
    void flush() override;

private:
    void load();
    bool refuseBrokenLink();
    void setAside(const std::string &reason);
    void scheduleSave();
    void saveInBackground();
    std::string serializedDocument() const;
    // The content to write, or none when there is nothing new for the file.
    std::optional<std::string> takeSnapshot();

    std::filesystem::path m_path;
    FileWriter m_writer;
    std::map<std::string, UserDefaultsValue, std::less<>> m_values;
    // Members in no form of ours (unknown tags, nested objects, mixed arrays), kept for writing back.
    std::map<std::string, JSONValue, std::less<>> m_untyped;
    bool m_usable = true;
    bool m_savePending = false;
    // What the file holds as far as this store knows: the content read, or last handed to a write.
    std::optional<std::string> m_written;
    // Set by the writer thread when a write failed, so the same content is tried again.
    std::shared_ptr<std::atomic<bool>> m_lastWriteFailed = std::make_shared<std::atomic<bool>>(false);
    // One thread: the writes run one after another, in the order they were handed over.
    QThreadPool m_writerThread;
    // The queued end-of-turn save runs on this; destroyed first, so it never runs after us.
    QObject m_turn;
};

} // namespace velquin
