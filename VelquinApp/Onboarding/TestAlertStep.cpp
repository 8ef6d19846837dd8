#include "VelquinApp/Onboarding/TestAlertStep.h"

#include "VelquinApp/Onboarding/OnboardingKitCards.h"
#include "VelquinApp/Onboarding/OnboardingKitText.h"
#include "VelquinApp/Onboarding/OnboardingModel.h"
#include "VelquinApp/Settings/Settings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPainter>
#include <QVBoxLayout>

namespace velquin {

namespace {

QString qt(const std::string &text) { return QString::fromStdString(text); }

// What herdr answered, verbatim, selectable, in a dark box as wide as the card.
class MessageBox : public QWidget {
public:
    MessageBox(const QString &text, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("selfTestMessage"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(12, 9, 12, 9);
        QLabel *label = OB::label(text, OB::font(12, QFont::Normal, OB::Design::monospaced),
                                  QColor::fromRgbF(0.84f, 0.84f, 0.84f), true, this);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        column->addWidget(label);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        OB::paintRounded(painter, QRectF(rect()), 8, OB::mono(), Qt::transparent);
    }
};

} // namespace

TestAlertStep::TestAlertStep(OnboardingModel &model, QWidget *parent) : SetupStepBody(model, parent)
{
    setObjectName(QStringLiteral("TestAlertStep"));
    // The plan names the session the scratch tab opens in, which follows the connected sessions.
    followSessions();
    refresh();
}

std::string TestAlertStep::executableName()
{
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return name.isEmpty() ? std::string("velquin") : name.toStdString();
}

bool TestAlertStep::updateState()
{
    const OnboardingModel *m = model();
    const Settings *settings = m->settings();
    TestAlertStepInput input{m->selfTest(), testAlertSessionName(m->sessions()),
                             settings ? settings->shortcutLabel(AppShortcutID::sendRecommended) : std::nullopt,
                             executableName()};
    TestAlertStepState state = testAlertStepState(input);
    if (state == m_state)
        return false;
    m_state = std::move(state);
    return true;
}

void TestAlertStep::build(QVBoxLayout *column)
{
    QWidget *content = column->parentWidget();
    column->addWidget(SetupStepViews::header(m_state.header, content));
    const TestAlertCardContent &shown = m_state.card;
    auto *card = new OBCard(shown.tone, content);
    card->setObjectName(QStringLiteral("selfTestCard"));
    if (shown.title)
        card->addWidget(new OBCardTitle(qt(*shown.title)));
    if (!shown.rows.empty())
        card->addWidget(SetupStepViews::checks(shown.rows, card));
    if (shown.message)
        card->addWidget(new MessageBox(qt(*shown.message), card));
    if (shown.note)
        card->addWidget(SetupStepViews::cardText(*shown.note, OB::text2(), card));
    column->addWidget(card);
}

} // namespace velquin
