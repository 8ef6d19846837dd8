#pragma once

#include "HerdrClient/PaneActivity/PaneActivitySnapshot.h"
#include "HerdrClient/PaneActivity/PaneActivityState.h"
#include "HerdrClient/Support/Async/Clock.h"
#include "HerdrClient/Support/Async/Task.h"

#include <QObject>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

class IdlePromptSending;
class RecentOutputProviding;

// Keeps, for the panes of one herdr session, the recent-output preview of the selected working
// pane and the new-task draft of idle panes. It follows the selection it is given, re-reads the
// selected pane when herdr's revision moved or on every N-th counting pass, and drops every
// result that a newer selection, pane list or request has overtaken.
//
// Main thread only. It starts nothing by itself: reads happen inside reconcile() and
// refreshSelectedOutput(), sends inside sendPrompt(). No operation throws; failures land in the
// states. `statesChanged` is emitted only when an entry of states() really changed.
class PaneActivityCoordinator : public QObject {
    Q_OBJECT

public:
    // `fallbackPollInterval` below 1 becomes 1; a null clock means the system clock.
    PaneActivityCoordinator(std::shared_ptr<RecentOutputProviding> outputProvider,
                            std::shared_ptr<IdlePromptSending> promptSender, std::int64_t fallbackPollInterval,
                            std::shared_ptr<const Clock> clock = nullptr, QObject *parent = nullptr);
    ~PaneActivityCoordinator() override;

    static constexpr std::string_view noLongerIdleRefusal = "This agent is no longer idle. Nothing was sent.";

    const std::map<std::string, PaneActivityState, std::less<>> &states() const { return m_states; }
    std::optional<PaneActivityState> state(std::string_view paneID) const;
    std::optional<PaneActivityState> selectedState() const;

    // Brings the coordinator up to date with the session's panes (unique ids) and the selection,
    // and reads the selected working pane when due. Holds the selected pane id when fresh output
    // was stored during this call. A counting pass advances the fallback cadence.
    [[nodiscard]] Task<std::vector<std::string>> reconcile(std::vector<PaneActivitySnapshot> panes,
                                                           std::optional<std::string> selectedPaneID,
                                                           bool countsTowardFallbackCadence);
    // Reads the selected working pane now, whatever its revision; true when fresh output was stored.
    [[nodiscard]] Task<bool> refreshSelectedOutput();
    // Forgets the selection and abandons its read; states stay.
    void clearSelection();

    std::string promptDraft(std::string_view paneID) const;
    // Stores the draft of a known pane unchanged and clears its prompt error.
    void setPromptDraft(std::string text, std::string paneID);
    // Sends the trimmed draft of an idle pane as a new task; true when the sender reported success.
    [[nodiscard]] Task<bool> sendPrompt(std::string paneID);

    std::int64_t fallbackPollInterval() const { return m_fallbackPollInterval; }
    std::int64_t pollIndex() const { return m_pollIndex; }
    const std::optional<std::string> &selectedPaneID() const { return m_selectedPaneID; }

Q_SIGNALS:
    void statesChanged();

private:
    [[nodiscard]] Task<bool> refreshOutput(std::string paneID);
    void ensureState(const std::string &paneID);
    void write(PaneActivityState state);
    void removeState(const std::string &paneID);
    void setPromptError(std::string text, const std::string &paneID);
    // Abandons the pane's read in flight and shows it as not reading.
    void abandonRead(const std::string &paneID);
    std::uint64_t drawGeneration();
    static bool holds(const std::map<std::string, std::uint64_t, std::less<>> &generations, const std::string &paneID,
                      std::uint64_t generation);
    const PaneActivitySnapshot *known(std::string_view paneID) const;

    std::map<std::string, PaneActivityState, std::less<>> m_states;
    std::shared_ptr<RecentOutputProviding> m_outputProvider;
    std::shared_ptr<IdlePromptSending> m_promptSender;
    std::int64_t m_fallbackPollInterval;
    std::shared_ptr<const Clock> m_clock;
    std::map<std::string, PaneActivitySnapshot, std::less<>> m_knownPanes;
    std::optional<std::string> m_selectedPaneID;
    std::int64_t m_pollIndex = 0;
    std::uint64_t m_nextGeneration = 0;
    std::map<std::string, std::uint64_t, std::less<>> m_outputGenerations;
    std::map<std::string, std::uint64_t, std::less<>> m_promptGenerations;
};

} // namespace velquin
