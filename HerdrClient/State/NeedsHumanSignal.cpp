/*
 * Finds an agent's open ask through a token and a JSON details file, and converts asks to and from
 * JSON. The decode() that takes tokens checks the id, builds a bare question from it and, if
 * details are wanted, reads the file named after the id, passes it to the JSON decode() and
 * accepts the result only if it belongs to the ask. A bad token gives nothing, whereas an
 * unreadable, malformed or mismatched file still gives the bare question, so the ask itself is not
 * lost.
 */
#include "HerdrClient/State/NeedsHumanSignal.h"

#include "HerdrClient/Protocol/JSONRecordReader.h"
#include "HerdrClient/Support/Files/BoundedFileReader.h"
#include "HerdrClient/Support/Text/CaseMapping.h"
#include "HerdrClient/Support/Text/Graphemes.h"

#include <cmath>
#include <utility>

namespace velquin {

namespace {

constexpr std::string_view tokenName = "nh";
constexpr std::string_view tokenPrefix = "v1:";

// Compares ASCII ranges directly, so the locale has no say and the bytes of a multi-byte UTF-8
// character fail.
bool isIDByte(char byte)
{
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
           byte == '_' || byte == '-';
}

// The ask id of an "nh" token, or nothing. The id is later used as a file name, so only
// letters, digits, "_" and "-" pass: no "/", no ".", nothing that could leave the asks folder.
std::optional<std::string> askID(const std::string &token)
{
    // "v1:ask-7" yields "ask-7", while "v1:../x" fails at its first dot. The size limit counts the
    // prefix too and thereby also bounds the length of the file name.
    if (!token.starts_with(tokenPrefix) || token.size() > NeedsHumanSignal::maximumTokenBytes)
        return std::nullopt;
    std::string id = token.substr(tokenPrefix.size());
    if (id.empty())
        return std::nullopt;
    for (const char byte : id) {
        if (!isIDByte(byte))
            return std::nullopt;
    }
    return id;
}

bool isAcceptableSince(double since)
{
    // Both ends are allowed. NaN and infinities are refused here, before the value is used as a
    // time.
    return std::isfinite(since) && since >= 0 && since <= NeedsHumanSignal::maximumSince;
}

// The checks a decoded details file must pass against the token that names it.
bool belongsToAsk(const NeedsHumanSignal &details, const std::string &id, const std::optional<std::string> &paneID)
{
    if (details.v != 1 || details.id != id || details.q.empty())
        return false;
    // The panes are compared only when both are known; a file without a pane, or a caller without
    // one, passes.
    if (details.pane && paneID && *details.pane != *paneID)
        return false;
    if (!isAcceptableSince(details.since))
        return false;
    // `rec` is a zero-based index into the options: with three options 0 to 2 pass and 3 fails,
    // and without options no value passes.
    if (details.rec) {
        const std::size_t optionCount = details.options ? details.options->size() : 0;
        if (*details.rec < 0 || static_cast<std::uint64_t>(*details.rec) >= optionCount)
            return false;
    }
    return true;
}

} // namespace

// The tests run in order and the first hit wins, so "delete payment" is money, not destructive.
// "prod-eu" matches by its prefix, but "deploy" only as the whole word. `unseen` is not among the
// results.
std::optional<HardFloorVerdict::Category> NeedsHumanSignal::Floor::categoryForWord(std::string_view word)
{
    using Category = HardFloorVerdict::Category;
    const std::string lower = text::lowercased(word);
    const auto contains = [&lower](std::string_view part) { return lower.find(part) != std::string::npos; };
    if (text::startsWith(lower, "prod") || lower == "deploy")
        return Category::production;
    if (text::startsWith(lower, "money") || contains("charge") || contains("payment"))
        return Category::money;
    if (text::startsWith(lower, "destruct") || contains("delete"))
        return Category::destructive;
    if (text::startsWith(lower, "secur") || contains("credential"))
        return Category::security;
    return std::nullopt;
}

NeedsHumanSignal::Floor NeedsHumanSignal::Floor::decode(const JSONValue &value)
{
    Floor floor;
    // Asks whether the value is a boolean, not whether it is true; a JSON `false` is handled here
    // as well.
    if (const auto flag = value.boolValue()) {
        floor.isFloor = *flag;
        return floor;
    }
    if (const std::string *word = value.stringValue()) {
        floor.category = categoryForWord(*word);
        // A word that names no category leaves the floor unflagged, so the classifier goes on to
        // its rules.
        floor.isFloor = floor.category.has_value();
        return floor;
    }
    if (value.objectValue() == nullptr)
        return floor;

    // A member of another type counts as absent, so one mistyped field does not spoil the rest of
    // the floor.
    const auto stringMember = [&value](std::string_view key) -> std::optional<std::string> {
        const JSONValue *member = value.member(key);
        const std::string *text = member != nullptr ? member->stringValue() : nullptr;
        return text != nullptr ? std::optional<std::string>(*text) : std::nullopt;
    };
    // "class" wins whenever it holds a string, even one that names no category.
    if (const auto word = stringMember("class"))
        floor.category = categoryForWord(*word);
    else if (const auto fallbackWord = stringMember("category"))
        floor.category = categoryForWord(*fallbackWord);
    floor.target = stringMember("target");
    floor.reason = stringMember("reason");
    floor.command = stringMember("command");
    // A target alone is enough to flag a floor, and the classifier then fills in the category. A
    // reason or a command alone is not enough.
    floor.isFloor = floor.category.has_value() || floor.target.has_value();
    return floor;
}

JSONValue NeedsHumanSignal::Floor::encode() const
{
    JSONValue::Object object;
    if (category)
        object.emplace("category", rawValue(*category));
    if (target)
        object.emplace("target", *target);
    if (reason)
        object.emplace("reason", *reason);
    if (command)
        object.emplace("command", *command);
    return JSONValue(std::move(object));
}

std::filesystem::path NeedsHumanSignal::asksDirectory(const std::filesystem::path &homeDirectory)
{
    return homeDirectory / ".pi" / "agent" / "velquin" / "asks";
}

std::optional<NeedsHumanSignal>
NeedsHumanSignal::decode(const std::optional<std::map<std::string, std::string>> &tokens,
                         const std::optional<std::string> &paneID, const std::filesystem::path &directory,
                         bool loadDetails)
{
    if (!tokens)
        return std::nullopt;
    const auto token = tokens->find(std::string(tokenName));
    if (token == tokens->end())
        return std::nullopt;
    std::optional<std::string> id = askID(token->second);
    if (!id)
        return std::nullopt;

    // The fallback for each failure after this point: it carries the id, the caller's pane and the
    // kind `question`, but no question text.
    NeedsHumanSignal bare;
    bare.v = 1;
    bare.id = *id;
    bare.kind = Kind::question;
    bare.since = 0;
    bare.pane = paneID;
    if (!loadDetails)
        return bare;

    // Regular files only, size checked before and while reading: a FIFO or device planted under
    // the ask's name costs the details, never a blocked main thread.
    const BoundedFileRead read = readBoundedFile(directory / (*id + ".json"), maximumBytes);
    if (!read.isOk())
        return bare;
    try {
        const JSONValue json = JSONValue::parse(read.bytes);
        NeedsHumanSignal details = decode(json);
        if (!belongsToAsk(details, *id, paneID))
            return bare;
        return details;
    } catch (const JSONError &) {
        // An unknown kind or an option that is not a string, both thrown by the JSON decode(),
        // ends up here.
        return bare;
    }
}

// Checks the shape only and throws JSONError when it is wrong. The version, the range of `since`
// and the index `rec` are left to belongsToAsk(), so a direct caller has to check them itself.
NeedsHumanSignal NeedsHumanSignal::decode(const JSONValue &value)
{
    const JSONRecordReader reader(value, "NeedsHumanSignal");
    NeedsHumanSignal signal;
    signal.v = reader.requiredInt("v");
    signal.id = reader.requiredString("id");
    const std::string kindText = reader.requiredString("kind");
    const std::optional<Kind> kind = kindFromRawValue(kindText);
    if (!kind)
        throw JSONError(JSONError::Kind::dataCorrupted, "NeedsHumanSignal.kind: unknown kind \"" + kindText + "\"");
    signal.kind = *kind;
    signal.q = reader.requiredString("q");
    signal.header = reader.optionalString("header");
    if (const JSONValue::Array *options = reader.optionalArray("options")) {
        std::vector<std::string> labels;
        labels.reserve(options->size());
        for (const JSONValue &option : *options) {
            const std::string *label = option.stringValue();
            // One bad option rejects the whole record; skipping it would shift the positions that
            // `rec` counts.
            if (label == nullptr)
                throw JSONError(JSONError::Kind::typeMismatch, "NeedsHumanSignal.options: expected strings");
            labels.push_back(*label);
        }
        // Set only when the member is present, so an absent list and an empty one stay distinct,
        // and encode() keeps them apart.
        signal.options = std::move(labels);
    }
    signal.rec = reader.optionalInt("rec");
    signal.since = reader.requiredNumber("since");
    signal.onBehalfOf = reader.optionalString("onBehalfOf");
    signal.pane = reader.optionalString("pane");
    if (const JSONValue *floor = reader.optionalValue("floor"))
        signal.floor = Floor::decode(*floor);
    return signal;
}

// Optional members that are not set are left out, not written as null.
JSONValue NeedsHumanSignal::encode() const
{
    JSONValue::Object object;
    object.emplace("v", v);
    object.emplace("id", id);
    object.emplace("kind", rawValue(kind));
    object.emplace("q", q);
    if (header)
        object.emplace("header", *header);
    if (options) {
        JSONValue::Array labels(options->begin(), options->end());
        object.emplace("options", std::move(labels));
    }
    if (rec)
        object.emplace("rec", *rec);
    object.emplace("since", JSONValue::number(since));
    if (onBehalfOf)
        object.emplace("onBehalfOf", *onBehalfOf);
    if (pane)
        object.emplace("pane", *pane);
    if (floor)
        object.emplace("floor", floor->encode());
    return JSONValue(std::move(object));
}

std::optional<NeedsHumanSignal::Kind> NeedsHumanSignal::kindFromRawValue(std::string_view text)
{
    // A new kind has to be added to this list as well as to rawValue(), or it would be written by
    // encode() and refused by decode().
    for (const Kind kind : {Kind::question, Kind::approval, Kind::escalation}) {
        if (rawValue(kind) == text)
            return kind;
    }
    return std::nullopt;
}

std::string_view rawValue(NeedsHumanSignal::Kind kind)
{
    switch (kind) {
    case NeedsHumanSignal::Kind::question: return "question";
    case NeedsHumanSignal::Kind::approval: return "approval";
    case NeedsHumanSignal::Kind::escalation: return "escalation";
    }
    return "question";
}

} // namespace velquin
