#pragma once

#include "VelquinApp/ViewModel/VadozFocusContext.h"

#include <optional>

namespace velquin {

// What the vadoz shows: the focused card of one agent, the collapsed pill, or the overview.
class VadozPresentation {
public:
    enum class Case { focused, compact, overview };

    static VadozPresentation focused(VadozFocusContext context) { return VadozPresentation(Case::focused, context); }
    static VadozPresentation compact() { return VadozPresentation(Case::compact, {}); }
    static VadozPresentation overview() { return VadozPresentation(Case::overview, {}); }

    Case presentationCase() const { return m_case; }
    bool isFocused() const { return m_case == Case::focused; }
    bool isCompact() const { return m_case == Case::compact; }
    bool isOverview() const { return m_case == Case::overview; }
    // Overview or a focused card.
    bool isExpanded() const { return m_case != Case::compact; }
    // The focus context of a focused card; none otherwise.
    std::optional<VadozFocusContext> focusContext() const
    {
        return m_case == Case::focused ? std::optional<VadozFocusContext>(m_context) : std::nullopt;
    }

    // The context takes part only when both are focused.
    friend bool operator==(const VadozPresentation &lhs, const VadozPresentation &rhs)
    {
        return lhs.m_case == rhs.m_case && (lhs.m_case != Case::focused || lhs.m_context == rhs.m_context);
    }

private:
    VadozPresentation(Case presentationCase, VadozFocusContext context) : m_case(presentationCase), m_context(context)
    {
    }

    Case m_case;
    VadozFocusContext m_context;
};

} // namespace velquin
