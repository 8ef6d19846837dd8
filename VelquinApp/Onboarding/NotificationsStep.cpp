/*
 * Shows the notifications step: a header, a permission block and a drawn sample of a banner.
 * updateState reduces the model's answers to a state and stores it when it changed, and build
 * creates the header and block from it. The sample takes its words from constants, so it stays the
 * same whatever the permission.
 */
#include "VelquinApp/Onboarding/NotificationsStep.h"

#include "VelquinApp/Onboarding/OBPermission.h"
#include "VelquinApp/Onboarding/OnboardingKitCards.h"
#include "VelquinApp/Onboarding/OnboardingKitRows.h"
#include "VelquinApp/Onboarding/OnboardingKitText.h"
#include "VelquinApp/Onboarding/OnboardingModel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace velquin {

namespace {

// Takes the level from 0 for black to 1 for white.
QColor grey(double white) { return QColor::fromRgbF(float(white), float(white), float(white)); }

// A light banner as a desktop would show it: the app's mark, the agent's line and its question.
class BannerSample : public QWidget {
public:
    explicit BannerSample(QWidget *parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("bannerSample"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 11, 12, 11);
        row->setSpacing(10);
        row->addWidget(new OBAppMark(34, this), 0, Qt::AlignTop);
        auto *lines = new QVBoxLayout;
        lines->setSpacing(1);
        // A string_view carries its length and promises no closing zero, so the size is passed
        // along with the data.
        lines->addWidget(OB::label(QString::fromUtf8(NotificationBannerSample::title.data(),
                                                     qsizetype(NotificationBannerSample::title.size())),
                                   OB::font(12.5, QFont::Bold), grey(0.11), true, this));
        lines->addWidget(OB::label(
            QString::fromUtf8(NotificationBannerSample::body.data(), qsizetype(NotificationBannerSample::body.size())),
            OB::font(12), grey(0.23), true, this));
        row->addLayout(lines, 1);
    }

protected:
    // Qt paints a parent before its children, so this rounded background lies behind the mark and
    // the two lines. Its colours are fixed and do not follow the app's palette.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        OB::paintRounded(painter, QRectF(rect()), 16, QColor::fromRgbF(0.925f, 0.914f, 0.894f), Qt::transparent);
    }
};

} // namespace

NotificationsStep::NotificationsStep(OnboardingModel &model, QWidget *parent) : SetupStepBody(model, parent)
{
    setObjectName(QStringLiteral("NotificationsStep"));
    refresh();
}

bool NotificationsStep::updateState()
{
    const OnboardingModel *m = model();
    // The values are given by position and must follow NotificationsStepInput's order. The first
    // two are both bool, so swapping them would compile and confuse asking with a missing service.
    NotificationsStepState state = notificationsStepState({m->notificationAsking(), m->notificationServiceMissing(),
                                                           m->notification(), m->canOpenNotificationSettings()});
    if (state == m_state)
        return false;
    m_state = std::move(state);
    return true;
}

void NotificationsStep::build(QVBoxLayout *column)
{
    QWidget *content = column->parentWidget();
    column->addWidget(SetupStepViews::header(m_state.header, content));
    OBPermission *block = SetupStepViews::permission(*model(), m_state.permission, content);
    block->setObjectName(QStringLiteral("notificationsPermission"));
    column->addWidget(block);
    // Built from scratch on each call, separate from the permission block above it, with the
    // sample placed under its own title.
    auto *card = new OBCard(OBTone::plain);
    card->addWidget(new OBCardTitle(QString::fromUtf8(NotificationBannerSample::cardTitle.data(),
                                                      qsizetype(NotificationBannerSample::cardTitle.size()))));
    card->addWidget(new BannerSample(card));
    column->addWidget(SetupStepViews::padded(card, 12, content));
}

} // namespace velquin
