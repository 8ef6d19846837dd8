#pragma once

namespace velquin {

// Who opened the vadoz: an alert (automatic) or the user (manual).
enum class VadozExpansionOrigin { automatic, manual };

} // namespace velquin
