#pragma once

#include "HerdrClient/Support/Text/TextRange.h"
#include "HerdrClient/Support/VelquinError.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin::text {

// Failures of compiling or running a regular expression. A time-out (or a match that runs out
// of backtracking memory) is reported, never taken as "no match", so that a caller guarding
// something can fail closed.
class RegexError : public VelquinError {
public:
    enum class Kind {
        invalidPattern,     // the pattern does not compile
        invalidReplacement, // a replacement names a group the pattern lacks, or ends in "$"
        timedOut,           // the call ran past its time limit
        matchFailed,        // ICU gave up otherwise (backtracking stack, memory, text over 2 GiB)
    };

    RegexError(Kind kind, std::string pattern, std::string detail);

    Kind kind() const { return kind_; }
    const std::string &pattern() const { return pattern_; }
    const std::string &detail() const { return detail_; }

private:
    Kind kind_;
    std::string pattern_;
    std::string detail_;
};

// One match. Index 0 is the whole match, index n capture group n; a group that took no part in
// the match is nullopt. Ranges are byte offsets into the searched UTF-8 text, and the texts are
// exactly those bytes.
struct RegexMatch {
    std::vector<std::optional<TextRange>> groupRanges;
    std::vector<std::optional<std::string>> groups;

    TextRange range() const { return *groupRanges.front(); }
    const std::string &text() const { return *groups.front(); }
    // The text of group `number`; nullopt when it took no part or the pattern has no such group.
    std::optional<std::string> group(std::size_t number) const;
};

struct RegexOptions {
    bool caseInsensitive = false; // full Unicode case folding, so "É" matches "é"
    bool multiline = false;       // "^" and "$" also match at line ends
    bool dotAll = false;          // "." also matches line terminators
};

// A compiled regular expression in ICU syntax over UTF-8 text. Immutable and cheap to copy;
// one value may be used from several threads at once (each call runs its own matcher).
class ICURegex {
public:
    using Options = RegexOptions;

    // Wall-clock limit on each call (search, matches, findAll, replaceAll); past it the call
    // throws RegexError::Kind::timedOut. Zero means no limit.
    static constexpr std::chrono::milliseconds defaultTimeLimit{200};

    // Throws RegexError (invalidPattern) when the pattern does not compile.
    explicit ICURegex(std::string_view pattern, Options options = {},
                      std::chrono::milliseconds timeLimit = defaultTimeLimit);

    const std::string &pattern() const { return pattern_; }
    Options options() const { return options_; }
    std::chrono::milliseconds timeLimit() const { return timeLimit_; }
    std::size_t groupCount() const;

    // The first match anywhere in the text.
    std::optional<RegexMatch> search(std::string_view text) const;

    // True when some part of the text matches.
    bool containsMatch(std::string_view text) const;

    // True when the whole text matches.
    bool matches(std::string_view text) const;

    // Every match, left to right, without overlaps; an empty match moves on by one code point.
    std::vector<RegexMatch> findAll(std::string_view text) const;

    // Every match replaced by `replacement`, in which "$n" is group n and "\" quotes the next
    // character. Text between matches is kept byte for byte.
    std::string replaceAll(std::string_view text, std::string_view replacement) const;

private:
    struct Compiled;

    std::string pattern_;
    Options options_;
    std::chrono::milliseconds timeLimit_;
    std::shared_ptr<const Compiled> compiled_;
};

} // namespace velquin::text
