#pragma once

#include "VelquinApp/UpdateFeed/UpdateAdvice.h"
#include "VelquinApp/UpdateFeed/UpdateManifest.h"

#include <memory>
#include <optional>

namespace velquin {

class ClipboardWriting;
class URLOpening;
class UpdateChecking;

// The update banner's side of the model: the pending update and its advice, read from the update
// checker, and what the person did with them.
class UpdateBanner final {
public:
    class Context {
    public:
        // The checker, when one is set.
        virtual UpdateChecking *updateChecker() const = 0;
        // Called after every write that changed whether the command was copied.
        virtual void updateBannerChanged() = 0;

    protected:
        ~Context() = default;
    };

    UpdateBanner(Context &context, std::shared_ptr<ClipboardWriting> clipboard, std::shared_ptr<URLOpening> urlOpener);

    bool updateCommandCopied() const { return m_updateCommandCopied; }
    void setUpdateCommandCopied(bool copied);

    std::optional<UpdateManifest> pendingUpdate() const;
    std::optional<UpdateAdvice::Guidance> updateAdvice() const;
    void copyUpdateCommand();
    // Opens only an https: link.
    void openUpdateLink();
    void skipPendingUpdate();

private:
    Context &m_context;
    std::shared_ptr<ClipboardWriting> m_clipboard;
    std::shared_ptr<URLOpening> m_urlOpener;
    bool m_updateCommandCopied = false;
};

} // namespace velquin
