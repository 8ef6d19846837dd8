// The setup wizard's step bodies on the offscreen platform: what a person sees in each step as the
// model moves, and that a click on a control found by its object name reaches the model.

#include "ClippedTexts.h"
#include "OnboardingFixture.h"
#include "StepStateTestValues.h"

#include "HerdrClient/Sessions/SelfTest.h"
#include "Platform/Desktop/ClipboardWriting.h"
#include "Platform/Desktop/URLOpening.h"
#include "VelquinApp/Onboarding/HerdrStep.h"
#include "VelquinApp/Onboarding/HookupsStep.h"
#include "VelquinApp/Onboarding/LoginStep.h"
#include "VelquinApp/Onboarding/NotificationsStep.h"
#include "VelquinApp/Onboarding/OBPermission.h"
#include "VelquinApp/Onboarding/OnboardingDocumentViewer.h"
#include "VelquinApp/Onboarding/OnboardingKitRows.h"
#include "VelquinApp/Onboarding/OnboardingKitText.h"
#include "VelquinApp/Onboarding/SetupStepBodies.h"
#include "VelquinApp/Onboarding/SetupSwitchButton.h"
#include "VelquinApp/Onboarding/SetupView.h"
#include "VelquinApp/Onboarding/TestAlertStep.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include <fstream>
#include <memory>

namespace velquin {
namespace {

using namespace test;
using Outcome = HerdrSetupReport::Outcome;
using testing::ElementsAre;

// Exercises the step bodies against a real OnboardingModel whose services are the fixture's fakes,
// with a clipboard and a link opener that only record. A test scripts the fakes, makes the model,
// builds a step on it and calls settle() so that pending work reaches the widgets. It then reads
// labels and finds controls by object name, clicks them, and checks both the model and what the
// step shows next. Time moves only when a test advances the fixture's sleeper, which holds a state
// such as checking or opening in place while it is examined.
struct RecordingClipboard final : ClipboardWriting {
    void setText(const std::string &text) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

// Keeps each address and reports success, so a test can tell that a link was opened, or that none
// was, without starting a browser.
struct RecordingOpener final : URLOpening {
    bool openURL(const std::string &address) override
    {
        addresses.push_back(address);
        return true;
    }
    std::vector<std::string> addresses;
};

class SetupStepWidgetsTest : public OnboardingFixture {
protected:
    // The recorders are put into the services here, before a test body can call makeModel(), so
    // the models get them from the start. The fixture shares ownership with the services, which
    // lets a test read the records afterwards.
    SetupStepWidgetsTest()
    {
        services.clipboard = clipboard;
        services.urlOpener = opener;
    }

    // The widget of `name` inside `body`; fails the test when there is none.
    template <typename Widget = QWidget>
    Widget *named(QWidget &body, const QString &name)
    {
        // The search covers all descendants, hidden ones included. The check is not fatal and a
        // null pointer is still returned, so a caller that dereferences the result needs its own
        // ASSERT_NE.
        auto *found = body.findChild<Widget *>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    // Every label's text inside `body`, in creation order.
    static QStringList texts(QWidget &body)
    {
        QStringList all;
        // Labels hidden within the body are left out, so stale or inactive text does not satisfy a
        // check. isVisibleTo asks whether the label would show if the body did, so the result does
        // not depend on the body itself being on screen.
        for (const QLabel *label : body.findChildren<QLabel *>())
            if (label->isVisibleTo(&body))
                all << label->text();
        return all;
    }

    // A missing button fails the test instead of crashing it, but the assertion returns from this
    // helper only, and the calling test carries on.
    static void click(QAbstractButton *button)
    {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    std::shared_ptr<RecordingClipboard> clipboard = std::make_shared<RecordingClipboard>();
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
};

TEST_F(SetupStepWidgetsTest, TheFactoryGivesEachStepItsBodyAndLeavesTheWelcomeToTheWindow)
{
    OnboardingModel &onboarding = makeModel();
    QWidget parent;
    // The factory answers null for the welcome step, so its callers must be ready to get no body.
    EXPECT_EQ(makeSetupStepBody(SetupStep::welcome, onboarding, &parent), nullptr);
    const std::vector<std::pair<SetupStep, QString>> steps{{SetupStep::herdr, "HerdrStep"},
                                                           {SetupStep::hookups, "HookupsStep"},
                                                           {SetupStep::notifications, "NotificationsStep"},
                                                           {SetupStep::login, "LoginStep"},
                                                           {SetupStep::test, "TestAlertStep"}};
    for (const auto &[step, name] : steps) {
        QWidget *body = makeSetupStepBody(step, onboarding, &parent);
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->objectName(), name);
        // The parent passed in owns the body, which is why nothing here deletes the widgets.
        EXPECT_EQ(body->parentWidget(), &parent);
    }
}

TEST_F(SetupStepWidgetsTest, TheHerdrStepFollowsTheCheckAndItsSwitchesWriteTheWatchedSessions)
{
    // The one-second delay holds the check open, so the searching text can be seen before the
    // sleeper releases the report.
    scriptProbe(herdrReport(Outcome::chooseSessions, "/home/ada/bin/herdr",
                            {session("default", true), session("night")}, HerdrPingInfo("0.8.1", 17)),
                std::chrono::seconds(1));
    OnboardingModel &onboarding = makeModel();
    onboarding.goTo(SetupStep::herdr);
    HerdrStep step(onboarding);
    // 599 is the width a body gets in the wizard: a column of 663 less a margin of 32 on each
    // side.
    step.resize(599, 400);
    step.show();
    settle();
    EXPECT_TRUE(texts(step).contains("Looking for herdr\u2026"));
    EXPECT_EQ(step.findChildren<SetupSwitchButton *>().size(), 0);

    sleeper->advance(std::chrono::seconds(1));
    settle();
    EXPECT_TRUE(texts(step).contains("Two herdr sessions are running."));
    auto *night = named<SetupSwitchButton>(step, HerdrStep::sessionSwitchName("night"));
    ASSERT_NE(night, nullptr);
    // Both sessions start out watched, so the first press removes "night" and leaves only
    // "default".
    EXPECT_TRUE(night->isOn());
    // Focus is set by hand so that the check further down can tell whether it survives the step's
    // update.
    night->setFocus();
    click(night);
    EXPECT_EQ(onboarding.watchedSessions(), std::set<std::string>{"default"});
    settle();
    // The switch is looked up again instead of reusing the old pointer, which would dangle if the
    // step replaced its rows during the update.
    auto *again = named<SetupSwitchButton>(step, HerdrStep::sessionSwitchName("night"));
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->isOn()) << "the switch shows the model's set";
    // With no active window Qt reports no focus widget at all, and where the focus went cannot be
    // judged; the check passes in that case.
    EXPECT_TRUE(again->hasFocus() || !QApplication::focusWidget()) << "the keyboard stays on the same switch";
    click(again);
    EXPECT_EQ(onboarding.watchedSessions(), (std::set<std::string>{"default", "night"})) << "two presses undo";
}

TEST_F(SetupStepWidgetsTest, TheHerdrStepsInstallGuideOpensNoGuessedSiteAndCopyCopiesTheStartCommand)
{
    // The first report answers the check made on entering the step, the second the one started by
    // checkAgain.
    scriptProbe(herdrReport(Outcome::notInstalled, std::nullopt, {}, std::nullopt));
    scriptProbe(herdrReport(Outcome::notRunning, "/home/ada/bin/herdr", {}, std::nullopt));
    OnboardingModel &onboarding = makeModel();
    onboarding.goTo(SetupStep::herdr);
    HerdrStep step(onboarding);
    step.show();
    settle();
    EXPECT_TRUE(texts(step).contains("Install herdr"));
    EXPECT_EQ(step.findChild<QAbstractButton *>(QString::fromUtf8("Open herdr\u2019s web site")), nullptr);
    // The action is sent straight to the model because there is no button to click. This shows
    // that the model opens nothing either, and not merely that the button is absent.
    onboarding.perform(OnboardingAction::openHerdrSite);
    EXPECT_TRUE(opener->addresses.empty()) << "no address is known for herdr";

    onboarding.perform(OnboardingAction::checkAgain);
    settle();
    EXPECT_TRUE(texts(step).contains("herdr is installed, but no session is running."));
    click(named<QAbstractButton>(step, "Copy herdr"));
    EXPECT_THAT(clipboard->texts, ElementsAre("herdr"));
}

TEST_F(SetupStepWidgetsTest, TheHookupsStepShowsTheSourceInTheViewerAndClosingItTellsTheModel)
{
    OnboardingModel &onboarding = makeModel();
    onboarding.goTo(SetupStep::hookups);
    HookupsStep step(onboarding);
    step.show();
    settle();
    ASSERT_NE(named<OBPermission>(step, "extensionCard"), nullptr);
    click(named<QAbstractButton>(step, "View source"));
    ASSERT_TRUE(onboarding.viewerDocument());
    DocumentViewerDialog *dialog = step.viewer()->dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    // The viewer must show the same text that the installer would write, so the comparison is with
    // the installer's own bytes.
    EXPECT_EQ(dialog->textView()->toPlainText().toStdString(), installer->bytes);
    EXPECT_TRUE(dialog->textView()->isReadOnly());

    // Closing has to clear the model's document as well as hide the window. If the document stayed
    // set, a second request for it would bring no change for the step to react to.
    click(dialog->findChild<QAbstractButton *>("documentViewerClose"));
    EXPECT_FALSE(onboarding.viewerDocument());
    EXPECT_FALSE(dialog->isVisible());

    // Asking again for the same document opens the window again.
    click(named<QAbstractButton>(step, "View source"));
    EXPECT_TRUE(step.viewer()->dialog()->isVisible());
}

TEST_F(SetupStepWidgetsTest, TheHookupsStepListsHerdrsIntegrations)
{
    // Set before the model is made, so that its listing gets this answer. The outdated entry
    // should yield an install command and the missing one the optional note.
    integrationsAnswer = [] {
        using State = HerdrIntegrationReport::State;
        return std::vector<HerdrIntegrationReport>{{"claude", State::current, "ok"},
                                                   {"codex", State::outdated, "hook v1"},
                                                   {"pi", State::notInstalled, "missing"}};
    };
    OnboardingModel &onboarding = makeModel();
    onboarding.goTo(SetupStep::hookups);
    HookupsStep step(onboarding);
    step.show();
    settle();
    auto *rows = named<OBRows>(step, "herdrIntegrations");
    ASSERT_NE(rows, nullptr);
    // herdr's integrations are listed off the main thread, which a busy machine can hold back.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rows->rowCount() == 3; }, 20'000)) << rows->rowCount() << " rows";
    const QStringList shown = texts(step);
    EXPECT_TRUE(shown.contains("herdr integration install codex"));
    EXPECT_TRUE(shown.contains("not installed \u00b7 optional"));
}

TEST_F(SetupStepWidgetsTest, NotificationsAreAskedForOnlyOnAllowAndThenOfferTheSettings)
{
    // This is what the fake replies once it is asked. The request count is checked before and
    // after the click to show that opening the step does not ask by itself.
    notifications->answer = AgentNotificationAuthorization::authorized;
    OnboardingModel &onboarding = makeModel();
    onboarding.goTo(SetupStep::notifications);
    NotificationsStep step(onboarding);
    step.show();
    settle();
    EXPECT_EQ(notifications->requests, 0);
    ASSERT_NE(named(step, "bannerSample"), nullptr);
    click(named<QAbstractButton>(step, "Allow notifications\u2026"));
    settle();
    EXPECT_EQ(notifications->requests, 1);
    EXPECT_EQ(step.state().form, NotificationsStepState::Form::allowed);
    EXPECT_EQ(named<OBPermission>(step, "notificationsPermission")->badge()->text(), "On");
    // Once permission is given the step must not offer to ask again; the settings button takes
    // over.
    EXPECT_EQ(step.findChild<QAbstractButton *>("Allow notifications\u2026"), nullptr);
    click(named<QAbstractButton>(step, "Open Notification Settings"));
    EXPECT_EQ(sessions->notificationSettingsOpened, 1);
}

TEST_F(SetupStepWidgetsTest, WithoutANotificationServiceOnlyNotNowIsOffered)
{
    // Must come before makeModel(), which builds the model from these services.
    services.notifications = nullptr;
    OnboardingModel &onboarding = makeModel();
    onboarding.goTo(SetupStep::notifications);
    NotificationsStep step(onboarding);
    step.show();
    settle();
    EXPECT_EQ(named<OBPermission>(step, "notificationsPermission")->badge()->text(), "Unavailable");
    EXPECT_EQ(step.findChild<QAbstractButton *>("Allow notifications\u2026"), nullptr);
    EXPECT_TRUE(texts(step).contains("No notification service"));
    // Declining still moves the wizard on to the login step, so a desktop without notifications
    // does not block setup.
    click(named<QAbstractButton>(step, "Not now"));
    EXPECT_EQ(onboarding.step(), SetupStep::login);
}

TEST_F(SetupStepWidgetsTest, TheLaunchSwitchAsksTheModelAndShowsTheNewStatus)
{
    OnboardingModel &onboarding = makeModel();
    onboarding.goTo(SetupStep::login);
    LoginStep step(onboarding);
    step.show();
    settle();
    auto *toggle = named<SetupSwitchButton>(step, "Launch at login");
    ASSERT_NE(toggle, nullptr);
    EXPECT_FALSE(toggle->isOn());
    click(toggle);
    // Exactly one write is expected, so a switch that wrote again while showing the new status
    // would fail here.
    EXPECT_THAT(loginItem->writes, ElementsAre(true));
    settle();
    EXPECT_TRUE(named<SetupSwitchButton>(step, "Launch at login")->isOn());
    EXPECT_EQ(named<OBPermission>(step, "loginPermission")->badge()->text(), "On");

    // The status changes behind the model's back, as when something outside the app alters it. The
    // model learns of it through refreshLocalFacts(), and the step then drops the switch.
    loginItem->current = LoginItemStatus::unavailable;
    onboarding.refreshLocalFacts();
    settle();
    EXPECT_EQ(step.findChild<SetupSwitchButton *>("Launch at login"), nullptr);
    EXPECT_TRUE(texts(step).contains("No autostart folder can be written here"));
}

TEST_F(SetupStepWidgetsTest, TheTestStepNamesTheSessionAndShowsWhyTheTestCouldNotRun)
{
    OnboardingModel &onboarding = makeModel();
    TestAlertStep step(onboarding);
    step.show();
    settle();
    EXPECT_TRUE(texts(step).contains("Send yourself a test alert."));
    // With no session running the row still names one, falling back to "default".
    EXPECT_EQ(step.state().card.rows.at(0).value.joined(), "tab velquin-test in session default");

    sessions->list = {sessionFacts(localSession("main", true))};
    // Changing the fake's list does not notify the step, so it is told to read the session again.
    step.refresh();
    EXPECT_EQ(step.state().card.rows.at(0).value.joined(), "tab velquin-test in session main");

    // Emptying the list again makes the attempt fail before any tab is opened, which is what the
    // last label tells the person.
    sessions->list.clear();
    onboarding.perform(OnboardingAction::sendTestAlert);
    settle();
    EXPECT_EQ(onboarding.selfTest().kind, SelfTestPhase::Kind::failed);
    EXPECT_TRUE(texts(step).contains("No local herdr session"));
    EXPECT_TRUE(texts(step).contains("Nothing was opened"));
}

// In the wizard's own column every state of the test step shows each of its texts whole: the
// lede above the result card kept its last line ("done.") once it wrapped at its narrower width.
TEST_F(SetupStepWidgetsTest, EveryStateOfTheTestStepShowsItsTextsWholeInTheWizard)
{
    OnboardingModel &onboarding = makeModel();
    onboarding.goTo(SetupStep::test);
    SetupView view(onboarding);
    view.show();
    // A label that wraps differently changes its height, and that can post another layout request,
    // so several rounds are run before the texts are measured. The column is looked up on each
    // call, and `state` names the phase in a failure message.
    const auto expectWhole = [&](const char *state) {
        for (int turn = 0; turn < 4; ++turn) {
            settle();
            QApplication::processEvents();
        }
        const QWidget *column = view.findChild<QWidget *>(QStringLiteral("setupBodyColumn"));
        ASSERT_NE(column, nullptr);
        EXPECT_THAT(clippedTexts(*column), testing::IsEmpty()) << state;
    };
    const auto advance = [&](std::chrono::nanoseconds by) {
        sleeper->advance(by);
        settle();
    };

    expectWhole("idle");
    onboarding.perform(OnboardingAction::sendTestAlert);
    expectWhole("failed without a session");
    sessions->list = {sessionFacts(localSession("default", true))};
    onboarding.perform(OnboardingAction::tryAgain);
    settle();
    // The sleeper has not moved since the retry, so the attempt is still opening and can be
    // examined before the settle time passes.
    ASSERT_EQ(onboarding.selfTest().kind, SelfTestPhase::Kind::opening);
    expectWhole("opening");
    advance(OnboardingModel::selfTestShellSettle);
    ASSERT_EQ(onboarding.selfTest().kind, SelfTestPhase::Kind::waiting);
    expectWhole("waiting");
    // The alert and the open card are two separate facts: first the agent is listed as needing
    // attention, then it is selected. Each is noticed at a poll, hence one advance after each
    // change.
    sessions->needsYou = {AgentRef{"local:default", "p1"}};
    advance(OnboardingModel::selfTestPollPeriod);
    expectWhole("alert shown");
    sessions->selection = AgentRef{"local:default", "p1"};
    advance(OnboardingModel::selfTestPollPeriod);
    ASSERT_TRUE(onboarding.selfTest().cardOpen);
    expectWhole("card open");

    // "2. Something looks wrong" keeps the scratch tab open; "1. It works" closes it.
    for (const SelfTest::Result &result :
         {SelfTest::Result{1, "Something looks wrong", true}, SelfTest::Result{0, "It works", false}}) {
        // The first result answers the attempt that is already waiting from the steps above. By
        // the second pass that attempt is answered, so a new one is started and brought to
        // waiting, with a result path of its own.
        if (onboarding.selfTest().kind != SelfTestPhase::Kind::waiting) {
            onboarding.perform(OnboardingAction::tryAgain);
            settle();
            advance(OnboardingModel::selfTestShellSettle);
        }
        ASSERT_EQ(onboarding.selfTest().kind, SelfTestPhase::Kind::waiting);
        std::ofstream(resultPaths.back()) << result.encode().serialized();
        advance(OnboardingModel::selfTestPollPeriod);
        ASSERT_EQ(onboarding.selfTest().kind, SelfTestPhase::Kind::answered);
        expectWhole(result.keepOpen ? "answered, tab kept open" : "answered, tab closed");
    }

    onboarding.perform(OnboardingAction::tryAgain);
    settle();
    advance(OnboardingModel::selfTestShellSettle);
    // Advances five seconds at a time until the model leaves the waiting phase by itself; with no
    // result written, it ends as a failure.
    while (onboarding.selfTest().kind == SelfTestPhase::Kind::waiting)
        advance(std::chrono::seconds(5));
    ASSERT_EQ(onboarding.selfTest().kind, SelfTestPhase::Kind::failed);
    expectWhole("timed out");
}

} // namespace
} // namespace velquin
