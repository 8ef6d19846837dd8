/*
 * Builds the wizard's welcome page: a heading, two cards listing what the app does and never does,
 * and a network section. The list texts come from two static functions and are laid out by one
 * shared helper, which also remembers the two detail labels that can change later. The constructor
 * connects those labels to the settings and the model only after the lists exist. After that, only
 * the text of these labels is updated.
 */
#include "VelquinApp/Onboarding/WelcomeStep.h"

#include "VelquinApp/Onboarding/OnboardingKitCards.h"
#include "VelquinApp/Onboarding/OnboardingKitRows.h"
#include "VelquinApp/Onboarding/OnboardingKitText.h"
#include "VelquinApp/Onboarding/OnboardingModel.h"
#include "VelquinApp/Onboarding/SetupHeader.h"
#include "VelquinApp/Settings/Settings.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace velquin {

namespace {

QString qt(const std::string &text) { return QString::fromStdString(text); }

// Used for the first text and for later updates, so both read the same: true gives "automatic
// checks are on; change them in Settings → Updates".
std::string updateChecksDetail(bool on)
{
    return std::string("automatic checks are ") + (on ? "on" : "off") + "; change them in Settings \u2192 Updates";
}

// The socket Velquin reads, as the herdr step and the permissions page name it.
std::string socketDetail(const std::string &socket) { return socket + ", on this computer"; }

std::string watchedSocket(const OnboardingModel &model) { return model.abbreviatingHome(model.herdrSocketPath()); }

// Without a settings object the checks are reported as off.
bool updateChecks(const OnboardingModel &model)
{
    return model.settings() && model.settings()->automaticUpdateChecks();
}

} // namespace

// Static and fed only by its arguments, so the list can be compared without a window. The titles
// about pane status and GitHub are also keys: list() finds the labels to update by them, so
// rewording one here means changing it there as well.
std::vector<WelcomeStep::Item> WelcomeStep::doesItems(const std::string &socket, bool automaticUpdateChecks,
                                                      bool updateChecksAvailable)
{
    std::vector<Item> items{
        {"Reads pane status from herdr", socketDetail(socket)},
        {"Reads pi asks", "~/.pi/agent/velquin/asks/*.json, written by the pi extension"},
        {"Sends the answer you pick to that one pane", "through herdr; only after you click or press a shortcut"},
        {"Brings your terminal to the front on Jump", std::nullopt},
    };
    // Left out altogether when unavailable, in which case m_updateDetail stays null and
    // followUpdateChecks connects nothing.
    if (updateChecksAvailable)
        items.push_back({"Checks GitHub for updates", updateChecksDetail(automaticUpdateChecks)});
    return items;
}

std::vector<WelcomeStep::Item> WelcomeStep::neverItems()
{
    return {
        {"Read your keystrokes", "no keyboard monitoring; shortcuts are X11 key grabs of their own keys"},
        {"Record or read your screen", std::nullopt},
        {"Open files outside herdr, ~/.pi/agent and its own folders", std::nullopt},
        {"Answer for you", "every answer is your click or shortcut"},
        {"Create an account or send analytics", "no account, no analytics; SSH only to hosts you add"},
    };
}

WelcomeStep::WelcomeStep(OnboardingModel &model, QWidget *parent) : QWidget(parent), m_model(&model)
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    stack->addWidget(new SetupHeader(
        new OBEyebrow(QStringLiteral("Welcome \u00B7 about 2 minutes")),
        QStringLiteral("Velquin tells you when an agent needs you, and only then."),
        QStringLiteral("It watches your herdr session, turns the vadoz coral when a lead agent asks you something, "
                       "and lets you answer from the vadoz. Your answer goes to that pane through herdr's own socket."),
        this));

    auto *cards = new QHBoxLayout;
    cards->setSpacing(12);
    auto *does = new OBCard(OBTone::ok, this);
    does->setObjectName(QStringLiteral("welcomeDoes"));
    does->addWidget(new OBCardTitle(QStringLiteral("What it does"), std::nullopt, VadozPalette::done()));
    // This call sets m_socketDetail and, when update checks are available, m_updateDetail, so it
    // has to come before the connections at the end of the constructor.
    does->addWidget(list(QStringLiteral("\u2713"), VadozPalette::done(),
                         doesItems(watchedSocket(model), updateChecks(model), model.updateChecksAvailable())));
    does->content()->addStretch(1);
    auto *never = new OBCard(OBTone::plain, this);
    never->setObjectName(QStringLiteral("welcomeNever"));
    never->addWidget(new OBCardTitle(QStringLiteral("What it never does"), std::nullopt, VadozPalette::blocked()));
    // No title in this list matches the two that list() looks for, so the remembered labels still
    // point into the first card.
    never->addWidget(list(QStringLiteral("\u00D7"), VadozPalette::blocked(), neverItems()));
    never->content()->addStretch(1);
    // Both cards share the width and line up at the top.
    does->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Ignored makes the layout disregard the width each card's text would like, so the equal
    // stretch factors of 1 split the row in half even though the texts differ in length.
    never->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    cards->addWidget(does, 1, Qt::AlignTop);
    cards->addWidget(never, 1, Qt::AlignTop);
    stack->addLayout(cards);

    stack->addWidget(new OBSection(QStringLiteral("Network"), this));
    auto *rows = new OBRows(this);
    rows->addRow(new OBUpdateChecksRow(model));
    stack->addWidget(rows);

    // Safe to call only now in the order of construction: it reads m_updateDetail, which the first
    // list has filled in.
    followUpdateChecks();
    // The session watched may be found or change while the step is open.
    connect(&model, &OnboardingModel::sessionsChanged, this, [this] {
        // The path is read from the model again on each signal, and the text goes through
        // socketDetail so it keeps the form of the first one.
        if (m_model && m_socketDetail)
            m_socketDetail->setText(qt(socketDetail(watchedSocket(*m_model))));
    });
}

// Returns a column without a parent; the caller hands it to a card straight away. Each item
// becomes a line with the mark at the left and the title, with any detail below it, at the right.
QWidget *WelcomeStep::list(const QString &mark, const QColor &colour, const std::vector<Item> &items)
{
    auto *column = new QWidget;
    auto *stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    const QFont titleFont = OB::font(12.5);
    const QFont markFont = OB::font(12, QFont::ExtraBold, OB::Design::rounded);
    for (const Item &item : items) {
        auto *line = new QHBoxLayout;
        line->setContentsMargins(0, 5, 0, 5);
        line->setSpacing(8);
        QLabel *markLabel = OB::label(mark, markFont, colour, false, column);
        // A fixed width starts the titles at the same x whatever the mark's own width, and leaves
        // room for centring it.
        markLabel->setFixedWidth(12);
        markLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        // On the title's first baseline.
        const int lower = QFontMetrics(titleFont).ascent() - QFontMetrics(markFont).ascent();
        // Pushes the mark down by the difference of the ascents: with 14 for the title and 12 for
        // the mark it is 2 pixels. If the mark's font is the taller one the difference is negative
        // and 0 is used.
        markLabel->setContentsMargins(0, std::max(0, lower), 0, 0);
        line->addWidget(markLabel, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        QLabel *title = OB::label(qt(item.title), titleFont, OB::text(), true, column);
        // Lets the layout make the label narrower than its own minimum hint, so a long word or
        // path cannot widen the card beyond its half.
        title->setMinimumWidth(1);
        texts->addWidget(title);
        if (item.detail) {
            QLabel *detail = OB::label(qt(*item.detail), OB::font(11.5), OB::text3(), true, column);
            detail->setMinimumWidth(1);
            texts->addWidget(detail);
            // Only items with a detail get here, so a title that is to be followed needs one as
            // well.
            if (item.title == "Checks GitHub for updates")
                m_updateDetail = detail;
            else if (item.title == "Reads pane status from herdr")
                m_socketDetail = detail;
        }
        line->addLayout(texts, 1);
        stack->addLayout(line);
    }
    return column;
}

void WelcomeStep::followUpdateChecks()
{
    // Nothing is connected without a model, without settings, or when the list has no update item
    // and so no label to change.
    Settings *settings = m_model ? m_model->settings() : nullptr;
    if (!settings || !m_updateDetail)
        return;
    // The lambda can hold the plain settings pointer because that object is the sender: once it is
    // destroyed, the connection is gone too.
    connect(settings, &Settings::automaticUpdateChecksChanged, this,
            [this, settings] { m_updateDetail->setText(qt(updateChecksDetail(settings->automaticUpdateChecks()))); });
}

} // namespace velquin
