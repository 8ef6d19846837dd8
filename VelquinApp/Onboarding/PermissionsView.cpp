#include "VelquinApp/Onboarding/PermissionsView.h"

#include "VelquinApp/Onboarding/OnboardingKitCards.h"
#include "VelquinApp/Onboarding/OnboardingKitRows.h"
#include "VelquinApp/Onboarding/OnboardingKitStyle.h"
#include "VelquinApp/Onboarding/OnboardingKitText.h"
#include "VelquinApp/Onboarding/OnboardingModel.h"
#include "VelquinApp/Onboarding/OnboardingWindowLook.h"
#include "VelquinApp/Onboarding/SetupSwitchButton.h"
#include "VelquinApp/Settings/Settings.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace velquin {

namespace {

QString qt(const std::string &text) { return QString::fromStdString(text); }

} // namespace

PermissionsView::PermissionsView(OnboardingModel &model, QWidget *parent) : QWidget(parent), m_model(&model)
{
    setUpOnboardingWindow(*this, QStringLiteral("permissionsView"),
                          QStringLiteral("Velquin \u00b7 Setup & permissions"), fixedWidth, fixedHeight);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    m_scroll = makeOnboardingScrollArea(QStringLiteral("permissionsScroll"), this);
    stack->addWidget(m_scroll, 1);
    stack->addWidget(new OBRule(Qt::Horizontal, VadozPalette::hairline(), this));

    auto *footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("permissionsFooter"));
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(20, 12, 20, 12);
    footerRow->setSpacing(10);
    const PermissionsPageState initial = PermissionsPage::state(PermissionsPageFacts::read(model));
    footerRow->addWidget(new OBButton(model, initial.footerButton.button, footer), 0, Qt::AlignVCenter);
    footerRow->addStretch(1);
    auto *hint = new OBHint(qt(initial.footerHint), footer);
    hint->setWordWrap(false);
    footerRow->addWidget(hint, 0, Qt::AlignVCenter);
    stack->addWidget(footer);

    connect(&model, &OnboardingModel::changed, this, &PermissionsView::refresh);
    // Sessions, their pane counts and the watched ones follow the registry.
    connect(&model, &OnboardingModel::sessionsChanged, this, &PermissionsView::refresh);
    if (Settings *settings = model.settings())
        connect(settings, &Settings::changed, this, &PermissionsView::refresh);
    build(initial);
}

void PermissionsView::refresh()
{
    if (!m_model)
        return;
    PermissionsPageState state = PermissionsPage::state(PermissionsPageFacts::read(*m_model));
    if (m_shown == state)
        return;
    build(state);
}

void PermissionsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_model) {
        m_model->followPiFolder(this, true);
        m_model->followHotKeys(this, true);
    }
}

void PermissionsView::hideEvent(QHideEvent *event)
{
    if (m_model) {
        m_model->followPiFolder(this, false);
        m_model->followHotKeys(this, false);
    }
    QWidget::hideEvent(event);
}

void PermissionsView::build(const PermissionsPageState &state)
{
    const int scrolled = m_scroll->verticalScrollBar()->value();
    if (m_columns) {
        // A press inside the old rows may still be on the stack.
        m_scroll->takeWidget();
        m_columns->hide();
        m_columns->deleteLater();
    }
    auto *columns = new QWidget;
    columns->setObjectName(QStringLiteral("permissionsColumns"));
    auto *line = new QHBoxLayout(columns);
    line->setContentsMargins(32, 26, 32, 10);
    line->setSpacing(18);
    for (const std::vector<PermissionsSection> *sections : {&state.left, &state.right}) {
        auto *column = new QVBoxLayout;
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        bool first = true;
        for (const PermissionsSection &section : *sections) {
            auto *heading = new OBSection(qt(section.heading), columns);
            // The column starts at the page's own top inset.
            if (first) {
                const QMargins margins = heading->contentsMargins();
                heading->setContentsMargins(margins.left(), 0, margins.right(), margins.bottom());
            }
            first = false;
            column->addWidget(heading);
            auto *rows = new OBRows(columns);
            for (const PermissionsRow &row : section.rows)
                rows->addRow(rowView(row, rows));
            column->addWidget(rows);
        }
        column->addStretch(1);
        line->addLayout(column, 1);
    }
    m_scroll->setWidget(columns);
    columns->setAutoFillBackground(false);
    m_columns = columns;
    m_scroll->verticalScrollBar()->setValue(scrolled);
    m_shown = state;
}

QWidget *PermissionsView::rowView(const PermissionsRow &row, QWidget *parent)
{
    QWidget *view = nullptr;
    if (row.updateChecks) {
        view = new OBUpdateChecksRow(*m_model, parent);
    } else {
        QWidget *trailing = itemStrip(row.trailing, 8, false);
        const std::optional<QString> subtitle = row.subtitle ? std::optional(qt(*row.subtitle)) : std::nullopt;
        if (row.title.size() == 1 && row.title.front().kind == PermissionsItem::Kind::text) {
            view = new OBRow(qt(row.title.front().text), subtitle, row.bad, trailing, parent);
        } else {
            view = new OBRow(itemStrip(row.title, 6, true), subtitle, row.bad, trailing, parent);
        }
    }
    view->setObjectName(qt(row.name));
    return view;
}

QWidget *PermissionsView::itemStrip(const std::vector<PermissionsItem> &items, int spacing, bool leftAligned)
{
    auto *strip = new QWidget;
    auto *line = new QHBoxLayout(strip);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(spacing);
    for (const PermissionsItem &item : items)
        line->addWidget(itemView(item, strip), 0, Qt::AlignVCenter);
    if (leftAligned)
        line->addStretch(1);
    return strip;
}

QWidget *PermissionsView::itemView(const PermissionsItem &item, QWidget *parent)
{
    switch (item.kind) {
    case PermissionsItem::Kind::text:
        return OB::label(qt(item.text), OB::font(13, QFont::DemiBold), OB::text(), false, parent);
    case PermissionsItem::Kind::keyCap: return new OBKbd(qt(item.text), parent);
    case PermissionsItem::Kind::count: return OB::label(qt(item.text), OB::font(11.5), OB::text3(), false, parent);
    case PermissionsItem::Kind::badge: return new OBBadge(qt(item.text), item.badgeKind, parent);
    case PermissionsItem::Kind::button: return new OBButton(*m_model, item.button, parent);
    case PermissionsItem::Kind::launchSwitch: {
        auto *button = new SetupSwitchButton(QString(), item.isOn, parent);
        button->setObjectName(qt(std::string(OnboardingActions::label(OnboardingAction::launchAtLogin))));
        button->setEnabled(item.enabled);
        const QPointer<OnboardingModel> model = m_model;
        // The model switches the autostart entry by its real state and reads it back.
        connect(button, &QAbstractButton::clicked, this, [model] {
            if (model)
                model->perform(OnboardingAction::launchAtLogin);
        });
        return button;
    }
    }
    return new QWidget(parent);
}

} // namespace velquin
