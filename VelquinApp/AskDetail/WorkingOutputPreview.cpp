/*
 * Shows an agent's recent terminal output by rebuilding its whole content from one value.
 * setState() stores a new activity state, and rebuild() has recentOutputPreviewState() turn it
 * into a header, one of three bodies and an optional error row. All of it hangs under m_content,
 * so replacing that one widget replaces everything. Retry only sends a command; the display
 * changes with the next differing setState().
 */
#include "VelquinApp/AskDetail/WorkingOutputPreview.h"

#include "VelquinApp/AskDetail/AskDetailStyle.h"
#include "VelquinApp/AskDetail/RecentOutputPreviewState.h"
#include "VelquinApp/ViewModel/VadozCommands.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace velquin {

using AskDetailStyle::qt;

WorkingOutputPreview::WorkingOutputPreview(CardCommands &commands, std::optional<PaneActivityState> state,
                                           QWidget *parent)
    : QWidget(parent), m_commands(commands), m_state(std::move(state))
{
    setObjectName(QStringLiteral("working-output-preview"));
    setAccessibleName(QStringLiteral("Recent output from working agent"));
    // rebuild() casts layout() to QVBoxLayout, so this layout has to be installed before the first
    // call and keep that type.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void WorkingOutputPreview::setState(std::optional<PaneActivityState> state)
{
    // An equal state keeps the existing widgets, so a repeated update does not lose a text
    // selection in the output.
    if (state == m_state)
        return;
    m_state = std::move(state);
    rebuild();
}

void WorkingOutputPreview::rebuild()
{
    const RecentOutputPreviewState preview = recentOutputPreviewState(m_state);
    // On the first call m_content is null and the delete does nothing. Later it destroys the old
    // widgets with their connections, and Qt takes the deleted widget out of the outer layout.
    delete m_content;
    m_content = new QWidget(this);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(AskDetailStyle::label(qt(AskDetailSymbol::alignLeft) + QStringLiteral(" Recent output"),
                                            AskDetailStyle::font(10, QFont::DemiBold), VadozPalette::primaryText(),
                                            false, m_content));
    header->addStretch(1);
    // Spinner and status text are independent of each other: the header may show both, one or
    // neither.
    if (preview.accessorySpinner)
        header->addWidget(new BusyIndicator(10, m_content));
    if (preview.accessoryText) {
        QLabel *accessory = AskDetailStyle::label(qt(*preview.accessoryText), AskDetailStyle::font(8, QFont::Medium),
                                                  VadozPalette::tertiaryText(), false, m_content);
        accessory->setObjectName(QStringLiteral("working-output-status"));
        header->addWidget(accessory);
    }
    column->addLayout(header);

    switch (preview.body) {
    case RecentOutputPreviewState::Body::output: {
        // The panel is a child of m_content and the label a child of the panel, so both go with
        // the next rebuild.
        auto *panel = new RoundedPanel(8, m_content);
        panel->setFill(VadozPalette::withOpacity(VadozPalette::vadozVoid(), 0.58));
        panel->setOutline(VadozPalette::hairline());
        auto *inside = new QVBoxLayout(panel);
        inside->setContentsMargins(9, 9, 9, 9);
        QLabel *output = AskDetailStyle::label(qt(preview.output), AskDetailStyle::font(9, QFont::Normal, true),
                                               VadozPalette::secondaryText(), true, panel);
        output->setObjectName(QStringLiteral("working-output-text"));
        // Terminal lines wrap anywhere, not only at spaces.
        output->setWordWrap(true);
        AskDetailStyle::setSelectable(output);
        inside->addWidget(output);
        column->addWidget(panel);
        break;
    }
    case RecentOutputPreviewState::Body::reading: {
        auto *box = new QWidget(m_content);
        box->setMinimumHeight(72);
        auto *inside = new QHBoxLayout(box);
        inside->addStretch(1);
        inside->addWidget(new BusyIndicator(14, box));
        inside->addWidget(AskDetailStyle::label(QStringLiteral("Reading recent terminal output\u2026"),
                                                AskDetailStyle::font(9), VadozPalette::secondaryText(), false, box));
        inside->addStretch(1);
        box->setObjectName(QStringLiteral("working-output-reading"));
        column->addWidget(box);
        break;
    }
    case RecentOutputPreviewState::Body::empty: {
        QLabel *empty = AskDetailStyle::label(QStringLiteral("No recent output is available yet."),
                                              AskDetailStyle::font(10), VadozPalette::secondaryText(), true, m_content);
        empty->setObjectName(QStringLiteral("working-output-empty"));
        empty->setMinimumHeight(54);
        empty->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        column->addWidget(empty);
        break;
    }
    }

    // The error does not depend on the body; its row goes below whichever body was built.
    if (preview.error) {
        auto *row = new QHBoxLayout;
        row->setSpacing(7);
        QLabel *error =
            AskDetailStyle::label(qt(AskDetailSymbol::exclamationCircle) + QLatin1Char(' ') + qt(*preview.error),
                                  AskDetailStyle::font(9, QFont::Medium), VadozPalette::blocked(), true, m_content);
        error->setObjectName(QStringLiteral("working-output-error"));
        row->addWidget(error, 1);
        row->addSpacing(4);
        auto *retry = new QPushButton(QStringLiteral("Retry"), m_content);
        retry->setObjectName(QStringLiteral("working-output-retry"));
        retry->setFont(AskDetailStyle::font(9, QFont::Medium));
        retry->setFlat(true);
        retry->setCursor(Qt::PointingHandCursor);
        retry->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; color: %1; }")
                                 .arg(VadozPalette::action().name(QColor::HexArgb)));
        // The button lives in m_content, so a rebuild drops this connection and makes a new one if
        // there is still an error to show.
        connect(retry, &QPushButton::clicked, this, [this] { m_commands.retrySelectedWorkingOutput(); });
        // Aligned to the top so that Retry stays by the first line when a long error wraps.
        row->addWidget(retry, 0, Qt::AlignTop);
        column->addLayout(row);
    }
    static_cast<QVBoxLayout *>(layout())->addWidget(m_content);
    // A child added to a parent that is already visible starts hidden, so a later rebuild has to
    // show the new content explicitly.
    m_content->show();
    // Tells the parent's layout that the size hint may have changed with the new content.
    updateGeometry();
}

} // namespace velquin
