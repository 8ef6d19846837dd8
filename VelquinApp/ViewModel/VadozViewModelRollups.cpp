#include "VelquinApp/ViewModel/VadozViewModel.h"

namespace velquin {

SessionRuntime::Connection VadozViewModel::connection() const { return SessionRuntime::Connection::connecting; }
RollupStatus VadozViewModel::overallStatus() const { return RollupStatus::unknown; }
std::int64_t VadozViewModel::agentCount() const { return 0; }
CompactSignalSnapshot VadozViewModel::compactSignalSnapshot() const { return {}; }
std::optional<std::string> VadozViewModel::lastError() const { return std::nullopt; }
void VadozViewModel::setLastError(std::optional<std::string>) {}
std::string VadozViewModel::notificationAuthorizationSummary() const { return "Unavailable"; }
void VadozViewModel::openNotificationSettings() {}
std::optional<UpdateManifest> VadozViewModel::pendingUpdate() const { return std::nullopt; }
void VadozViewModel::copyUpdateCommand() {}
void VadozViewModel::openUpdateLink() {}

} // namespace velquin
