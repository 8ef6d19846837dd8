/*
 * Builds the preference from VELQUIN_REDUCE_MOTION, looked up once at construction.
 */
#include "Platform/Desktop/DesktopReduceMotion.h"

#include <cstdlib>

namespace velquin {

DesktopReduceMotion::DesktopReduceMotion() : m_setting(std::getenv("VELQUIN_REDUCE_MOTION")) {}

} // namespace velquin
