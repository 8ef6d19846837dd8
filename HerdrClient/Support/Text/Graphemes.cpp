#include "HerdrClient/Support/Text/Graphemes.h"

#include "HerdrClient/Support/Text/UTF8.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <cstdint>
#include <limits>

namespace velquin::text {

namespace {

constexpr std::size_t npos = std::string_view::npos;
constexpr std::size_t maxICULength = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());

// Creating a break iterator loads rule data, so each thread keeps one and points it at each new
// text. A walker that starts while the thread's iterator is in use (a visitor that measures
// text itself) works on a clone instead.
struct ThreadBreakIterator {
    std::unique_ptr<icu::BreakIterator> iterator;
    bool inUse = false;
};

ThreadBreakIterator &threadBreakIterator()
{
    thread_local ThreadBreakIterator holder{[] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> created(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) {
            created.reset();
        }
        return created;
    }()};
    return holder;
}

std::int32_t graphemeClusterBreak(char32_t codePoint)
{
    return u_getIntPropertyValue(static_cast<UChar32>(codePoint), UCHAR_GRAPHEME_CLUSTER_BREAK);
}

bool isCRLFAt(std::string_view text, std::size_t offset)
{
    return offset + 1 < text.size() && text[offset] == '\r' && text[offset + 1] == '\n';
}

// Walks the character boundaries of one text. ASCII text, most of any screen, never reaches
// ICU: there every byte is a character except a CR LF pair. Without ICU's break data (a broken
// installation) code points stand in for characters rather than failing.
class BoundaryWalker {
public:
    explicit BoundaryWalker(std::string_view text) : text_(text)
    {
        if (isASCII(text) || text.size() > maxICULength) {
            return;
        }
        ThreadBreakIterator &shared = threadBreakIterator();
        if (shared.iterator == nullptr) {
            return;
        }
        icu::BreakIterator *iterator = nullptr;
        if (shared.inUse) {
            owned_.reset(shared.iterator->clone());
            iterator = owned_.get();
            if (iterator == nullptr) {
                return;
            }
        } else {
            shared.inUse = true;
            borrowed_ = &shared;
            iterator = shared.iterator.get();
        }
        UErrorCode status = U_ZERO_ERROR;
        UText utext = UTEXT_INITIALIZER;
        utext_openUTF8(&utext, text.data(), static_cast<std::int64_t>(text.size()), &status);
        iterator->setText(&utext, status); // keeps its own shallow clone of the UText
        utext_close(&utext);
        if (U_SUCCESS(status)) {
            icu_ = iterator;
        }
    }

    ~BoundaryWalker()
    {
        if (borrowed_ != nullptr) {
            borrowed_->inUse = false;
        }
    }

    BoundaryWalker(const BoundaryWalker &) = delete;
    BoundaryWalker &operator=(const BoundaryWalker &) = delete;

    void toFirst()
    {
        position_ = 0;
        if (icu_ != nullptr) {
            icu_->first();
        }
    }

    void toLast()
    {
        position_ = text_.size();
        if (icu_ != nullptr) {
            icu_->last();
        }
    }

    // The next boundary after the current one, or npos at the end.
    std::size_t next()
    {
        if (icu_ != nullptr) {
            return fromICU(icu_->next());
        }
        if (position_ >= text_.size()) {
            return npos;
        }
        position_ += isCRLFAt(text_, position_) ? 2 : decodeCodePoint(text_, position_).length;
        return position_;
    }

    // The boundary before the current one, or npos at the start.
    std::size_t previous()
    {
        if (icu_ != nullptr) {
            return fromICU(icu_->previous());
        }
        if (position_ == 0) {
            return npos;
        }
        position_ -=
            (position_ >= 2 && isCRLFAt(text_, position_ - 2)) ? 2 : decodeCodePointBefore(text_, position_).length;
        return position_;
    }

    bool isBoundary(std::size_t offset)
    {
        if (offset == 0 || offset == text_.size()) {
            return true;
        }
        if (offset > text_.size()) {
            return false;
        }
        if (icu_ != nullptr) {
            return icu_->isBoundary(static_cast<std::int32_t>(offset)) != 0;
        }
        const auto byte = static_cast<unsigned char>(text_[offset]);
        return (byte & 0xC0) != 0x80 && !isCRLFAt(text_, offset - 1);
    }

private:
    static std::size_t fromICU(std::int32_t boundary)
    {
        return boundary == icu::BreakIterator::DONE ? npos : static_cast<std::size_t>(boundary);
    }

    std::string_view text_;
    icu::BreakIterator *icu_ = nullptr;
    ThreadBreakIterator *borrowed_ = nullptr;
    std::unique_ptr<icu::BreakIterator> owned_;
    std::size_t position_ = 0;
};

// Byte offset of the boundary `count` characters from the start, or npos when the text has
// fewer characters.
std::size_t offsetAfter(BoundaryWalker &walker, std::size_t count)
{
    std::size_t offset = 0;
    for (std::size_t index = 0; index < count; ++index) {
        offset = walker.next();
        if (offset == npos) {
            return npos;
        }
    }
    return offset;
}

} // namespace

std::size_t graphemeCount(std::string_view text)
{
    if (isASCII(text)) {
        std::size_t pairs = 0;
        for (std::size_t offset = text.find("\r\n"); offset != npos; offset = text.find("\r\n", offset + 2)) {
            ++pairs;
        }
        return text.size() - pairs;
    }
    BoundaryWalker walker(text);
    walker.toFirst();
    std::size_t count = 0;
    while (walker.next() != npos) {
        ++count;
    }
    return count;
}

std::string graphemePrefix(std::string_view text, std::size_t count) { return graphemeSlice(text, 0, count); }

std::string graphemeSuffix(std::string_view text, std::size_t count)
{
    BoundaryWalker walker(text);
    walker.toLast();
    std::size_t start = text.size();
    for (std::size_t index = 0; index < count; ++index) {
        const std::size_t boundary = walker.previous();
        if (boundary == npos) {
            break;
        }
        start = boundary;
    }
    return std::string(text.substr(start));
}

std::string graphemeSlice(std::string_view text, std::size_t start, std::size_t length)
{
    BoundaryWalker walker(text);
    walker.toFirst();
    const std::size_t begin = offsetAfter(walker, start);
    if (begin == npos) {
        return {};
    }
    if (length == npos) {
        return std::string(text.substr(begin));
    }
    std::size_t end = begin;
    for (std::size_t index = 0; index < length; ++index) {
        const std::size_t boundary = walker.next();
        if (boundary == npos) {
            break;
        }
        end = boundary;
    }
    return std::string(text.substr(begin, end - begin));
}

std::vector<std::size_t> graphemeBoundaries(std::string_view text)
{
    std::vector<std::size_t> boundaries{0};
    BoundaryWalker walker(text);
    walker.toFirst();
    for (std::size_t boundary = walker.next(); boundary != npos; boundary = walker.next()) {
        boundaries.push_back(boundary);
    }
    return boundaries;
}

std::vector<std::string> graphemes(std::string_view text)
{
    std::vector<std::string> result;
    forEachGrapheme(text, [&result](std::string_view character) {
        result.emplace_back(character);
        return true;
    });
    return result;
}

bool isGraphemeBoundary(std::string_view text, std::size_t offset)
{
    if (offset == 0 || offset == text.size()) {
        return true;
    }
    if (offset > text.size()) {
        return false;
    }
    // Beside an ASCII byte only a few rules can join two characters: CR x LF, Prepend x (not a
    // control), and x (Extend | ZWJ | SpacingMark). Marks and cursor glyphs next to ASCII are
    // the common case on screens, so these are settled without a break iterator.
    const auto before = static_cast<unsigned char>(text[offset - 1]);
    const auto after = static_cast<unsigned char>(text[offset]);
    const auto isControl = [](unsigned char byte) { return byte < 0x20 || byte == 0x7F; };
    if (before < 0x80 && after < 0x80) {
        return !(before == '\r' && after == '\n');
    }
    if (after < 0x80) {
        const char32_t previous = decodeCodePointBefore(text, offset).codePoint;
        return isControl(after) || graphemeClusterBreak(previous) != U_GCB_PREPEND;
    }
    if (before < 0x80 && (after & 0xC0) == 0xC0) {
        if (isControl(before)) {
            return true;
        }
        const std::int32_t next = graphemeClusterBreak(decodeCodePoint(text, offset).codePoint);
        return next != U_GCB_EXTEND && next != U_GCB_ZWJ && next != U_GCB_SPACING_MARK;
    }
    BoundaryWalker walker(text);
    return walker.isBoundary(offset);
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.starts_with(prefix) && isGraphemeBoundary(text, prefix.size());
}

bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.ends_with(suffix) && isGraphemeBoundary(text, text.size() - suffix.size());
}

namespace detail {

void forEachGrapheme(std::string_view text, GraphemeVisitor visit, void *context)
{
    BoundaryWalker walker(text);
    walker.toFirst();
    std::size_t start = 0;
    for (std::size_t boundary = walker.next(); boundary != npos; boundary = walker.next()) {
        if (!visit(context, text.substr(start, boundary - start))) {
            return;
        }
        start = boundary;
    }
}

} // namespace detail

} // namespace velquin::text
