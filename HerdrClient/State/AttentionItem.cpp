/*
 * Builds attention items and converts their phase to and from text; parsing compares against
 * rawValue, so both directions share one spelling.
 */
#include "HerdrClient/State/AttentionItem.h"

#include <utility>

namespace velquin {

AttentionItem::AttentionItem(std::string id, std::string paneID, std::string rootPaneID, Reason reason, TimePoint since,
                             Phase phase, std::optional<TimePoint> firstSeen)
    : m_id(std::move(id)), m_paneID(std::move(paneID)), m_rootPaneID(std::move(rootPaneID)),
      m_reason(std::move(reason)), m_since(since), m_phase(phase), m_firstSeen(firstSeen)
{
}

std::optional<AttentionItem::Phase> AttentionItem::phaseFromRawValue(std::string_view text)
{
    // A phase left out of this list would never parse, even if rawValue spells it.
    for (const Phase phase : {Phase::grace, Phase::alerted}) {
        if (rawValue(phase) == text)
            return phase;
    }
    return std::nullopt;
}

std::string_view rawValue(AttentionItem::Phase phase)
{
    switch (phase) {
    case AttentionItem::Phase::grace: return "grace";
    case AttentionItem::Phase::alerted: return "alerted";
    }
    // Reached only by a value that is neither enumerator.
    return "grace";
}

} // namespace velquin
