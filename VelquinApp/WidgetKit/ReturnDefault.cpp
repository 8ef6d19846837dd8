/*
 * Marks buttons through a dynamic property that holds their rank, then on request gathers the
 * marked buttons under a panel and clicks the best one. The choice itself works on plain
 * candidates and touches no widget. Marks, enabled states, visibility and focus are read afresh at
 * each press, so nothing has to be kept in step between presses.
 */
#include "VelquinApp/WidgetKit/ReturnDefault.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVariant>

namespace velquin {

namespace {
constexpr const char *rankProperty = "vadozReturnDefaultRank";
}

std::optional<std::size_t> chooseReturnDefault(const std::vector<ReturnDefaultCandidate> &candidates,
                                               bool textFieldFocused)
{
    if (textFieldFocused)
        return std::nullopt;
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const ReturnDefaultCandidate &candidate = candidates[i];
        if (!candidate.enabled || !candidate.visible)
            continue;
        // Strictly lower wins, so among equal ranks the earliest stays: ranks 1, 0, 0 choose index
        // 1.
        if (!best || candidate.rank < candidates[*best].rank)
            best = i;
    }
    return best;
}

namespace DefaultActionIf {

void apply(QAbstractButton *button, bool enabled, ReturnDefaultRank rank)
{
    // Setting an invalid QVariant removes a dynamic property, which is how unmarking works.
    button->setProperty(rankProperty, enabled ? QVariant(static_cast<int>(rank)) : QVariant());
}

bool isDefault(const QAbstractButton *button) { return button->property(rankProperty).isValid(); }

} // namespace DefaultActionIf

bool pressReturnDefault(QWidget *panel)
{
    QWidget *focus = QApplication::focusWidget();
    // Only a text field inside the panel holds Return back; focus elsewhere does not count.
    const bool textFocused =
        focus && panel->isAncestorOf(focus) &&
        (qobject_cast<QLineEdit *>(focus) || qobject_cast<QTextEdit *>(focus) || qobject_cast<QPlainTextEdit *>(focus));
    std::vector<QAbstractButton *> buttons;
    std::vector<ReturnDefaultCandidate> candidates;
    for (QAbstractButton *button : panel->findChildren<QAbstractButton *>()) {
        const QVariant rank = button->property(rankProperty);
        if (!rank.isValid())
            continue;
        // Both vectors grow together, so the chosen index names the same button in each.
        buttons.push_back(button);
        // isVisibleTo looks at hiding between button and panel, not at whether the panel itself is
        // on screen.
        candidates.push_back(
            {static_cast<ReturnDefaultRank>(rank.toInt()), button->isEnabled(), button->isVisibleTo(panel)});
    }
    const std::optional<std::size_t> chosen = chooseReturnDefault(candidates, textFocused);
    if (!chosen)
        return false;
    buttons[*chosen]->click();
    return true;
}

} // namespace velquin
