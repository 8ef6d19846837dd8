#include "VelquinApp/ViewModel/RecommendedChoiceOrder.h"

#include "HerdrClient/Support/Text/CaseMapping.h"
#include "HerdrClient/Support/Text/Trimming.h"

namespace velquin {

namespace {

std::string withoutEvery(std::string text, std::string_view needle)
{
    while (const auto found = text::findIgnoringCase(text, needle))
        text.erase(found->begin, found->length());
    return text;
}

} // namespace

RecommendedChoiceOrder::RecommendedChoiceOrder(const std::vector<InteractionChoice> &choices,
                                               const std::optional<NeedsHumanSignal> &signal)
{
    std::vector<std::int64_t> options;
    for (std::size_t index = 0; index < choices.size(); ++index) {
        if (choices[index].kind == InteractionChoiceKind::option)
            options.push_back(static_cast<std::int64_t>(index));
    }
    for (const std::int64_t index : options) {
        if (text::containsIgnoringCase(choices[static_cast<std::size_t>(index)].label, marker)) {
            recommended = index;
            break;
        }
    }
    if (!recommended && signal && signal->rec && signal->options && *signal->rec >= 0 &&
        static_cast<std::size_t>(*signal->rec) < signal->options->size()) {
        const std::string &wanted = (*signal->options)[static_cast<std::size_t>(*signal->rec)];
        for (const std::int64_t index : options) {
            if (choices[static_cast<std::size_t>(index)].label == wanted) {
                recommended = index;
                break;
            }
        }
    }
    if (!recommended) {
        order = std::move(options);
        return;
    }
    order.push_back(*recommended);
    for (const std::int64_t index : options) {
        if (index != *recommended)
            order.push_back(index);
    }
}

std::string RecommendedChoiceOrder::displayLabel(std::string_view label)
{
    std::string text = withoutEvery(std::string(label), " (Recommended)");
    text = withoutEvery(std::move(text), marker);
    return text::trimmedSpaceTab(text);
}

} // namespace velquin
