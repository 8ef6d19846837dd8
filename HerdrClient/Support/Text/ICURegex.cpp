/*
 * Runs ICU regular expressions over UTF-8 text and reports results as byte ranges of the caller's
 * own string. The pattern is compiled once in the ICURegex constructor; a search, test or
 * replacement then builds a MatchRun on the stack, which converts the text to UTF-16, sets a
 * deadline and steps an ICU matcher through it. Match positions go back through UTF16Text's offset
 * table, and matched text is cut from the original bytes rather than converted back. MatchRun
 * turns an ICU error met while finding into a RegexError, so a time-out cannot pass for a missing
 * match.
 */
#include "HerdrClient/Support/Text/ICURegex.h"

#include "HerdrClient/Support/Text/UTF8.h"

#include <unicode/parseerr.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

namespace velquin::text {

namespace {

using Clock = std::chrono::steady_clock;

// ICU lengths and indices are signed 32-bit, so the pattern and the searched text are measured
// against this before their sizes are cast.
constexpr std::size_t maxICULength = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());

std::string describe(RegexError::Kind kind, const std::string &pattern, const std::string &detail)
{
    switch (kind) {
    case RegexError::Kind::invalidPattern: return "Invalid regular expression \"" + pattern + "\": " + detail;
    case RegexError::Kind::invalidReplacement:
        return "Invalid replacement for regular expression \"" + pattern + "\": " + detail;
    case RegexError::Kind::timedOut: return "Regular expression \"" + pattern + "\" ran past its time limit: " + detail;
    case RegexError::Kind::matchFailed: break;
    }
    return "Regular expression \"" + pattern + "\" failed: " + detail;
}

// The UTF-16 form that ICU's matcher needs, and the UTF-8 byte offset of every UTF-16 index,
// so that match positions lead back to the caller's bytes. Ill-formed bytes read as U+FFFD.
class UTF16Text {
public:
    // The size is cast to 32 bits here, so the caller must have bounded it already;
    // MatchRun::checkedSize does so.
    explicit UTF16Text(std::string_view text)
    {
        if (text.empty()) {
            return;
        }
        const auto length = static_cast<std::int32_t>(text.size());
        // The string has no usable content until releaseBuffer hands the buffer back with its
        // final length.
        char16_t *buffer = units_.getBuffer(length);
        if (buffer == nullptr) {
            failed_ = true;
            return;
        }
        if (isASCII(text)) {
            for (std::int32_t index = 0; index < length; ++index) {
                buffer[index] = static_cast<char16_t>(text[static_cast<std::size_t>(index)]);
            }
            units_.releaseBuffer(length);
            return;
        }
        // A code point never takes more UTF-16 units than UTF-8 bytes, so the buffer suffices.
        offsets_.reserve(text.size() + 1);
        // Example: "é!" is the bytes C3 A9 21 and two units, so offsets_ becomes [0, 2, 3] and a
        // match on "!" at units 1 to 2 maps to bytes 2 to 3.
        std::int32_t count = 0;
        for (std::size_t offset = 0; offset < text.size();) {
            const DecodedCodePoint decoded = decodeCodePoint(text, offset);
            if (decoded.codePoint < 0x10000) {
                buffer[count++] = static_cast<char16_t>(decoded.codePoint);
                offsets_.push_back(offset);
            } else {
                // Surrogate pair: U+1F44D gives value 0xF44D, hence the units 0xD83D and 0xDC4D.
                // Both get the same byte offset, which keeps offsets_ indexable by unit.
                const char32_t value = decoded.codePoint - 0x10000;
                buffer[count++] = static_cast<char16_t>(0xD800 + (value >> 10));
                buffer[count++] = static_cast<char16_t>(0xDC00 + (value & 0x3FF));
                offsets_.push_back(offset);
                offsets_.push_back(offset);
            }
            offset += decoded.length;
        }
        // A match end is exclusive and may equal the unit count, so the table needs an entry for
        // the end of the text.
        offsets_.push_back(text.size());
        units_.releaseBuffer(count);
    }

    bool failed() const { return failed_; }
    const icu::UnicodeString &units() const { return units_; }

    std::size_t byteOffset(std::int32_t index) const
    {
        const auto position = static_cast<std::size_t>(index);
        return offsets_.empty() ? position : offsets_[position];
    }

private:
    icu::UnicodeString units_;
    std::vector<std::size_t> offsets_; // empty for ASCII text, where offsets are the same
    bool failed_ = false;
};

// Returning 0 makes ICU abandon the match with U_REGEX_STOPPED_BY_CALLER, which MatchRun::fail
// reports as timedOut.
UBool U_CALLCONV stopAtDeadline(const void *context, std::int32_t /*steps*/)
{
    const auto *deadline = static_cast<const Clock::time_point *>(context);
    return Clock::now() < *deadline ? 1 : 0;
}

} // namespace

// Defined here so that the header needs no ICU include. Copies of an ICURegex share one instance.
struct ICURegex::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
};

// The base class is initialized first, so describe reads both strings before they are moved into
// the members.
RegexError::RegexError(Kind kind, std::string pattern, std::string detail)
    : VelquinError(describe(kind, pattern, detail)), kind_(kind), pattern_(std::move(pattern)),
      detail_(std::move(detail))
{
}

std::optional<std::string> RegexMatch::group(std::size_t number) const
{
    if (number >= groups.size()) {
        return std::nullopt;
    }
    return groups[number];
}

// A negative time limit is clamped to zero and so means no limit.
ICURegex::ICURegex(std::string_view pattern, Options options, std::chrono::milliseconds timeLimit)
    : pattern_(pattern), options_(options), timeLimit_(std::max(timeLimit, std::chrono::milliseconds::zero()))
{
    if (pattern.size() > maxICULength) {
        throw RegexError(RegexError::Kind::invalidPattern, pattern_, "pattern too long");
    }
    std::uint32_t flags = 0;
    if (options.caseInsensitive) {
        flags |= UREGEX_CASE_INSENSITIVE;
    }
    if (options.multiline) {
        flags |= UREGEX_MULTILINE;
    }
    if (options.dotAll) {
        flags |= UREGEX_DOTALL;
    }
    const icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<std::int32_t>(pattern.size())));
    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(source, flags, parseError, status));
    if (U_FAILURE(status) || compiled == nullptr) {
        std::string detail = u_errorName(status);
        if (parseError.offset >= 0) {
            detail += " at offset " + std::to_string(parseError.offset);
        }
        throw RegexError(RegexError::Kind::invalidPattern, pattern_, detail);
    }
    compiled_ = std::make_shared<const Compiled>(Compiled{std::move(compiled)});
}

// ICU offers the count on a matcher, so one is made without input just to ask. The whole match is
// not counted: "(a)(b)" gives 2. Zero is also the answer when no matcher can be created.
std::size_t ICURegex::groupCount() const
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->pattern->matcher(status));
    return U_SUCCESS(status) && matcher ? static_cast<std::size_t>(matcher->groupCount()) : 0;
}

namespace {

// One call's matcher over one text, with the call's deadline.
class MatchRun {
public:
    // Keeps a reference to source and a view of text, so both must outlive the run.
    MatchRun(const icu::RegexPattern &pattern, const std::string &source, std::chrono::milliseconds timeLimit,
             std::string_view text)
        : source_(source), timeLimit_(timeLimit), text_(text), input_(checkedSize(text))
    {
        if (input_.failed()) {
            fail(U_MEMORY_ALLOCATION_ERROR);
        }
        UErrorCode status = U_ZERO_ERROR;
        matcher_.reset(pattern.matcher(input_.units(), status));
        check(status);
        if (timeLimit.count() > 0) {
            // ICU calls back about every ten thousand engine steps; quick matches never look at
            // the clock.
            deadline_ = Clock::now() + timeLimit;
            matcher_->setMatchCallback(stopAtDeadline, &deadline_, status);
            check(status);
        }
    }

    // The matcher points at input_ and deadline_ inside this object, so a copied run would refer
    // to the original's members.
    MatchRun(const MatchRun &) = delete;
    MatchRun &operator=(const MatchRun &) = delete;

    // Each call resumes after the previous match. The status is checked before returning because
    // ICU also answers false when it stops on an error.
    bool find()
    {
        UErrorCode status = U_ZERO_ERROR;
        const bool found = matcher_->find(status) != 0;
        check(status);
        return found;
    }

    bool matchesWhole()
    {
        UErrorCode status = U_ZERO_ERROR;
        const bool matched = matcher_->matches(status) != 0;
        check(status);
        return matched;
    }

    // Valid only after find or matchesWhole has returned true.
    RegexMatch currentMatch() const
    {
        UErrorCode status = U_ZERO_ERROR;
        const std::int32_t count = matcher_->groupCount();
        RegexMatch match;
        match.groupRanges.reserve(static_cast<std::size_t>(count) + 1);
        match.groups.reserve(static_cast<std::size_t>(count) + 1);
        for (std::int32_t group = 0; group <= count; ++group) {
            const std::int32_t start = matcher_->start(group, status);
            const std::int32_t end = matcher_->end(group, status);
            // ICU gives -1 for a group that took no part. An empty entry is still added so that
            // index n stays group n: "(a)|(b)" on "b" gives "b", nullopt, "b".
            if (U_FAILURE(status) || start < 0 || end < 0) {
                match.groupRanges.emplace_back();
                match.groups.emplace_back();
                // ICU calls do nothing when handed a failed status, so it is cleared for the next
                // group.
                status = U_ZERO_ERROR;
                continue;
            }
            const TextRange range{input_.byteOffset(start), input_.byteOffset(end)};
            match.groupRanges.emplace_back(range);
            match.groups.emplace_back(text_.substr(range.begin, range.length()));
        }
        return match;
    }

    TextRange currentRange() const
    {
        UErrorCode status = U_ZERO_ERROR;
        const std::int32_t start = matcher_->start(status);
        const std::int32_t end = matcher_->end(status);
        return {input_.byteOffset(start), input_.byteOffset(end)};
    }

    // The replacement for the current match, with groups filled in. ICU only offers this
    // together with the text since the previous match, which is dropped here so that text
    // outside matches can be copied from the original bytes.
    icu::UnicodeString expandedReplacement(const icu::UnicodeString &replacement, std::int32_t previousEnd)
    {
        UErrorCode status = U_ZERO_ERROR;
        const std::int32_t start = matcher_->start(status);
        icu::UnicodeString appended;
        // This also moves ICU's append position to the end of the match, so it has to run once per
        // match, in order.
        matcher_->appendReplacement(appended, replacement, status);
        if (U_FAILURE(status)) {
            throw RegexError(RegexError::Kind::invalidReplacement, source_, u_errorName(status));
        }
        // The part to drop is start - previousEnd units long. Replacing X by "--" in "aXbX", the
        // second match has start 3 and previousEnd 2, so appended is "b--" and one unit goes.
        return icu::UnicodeString(appended, start - previousEnd);
    }

    // In UTF-16 units, unlike currentRange, because expandedReplacement subtracts it from an ICU
    // index.
    std::int32_t currentEndIndex() const
    {
        UErrorCode status = U_ZERO_ERROR;
        return matcher_->end(status);
    }

private:
    // Runs inside the initializer of input_, so an oversized text is refused before UTF16Text
    // casts its size.
    std::string_view checkedSize(std::string_view text) const
    {
        if (text.size() > maxICULength) {
            fail(U_INPUT_TOO_LONG_ERROR);
        }
        return text;
    }

    [[noreturn]] void fail(UErrorCode status) const
    {
        if (status == U_REGEX_TIME_OUT || status == U_REGEX_STOPPED_BY_CALLER) {
            throw RegexError(RegexError::Kind::timedOut, source_, std::to_string(timeLimit_.count()) + " ms");
        }
        throw RegexError(RegexError::Kind::matchFailed, source_, u_errorName(status));
    }

    void check(UErrorCode status) const
    {
        if (U_FAILURE(status)) {
            fail(status);
        }
    }

    // source_ and timeLimit_ must stay declared before input_: checkedSize can call fail, which
    // reads them, while input_ is still being initialized.
    const std::string &source_;
    std::chrono::milliseconds timeLimit_;
    std::string_view text_;
    UTF16Text input_;
    Clock::time_point deadline_{};
    // Declared after input_ and deadline_ so that it is destroyed before the data it points at.
    std::unique_ptr<icu::RegexMatcher> matcher_;
};

} // namespace

std::optional<RegexMatch> ICURegex::search(std::string_view text) const
{
    MatchRun run(*compiled_->pattern, pattern_, timeLimit_, text);
    if (!run.find()) {
        return std::nullopt;
    }
    return run.currentMatch();
}

bool ICURegex::containsMatch(std::string_view text) const
{
    MatchRun run(*compiled_->pattern, pattern_, timeLimit_, text);
    return run.find();
}

bool ICURegex::matches(std::string_view text) const
{
    MatchRun run(*compiled_->pattern, pattern_, timeLimit_, text);
    return run.matchesWhole();
}

// The finds share the run's one deadline; an error part way throws and discards the matches
// gathered so far.
std::vector<RegexMatch> ICURegex::findAll(std::string_view text) const
{
    MatchRun run(*compiled_->pattern, pattern_, timeLimit_, text);
    std::vector<RegexMatch> result;
    while (run.find()) {
        result.push_back(run.currentMatch());
    }
    return result;
}

// Two cursors move together: copiedUpTo in bytes of text, previousEnd in UTF-16 units. With "\d+"
// and "<$0>", "a1b22" is built as "a", "<1>", "b", "<22>".
std::string ICURegex::replaceAll(std::string_view text, std::string_view replacement) const
{
    MatchRun run(*compiled_->pattern, pattern_, timeLimit_, text);
    const icu::UnicodeString replacementUnits = icu::UnicodeString::fromUTF8(
        icu::StringPiece(replacement.data(), static_cast<std::int32_t>(replacement.size())));
    std::string result;
    std::size_t copiedUpTo = 0;
    std::int32_t previousEnd = 0;
    while (run.find()) {
        const TextRange range = run.currentRange();
        result.append(text.substr(copiedUpTo, range.begin - copiedUpTo));
        run.expandedReplacement(replacementUnits, previousEnd).toUTF8String(result);
        copiedUpTo = range.end;
        previousEnd = run.currentEndIndex();
    }
    // The tail after the last match, or the whole text when nothing matched.
    result.append(text.substr(copiedUpTo));
    return result;
}

} // namespace velquin::text
