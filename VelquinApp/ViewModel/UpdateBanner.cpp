#include "VelquinApp/ViewModel/UpdateBanner.h"

#include "Platform/Desktop/ClipboardWriting.h"
#include "Platform/Desktop/URLOpening.h"
#include "VelquinApp/UpdateFeed/NoticeBannerActions.h"
#include "VelquinApp/UpdateFeed/UpdateChecking.h"
#include "VelquinApp/ViewModel/ObservableWrites.h"

namespace velquin {

UpdateBanner::UpdateBanner(Context &context, std::shared_ptr<ClipboardWriting> clipboard,
                           std::shared_ptr<URLOpening> urlOpener)
    : m_context(context), m_clipboard(std::move(clipboard)), m_urlOpener(std::move(urlOpener))
{
}

void UpdateBanner::setUpdateCommandCopied(bool copied)
{
    if (assignIfChanged(m_updateCommandCopied, copied))
        m_context.updateBannerChanged();
}

std::optional<UpdateManifest> UpdateBanner::pendingUpdate() const
{
    const UpdateChecking *checker = m_context.updateChecker();
    if (!checker)
        return std::nullopt;
    const UpdateState state = checker->state();
    if (const UpdateManifest *manifest = state.manifest())
        return *manifest;
    return std::nullopt;
}

std::optional<UpdateAdvice::Guidance> UpdateBanner::updateAdvice() const
{
    const UpdateChecking *checker = m_context.updateChecker();
    return checker ? checker->advice() : std::nullopt;
}

void UpdateBanner::copyUpdateCommand()
{
    const std::optional<UpdateAdvice::Guidance> advice = updateAdvice();
    if (!advice || !advice->command)
        return;
    if (m_clipboard)
        m_clipboard->setText(*advice->command);
    setUpdateCommandCopied(true);
}

void UpdateBanner::openUpdateLink()
{
    const std::optional<UpdateAdvice::Guidance> advice = updateAdvice();
    if (advice && m_urlOpener && NoticeBannerActions::updateLinkOpens(advice->primaryLink))
        (void)m_urlOpener->openURL(advice->primaryLink);
}

void UpdateBanner::skipPendingUpdate()
{
    if (UpdateChecking *checker = m_context.updateChecker())
        checker->skipPendingUpdate();
}

} // namespace velquin
