/*
 * Shows the upgrade notice and swaps its texts and buttons as the user works through it.
 * UpgradeNoticeState::of maps the model's two flags to a complete state; refresh computes it on
 * each model change and calls build only when it differs from the one shown. The constructor lays
 * out the fixed frame once, and build replaces just the header and the footer row inside it.
 */
#include "VelquinApp/Onboarding/UpgradeNoticeView.h"

#include "VelquinApp/Onboarding/OnboardingKitRows.h"
#include "VelquinApp/Onboarding/OnboardingKitStyle.h"
#include "VelquinApp/Onboarding/OnboardingModel.h"
#include "VelquinApp/Onboarding/OnboardingWindowLook.h"
#include "VelquinApp/Onboarding/SetupHeader.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QVBoxLayout>

namespace velquin {

namespace {

QString qt(const std::string &text) { return QString::fromStdString(text); }

OBButtonState fullSize(OnboardingAction action, OBButtonKind kind)
{
    return OBButtonState{action, std::nullopt, kind, false, false};
}

} // namespace

// `removed` wins: once it is set, settingsOpened no longer matters. Otherwise settingsOpened only
// changes the primary button, from opening the settings to confirming the removal.
UpgradeNoticeState UpgradeNoticeState::of(bool removed, bool settingsOpened)
{
    UpgradeNoticeState state;
    state.eyebrow = "New in this version";
    if (removed) {
        state.title = "Thanks. The old assistive-control entry is cleared.";
        state.lede = "Shortcuts keep working: they are standard X11 key grabs now, active only while a card is open.";
        // The empty entry comes first, so the stretch it becomes pushes Done to the trailing edge.
        state.footer = {std::nullopt, fullSize(OnboardingAction::done, OBButtonKind::primary)};
        return state;
    }
    state.title = "This version no longer needs assistive control.";
    state.lede = "Earlier builds read every key press to catch shortcuts. This build uses standard X11 key grabs, "
                 "which need no permission. If your desktop's settings still list Velquin among the apps allowed to "
                 "control the computer, remove it there. This app cannot verify removal; confirm below after checking.";
    // The empty entry in the middle keeps Later at the leading edge and the primary button at the
    // trailing one.
    state.footer = {
        fullSize(OnboardingAction::later, OBButtonKind::ghost), std::nullopt,
        fullSize(settingsOpened ? OnboardingAction::confirmRemoval : OnboardingAction::openAccessibilitySettings,
                 OBButtonKind::primary)};
    return state;
}

// The header block and the footer need their layouts before build runs, since build fetches both
// without a check.
UpgradeNoticeView::UpgradeNoticeView(OnboardingModel &model, QWidget *parent) : QWidget(parent), m_model(&model)
{
    setUpOnboardingWindow(*this, QStringLiteral("upgradeNoticeView"), QStringLiteral("Velquin updated"), fixedWidth,
                          fixedHeight);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    m_headerBlock = new QWidget(this);
    auto *headerStack = new QVBoxLayout(m_headerBlock);
    headerStack->setContentsMargins(32, 26, 32, 0);
    headerStack->setSpacing(0);
    // This stretch stays for the life of the view and takes up the height the header leaves free;
    // build puts each header in front of it.
    headerStack->addStretch(1);
    stack->addWidget(m_headerBlock, 1);
    stack->addWidget(new OBRule(Qt::Horizontal, VadozPalette::hairline(), this));
    m_footer = new QWidget(this);
    m_footer->setObjectName(QStringLiteral("upgradeNoticeFooter"));
    auto *footerLine = new QHBoxLayout(m_footer);
    footerLine->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(m_footer);

    connect(&model, &OnboardingModel::changed, this, &UpgradeNoticeView::refresh);
    build(UpgradeNoticeState::of(model.upgradeRemoved(), model.upgradeSettingsOpened()));
}

// Comparing first spares the widgets when the model changed in some other way, so a button is not
// replaced under the pointer without need.
void UpgradeNoticeView::refresh()
{
    if (!m_model)
        return;
    const UpgradeNoticeState state =
        UpgradeNoticeState::of(m_model->upgradeRemoved(), m_model->upgradeSettingsOpened());
    if (state != m_shown)
        build(state);
}

// Needs a live model, because each button is given a reference to it; the constructor has one and
// refresh checks for it.
void UpgradeNoticeView::build(const UpgradeNoticeState &state)
{
    auto *headerStack = static_cast<QVBoxLayout *>(m_headerBlock->layout());
    // The old header leaves the layout at once, so it takes no space beside its successor, while
    // its deletion waits for the event loop. On the first call there is none.
    if (m_header) {
        headerStack->removeWidget(m_header);
        m_header->hide();
        m_header->deleteLater();
    }
    m_header = new SetupHeader(new OBEyebrow(qt(state.eyebrow)), qt(state.title), qt(state.lede), m_headerBlock);
    // Index 0 keeps the header above the constructor's stretch; appending it would put it below.
    headerStack->insertWidget(0, m_header);
    // The wrapped title and lede keep their full height above the spacer. The lede wraps at its
    // own narrower width, which the layout's height for the whole width would not see.
    const int width = SetupHeader::ledeWidth;
    QLayout *headerLayout = m_header->layout();
    m_header->setMinimumHeight(headerLayout && headerLayout->hasHeightForWidth()
                                   ? headerLayout->totalHeightForWidth(width)
                                   : m_header->sizeHint().height());

    // The hidden row may stay in the footer's layout until it is deleted, as a box layout gives
    // hidden widgets no room.
    if (m_footerRow) {
        // A press of the old button may still be on the stack.
        m_footerRow->hide();
        m_footerRow->deleteLater();
    }
    auto *row = new QWidget(m_footer);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(20, 12, 20, 12);
    line->setSpacing(10);
    // For {Later, none, confirm} this adds a button, a stretch and a button, in that order.
    for (const std::optional<OBButtonState> &button : state.footer) {
        if (button)
            line->addWidget(new OBButton(*m_model, *button, row), 0, Qt::AlignVCenter);
        else
            line->addStretch(1);
    }
    m_footer->layout()->addWidget(row);
    m_footerRow = row;
    // Recorded last, so that shown() and the comparison in refresh describe the widgets now in
    // place.
    m_shown = state;
}

} // namespace velquin
