// The setup window: its rail, the welcome step, the footer wired to the model, Return, Tab and the
// fixed, dark, scrolling layout. Step bodies other than welcome are placeholders here.

#include "OnboardingFixture.h"

#include "VelquinApp/Onboarding/OnboardingKitCards.h"
#include "VelquinApp/Onboarding/OnboardingKitText.h"
#include "VelquinApp/Onboarding/SetupRail.h"
#include "VelquinApp/Onboarding/SetupView.h"
#include "VelquinApp/Onboarding/WelcomeStep.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <map>
#include <string>
#include <vector>

namespace velquin {
namespace {

using test::OnboardingFixture;
using test::report;
using Outcome = HerdrSetupReport::Outcome;

// --- the rail, as pure rows ----------------------------------------------------------------------

TEST(SetupRailRowsTest, EachMarkHasItsGlyphColoursAndHighlight)
{
    struct Case {
        SetupStep step;
        StepMark mark;
        const char *glyph;
        QColor glyphColour, fill, ring;
        bool highlighted;
    };
    const QColor clear = Qt::transparent;
    // QColor compares its stored channels exactly, and fromRgbF keeps 16 bits for each. The rail
    // has to use these same fractions: a colour rounded to 8 bits would look alike and still
    // compare unequal.
    const QColor nearBlack = QColor::fromRgbF(0.06f, 0.10f, 0.07f);
    // A numbered step shows its own number both when it is to do (herdr, 1) and when it is current
    // (test, 5), while welcome shows a bullet. Done, warn and skip put a sign in place of the
    // number, and in this table the current rows alone are highlighted.
    const Case cases[] = {
        {SetupStep::welcome, StepMark::current, "\u2022", OB::text(), clear, OB::text(), true},
        {SetupStep::herdr, StepMark::todo, "1", OB::text(), clear, VadozPalette::hairline(), false},
        {SetupStep::test, StepMark::current, "5", OB::text(), clear, OB::text(), true},
        {SetupStep::hookups, StepMark::done, "\u2713", nearBlack, VadozPalette::done(), VadozPalette::done(), false},
        {SetupStep::herdr, StepMark::warn, "!", VadozPalette::blocked(), clear, VadozPalette::blocked(), false},
        {SetupStep::notifications, StepMark::skip, "\u2013", OB::text3(), clear, VadozPalette::hairline(), false},
    };
    for (const Case &c : cases) {
        const SetupRailRow row = SetupRail::row(c.step, c.mark);
        const std::string what = row.label + " " + std::to_string(static_cast<int>(c.mark));
        EXPECT_EQ(row.glyph, c.glyph) << what;
        EXPECT_EQ(row.glyphColour, c.glyphColour) << what;
        // Two colours with alpha 0 can still differ in red, green and blue, so an invisible fill
        // is replaced by clear before the comparison. A visible fill is compared as it is.
        EXPECT_EQ(row.circleFill.alpha() == 0 ? clear : row.circleFill, c.fill) << what;
        EXPECT_EQ(row.ringColour, c.ring) << what;
        EXPECT_EQ(row.highlighted, c.highlighted) << what;
        EXPECT_EQ(row.labelColour, c.highlighted ? OB::text() : OB::text2()) << what;
    }
}

TEST(SetupRailRowsTest, LabelsAndTheOptionalTagFollowTheSteps)
{
    // The loop reads this with at(), which throws for a missing key, so a step added to
    // allSetupSteps makes the test fail until it has an entry here.
    const std::map<SetupStep, std::pair<std::string, bool>> expected{
        {SetupStep::welcome, {"Welcome", false}},       {SetupStep::herdr, {"herdr", false}},
        {SetupStep::hookups, {"Agent hookups", false}}, {SetupStep::notifications, {"Notifications", true}},
        {SetupStep::login, {"Launch at login", true}},  {SetupStep::test, {"Test alert", false}},
    };
    for (const SetupStep step : allSetupSteps) {
        for (const StepMark mark :
             {StepMark::todo, StepMark::current, StepMark::done, StepMark::warn, StepMark::skip}) {
            const SetupRailRow row = SetupRail::row(step, mark);
            EXPECT_EQ(row.label, expected.at(step).first);
            EXPECT_EQ(row.optional, expected.at(step).second) << row.label << " whatever its mark";
        }
    }
}

TEST(SetupRailRowsTest, TheSummaryBoxSaysWhatTheAppHolds)
{
    using Kind = PiExtensionInstalling::Status::Kind;
    struct Case {
        std::string notifications;
        LoginItemStatus login;
        Kind extension;
        std::string loginText, files;
    };
    // Files written adds one for an installed extension and one for an autostart entry that is on:
    // on with installed gives 2, on with notInstalled gives 1. A login item that needs approval
    // has its own text but counts as no file, and an unavailable one reads Off like one that is
    // off.
    const Case cases[] = {
        {"Not asked", LoginItemStatus::off, Kind::notInstalled, "Off", "0"},
        {"On", LoginItemStatus::on, Kind::installed, "On", "2"},
        // The autostart entry is a file Velquin wrote too.
        {"On", LoginItemStatus::on, Kind::notInstalled, "On", "1"},
        {"Asking\u2026", LoginItemStatus::requiresApproval, Kind::harness, "Needs approval", "0"},
        {"Denied", LoginItemStatus::unavailable, Kind::different, "Off", "0"},
        {"Unavailable", LoginItemStatus::off, Kind::piMissing, "Off", "0"},
    };
    for (const Case &c : cases) {
        PiExtensionInstalling::Status status;
        status.kind = c.extension;
        const auto lines = SetupRail::held(c.notifications, c.login, status);
        const std::vector<std::pair<std::string, std::string>> expected{{"Assistive control", "not used"},
                                                                        {"Notifications", c.notifications},
                                                                        {"Autostart entry", c.loginText},
                                                                        {"Files written", c.files}};
        EXPECT_EQ(lines, expected);
    }
}

// --- the window ----------------------------------------------------------------------------------

// A placeholder body: a heading naming the step and two buttons, or a tall column when asked.
QWidget *placeholder(SetupStep step, QWidget *parent, int height = 0)
{
    auto *body = new QWidget(parent);
    body->setObjectName(QStringLiteral("placeholder.%1").arg(rawValue(step)));
    auto *stack = new QVBoxLayout(body);
    stack->addWidget(new QLabel(QStringLiteral("Step %1").arg(rawValue(step)), body));
    // Qt's default Tab order follows the order of creation, so first has to be built before second
    // for the Tab test to hold.
    auto *first = new QPushButton(QStringLiteral("first"), body);
    first->setObjectName(QStringLiteral("bodyFirst"));
    auto *second = new QPushButton(QStringLiteral("second"), body);
    second->setObjectName(QStringLiteral("bodySecond"));
    stack->addWidget(first);
    stack->addWidget(second);
    // The minimum height forces the body past the visible column, so the scroll area gets
    // something to scroll. With 0 the layout keeps its natural size.
    if (height > 0)
        body->setMinimumHeight(height);
    return body;
}

class SetupViewTest : public OnboardingFixture {
protected:
    SetupView &makeView(int bodyHeight = 0)
    {
        // A model the test has already made is kept, so callbacks set on it beforehand stay in
        // force.
        OnboardingModel &onboarding = model ? *model : makeModel();
        // bodyHeight is captured by value because the window calls the factory on later step
        // changes, after makeView has returned.
        view = std::make_unique<SetupView>(onboarding, [this, bodyHeight](SetupStep step, QWidget *parent) {
            made.push_back(step);
            return placeholder(step, parent, bodyHeight);
        });
        view->show();
        pump();
        return *view;
    }
    // Settling can post Qt events and those can queue more work to settle, so the two take turns.
    // Four rounds is a fixed bound, not a wait until nothing is left: a longer chain would need
    // more.
    void pump()
    {
        for (int turn = 0; turn < 4; ++turn) {
            settle();
            QApplication::processEvents();
        }
    }
    // Lists the names in the order findChildren meets the buttons, which is the object tree's
    // order and not their position on screen. isVisibleTo asks about visibility relative to the
    // window, so hidden buttons drop out.
    std::vector<std::string> footerNames() const
    {
        std::vector<std::string> names;
        for (auto *button : view->footer()->findChildren<OBButton *>())
            if (button->isVisibleTo(view.get()))
                names.push_back(button->objectName().toStdString());
        return names;
    }
    OBButton *footerButton(const char *name) const
    {
        for (auto *button : view->footer()->findChildren<OBButton *>(QString::fromUtf8(name)))
            if (button->isVisibleTo(view.get()))
                return button;
        return nullptr;
    }
    // Sends the key where a real press would arrive, at the focused widget, or at the window when
    // nothing has focus. The focus is read at each call because a step change can move it.
    void pressReturn()
    {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : view.get(), Qt::Key_Return);
    }

    // Declared in the derived class, so it is destroyed before the fixture's model that it refers
    // to.
    std::unique_ptr<SetupView> view;
    std::vector<SetupStep> made;
};

TEST_F(SetupViewTest, TheWindowIsFixedDarkAndSplitIntoRailAndColumn)
{
    // Set before the window is built, so its construction and first events run under the light
    // palette. The palette belongs to the whole application, so it is put back straight afterwards
    // for the tests that follow.
    QApplication::setPalette(QPalette(Qt::white)); // a light desktop
    SetupView &window = makeView();
    QApplication::setPalette(QPalette());
    EXPECT_EQ(window.size(), QSize(900, 642));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Set up Velquin"));
    EXPECT_EQ(window.rail()->width(), 236);
    EXPECT_EQ(window.scrollArea()->width(), 663) << "900 less the rail and the 1-pixel divider";
    // The samples are image pixels, which match widget coordinates at a device pixel ratio of 1.
    // The rail covers x 0 to 235, the divider is x 236 and the column starts at 237, so x 245 lies
    // just inside it.
    const QImage image = window.grab().toImage();
    EXPECT_EQ(image.pixelColor(245, 5).rgb(), VadozPalette::surface().rgb()) << "dark on a light desktop";
    EXPECT_EQ(image.pixelColor(5, 300).rgb(), OB::rail().rgb());
    EXPECT_EQ(image.pixelColor(236, 300).rgb(), VadozPalette::hairline().rgb()) << "the column divider";
}

TEST_F(SetupViewTest, WelcomeFooterSetsUpAndTheBodyBecomesTheFactorysHerdrStep)
{
    // The one-second delay holds the check open, so the footer can be looked at while it runs.
    scriptProbe(report(Outcome::ready, {"default"}), std::chrono::seconds(1));
    SetupView &window = makeView();
    EXPECT_EQ(footerNames(), (std::vector<std::string>{"Skip setup", "Set up"}));
    EXPECT_NE(window.body()->findChild<QWidget *>(), nullptr);
    EXPECT_NE(qobject_cast<WelcomeStep *>(window.body()), nullptr);
    EXPECT_TRUE(made.empty()) << "the welcome body is the window's own";

    QTest::mouseClick(footerButton("Set up"), Qt::LeftButton);
    pump();
    EXPECT_EQ(model->step(), SetupStep::herdr);
    EXPECT_EQ(window.body()->objectName(), QStringLiteral("placeholder.1"));
    EXPECT_EQ(made, std::vector<SetupStep>{SetupStep::herdr});
    EXPECT_TRUE(footerNames().empty()) << "no button while the check runs";
    EXPECT_NE(window.footer()->findChild<QWidget *>(QStringLiteral("setupFooterProgress")), nullptr);
    EXPECT_EQ(window.rail()->shownRow(SetupStep::welcome).glyph, "\u2713");
    EXPECT_TRUE(window.rail()->shownRow(SetupStep::herdr).highlighted);

    sleeper->advance(std::chrono::seconds(1));
    pump();
    EXPECT_EQ(footerNames(), std::vector<std::string>{"Continue"});
}

TEST_F(SetupViewTest, SkipSetupFinishesAtOnce)
{
    OnboardingModel &onboarding = makeModel();
    int finished = 0;
    onboarding.onFinishSetup = [&] { ++finished; };
    makeView();
    QTest::mouseClick(footerButton("Skip setup"), Qt::LeftButton);
    // No pump comes between the click and this check, so finishing has to happen within the click
    // itself, and once.
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(settings->setupCompleted());
}

TEST_F(SetupViewTest, AFailedCheckOffersCheckAgainAndSkip)
{
    // One report for the first check and one for Check again. Both fail, so the footer offers Skip
    // after the retry as well.
    scriptProbe(report(Outcome::notRunning));
    scriptProbe(report(Outcome::notRunning));
    makeView();
    footerButton("Set up")->click();
    pump();
    EXPECT_EQ(footerNames(), (std::vector<std::string>{"Skip", "Check again"}));
    footerButton("Check again")->click();
    pump();
    EXPECT_EQ(probeCalls, 2);
    footerButton("Skip")->click();
    pump();
    EXPECT_EQ(model->step(), SetupStep::hookups);
    EXPECT_EQ(view->rail()->shownRow(SetupStep::herdr).glyph, "\u2013") << "the rail shows the skip";
}

TEST_F(SetupViewTest, ReturnPressesTheEnabledPrimaryFooterButton)
{
    // The report comes without a delay, so the pump after the first Return also finishes the check
    // and Continue is ready for the second.
    scriptProbe(report(Outcome::ready, {"default"}));
    makeView();
    view->activateWindow();
    pressReturn();
    pump();
    ASSERT_EQ(model->step(), SetupStep::herdr) << "Return pressed Set up";
    pressReturn();
    pump();
    EXPECT_EQ(model->step(), SetupStep::hookups) << "Return pressed Continue";

    model->goTo(SetupStep::notifications);
    pump();
    // These two make the last check mean something: with no Continue button, or an enabled one, an
    // unchanged step would not show that a disabled button ignores Return.
    ASSERT_NE(footerButton("Continue"), nullptr);
    ASSERT_FALSE(footerButton("Continue")->isEnabled());
    pressReturn();
    pump();
    EXPECT_EQ(model->step(), SetupStep::notifications) << "a disabled Continue is not pressed";
}

TEST_F(SetupViewTest, TabGoesThroughTheBodyThenTheFooterLeftToRight)
{
    makeView();
    model->goTo(SetupStep::test);
    pump();
    ASSERT_EQ(footerNames(), (std::vector<std::string>{"Skip", "Send a test alert"}));
    view->activateWindow();
    QWidget *first = view->body()->findChild<QWidget *>(QStringLiteral("bodyFirst"));
    first->setFocus();
    std::vector<std::string> visited;
    // Three presses visit the other stops and the fourth wraps round to bodyFirst, which shows
    // that neither the rail nor the scroll area takes a stop of its own. Backtab then wraps the
    // other way.
    for (int press = 0; press < 4; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.push_back(QApplication::focusWidget()->objectName().toStdString());
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"bodySecond", "Skip", "Send a test alert", "bodyFirst"}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("Send a test alert"));
}

TEST_F(SetupViewTest, TheFooterChangesInPlaceWithTheModel)
{
    makeView();
    model->goTo(SetupStep::test);
    pump();
    OBButton *send = footerButton("Send a test alert");
    ASSERT_NE(send, nullptr);
    send->click(); // no local session: the test fails at once
    pump();
    EXPECT_EQ(footerNames(), (std::vector<std::string>{"Finish", "Try again"}));
    EXPECT_EQ(footerButton("Finish")->state().kind, OBButtonKind::ghost);
    EXPECT_EQ(footerButton("Try again")->state().kind, OBButtonKind::primary);
}

TEST_F(SetupViewTest, ALongBodyScrollsWhileRailAndFooterStay)
{
    // 2000 is far more than the 642-pixel window. The height applies to bodies from the factory,
    // so the test has to leave welcome before it takes effect.
    SetupView &window = makeView(2000);
    model->goTo(SetupStep::login);
    pump();
    const QRect footer = window.footer()->geometry();
    const QRect rail = window.rail()->geometry();
    QScrollBar *bar = window.scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the body is taller than the column";
    bar->setValue(bar->maximum());
    pump();
    EXPECT_EQ(window.footer()->geometry(), footer);
    EXPECT_EQ(window.rail()->geometry(), rail);
    EXPECT_EQ(window.size(), QSize(900, 642));
    // QRect::bottom() is top plus height minus 1, so the last pixel row of a 642-pixel window is
    // 641.
    EXPECT_EQ(footer.bottom(), 641) << "the footer sits at the bottom";
}

TEST_F(SetupViewTest, RailRowsCannotBeClicked)
{
    SetupView &window = makeView();
    auto *row = window.rail()->findChild<QWidget *>(QStringLiteral("setupRailStep.test"));
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton);
    pump();
    EXPECT_EQ(model->step(), SetupStep::welcome);
    EXPECT_TRUE(window.rail()->findChildren<QAbstractButton *>().empty());
}

TEST_F(SetupViewTest, TheRailSummaryFollowsTheModel)
{
    SetupView &window = makeView();
    const auto value = [&](const char *name) {
        return window.rail()->findChild<QLabel *>(QStringLiteral("setupRailHeld.") + QString::fromUtf8(name))->text();
    };
    EXPECT_EQ(value("Assistive control"), QStringLiteral("not used"));
    EXPECT_EQ(value("Files written"), QStringLiteral("0"));
    // Changing the fake alone tells the model nothing; refreshLocalFacts makes it read the
    // installer and the login item again. The count then goes from 0 to 1 for the extension and to
    // 2 for the autostart entry.
    installer->current.kind = PiExtensionInstalling::Status::Kind::installed;
    model->refreshLocalFacts();
    pump();
    EXPECT_EQ(value("Files written"), QStringLiteral("1"));
    loginItem->current = LoginItemStatus::on;
    model->refreshLocalFacts();
    pump();
    EXPECT_EQ(value("Files written"), QStringLiteral("2"));
    EXPECT_EQ(value("Autostart entry"), QStringLiteral("On"));
}

TEST_F(SetupViewTest, TheWelcomeStepFollowsTheUpdateChecksSetting)
{
    services.updateChecksAvailable = true;
    settings->setAutomaticUpdateChecks(false);
    SetupView &window = makeView();
    const auto texts = [&] {
        QStringList all;
        for (QLabel *label : window.body()->findChildren<QLabel *>())
            all << label->text();
        return all;
    };
    EXPECT_TRUE(texts().contains(QStringLiteral("automatic checks are off; change them in Settings \u2192 Updates")));
    // No pump follows, so the step has to react to the setting within the call that changes it.
    settings->setAutomaticUpdateChecks(true);
    EXPECT_TRUE(texts().contains(QStringLiteral("automatic checks are on; change them in Settings \u2192 Updates")));
    auto *row = window.body()->findChild<OBUpdateChecksRow *>();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->badge()->shownText(), QStringLiteral("ON"));
}

// Welcome names the socket Velquin watches, as the herdr step does: the one the environment
// chooses, then the local session found, never a fixed default.
TEST_F(SetupViewTest, TheWelcomeStepNamesTheSocketWatched)
{
    services.environment = {{"HOME", "/home/u"}, {"HERDR_SOCKET_PATH", "/srv/herdr.sock"}};
    SetupView &window = makeView();
    const auto texts = [&] {
        QStringList all;
        for (QLabel *label : window.body()->findChildren<QLabel *>())
            all << label->text();
        return all;
    };
    EXPECT_TRUE(texts().contains(QStringLiteral("/srv/herdr.sock, on this computer")))
        << texts().join('|').toStdString();
    // Adding to the list is silent until announce is called. The session's own socket then takes
    // the place of the environment's path in the text.
    sessions->list.push_back(test::sessionFacts(test::localSession("work")));
    sessions->announce();
    settle();
    EXPECT_TRUE(texts().contains(QStringLiteral("/run/herdr/work.sock, on this computer")))
        << texts().join('|').toStdString();
}

TEST(WelcomeStepTest, ItemsWithoutDetailAreTheJumpAndTwoNeverLines)
{
    const auto does = WelcomeStep::doesItems("~/.config/herdr/herdr.sock", false);
    const auto never = WelcomeStep::neverItems();
    // The sizes are asserted, not just expected, because the loop below indexes up to 4 and must
    // not run on a shorter list.
    ASSERT_EQ(does.size(), 5u);
    ASSERT_EQ(never.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(does[i].detail.has_value(), i != 3) << does[i].title;
        EXPECT_EQ(never[i].detail.has_value(), i != 1 && i != 2) << never[i].title;
    }
    EXPECT_EQ(does[4].detail, "automatic checks are off; change them in Settings \u2192 Updates");
    EXPECT_EQ(WelcomeStep::doesItems("~/.config/herdr/herdr.sock", true)[4].detail,
              "automatic checks are on; change them in Settings \u2192 Updates");
    // A build without update checks never claims it makes them.
    const auto withoutChecks = WelcomeStep::doesItems("~/.config/herdr/herdr.sock", true, false);
    // The setting is passed as on here, so the missing feature has to win over it: the fifth item
    // goes, which leaves 4, and no title that is left mentions an update.
    EXPECT_EQ(withoutChecks.size(), 4u);
    EXPECT_TRUE(std::none_of(withoutChecks.begin(), withoutChecks.end(), [](const WelcomeStep::Item &item) {
        return item.title.find("update") != std::string::npos;
    }));
}

} // namespace
} // namespace velquin
