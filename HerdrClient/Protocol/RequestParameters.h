#pragma once

#include "HerdrClient/Protocol/JSONValue.h"

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

// Which text of a pane pane.read returns.
enum class ReadSource { visible, recent, recentUnwrapped, detection };

std::optional<ReadSource> readSourceFromRawValue(std::string_view text);
std::string_view rawValue(ReadSource source);

// Params of pane.read. Absent optionals are left out of the object.
struct PaneReadParams {
    std::string paneID;
    ReadSource source = ReadSource::visible;
    std::optional<std::int64_t> lines;
    std::optional<std::string> format;
    std::optional<bool> stripAnsi;

    // Strict: an unfamiliar "source" throws JSONError(dataCorrupted).
    static PaneReadParams decode(const JSONValue &value);
    JSONValue encode() const;
};

// Params of pane.send_text.
struct PaneSendTextParams {
    std::string paneID;
    std::string text;

    static PaneSendTextParams decode(const JSONValue &value);
    JSONValue encode() const;
};

// Params of pane.send_keys; an empty key list is written as an empty array.
struct PaneSendKeysParams {
    std::string paneID;
    std::vector<std::string> keys;

    static PaneSendKeysParams decode(const JSONValue &value);
    JSONValue encode() const;
};

// Params of pane.get and pane.focus.
struct FocusParams {
    std::string paneID;

    static FocusParams decode(const JSONValue &value);
    JSONValue encode() const;
};

struct PaneSendInputParams {
    std::string paneID;
    std::optional<std::string> text;
    std::optional<std::vector<std::string>> keys;

    static PaneSendInputParams decode(const JSONValue &value);
    JSONValue encode() const;
};

enum class NotificationShowSound { none, done, request };

std::optional<NotificationShowSound> notificationShowSoundFromRawValue(std::string_view text);
std::string_view rawValue(NotificationShowSound sound);

struct NotificationShowParams {
    std::string title;
    std::optional<std::string> body;
    std::optional<std::string> position;
    NotificationShowSound sound = NotificationShowSound::none;

    static NotificationShowParams decode(const JSONValue &value);
    JSONValue encode() const;
};

// The JSON value of any record that encodes itself; these records hold only text, integers,
// booleans and lists of text, so this never fails.
template <typename Record>
requires requires(const Record &record)
{
    {
        record.encode()
        } -> std::same_as<JSONValue>;
}
JSONValue asJSONValue(const Record &record) { return record.encode(); }

} // namespace velquin
