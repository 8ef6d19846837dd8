#pragma once

#include "HerdrClient/Interaction/DrawnPrompt.h"
#include "HerdrClient/Interaction/InteractionAttentionDisplayModel.h"
#include "HerdrClient/Interaction/InteractionResponseIntent.h"
#include "HerdrClient/Interaction/PaneInteractionState.h"
#include "HerdrClient/Protocol/AgentRef.h"
#include "HerdrClient/Support/Async/Clock.h"
#include "HerdrClient/Support/Async/Task.h"
#include "VelquinApp/Runtime/SessionRegistry.h"
#include "VelquinApp/ViewModel/GoneCard.h"
#include "VelquinApp/ViewModel/SentReceipt.h"
#include "VelquinApp/ViewModel/VadozPresentation.h"

#include <QObject>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace velquin {

// Which agent the vadoz works on: one selection across every runtime, where a newer selection
// overtakes one still waiting on its runtime. Main thread only.
class PaneSelection final : public QObject {
    Q_OBJECT

public:
    // What the selection reads and clears of the rest of the model.
    class Context {
    public:
        virtual SessionRegistry &registry() const = 0;
        virtual SessionRuntime *runtime(const std::string &sessionID) const = 0;
        virtual std::optional<AgentRef> selected() const = 0;
        virtual std::optional<PaneInteractionState> selectedInteractionState() const = 0;
        virtual std::vector<InteractionAttentionDisplayModel> attentionItems(TimePoint now) const = 0;
        virtual TimePoint now() const = 0;
        virtual const VadozPresentation &presentation() const = 0;
        virtual void setPresentation(VadozPresentation presentation) = 0;
        // What leaving a card clears besides the selection.
        virtual void setSentReceipts(std::unordered_map<AgentRef, SentReceipt> receipts) = 0;
        virtual void setChangedUnderYou(std::unordered_map<AgentRef, std::string> notices) = 0;
        virtual void setGoneCard(std::optional<GoneCard> card) = 0;
        virtual void respondToSelectedInteraction(InteractionResponseIntent intent, DrawnPrompt drawn) = 0;

    protected:
        ~Context() = default;
    };

    explicit PaneSelection(Context &context, QObject *parent = nullptr);

    // Clears the card notices and every selection and shows the overview.
    void showOverview();
    // Focuses that agent, or returns to the overview when the person's card of it is the one
    // focused; a card the alert opened on its own and nobody touched yet stays, as the person's.
    void selectPane(AgentRef agent);
    // -1 or +1 through the attention list, wrapping.
    void selectAdjacentPane(int delta);
    void navigateStep(int delta, DrawnPrompt drawn);
    void clearAllSelections();
    // Makes `agent` the only selection among all runtimes. When a newer selection began meanwhile,
    // undoes its own and reports false.
    [[nodiscard]] Task<bool> select(AgentRef agent);
    // select, then the focused card (manual, engaged) unless a newer selection began meanwhile.
    [[nodiscard]] Task<> selectAndFocus(AgentRef agent);

private:
    Context &m_context;
    // Raised by every selection; an older one that completes late undoes itself.
    std::uint64_t m_selectionGeneration = 0;
    // What the newest selection asked for; none after every selection was cleared.
    std::optional<AgentRef> m_selectionTarget;
};

} // namespace velquin
