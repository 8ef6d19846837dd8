#pragma once

#include "HerdrClient/Interaction/DrawnPrompt.h"
#include "HerdrClient/Protocol/AgentRef.h"
#include "HerdrClient/Support/Async/Task.h"
#include "VelquinApp/ViewModel/AgentRefCollections.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace velquin {

class Sleeper;

// One kind of notice the card shows for an agent, one sentence per agent, with its lifetime: a
// notice may remember the ask it was raised on (so it can go once the card shows another), and one
// that reports a single press, nothing that stays true, goes by itself after `lifetime` unless it
// was written again first. Main thread only.
class AgentNotices final : public QObject {
public:
    // `changed` is called after every write that counts as a change: a single entry always, a
    // whole map only when it differs.
    AgentNotices(std::shared_ptr<Sleeper> sleeper, std::chrono::seconds lifetime, std::function<void()> changed,
                 QObject *parent = nullptr);
    ~AgentNotices() override;

    const AgentRefMap<std::string> &entries() const { return m_texts; }
    const std::string *find(const AgentRef &agent) const;

    // Stores or removes the agent's notice, ending its pending departure. `raisedOn` is the ask it
    // speaks of, when it speaks of one.
    void set(const AgentRef &agent, std::optional<std::string> text, std::optional<DrawnPrompt> raisedOn = {});
    // The same notice, gone after the lifetime.
    void setPassing(const AgentRef &agent, std::string text, std::optional<DrawnPrompt> raisedOn = {});
    // Replaces every notice; `raisedOn` gives each one's ask, when they speak of one.
    void assign(AgentRefMap<std::string> texts,
                const std::function<std::optional<DrawnPrompt>(const AgentRef &)> &raisedOn = {});

    // Takes away, without reporting, the notices raised on an ask `stillShown` no longer finds on
    // the agent's card; true when any went. The caller publishes and says so itself.
    [[nodiscard]] bool dropWhereAskLeft(const std::function<bool(const DrawnPrompt &)> &stillShown);
    // Takes the agent's notice away without reporting it, for a caller that publishes itself.
    void eraseQuietly(const AgentRef &agent);
    // The pending departures end now; their notices stay.
    void endLifetimes();

private:
    void endLifetime(const AgentRef &agent);
    [[nodiscard]] Task<> departAfterLifetime(AgentRef agent, std::stop_token stop);

    std::shared_ptr<Sleeper> m_sleeper;
    std::chrono::seconds m_lifetime;
    std::function<void()> m_changed;
    AgentRefMap<std::string> m_texts;
    AgentRefMap<DrawnPrompt> m_raisedOn;
    // Any write of an agent's notice ends its pending departure.
    AgentRefMap<std::stop_source> m_departures;
};

} // namespace velquin
