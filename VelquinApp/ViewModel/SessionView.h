#pragma once

#include "HerdrClient/Prompts/PendingInteraction.h"
#include "HerdrClient/Protocol/PaneInfo.h"
#include "HerdrClient/Protocol/TabInfo.h"
#include "HerdrClient/State/AttentionSnapshot.h"
#include "HerdrClient/State/EscalatedQuestion.h"
#include "HerdrClient/State/RollupStatus.h"

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace velquin {

class SessionRuntime;

// What the board and the card texts read of one session runtime: plain data and look-ups, so that
// they can be built from a runtime or, in tests, from values. Borrowed: the pointers and the
// look-ups must outlive every use, which is one synchronous computation.
struct SessionView {
    std::string sessionID;
    const AttentionSnapshot *attention = nullptr;
    const std::map<std::string, PaneInfo> *panes = nullptr;
    const std::map<std::string, TabInfo> *tabs = nullptr;
    std::function<RollupStatus(const std::string &paneID)> derivedStatus;
    // The pane's parsed prompt as its interaction coordinator holds it.
    std::function<std::optional<PendingInteraction>(const std::string &paneID)> prompt;
    // The open escalated question of the session's cached journal with that id.
    std::function<std::optional<EscalatedQuestion>(const std::string &questionID)> escalation;

    static SessionView of(const SessionRuntime &runtime);

    const PaneInfo *pane(const std::string &paneID) const;
};

} // namespace velquin
