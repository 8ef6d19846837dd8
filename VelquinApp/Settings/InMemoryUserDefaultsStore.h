#pragma once

#include "VelquinApp/Settings/UserDefaultsStore.h"

#include <functional>
#include <map>

namespace velquin {

// A store that lives as long as the object: for tests, and for a UI-test suite whose file cannot
// be opened.
class InMemoryUserDefaultsStore : public UserDefaultsStore {
public:
    using Values = std::map<std::string, UserDefaultsValue, std::less<>>;

    explicit InMemoryUserDefaultsStore(Values values = {});

    std::optional<UserDefaultsValue> object(std::string_view key) const override;
    void set(std::string_view key, UserDefaultsValue value) override;
    void remove(std::string_view key) override;
    std::vector<std::string> keys() const override;

    const Values &values() const { return m_values; }
    // Every set and remove so far, in order: "set <key>" or "remove <key>". Tests read which
    // keys an operation wrote, also when the value did not change.
    const std::vector<std::string> &writes() const { return m_writes; }

private:
    Values m_values;
    std::vector<std::string> m_writes;
};

} // namespace velquin
