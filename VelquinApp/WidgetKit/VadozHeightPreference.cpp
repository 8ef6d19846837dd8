/*
 * Merges one map of region heights into another, keeping the larger value per region, so the order
 * of reports does not matter.
 */
#include "VelquinApp/WidgetKit/VadozHeightPreference.h"

#include <algorithm>

namespace velquin {

void VadozHeightPreferenceKey::reduce(Value &accumulated, const Value &next)
{
    for (const auto &[region, height] : next) {
        const auto found = accumulated.find(region);
        const double current = found != accumulated.end() ? found->second : 0.0;
        accumulated[region] = std::max(current, height);
    }
}

} // namespace velquin
