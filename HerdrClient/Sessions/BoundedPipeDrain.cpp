/*
 * Trims on each append, so the kept tail never exceeds the cap.
 */
#include "HerdrClient/Sessions/BoundedPipeDrain.h"

namespace velquin {

void BoundedPipeDrain::append(std::string_view bytes)
{
    if (bytes.size() >= m_maximumBytes) {
        m_captured.assign(bytes.substr(bytes.size() - m_maximumBytes));
        return;
    }
    m_captured.append(bytes);
    // With a cap of 4, "abc" then "de" leaves "bcde".
    if (m_captured.size() > m_maximumBytes)
        m_captured.erase(0, m_captured.size() - m_maximumBytes);
}

} // namespace velquin
