#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velquin {

// Bytes stored as bytes, so that they never read back as text (nor text as bytes).
struct UserDefaultsData {
    std::string bytes;
    friend bool operator==(const UserDefaultsData &, const UserDefaultsData &) = default;
};

using UserDefaultsDate = std::chrono::system_clock::time_point;

// One stored preference value; it keeps its type through every store.
using UserDefaultsValue =
    std::variant<bool, std::int64_t, double, std::string, std::vector<std::string>, UserDefaultsData, UserDefaultsDate>;

// The key-value store the preferences live in. Typed reads give a value only when the stored value
// has exactly that type: a stored bool is never the text "true", stored text is never data. Main
// thread only, like its one user (a store may write its file on a thread of its own).
class UserDefaultsStore {
public:
    virtual ~UserDefaultsStore() = default;

    // The stored value of whatever type, or nothing.
    virtual std::optional<UserDefaultsValue> object(std::string_view key) const = 0;
    // Stores the value; reports nothing (a store that persists says on standard error when it
    // could not, and keeps the value in memory).
    virtual void set(std::string_view key, UserDefaultsValue value) = 0;
    // Removes the key; nothing when it is absent.
    virtual void remove(std::string_view key) = 0;
    // Every key held, sorted.
    virtual std::vector<std::string> keys() const = 0;
    // Writes a store that persists in the background to its file now; nothing for the others.
    virtual void flush() {}

    std::optional<std::string> string(std::string_view key) const;
    std::optional<std::string> data(std::string_view key) const;
    std::optional<std::vector<std::string>> stringArray(std::string_view key) const;
    std::optional<bool> boolean(std::string_view key) const;
    std::optional<UserDefaultsDate> date(std::string_view key) const;

private:
    template <typename Type>
    std::optional<Type> typed(std::string_view key) const;
};

} // namespace velquin
