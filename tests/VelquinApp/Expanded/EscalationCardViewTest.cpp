#include "VelquinApp/Expanded/EscalationCardView.h"
#include "VelquinApp/AskDetail/AskDetailWidgetSupport.h"
#include "VelquinApp/Expanded/EscalationCardLayout.h"
#include "VelquinApp/Expanded/ExpandedTestValues.h"
#include "VelquinApp/Expanded/SessionHeaderLayout.h"
#include "VelquinApp/Vadoz/VadozFakes.h"
#include "VelquinApp/WidgetKit/PiChoiceRow.h"
#include "VelquinApp/WidgetKit/PlainTextLabel.h"
#include "VelquinApp/WidgetKit/ReturnDefault.h"
#include "VelquinApp/WidgetKit/StyledRunsLabel.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace velquin {
namespace {

using namespace test;
using EscalationCardLayout::OptionRow;

// Names a production deploy, so the card carries a hard floor.
EscalationCardModel floorCard()
{
    EscalationCardModel card = escalationCard({"Deploy (Recommended)", "Deny"}, "Run vercel --prod for shop-web?");
    return card;
}

TEST(EscalationCardLayoutTest, OptionOrderLabelsAndLocks)
{
    const EscalationCardModel plain = escalationCard({"Yes", "No (Recommended)", "Later"});
    std::vector<OptionRow> rows = EscalationCardLayout::optionRows(plain, true, false, false);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (OptionRow{1, 2, "No", std::nullopt, true, false, false, true, true, "No"}));
    EXPECT_EQ(rows[1].number, 1);
    EXPECT_EQ(rows[2].label, "Later");

    rows = EscalationCardLayout::optionRows(escalationCard({"A", "B"}), true, false, false);
    EXPECT_EQ(rows[0].label, "A");
    EXPECT_FALSE(rows[0].isRecommended || rows[1].isRecommended || rows[0].isReturnDefault || rows[1].isReturnDefault);

    rows = EscalationCardLayout::optionRows(plain, true, true, false);
    for (const OptionRow &row : rows)
        EXPECT_FALSE(row.isPressable) << "nothing pressable while sending";

    const EscalationCardModel high = floorCard();
    ASSERT_TRUE(high.floor().has_value());
    rows = EscalationCardLayout::optionRows(high, false, false, false);
    EXPECT_TRUE(rows[0].isLocked);
    EXPECT_FALSE(rows[0].isReturnDefault) << "never Return under a hard floor";
    EXPECT_FALSE(rows[1].isLocked) << "refusals stay pressable";
    rows = EscalationCardLayout::optionRows(high, true, false, false);
    EXPECT_FALSE(rows[0].isLocked);
    EXPECT_FALSE(rows[0].isReturnDefault);

    EscalationCardModel described = escalationCard({"A", "B"});
    described.optionDescriptions = {std::string("first")};
    rows = EscalationCardLayout::optionRows(described, true, false, false);
    EXPECT_EQ(rows[0].description, "first");
    EXPECT_EQ(rows[1].description, std::nullopt);
}

// A question that has just reached the screen: every option drawn off, none of them Return's, and
// each still pressable, for the model's gate to judge.
TEST(EscalationCardLayoutTest, ASettlingQuestionDimsEveryOptionAndTakesNoReturn)
{
    for (const EscalationCardModel &card : {escalationCard({"Yes", "No (Recommended)", "Later"}), floorCard()}) {
        SCOPED_TRACE(card.options.front());
        const std::vector<OptionRow> settled = EscalationCardLayout::optionRows(card, true, false, false);
        const std::vector<OptionRow> settling = EscalationCardLayout::optionRows(card, true, false, true);
        ASSERT_EQ(settling.size(), settled.size());
        for (std::size_t i = 0; i < settling.size(); ++i) {
            EXPECT_TRUE(settling[i].isDimmed);
            EXPECT_FALSE(settled[i].isDimmed);
            EXPECT_FALSE(settling[i].isReturnDefault);
            EXPECT_EQ(settling[i].isPressable, settled[i].isPressable);
            EXPECT_EQ(settling[i].label, settled[i].label);
        }
    }
    EXPECT_TRUE(EscalationCardLayout::optionRows(escalationCard({"Yes", "No (Recommended)"}), true, false, false)
                    .front()
                    .isReturnDefault);
}

TEST(EscalationCardLayoutTest, SendFollowsTheModelsTrimming)
{
    struct Case {
        const char *draft;
        bool hasFloor;
        bool armed;
        bool sending;
        bool expected;
    };
    const std::vector<Case> cases{
        {"yes", false, false, false, true},  {"   ", false, false, false, false},
        {"\n", false, false, false, false},  {" \t\n ", false, false, false, false},
        {"yes", false, false, true, false},  {"go", true, false, false, false},
        {"go", true, true, false, true},     {"cancel", true, false, false, true},
        {"Deny.", true, false, false, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EscalationCardLayout::sendEnabled(c.draft, c.hasFloor, c.armed, c.sending), c.expected)
            << '"' << c.draft << '"';
}

TEST(EscalationCardLayoutTest, WorkerAndOriginLines)
{
    EscalationCardModel card = escalationCard({"A"});
    auto joined = [](const EscalationCardLayout::WorkerLine &line) {
        return line.lead + line.tab + line.middle + line.orchestrator;
    };
    EXPECT_EQ(joined(EscalationCardLayout::workerLine(card)),
              "↳ Worker in tab agents (w2) asks for owning orchestrator w1");
    card.workerTab.reset();
    EXPECT_EQ(joined(EscalationCardLayout::workerLine(card)),
              "↳ Worker in tab w2 (w2) asks for owning orchestrator w1");
    card.originPaneID.reset();
    const EscalationCardLayout::OriginLine origin = EscalationCardLayout::originLine(card);
    EXPECT_EQ(
        origin.lead + origin.origin + origin.tail,
        "Answer goes to recorded origin unknown (unknown) as one message; completion is confirmed by the journal.");
    EXPECT_EQ(EscalationCardLayout::sentLine("No"), "No: sent, awaiting origin");
}

// The pane ids of an escalation come from the journal as the harness wrote it: every line that
// quotes one shows its controls as markers and stays bounded, whatever the journal holds.
TEST(EscalationCardLayoutTest, JournalPaneIDsShowMarkedAndBounded)
{
    using Setter = void (*)(EscalationCardModel &, const std::string &);
    struct Case {
        const char *field;
        Setter set;
    };
    const std::vector<Case> fields{
        {"worker", [](EscalationCardModel &card, const std::string &id) { card.workerPaneID = id; }},
        {"owner", [](EscalationCardModel &card, const std::string &id) { card.orchestratorPaneID = id; }},
        {"origin", [](EscalationCardModel &card, const std::string &id) { card.originPaneID = id; }},
    };
    const std::string reversed = "w\u202E1";
    const std::string endless(1'000'000, 'w');
    for (const Case &field : fields) {
        for (const std::string &id : {reversed, endless}) {
            EscalationCardModel card = escalationCard({"A"});
            card.workerTab.reset();
            field.set(card, id);
            const EscalationCardLayout::WorkerLine worker = EscalationCardLayout::workerLine(card);
            const EscalationCardLayout::OriginLine origin = EscalationCardLayout::originLine(card);
            for (const std::string &shown :
                 {worker.lead + worker.tab + worker.middle + worker.orchestrator,
                  origin.lead + origin.origin + origin.tail, SessionHeaderLayout::subtitle(card, "")}) {
                EXPECT_EQ(shown.find("\u202E"), std::string::npos) << field.field;
                EXPECT_LT(shown.size(), 6'000u) << field.field;
            }
        }
        EscalationCardModel card = escalationCard({"A"});
        field.set(card, reversed);
        const EscalationCardLayout::WorkerLine worker = EscalationCardLayout::workerLine(card);
        const EscalationCardLayout::OriginLine origin = EscalationCardLayout::originLine(card);
        const std::string all =
            worker.middle + worker.orchestrator + origin.origin + origin.tail + SessionHeaderLayout::subtitle(card, "");
        EXPECT_NE(all.find("w\u27E8U+202E\u27E91"), std::string::npos) << field.field << ": " << all;
    }
}

TEST(EscalationCardViewTest, RowsSendTheirLabelAndTheRecommendedOneAnswersReturn)
{
    FakeVadozModel model;
    EscalationCardView view(model, model, nullptr);
    view.set(escalationCard({"Yes", "No (Recommended)", "Later"}));
    view.show();
    std::vector<PiChoiceRow *> rows = view.optionRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->labelText()->text(), QStringLiteral("No"));
    EXPECT_TRUE(rows[0]->badge()->isVisible());
    QTest::mouseClick(rows[0], Qt::LeftButton, {}, QPoint(rows[0]->width() / 2, 8));
    EXPECT_EQ(model.calls, std::vector<std::string>{"answerEscalation No"}) << "a click anywhere on the row";
    ASSERT_TRUE(pressReturnDefault(&view));
    EXPECT_EQ(model.calls.back(), "answerEscalation No");

    view.set(escalationCard({"A", "B"}));
    EXPECT_FALSE(pressReturnDefault(&view)) << "no recommended option: Return presses nothing";
}

TEST(EscalationCardViewTest, OptionsShowControlsAsMarkersAndAnswerAsWritten)
{
    FakeVadozModel model;
    EscalationCardView view(model, model, nullptr);
    EscalationCardModel card = escalationCard({"Keep \u202Egnp.exe", std::string(5000, 'y')}, "Which \u2066one\u2069?");
    card.header = "\u200Fheader";
    view.set(card);
    view.show();
    EXPECT_EQ(view.question()->text(), QString::fromUtf8("Which \u27E8U+2066\u27E9one\u27E8U+2069\u27E9?"));
    const std::vector<PiChoiceRow *> rows = view.optionRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->labelText()->text(), QString::fromUtf8("Keep \u27E8U+202E\u27E9gnp.exe"));
    EXPECT_EQ(PlainTextLabel::text(rows[1]->labelText()), QString(299, QChar('y')) + QChar(0x2026));
    QTest::mouseClick(rows[0], Qt::LeftButton, {}, QPoint(rows[0]->width() / 2, 8));
    QTest::mouseClick(rows[1], Qt::LeftButton, {}, QPoint(rows[1]->width() / 2, 8));
    EXPECT_EQ(model.calls, (std::vector<std::string>{"answerEscalation Keep \u202Egnp.exe",
                                                     "answerEscalation " + std::string(5000, 'y')}));
}

TEST(EscalationCardViewTest, AHardFloorLocksAllButRefusals)
{
    FakeVadozModel model;
    model.escalation = floorCard();
    EscalationCardView view(model, model, nullptr);
    view.set(*model.escalation);
    view.show();
    std::vector<PiChoiceRow *> rows = view.optionRows();
    EXPECT_FALSE(rows[0]->isEnabled());
    EXPECT_FALSE(rows[0]->fields().isEnabled);
    EXPECT_TRUE(rows[1]->isEnabled());
    EXPECT_FALSE(pressReturnDefault(&view));
    model.floorTyped = model.escalation->floor()->target;
    view.set(*model.escalation);
    EXPECT_TRUE(view.optionRows()[0]->isEnabled());
    EXPECT_FALSE(pressReturnDefault(&view)) << "armed, and still no Return";
}

// A question that has just reached the screen settles before it can be answered: its options and
// the shelf's Send and Deny are drawn off where they stand, Return answers nothing, and a press on
// an option or Return in the answer field stops at the gate. Settled, the same controls answer.
TEST(EscalationCardViewTest, ASettlingQuestionIsDrawnOffInPlaceAndAnswersNothing)
{
    FakeVadozModel model;
    SettlingJudge judge(model);
    PressedCardCommands gate(model, model, judge);
    struct Case {
        const char *file;
        EscalationCardModel card;
    };
    const Case cases[] = {{"escalation-settling", escalationCard({"Yes", "No (Recommended)", "Later"})},
                          {"escalation-floor-settling", floorCard()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        model.calls.clear();
        model.escalation = c.card;
        model.drafts["q1"] = "ship it";
        model.floorTyped = c.card.floor() ? c.card.floor()->target : std::string();
        model.settling = true;
        QWidget card;
        card.resize(420, 420);
        auto *column = new QVBoxLayout(&card);
        column->setContentsMargins(0, 0, 0, 0);
        auto *view = new EscalationCardView(model, gate, nullptr, &card);
        auto *shelf = new EscalationShelf(model, gate, gate, &card);
        column->addWidget(view);
        column->addWidget(shelf);
        column->addStretch(1);
        view->set(c.card);
        shelf->set(c.card);
        card.show();
        QApplication::processEvents();
        const QImage settlingPicture = card.grab().toImage();
        EXPECT_TRUE(settlingPicture.save(test::outputFolder(QStringLiteral("Expanded")) + "/" + c.file + ".png"));

        const std::vector<PiChoiceRow *> rows = view->optionRows();
        ASSERT_FALSE(rows.empty());
        std::vector<QRect> places;
        for (PiChoiceRow *row : rows) {
            EXPECT_FALSE(row->fields().isEnabled) << "drawn off";
            places.push_back(row->geometry());
        }
        QPushButton *send = shelf->sendButton();
        QPushButton *deny = shelf->denyButton();
        EXPECT_FALSE(send->isEnabled());
        EXPECT_FALSE(deny->isEnabled());
        EXPECT_FALSE(pressReturnDefault(view)) << "Return answers no settling question";
        QTest::mouseClick(rows.back(), Qt::LeftButton, {}, QPoint(rows.back()->width() / 2, 8));
        if (!c.card.floor())
            QTest::keyClick(shelf->answerField(), Qt::Key_Return);
        EXPECT_TRUE(model.calls.empty()) << "the gate lets nothing through";
        EXPECT_TRUE(judge.refused.empty()) << "a question on the screen is no changed question";

        model.settling = false;
        view->set(c.card);
        shelf->set(c.card);
        QApplication::processEvents();
        const QImage settledPicture = card.grab().toImage();
        EXPECT_NE(settledPicture, settlingPicture) << "the settling controls look off";
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(view->optionRows()[i], rows[i]) << "the same rows";
            EXPECT_EQ(rows[i]->geometry(), places[i]) << "no layout jump";
            EXPECT_TRUE(rows[i]->fields().isEnabled);
        }
        EXPECT_TRUE(send->isEnabled());
        EXPECT_TRUE(deny->isEnabled());
        QTest::mouseClick(rows.back(), Qt::LeftButton, {}, QPoint(rows.back()->width() / 2, 8));
        EXPECT_EQ(model.calls, std::vector<std::string>{"answerEscalation " + c.card.options.back()});
    }
    model.calls.clear();
    model.settling = false;
    EscalationCardView settled(model, gate, nullptr);
    settled.set(cases[0].card);
    settled.show();
    ASSERT_TRUE(pressReturnDefault(&settled));
    EXPECT_EQ(model.calls, std::vector<std::string>{"answerEscalation No"});
}

TEST(EscalationCardViewTest, StatesAndVerbatimText)
{
    FakeVadozModel model;
    EscalationCardView view(model, model, nullptr);
    EscalationCardModel card = escalationCard({"<b>Yes</b>", "<img src=x>"}, "<!-- why -->");
    card.workerTab = "<b>tab</b>";
    view.set(card);
    EXPECT_EQ(view.question()->text(), QStringLiteral("<!-- why -->"));
    EXPECT_EQ(view.optionRows()[0]->labelText()->text(), QStringLiteral("<b>Yes</b>"));
    EXPECT_EQ(view.optionRows()[1]->labelText()->textFormat(), Qt::PlainText);
    EXPECT_EQ(view.workerLine()->text(),
              QStringLiteral("↳ Worker in tab <b>tab</b> (w2) asks for owning orchestrator w1"));

    card.sentAnswer = "Yes";
    view.set(card);
    EXPECT_TRUE(view.optionRows().empty());
    EXPECT_EQ(view.outcome()->text(), QStringLiteral("Yes: sent, awaiting origin"));
    card.sentAnswer.reset();
    card.canAnswer = false;
    model.errors["q1"] = "Escalation delivery unconfirmed. Nothing was sent; Jump to the owning orchestrator for help.";
    view.set(card);
    EXPECT_TRUE(view.optionRows().empty());
    EXPECT_TRUE(view.outcome()->text().startsWith(QStringLiteral("Delivery is not confirmed")));
    EXPECT_FALSE(view.error()->isHidden());
}

TEST(EscalationShelfTest, SendReturnAndDeny)
{
    FakeVadozModel model;
    EscalationShelf shelf(model, model, model);
    EscalationCardModel card = escalationCard({"A"});
    shelf.set(card);
    shelf.show();
    QLineEdit *answer = named<QLineEdit>(&shelf, "escalation-answer-field");
    QPushButton *send = named<QPushButton>(&shelf, "escalation-send");
    EXPECT_FALSE(named<QWidget>(&shelf, "floor-confirm-field")->isVisible());
    EXPECT_FALSE(send->isEnabled());
    QTest::keyClicks(answer, QStringLiteral("   "));
    EXPECT_FALSE(send->isEnabled()) << "spaces only";
    answer->clear();
    model.drafts.clear();
    QTest::keyClicks(answer, QStringLiteral("ship it"));
    EXPECT_EQ(model.drafts["q1"], "ship it");
    EXPECT_TRUE(send->isEnabled());
    QTest::keyClick(answer, Qt::Key_Return);
    send->click();
    EXPECT_EQ(model.calls, (std::vector<std::string>{"answerEscalation ship it", "answerEscalation ship it"}));

    model.calls.clear();
    model.escalation = floorCard();
    shelf.set(*model.escalation);
    QTest::keyClick(answer, Qt::Key_Return);
    EXPECT_TRUE(model.calls.empty()) << "Return sends nothing under a hard floor";
    EXPECT_FALSE(send->isEnabled());
    named<QPushButton>(&shelf, "floor-deny")->click();
    EXPECT_EQ(model.calls, std::vector<std::string>{"answerEscalation Deny"});
    QTest::keyClicks(named<QLineEdit>(&shelf, "floor-confirm-field"),
                     QString::fromStdString(model.escalation->floor()->target));
    EXPECT_EQ(model.floorTyped, model.escalation->floor()->target);
    EXPECT_TRUE(send->isEnabled()) << "armed";

    model.sending.insert("q1");
    shelf.set(*model.escalation);
    EXPECT_FALSE(send->isEnabled());
    EXPECT_FALSE(named<QPushButton>(&shelf, "floor-deny")->isEnabled());
}

} // namespace
} // namespace velquin
