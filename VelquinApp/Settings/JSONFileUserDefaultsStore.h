#pragma once

#include "HerdrClient/Protocol/JSONValue.h"
#include "HerdrClient/Protocol/SocketPath.h"
#include "VelquinApp/Settings/UserDefaultsStore.h"

#include <cstdint>
#include <filesystem>
#include <map>

namespace velquin {

// The preferences as one typed JSON file, e.g. $XDG_CONFIG_HOME/velquin/defaults.json: an object
// from key to value. Booleans, whole numbers, strings and string arrays are plain JSON; the types
// JSON lacks are tagged objects of one member: {"$data":"<base64>"}, {"$date":<seconds since
// 1970, microseconds kept>}, {"$double":<number>} (a plain fractional number reads as a double
// too). Whole numbers keep 53 bits. A member in any other form is kept and written back
// untouched, and reads as nothing.
//
// The file is read once, at construction; every set and every removal of a present key writes the
// whole file again through the atomic writer (file 0600, missing folders 0700). Two stores on one
// file do not see each other: each write replaces the file with the writer's own view, so the
// last writer wins, and the file is always one whole valid document.
class JSONFileUserDefaultsStore final : public UserDefaultsStore {
public:
    static constexpr std::uint64_t maxFileBytes = 4 * 1024 * 1024;

    // Never throws. A damaged file (not JSON, not an object, larger than maxFileBytes, not a
    // regular file, e.g. a FIFO or a link to one) reads as empty and is renamed aside to
    // "<name>.damaged-<UTC time>" so nothing the user had is lost; one line goes to standard
    // error. A folder at the path is left alone and makes the store unusable. Creates the file's
    // folder when it is missing.
    explicit JSONFileUserDefaultsStore(std::filesystem::path path);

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

private:
    void load();
    void setAside(const std::string &reason);
    void save() const;

    std::filesystem::path m_path;
    std::map<std::string, UserDefaultsValue, std::less<>> m_values;
    // Members in no form of ours (unknown tags, nested objects, mixed arrays), kept for writing back.
    std::map<std::string, JSONValue, std::less<>> m_untyped;
    bool m_usable = true;
};

} // namespace velquin
