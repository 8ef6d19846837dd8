// The pi extension operations of the onboarding model: install, replace with a backup, remove, and
// compare the person's file with the shipped one. Each ends by reading the status afresh, so what
// the hookups step shows is always what is on disk.

#include "HerdrClient/Sessions/CommandRunning.h"
#include "HerdrClient/Support/Async/Detach.h"
#include "HerdrClient/Support/VelquinError.h"
#include "VelquinApp/Onboarding/OnboardingComparison.h"
#include "VelquinApp/Onboarding/OnboardingModel.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace velquin {

namespace {

// Runs on the model's pool.
OnboardingComparison::Result compareOnPool(std::shared_ptr<CommandRunning> runner, std::string diffProgram,
                                           std::string personsFile, std::string bundled,
                                           std::string runtimeFolder) noexcept
{
    return OnboardingComparison::compare(*runner, diffProgram, personsFile, bundled, runtimeFolder,
                                         OnboardingModel::comparisonTimeLimit, OnboardingModel::comparisonShownBytes);
}

} // namespace

void OnboardingModel::installExtension(bool replacing)
{
    if (!m_services.installer)
        return;
    try {
        m_services.installer->install(replacing);
        assign(m_extensionError, std::optional<std::string>(), &OnboardingModel::extensionErrorChanged);
        setMark(SetupStep::hookups, std::nullopt);
    } catch (const PiExtensionInstalling::Failure &failure) {
        assign(m_extensionError, std::optional<std::string>(failure.userMessage()),
               &OnboardingModel::extensionErrorChanged);
        // Only a failed write is the step's own trouble; a refusal is answered by the step's choices.
        if (failure.kind == PiExtensionInstalling::Failure::Kind::writeFailed)
            setMark(SetupStep::hookups, StepMark::warn);
    } catch (const std::exception &error) {
        assign(m_extensionError, std::optional<std::string>(userMessage(error)),
               &OnboardingModel::extensionErrorChanged);
    }
    assign(m_extensionStatus, m_services.installer->status(), &OnboardingModel::extensionStatusChanged);
}

void OnboardingModel::removeExtension()
{
    if (!m_services.installer)
        return;
    try {
        m_services.installer->uninstall();
        assign(m_extensionError, std::optional<std::string>(), &OnboardingModel::extensionErrorChanged);
    } catch (const std::exception &error) {
        assign(m_extensionError, std::optional<std::string>(userMessage(error)),
               &OnboardingModel::extensionErrorChanged);
    }
    assign(m_extensionStatus, m_services.installer->status(), &OnboardingModel::extensionStatusChanged);
}

void OnboardingModel::showDifference()
{
    if (!m_services.installer)
        return;
    // The person's file sits where ours would: the path of a `different` status, else our name.
    std::string personsFile = m_extensionStatus.kind == PiExtensionInstalling::Status::Kind::different
                                  ? m_extensionStatus.path
                                  : m_services.installer->plan().path;
    const std::uint64_t generation = ++m_comparisonGeneration;
    detach(comparison(QPointer<OnboardingModel>(this), m_pool, m_services.commandRunner, m_services.diffProgram,
                      std::move(personsFile), m_services.installer->bundled(),
                      OnboardingComparison::runtimeFolderFor(m_services.environment), generation),
           "Comparing the pi extension files");
}

Task<> OnboardingModel::comparison(QPointer<OnboardingModel> self, std::shared_ptr<QThreadPool> pool,
                                   std::shared_ptr<CommandRunning> runner, std::string diffProgram,
                                   std::string personsFile, std::string bundled, std::string runtimeFolder,
                                   std::uint64_t generation)
{
    QFuture<OnboardingComparison::Result> pending =
        QtConcurrent::run(pool.get(), &compareOnPool, std::move(runner), std::move(diffProgram), std::move(personsFile),
                          std::move(bundled), std::move(runtimeFolder));
    OnboardingComparison::Result result = co_await pending;
    // Gone or superseded: its files go, nothing is shown.
    if (!self || generation != self->m_comparisonGeneration) {
        OnboardingComparison::discard(result.folder);
        co_return;
    }
    OnboardingComparison::discard(self->m_comparisonFolder);
    self->m_comparisonFolder = std::move(result.folder);
    ViewerDocument document{std::string(comparisonTitle), std::move(result.text)};
    self->assign(self->m_viewerDocument, std::optional<ViewerDocument>(std::move(document)),
                 &OnboardingModel::viewerDocumentChanged);
}

} // namespace velquin
