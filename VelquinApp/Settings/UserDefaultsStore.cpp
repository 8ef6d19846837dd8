/*
 * Builds the typed reads on the one virtual read, object(). Each asks typed() for a single
 * alternative of the variant, and an absent key and a value of another type both come back as
 * nothing.
 */
#include "VelquinApp/Settings/UserDefaultsStore.h"

namespace velquin {

template <typename Type>
std::optional<Type> UserDefaultsStore::typed(std::string_view key) const
{
    std::optional<UserDefaultsValue> value = object(key);
    if (!value)
        return std::nullopt;
    // get_if converts nothing: an integer 1 read through boolean() gives nullopt. The value is a
    // local copy, so it can be moved out.
    if (Type *typedValue = std::get_if<Type>(&*value))
        return std::move(*typedValue);
    return std::nullopt;
}

std::optional<std::string> UserDefaultsStore::string(std::string_view key) const { return typed<std::string>(key); }

std::optional<std::string> UserDefaultsStore::data(std::string_view key) const
{
    std::optional<UserDefaultsData> data = typed<UserDefaultsData>(key);
    if (!data)
        return std::nullopt;
    return std::move(data->bytes);
}

std::optional<std::vector<std::string>> UserDefaultsStore::stringArray(std::string_view key) const
{
    return typed<std::vector<std::string>>(key);
}

std::optional<bool> UserDefaultsStore::boolean(std::string_view key) const { return typed<bool>(key); }

std::optional<UserDefaultsDate> UserDefaultsStore::date(std::string_view key) const
{
    return typed<UserDefaultsDate>(key);
}

} // namespace velquin
