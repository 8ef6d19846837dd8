#include "VelquinApp/AskDetail/AskDetailWidgetSupport.h"
#include "VelquinApp/Expanded/ExpandedTestValues.h"
#include "VelquinApp/WidgetKit/AttentionNote.h"
#include "VelquinApp/WidgetKit/PiChoiceRow.h"
#include "VelquinApp/WidgetKit/ReturnDefault.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace velquin {
namespace {

using namespace test;
using Rank = ReturnDefaultRank;

TEST(ReturnDefaultTest, OneControlAnswersReturnByPrecedence)
{
    struct Case {
        const char *name;
        std::vector<ReturnDefaultCandidate> candidates;
        bool textFocused;
        std::optional<std::size_t> expected;
    };
    const std::vector<Case> cases{
        {"nothing marked", {}, false, std::nullopt},
        {"recommended before allow once",
         {{Rank::allowOnce, true, true}, {Rank::recommendedChoice, true, true}},
         false,
         1},
        {"pi submit before allow once", {{Rank::allowOnce, true, true}, {Rank::piSubmit, true, true}}, false, 1},
        {"disabled recommended yields",
         {{Rank::recommendedChoice, false, true}, {Rank::piSubmit, true, true}},
         false,
         1},
        {"hidden ones never", {{Rank::recommendedChoice, true, false}}, false, std::nullopt},
        {"a focused field keeps Return", {{Rank::recommendedChoice, true, true}}, true, std::nullopt},
        {"first of equals", {{Rank::piSubmit, true, true}, {Rank::piSubmit, true, true}}, false, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(chooseReturnDefault(c.candidates, c.textFocused), c.expected) << c.name;
}

TEST(ReturnDefaultTest, PressesTheShownDefaultUnlessAFieldHasFocus)
{
    QWidget panel;
    auto *column = new QVBoxLayout(&panel);
    auto *allow = new QPushButton(QStringLiteral("Allow Once"));
    auto *recommended = new QPushButton(QStringLiteral("Yes"));
    auto *field = new QLineEdit;
    column->addWidget(allow);
    column->addWidget(recommended);
    column->addWidget(field);
    int allowed = 0;
    int picked = 0;
    QObject::connect(allow, &QPushButton::clicked, [&] { ++allowed; });
    QObject::connect(recommended, &QPushButton::clicked, [&] { ++picked; });
    DefaultActionIf::apply(allow, true, Rank::allowOnce);
    DefaultActionIf::apply(recommended, true, Rank::recommendedChoice);
    panel.show();
    QApplication::setActiveWindow(&panel);

    EXPECT_TRUE(pressReturnDefault(&panel));
    EXPECT_EQ(picked, 1);
    DefaultActionIf::apply(recommended, false);
    EXPECT_TRUE(pressReturnDefault(&panel));
    EXPECT_EQ(allowed, 1);
    field->setFocus();
    if (QApplication::focusWidget() == field) {
        EXPECT_FALSE(pressReturnDefault(&panel));
        EXPECT_EQ(allowed, 1);
    }
}

TEST(PiChoiceRowTest, FieldsDecideWhatShows)
{
    PiChoiceRow row;
    row.setFields({3, "Keep going", std::string(), false, std::string(), false});
    row.resize(360, row.heightForWidth(360));
    row.show();
    EXPECT_EQ(row.findChild<QLabel *>()->text(), QStringLiteral("3."));
    EXPECT_TRUE(row.badge()->isHidden());
    EXPECT_TRUE(row.descriptionText()->isHidden()) << "an empty description draws no line";
    EXPECT_FALSE(row.hint()->isHidden()) << "an empty hint still draws its capsule";
    EXPECT_EQ(row.labelText()->palette().color(QPalette::WindowText), VadozPalette::disabledText());

    const int oneLine = row.heightForWidth(360);
    row.setFields({1, std::string(200, 'x') + " wraps onto more lines", std::nullopt, true, std::nullopt, true});
    EXPECT_GT(row.heightForWidth(360), oneLine) << "a long label grows the row";
    EXPECT_FALSE(row.badge()->isHidden());
    EXPECT_EQ(row.badge()->text(), QStringLiteral("RECOMMENDED · ↵"));
}

// A label or description of one long token wraps inside the row, beside the badge and the hint.
TEST(PiChoiceRowTest, ALongTokenWrapsWithinTheRow)
{
    QWidget card;
    auto *layout = new QVBoxLayout(&card);
    auto *row = new PiChoiceRow;
    row->setFields({1, std::string(300, 'x'), std::string(300, 'd'), true, std::string("\u23181"), true});
    layout->addWidget(row);
    card.resize(360, layout->totalHeightForWidth(360));
    card.show();
    QApplication::processEvents();
    EXPECT_EQ(test::widgetsWiderThan(card), std::vector<std::string>{});
    EXPECT_GE(row->labelText()->height(), row->labelText()->heightForWidth(row->labelText()->width()));
    EXPECT_TRUE(card.grab().save(test::askDetailOutputFolder() + QStringLiteral("/pi-choice-row-long-token.png")));
}

TEST(AttentionNoteTest, ToneMarksAndBorders)
{
    using Tone = AttentionNote::Tone;
    EXPECT_EQ(AttentionNote::style(Tone::ok),
              (AttentionNote::ToneStyle{QStringLiteral("✓"), VadozPalette::done(),
                                        VadozPalette::withOpacity(VadozPalette::done(), 0.5)}));
    EXPECT_EQ(AttentionNote::style(Tone::warn),
              (AttentionNote::ToneStyle{QStringLiteral("!"), VadozPalette::blocked(),
                                        VadozPalette::withOpacity(VadozPalette::blocked(), 0.5)}));
    EXPECT_EQ(AttentionNote::style(Tone::neutral),
              (AttentionNote::ToneStyle{QStringLiteral("–"), VadozPalette::secondaryText(), VadozPalette::hairline()}));

    AttentionNote note(Tone::ok, "<b>Sent</b>", std::string(), std::nullopt);
    note.show();
    EXPECT_EQ(note.headline()->text(), QStringLiteral("<b>Sent</b>"));
    EXPECT_EQ(note.headline()->textFormat(), Qt::PlainText);
    EXPECT_FALSE(note.detail()->isHidden()) << "an empty detail keeps its place";
    EXPECT_TRUE(note.footnote()->isHidden());
}

} // namespace
} // namespace velquin
