/*
 * Keeps preference values in a sorted map in memory and logs each set and remove request as text.
 * Reads return copies and leave no trace in the log.
 */
#include "VelquinApp/Settings/InMemoryUserDefaultsStore.h"

namespace velquin {

InMemoryUserDefaultsStore::InMemoryUserDefaultsStore(Values values) : m_values(std::move(values)) {}

std::optional<UserDefaultsValue> InMemoryUserDefaultsStore::object(std::string_view key) const
{
    const auto found = m_values.find(key);
    if (found == m_values.end())
        return std::nullopt;
    return found->second;
}

void InMemoryUserDefaultsStore::set(std::string_view key, UserDefaultsValue value)
{
    m_writes.push_back("set " + std::string(key));
    m_values.insert_or_assign(std::string(key), std::move(value));
}

void InMemoryUserDefaultsStore::remove(std::string_view key)
{
    // Logged before the lookup, so removing an absent key still leaves a "remove" entry although
    // the values stay the same.
    m_writes.push_back("remove " + std::string(key));
    if (const auto found = m_values.find(key); found != m_values.end())
        m_values.erase(found);
}

std::vector<std::string> InMemoryUserDefaultsStore::keys() const
{
    std::vector<std::string> keys;
    keys.reserve(m_values.size());
    for (const auto &[key, value] : m_values)
        keys.push_back(key);
    return keys;
}

} // namespace velquin
