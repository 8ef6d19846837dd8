/*
 * Translates between two parallel sets of types: calls go to the wrapped installer, and its
 * statuses, plans and failures are converted on the way back. The helpers in the unnamed namespace
 * convert single values and plans, and statusFrom() and failureFrom() build on them. No result is
 * kept here, so status() and plan() ask the installer on each call.
 */
#include "VelquinApp/Shell/PiExtensionInstallerAdapter.h"

#include "HerdrClient/State/PiAgentFolders.h"

#include <algorithm>
#include <limits>

namespace velquin {

namespace {

PiExtensionInstalling::Status::Kind kindFrom(PiExtensionInstaller::Status::Kind kind)
{
    using Kind = PiExtensionInstalling::Status::Kind;
    // Written without a default, so that a compiler with switch warnings can point out a kind
    // added later.
    switch (kind) {
    case PiExtensionInstaller::Status::Kind::installed: return Kind::installed;
    case PiExtensionInstaller::Status::Kind::harness: return Kind::harness;
    case PiExtensionInstaller::Status::Kind::different: return Kind::different;
    case PiExtensionInstaller::Status::Kind::piMissing: return Kind::piMissing;
    case PiExtensionInstaller::Status::Kind::notInstalled: return Kind::notInstalled;
    }
    // Reached only by a value outside the enumerators, which is reported as not installed.
    return Kind::notInstalled;
}

PiExtensionInstalling::Failure::Kind kindFrom(PiExtensionInstaller::Failure::Kind kind)
{
    using Kind = PiExtensionInstalling::Failure::Kind;
    switch (kind) {
    case PiExtensionInstaller::Failure::Kind::harnessCopyActive: return Kind::harnessCopyActive;
    case PiExtensionInstaller::Failure::Kind::differentFileExists: return Kind::differentFileExists;
    case PiExtensionInstaller::Failure::Kind::notOurs: return Kind::notOurs;
    case PiExtensionInstaller::Failure::Kind::writeFailed: return Kind::writeFailed;
    case PiExtensionInstaller::Failure::Kind::piMissing: return Kind::piMissing;
    }
    // A value outside the enumerators counts as a failed write.
    return Kind::writeFailed;
}

std::int64_t sizeFrom(std::uint64_t size)
{
    // Sizes above the signed maximum are capped, not wrapped: 2^63 becomes 2^63 - 1 instead of a
    // negative number.
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(std::min(size, largest));
}

PiExtensionInstalling::Plan planFrom(const PiExtensionInstaller::Plan &plan)
{
    return {plan.path.string(), sizeFrom(plan.size), plan.sha256};
}

} // namespace

PiExtensionInstallerAdapter::PiExtensionInstallerAdapter(PiExtensionInstaller installer)
    : m_installer(std::move(installer))
{
}

std::shared_ptr<PiExtensionInstalling>
PiExtensionInstallerAdapter::forShippedFile(const std::filesystem::path &bundledPath,
                                            const SocketPath::Environment &environment)
{
    // This first installer serves only to load the shipped file; its content and path are then
    // handed to a second one aimed at the right folder.
    const std::optional<PiExtensionInstaller> shipped = PiExtensionInstaller::forShippedFile(bundledPath);
    if (!shipped)
        return nullptr;
    // pi's folder as this run's environment names it, not necessarily the process's own.
    PiExtensionInstaller installer(PiAgentFolders::agentDirectory(environment, SocketPath::homeFolder()),
                                   shipped->bundled(), shipped->bundledPath());
    return std::make_shared<PiExtensionInstallerAdapter>(std::move(installer));
}

PiExtensionInstalling::Status PiExtensionInstallerAdapter::statusFrom(const PiExtensionInstaller::Status &status)
{
    Status converted;
    converted.kind = kindFrom(status.kind);
    converted.path = status.path.string();
    // The converted resolvedPath stays at its default when the installer reports none.
    if (status.resolvedPath)
        converted.resolvedPath = status.resolvedPath->string();
    converted.alsoAppCopy = status.alsoAppCopy;
    converted.size = sizeFrom(status.size);
    converted.modified = status.modified;
    return converted;
}

PiExtensionInstalling::Failure PiExtensionInstallerAdapter::failureFrom(const PiExtensionInstaller::Failure &failure)
{
    return Failure(kindFrom(failure.kind), failure.userMessage());
}

PiExtensionInstalling::Status PiExtensionInstallerAdapter::status() const { return statusFrom(m_installer.status()); }

PiExtensionInstalling::Plan PiExtensionInstallerAdapter::plan() const { return planFrom(m_installer.plan()); }

PiExtensionInstalling::Plan PiExtensionInstallerAdapter::install(bool replacing)
{
    // Callers know just the interface's Failure, so the installer's own type is caught and thrown
    // again in converted form. Other exceptions, such as std::bad_alloc, pass through unchanged.
    try {
        return planFrom(m_installer.install(replacing));
    } catch (const PiExtensionInstaller::Failure &failure) {
        throw failureFrom(failure);
    }
}

void PiExtensionInstallerAdapter::uninstall()
{
    // Failures are translated as in install().
    try {
        m_installer.uninstall();
    } catch (const PiExtensionInstaller::Failure &failure) {
        throw failureFrom(failure);
    }
}

} // namespace velquin
