/*
 * Derives from the recorded delivery state whether an escalated question can be answered and which
 * status text fits it; canAnswer() holds exactly when status() gives "Escalated question".
 */
#include "HerdrClient/State/EscalatedQuestion.h"

namespace velquin {

bool EscalatedQuestion::canAnswer() const
{
    return originPaneID.has_value() && notificationConfirmed && !resolutionStarted;
}

std::string_view EscalatedQuestion::status() const
{
    if (resolutionStarted)
        return "Answer delivery unconfirmed";
    if (!notificationConfirmed)
        return "Escalation delivery unconfirmed";
    if (originPaneID)
        return "Escalated question";
    return "Escalation missing recorded origin";
}

} // namespace velquin
