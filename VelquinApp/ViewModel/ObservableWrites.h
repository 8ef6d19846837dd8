#pragma once

#include <optional>
#include <utility>

namespace velquin {

// How the view model and its desks write observable fields: a whole value notifies only on a real
// change, a single map entry on every write.

// Assigns and reports whether the value changed.
template <typename Value>
bool assignIfChanged(Value &stored, Value value)
{
    if (stored == value)
        return false;
    stored = std::move(value);
    return true;
}

// Sets or removes one entry; true always.
template <typename Map, typename Key, typename Value>
bool assignEntry(Map &map, const Key &key, std::optional<Value> value)
{
    if (value)
        map.insert_or_assign(key, std::move(*value));
    else
        map.erase(key);
    return true;
}

} // namespace velquin
