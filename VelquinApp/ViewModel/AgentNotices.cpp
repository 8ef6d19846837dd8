/*
 * Keeps one sentence per agent, with two side maps under the same key: the ask it was raised on
 * and the stop source of its timed removal. Writes end the pending removal, so an old timer can't
 * take a newer text. The timed removal is a detached coroutine that ends in set(), so it reports
 * like other single writes.
 */
#include "VelquinApp/ViewModel/AgentNotices.h"

#include "HerdrClient/Support/Async/Detach.h"
#include "HerdrClient/Support/Async/Sleeper.h"

#include <QPointer>

namespace velquin {

AgentNotices::AgentNotices(std::shared_ptr<Sleeper> sleeper, std::chrono::seconds lifetime,
                           std::function<void()> changed, QObject *parent)
    : QObject(parent), m_sleeper(std::move(sleeper)), m_lifetime(lifetime), m_changed(std::move(changed))
{
}

AgentNotices::~AgentNotices() { endLifetimes(); }

const std::string *AgentNotices::find(const AgentRef &agent) const
{
    const auto found = m_texts.find(agent);
    return found == m_texts.end() ? nullptr : &found->second;
}

void AgentNotices::set(const AgentRef &agent, std::optional<std::string> text, std::optional<DrawnPrompt> raisedOn)
{
    endLifetime(agent);
    // An ask is kept only along with a text, so removing a notice forgets its ask too.
    if (text && raisedOn)
        m_raisedOn.insert_or_assign(agent, std::move(*raisedOn));
    else
        m_raisedOn.erase(agent);
    if (text)
        m_texts.insert_or_assign(agent, std::move(*text));
    else
        m_texts.erase(agent);
    m_changed();
}

void AgentNotices::setPassing(const AgentRef &agent, std::string text, std::optional<DrawnPrompt> raisedOn)
{
    set(agent, std::move(text), std::move(raisedOn));
    // Must follow set(), which would stop this new departure. With a lifetime of 5 s, a notice
    // written again at 3 s goes at 8 s.
    std::stop_source departure;
    const std::stop_token stop = departure.get_token();
    m_departures.insert_or_assign(agent, std::move(departure));
    detach(departAfterLifetime(agent, stop), "a passing notice");
}

void AgentNotices::assign(AgentRefMap<std::string> texts,
                          const std::function<std::optional<DrawnPrompt>(const AgentRef &)> &raisedOn)
{
    endLifetimes();
    m_raisedOn.clear();
    if (raisedOn) {
        for (const auto &[agent, text] : texts) {
            if (std::optional<DrawnPrompt> prompt = raisedOn(agent))
                m_raisedOn.emplace(agent, std::move(*prompt));
        }
    }
    // Equal texts skip only the report: the timers are already ended, so a passing notice assigned
    // again unchanged now stays.
    if (m_texts == texts)
        return;
    m_texts = std::move(texts);
    m_changed();
}

bool AgentNotices::dropWhereAskLeft(const std::function<bool(const DrawnPrompt &)> &stillShown)
{
    bool dropped = false;
    for (auto entry = m_raisedOn.begin(); entry != m_raisedOn.end();) {
        if (stillShown(entry->second)) {
            ++entry;
            continue;
        }
        // The key lives in this entry, so the entry itself is erased last.
        m_texts.erase(entry->first);
        endLifetime(entry->first);
        entry = m_raisedOn.erase(entry);
        dropped = true;
    }
    return dropped;
}

void AgentNotices::eraseQuietly(const AgentRef &agent)
{
    endLifetime(agent);
    m_texts.erase(agent);
    m_raisedOn.erase(agent);
}

void AgentNotices::endLifetimes()
{
    for (auto &[agent, departure] : m_departures)
        departure.request_stop();
    m_departures.clear();
}

void AgentNotices::endLifetime(const AgentRef &agent)
{
    if (const auto departure = m_departures.find(agent); departure != m_departures.end()) {
        departure->second.request_stop();
        m_departures.erase(departure);
    }
}

Task<> AgentNotices::departAfterLifetime(AgentRef agent, std::stop_token stop)
{
    const QPointer<AgentNotices> self(this);
    // The coroutine may outlive this object, so it holds the sleeper itself.
    const std::shared_ptr<Sleeper> sleeper = m_sleeper;
    Task<bool> pausing = sleeper->sleep(m_lifetime, stop);
    const bool slept = co_await pausing;
    // A stop may arrive after the sleep ended but before this resumes.
    if (!self || !slept || stop.stop_requested())
        co_return;
    self->set(agent, std::nullopt);
}

} // namespace velquin
