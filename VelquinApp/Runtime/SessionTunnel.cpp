/*
 * Hands the ssh configuration, the fixed back-off and the readiness limit to the wrapped tunnel.
 */
#include "VelquinApp/Runtime/SessionTunnel.h"

#include <utility>

namespace velquin {

SSHSessionTunnel::SSHSessionTunnel(SSHTunnel::Configuration configuration, std::optional<std::string> sshPath)
    : m_tunnel(std::move(configuration), std::move(sshPath), backoff, readinessTimeout)
{
}

} // namespace velquin
