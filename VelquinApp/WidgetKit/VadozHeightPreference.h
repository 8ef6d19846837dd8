#pragma once

#include <map>

namespace velquin {

// The measured regions of the expanded vadoz.
enum class VadozMeasuredRegion { overviewContent, focusedContent, actionShelf };

// Heights reported by the views of the expanded vadoz, merged by region: the tallest report wins,
// and a region reported only with negative heights ends at 0.
struct VadozHeightPreferenceKey {
    using Value = std::map<VadozMeasuredRegion, double>;
    static void reduce(Value &accumulated, const Value &next);
};

} // namespace velquin
