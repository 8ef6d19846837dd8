/*
 * Builds fixed sample data for the board and escalation card, and gives view tests ways to find a
 * control and draw a widget to an image. Rows are built on top of agent items, and items take
 * their times from one constant instant, so repeated runs get the same input. The helpers keep no
 * state and can be called in any order.
 */
#pragma once

#include "HerdrClient/Interaction/InteractionAttentionDisplayModel.h"
#include "VelquinApp/ViewModel/AttentionBoard.h"
#include "VelquinApp/ViewModel/EscalationCardModel.h"
#include "support/TestOutputFolder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

#include <chrono>
#include <string>

namespace velquin::test {

inline const TimePoint boardNow{std::chrono::seconds(1'800'000'000)};

inline InteractionAttentionDisplayModel agentItem(std::string paneID, std::string title,
                                                  RollupStatus status = RollupStatus::working,
                                                  std::string agent = "claude",
                                                  std::optional<std::string> sessionLabel = std::nullopt)
{
    // Both times derive from boardNow, so the item has been active for exactly five minutes
    // whenever the test runs.
    return InteractionAttentionDisplayModel(InteractionAttentionDisplayModel::Input{
        .paneID = std::move(paneID),
        .sessionID = "local:default",
        .sessionLabel = std::move(sessionLabel),
        .isRemote = false,
        .taskTitle = "task",
        .agentName = std::move(agent),
        .modelName = std::nullopt,
        .workspaceLabel = std::move(title),
        .tabTitle = "tab",
        .status = status,
        .state = std::nullopt,
        .completionSummary = std::nullopt,
        .activeSince = boardNow - std::chrono::minutes(5),
        .now = boardNow,
        .isSelected = false,
    });
}

inline AttentionBoardRow boardRow(std::string paneID, std::string title, AttentionBoardRow::Tone tone,
                                  std::string stateText, std::string summary = "summary", std::int64_t workerCount = 0,
                                  bool isChild = false)
{
    // The item keeps agentItem's default status of working whatever the tone, so a hot row is
    // answerable yet its item still says working.
    return AttentionBoardRow{.item = agentItem(std::move(paneID), std::move(title)),
                             .summary = std::move(summary),
                             .meta = std::nullopt,
                             .stateText = std::move(stateText),
                             .tone = tone,
                             .isChild = isChild,
                             .isAnswerable = tone == AttentionBoardRow::Tone::hot,
                             .workerCount = workerCount};
}

inline EscalationCardModel escalationCard(std::vector<std::string> options, std::string question = "Which way?")
{
    EscalationCardModel card;
    card.questionID = "q1";
    card.question = std::move(question);
    card.options = std::move(options);
    card.orchestratorTitle = "shop";
    card.orchestratorPaneID = "w1";
    card.workerPaneID = "w2";
    card.workerTab = "agents";
    // Matches orchestratorPaneID, while the worker has its own pane, w2.
    card.originPaneID = "w1";
    card.canAnswer = true;
    card.status = "Escalated question";
    return card;
}

// The named control of `root`, or null.
template <typename Widget = QWidget>
Widget *named(QWidget *root, const QString &name)
{
    // Searches descendants at any depth but not root itself, and skips an object whose name
    // matches but whose type is not Widget. root must not be null.
    return root->findChild<Widget *>(name);
}

// Where pictures of the views go for a person to look at.
inline QString pictureFolder() { return test::outputFolder(QStringLiteral("Expanded")); }

// The widget drawn over the vadoz surface colour, as the panel shows it.
inline QImage picture(QWidget *widget, const QColor &background)
{
    // Twice the pixels with a ratio of 2 keeps the logical size: a 300 by 200 widget gives a 600
    // by 400 image.
    QImage image(widget->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(background);
    // DrawChildren without DrawWindowBackground leaves out the widget's own window background, so
    // the fill shows through wherever nothing is painted.
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace velquin::test
