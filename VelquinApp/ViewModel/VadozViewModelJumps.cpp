#include "VelquinApp/ViewModel/VadozViewModel.h"

namespace velquin {

void VadozViewModel::jump(AgentRef) {}
void VadozViewModel::handleNotificationJump(AgentRef) {}
void VadozViewModel::copyJumpAttachCommand() {}
std::optional<JumpNotice> VadozViewModel::jumpNoticeFor(const ActionResult &, const std::optional<std::string> &,
                                                        const SessionDescriptor &, std::optional<JumpNotice> current)
{
    return current;
}
std::string VadozViewModel::jumpFailureMessage(const TerminalPresentationFailure &) { return {}; }
Task<> VadozViewModel::runJump(AgentRef, std::optional<std::string>, std::shared_ptr<TerminalPresenting>) { co_return; }
Task<> VadozViewModel::waitForNotificationSession(AgentRef, std::uint64_t, std::stop_token) { co_return; }
void VadozViewModel::endNotificationWait(const AgentRef &, std::uint64_t) {}
void VadozViewModel::cancelNotificationWaits() {}

} // namespace velquin
