#include "VelquinApp/ViewModel/PressLog.h"

namespace velquin {

Q_LOGGING_CATEGORY(lcPress, "velquin.press", QtWarningMsg)

QString pressLogName(const std::optional<DrawnPrompt> &drawn)
{
    if (!drawn)
        return QStringLiteral("none");
    QString name = QString::fromStdString(drawn->agent.paneID);
    if (drawn->fingerprint)
        name += QLatin1Char(':') + QString::fromStdString(drawn->fingerprint->rawValue.substr(0, 10));
    if (drawn->escalationQuestionID)
        name += QStringLiteral(" q:") + QString::fromStdString(*drawn->escalationQuestionID);
    return name;
}

} // namespace velquin
