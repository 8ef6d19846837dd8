#pragma once

#include "HerdrClient/Protocol/SocketPath.h"
#include "VelquinApp/Onboarding/PiExtensionInstalling.h"
#include "VelquinPiExtension/PiExtensionInstaller.h"

#include <filesystem>
#include <memory>

namespace velquin {

// The onboarding model's installer interface over the real installer: paths as text, refusals and
// failed writes as the interface's failures with the installer's own sentences.
class PiExtensionInstallerAdapter final : public PiExtensionInstalling {
public:
    explicit PiExtensionInstallerAdapter(PiExtensionInstaller installer);

    // The installer for the shipped file at `bundledPath` and pi's agent folder as `environment`
    // names it; none when the shipped file cannot be read.
    static std::shared_ptr<PiExtensionInstalling> forShippedFile(const std::filesystem::path &bundledPath,
                                                                 const SocketPath::Environment &environment);

    static Status statusFrom(const PiExtensionInstaller::Status &status);
    static Failure failureFrom(const PiExtensionInstaller::Failure &failure);

    Status status() const override;
    Plan plan() const override;
    Plan install(bool replacing) override;
    void uninstall() override;
    const std::string &bundled() const override { return m_installer.bundled(); }
    const std::string &bundledPath() const override { return m_installer.bundledPath(); }

    const PiExtensionInstaller &installer() const { return m_installer; }

private:
    PiExtensionInstaller m_installer;
};

} // namespace velquin
