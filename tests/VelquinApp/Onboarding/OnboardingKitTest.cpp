// The onboarding kit: its looks by kind, colour mixing, marks, and the small views that every
// onboarding screen is built from.

#include "OnboardingFixture.h"

#include "Platform/Desktop/ClipboardWriting.h"
#include "VelquinApp/Onboarding/OBPermission.h"
#include "VelquinApp/Onboarding/OnboardingKitCards.h"
#include "VelquinApp/Onboarding/OnboardingKitRows.h"
#include "VelquinApp/Onboarding/OnboardingKitStyle.h"
#include "VelquinApp/Onboarding/OnboardingKitText.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QTest>

#include <cmath>
#include <string>
#include <vector>

namespace velquin {
namespace {

using test::OnboardingFixture;

// Checks the kit from its pure functions up to its laid-out widgets. Look functions are compared
// with palette colours at a stated opacity or, where a blend leaves fractions, with channel
// numbers through expectChannels. Widgets that take an OnboardingModel run on the fixture, which
// builds the model from makeModel, and tests that change services do so before that call. Checks
// that read child geometry first size the widget, show it and process events, because only then
// has the layout placed the children.
QColor opacity(const QColor &colour, double amount) { return VadozPalette::withOpacity(colour, amount); }

// Channels on the 0-255 scale, with the fraction the mixing leaves.
void expectChannels(const QColor &colour, double red, double green, double blue, const std::string &what)
{
    // The tolerance is far below one 8-bit step, so a colour rounded to whole channels fails
    // wherever a fraction is expected: 31 in place of 31.25 is off by 0.25.
    EXPECT_NEAR(colour.redF() * 255, red, 0.05) << what;
    EXPECT_NEAR(colour.greenF() * 255, green, 0.05) << what;
    EXPECT_NEAR(colour.blueF() * 255, blue, 0.05) << what;
    EXPECT_EQ(colour.alphaF(), 1.0f) << what;
}

// Only the normal kind has a visible outline, white at 8 %, and only ghost goes without a fill.
TEST(OnboardingKitLooksTest, ButtonKindsChooseLabelFillAndOutline)
{
    struct Case {
        OBButtonKind kind;
        QColor label, fill, outline;
    };
    const Case cases[] = {
        {OBButtonKind::primary, VadozPalette::surface(), VadozPalette::primaryText(), Qt::transparent},
        {OBButtonKind::normal, OB::text(), VadozPalette::selected(), opacity(Qt::white, 0.08)},
        {OBButtonKind::ghost, OB::text2(), Qt::transparent, Qt::transparent},
    };
    for (const Case &c : cases) {
        const OBButtonLook look = buttonLook(c.kind);
        EXPECT_EQ(look.label, c.label) << static_cast<int>(c.kind);
        // An invisible colour is folded to Qt::transparent before comparing, because QColor
        // equality also looks at red, green and blue: white at alpha 0 would not equal
        // Qt::transparent, which is black at alpha 0.
        EXPECT_EQ(look.fill.alpha() == 0 ? QColor(Qt::transparent) : look.fill, c.fill) << static_cast<int>(c.kind);
        EXPECT_EQ(look.outline.alpha() == 0 ? QColor(Qt::transparent) : look.outline, c.outline)
            << static_cast<int>(c.kind);
    }
}

// On, warn and amber fill themselves with their own text colour, thinned to 16 or 14 %, while
// optional and off take the palette's selected and hover colours.
TEST(OnboardingKitLooksTest, OnlyTheNeverBadgeIsOutlinedAndUnfilled)
{
    struct Case {
        OBBadgeKind kind;
        QColor text, fill;
        bool outlined;
    };
    const Case cases[] = {
        {OBBadgeKind::optional, OB::text(), VadozPalette::selected(), false},
        {OBBadgeKind::on, VadozPalette::done(), opacity(VadozPalette::done(), 0.16), false},
        {OBBadgeKind::off, OB::text2(), VadozPalette::hover(), false},
        {OBBadgeKind::never, OB::text3(), Qt::transparent, true},
        {OBBadgeKind::warn, VadozPalette::blocked(), opacity(VadozPalette::blocked(), 0.14), false},
        {OBBadgeKind::amber, VadozPalette::working(), opacity(VadozPalette::working(), 0.14), false},
    };
    for (const Case &c : cases) {
        const OBBadgeLook look = badgeLook(c.kind);
        const int kind = static_cast<int>(c.kind);
        EXPECT_EQ(look.text, c.text) << kind;
        // Where no fill is expected only the alpha counts, so badgeLook may return any colour at
        // alpha 0. A visible fill has to match in full.
        if (c.fill.alpha() == 0) {
            EXPECT_EQ(look.fill.alpha(), 0) << kind;
        } else {
            EXPECT_EQ(look.fill, c.fill) << kind;
        }
        // Comparing the two booleans catches both mistakes: an outline missing from never, and one
        // appearing on another kind.
        EXPECT_EQ(look.outline.alpha() > 0, c.outlined) << kind;
        if (c.outlined) {
            EXPECT_EQ(look.outline, VadozPalette::hairline());
        }
    }
}

TEST(OnboardingKitLooksTest, OkTintsOnlyTheOutlineWhileBadAndAmberTintTheFillToo)
{
    const OBToneLook plain = toneLook(OBTone::plain);
    const OBToneLook ok = toneLook(OBTone::ok);
    EXPECT_EQ(plain.fill, VadozPalette::elevated());
    EXPECT_EQ(ok.fill, plain.fill);
    EXPECT_EQ(plain.outline, VadozPalette::hairline());
    EXPECT_EQ(ok.outline, opacity(VadozPalette::done(), 0.4));

    // Blended fills fall between whole channels, so they are checked by number. Measured from the
    // elevated card, which is 29, 26, 22 in the mixing test below, bad raises red by 11.1, green
    // by 5.25 and blue by 4.55.
    expectChannels(toneLook(OBTone::bad).fill, 40.1, 31.25, 26.55, "bad fill");
    EXPECT_EQ(toneLook(OBTone::bad).outline, opacity(VadozPalette::blocked(), 0.5));
    // Amber raises red by 9.25 and green by 6.8 but lowers blue by 0.6, from 22 to 21.4: a mix
    // moves a channel down when the other colour has less of it.
    expectChannels(toneLook(OBTone::amber).fill, 38.25, 32.8, 21.4, "amber fill");
    EXPECT_EQ(toneLook(OBTone::amber).outline, opacity(VadozPalette::working(), 0.45));
}

// Numbers are written as plain decimals with no padding, grouping or clamping, so -3 and 1234 come
// out as they went in. Only ok and bad get a colour of their own; waiting and unchecked rows are
// as muted as numbers.
TEST(OnboardingKitLooksTest, CheckMarksShowNumbersUnpaddedAndResultsInTheirColours)
{
    struct Case {
        OBCheckIcon icon;
        QString glyph;
        QColor colour;
    };
    const Case cases[] = {
        {OBCheckIcon::number(0), QStringLiteral("0"), OB::text3()},
        {OBCheckIcon::number(12), QStringLiteral("12"), OB::text3()},
        {OBCheckIcon::number(-3), QStringLiteral("-3"), OB::text3()},
        {OBCheckIcon::number(1234), QStringLiteral("1234"), OB::text3()},
        {OBCheckIcon::ok(), QStringLiteral("\u2713"), VadozPalette::done()},
        {OBCheckIcon::bad(), QStringLiteral("\u00D7"), VadozPalette::blocked()},
        {OBCheckIcon::wait(), QStringLiteral("\u2026"), OB::text3()},
        {OBCheckIcon::notChecked(), QStringLiteral("\u2013"), OB::text3()},
    };
    for (const Case &c : cases) {
        const OBCheckMark mark = checkMark(c.icon);
        EXPECT_EQ(mark.glyph, c.glyph);
        EXPECT_EQ(mark.colour, c.colour) << c.glyph.toStdString();
    }
}

TEST(OnboardingKitMixTest, MixesChannelByChannelAndIsAlwaysOpaque)
{
    const QColor translucentRed = QColor(255, 0, 0, 40);
    const QColor blue(0, 0, 255);
    // The first colour has alpha 40, yet expectChannels demands full opacity even at amount 0. A
    // mix that carried the alpha along would fail here although its red, green and blue were
    // right.
    expectChannels(mix(translucentRed, blue, 0), 255, 0, 0, "amount 0 keeps the colour");
    expectChannels(mix(translucentRed, blue, 1), 0, 0, 255, "amount 1 gives the other");
    expectChannels(mix(QColor(100, 50, 0), QColor(200, 150, 100), 0.5), 150, 100, 50, "halfway");
    // A colour without an RGB value counts as black: 5 % of it darkens a card by 5 %.
    expectChannels(mix(VadozPalette::elevated(), QColor(), 0.05), 29 * 0.95, 26 * 0.95, 22 * 0.95, "invalid");
}

TEST(OnboardingKitMixTest, AWarningRowIsTintedTowardsTheAlertColour)
{
    EXPECT_EQ(OBRow::fill(false), VadozPalette::elevated());
    // Each channel moves 1.2 times as far from the elevated colour as in the bad tone's fill: red
    // rises by 13.32 here against 11.1 there. The two tints are therefore separate values and
    // cannot share one expectation.
    expectChannels(OBRow::fill(true), 42.32, 32.3, 27.46, "bad row");
}

// runsFor returns the coloured pieces in reading order: the upper-cased text and, if there is a
// tag, a separator and the upper-cased tag. The required flag changes nothing but the tag's
// colour.
TEST(OnboardingKitTextTest, TheEyebrowUpperCasesAndColoursItsTagByRequirement)
{
    struct Case {
        const char *name;
        // No tag and an empty tag are different inputs: nullopt gives one run, while an empty
        // string still gives three, the last of them empty.
        std::optional<QString> tag;
        bool required;
        std::vector<std::pair<QString, QColor>> runs;
    };
    const QString text = QStringLiteral("Step 2 · agents");
    const QString upper = QStringLiteral("STEP 2 · AGENTS");
    const QString separator = QStringLiteral(" \u00B7 ");
    const Case cases[] = {
        {"no tag", std::nullopt, false, {{upper, OB::text3()}}},
        {"empty tag", QString(), false, {{upper, OB::text3()}, {separator, OB::text3()}, {QString(), OB::text2()}}},
        {"optional",
         QStringLiteral("optional"),
         false,
         {{upper, OB::text3()}, {separator, OB::text3()}, {QStringLiteral("OPTIONAL"), OB::text2()}}},
        {"required",
         QStringLiteral("required"),
         true,
         {{upper, OB::text3()}, {separator, OB::text3()}, {QStringLiteral("REQUIRED"), VadozPalette::working()}}},
    };
    for (const Case &c : cases) {
        const auto runs = OBEyebrow::runsFor(text, c.tag, c.required);
        // This has to stop the test on a mismatch, because the loop indexes the expected runs by
        // the actual count and would read past their end.
        ASSERT_EQ(runs.size(), c.runs.size()) << c.name;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].text, c.runs[i].first) << c.name << " run " << i;
            EXPECT_EQ(runs[i].colour, c.runs[i].second) << c.name << " run " << i;
        }
    }
}

// Both widgets keep the original words beside the upper-cased ones, but the getters are named the
// other way round: text() is the shown form on OBSection and the original on OBBadge.
TEST(OnboardingKitTextTest, TheSectionHeadingIsUpperOnlyOnScreenAndTheBadgeKeepsItsWords)
{
    OBSection section(QStringLiteral("Network"));
    EXPECT_EQ(section.text(), QStringLiteral("NETWORK"));
    EXPECT_EQ(section.heading(), QStringLiteral("Network"));

    OBBadge badge(QStringLiteral("On"), OBBadgeKind::on);
    EXPECT_EQ(badge.shownText(), QStringLiteral("ON"));
    EXPECT_EQ(badge.text(), QStringLiteral("On"));
    EXPECT_EQ(badge.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed) << "a badge never gives way";
    EXPECT_EQ(badge.minimumSizeHint(), badge.sizeHint());
}

// In these rows the radius is 0.27 and the bar width 0.46 of the size. The bar height is 6 at size
// 50, which is 0.12 of it; the same share would give 2.4 at 20 and 1.2 at 10, so there the floor
// of 3 applies.
TEST(OnboardingKitMarksTest, TheAppMarkScalesWithAFloorUnderItsBar)
{
    struct Case {
        qreal size, radius, barWidth, barHeight;
    };
    for (const Case &c : {Case{20, 5.4, 9.2, 3}, Case{50, 13.5, 23, 6}, Case{10, 2.7, 4.6, 3}}) {
        const OBAppMark::Geometry shape = OBAppMark::geometry(c.size);
        EXPECT_NEAR(shape.cornerRadius, c.radius, 1e-9) << c.size;
        EXPECT_NEAR(shape.barWidth, c.barWidth, 1e-9) << c.size;
        EXPECT_NEAR(shape.barHeight, c.barHeight, 1e-9) << c.size;
    }
}

TEST(OnboardingKitMarksTest, TheSwitchKnobSitsAtTheRightWhenOnAndTheLeftWhenOff)
{
    EXPECT_EQ(OBSwitch::knobRect(true), QRectF(16, 2, 16, 16));
    EXPECT_EQ(OBSwitch::knobRect(false), QRectF(2, 2, 16, 16));
    EXPECT_EQ(OBSwitch::trackColour(true), VadozPalette::done());
    // 53.55 is 0.21 of 255, the same in all channels, so the off track is a neutral grey.
    expectChannels(OBSwitch::trackColour(false), 53.55, 53.55, 53.55, "off track");

    OBSwitch drawn(true);
    drawn.resize(drawn.sizeHint());
    // grab() paints the widget without showing it. The first point sampled, (24, 10), is the
    // centre of the knob rectangle that starts at (16, 2) and is 16 wide and high; (8, 10) lies 8
    // to the left of that rectangle, on the bare track.
    const QImage on = drawn.grab().toImage();
    // Both sides go through rgb(), which reduces them to 8 bits a channel, so the finer value of
    // the expected colour does not count as a difference.
    EXPECT_EQ(on.pixelColor(24, 10).rgb(), QColor::fromRgbF(0.9f, 0.9f, 0.9f).rgb()) << "knob at the right";
    EXPECT_EQ(on.pixelColor(8, 10).rgb(), VadozPalette::done().rgb()) << "green track at the left";
    EXPECT_EQ(drawn.focusPolicy(), Qt::NoFocus) << "a switch does not react by itself";
}

// Adds nothing to the fixture and serves to give the tests that need it a suite name of their own.
class OnboardingKitWidgetTest : public OnboardingFixture {};

TEST_F(OnboardingKitWidgetTest, AButtonIsNamedByItsActionAndPerformsItUnlessDisabled)
{
    OnboardingModel &onboarding = makeModel();
    int opened = 0;
    // The count goes up only when a press has travelled through the model to this callback, so it
    // tests the action itself and not just the click.
    onboarding.onOpenSettings = [&] { ++opened; };

    // The last two flags are small and disabled. True and false here give a 12 pixel font and a
    // working button; the state set further down swaps them.
    OBButton button(onboarding, OBButtonState{OnboardingAction::openSettings, std::string("Settings \u2192 Updates"),
                                              OBButtonKind::ghost, true, false});
    EXPECT_EQ(button.objectName(), QStringLiteral("Open Settings")) << "the action's label, not the title";
    EXPECT_EQ(button.text(), QStringLiteral("Settings \u2192 Updates"));
    EXPECT_EQ(button.font().pixelSize(), 12) << "small";
    button.resize(button.sizeHint());
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(2, 2)); // in the padding of a ghost button
    EXPECT_EQ(opened, 1);

    // The same widget gets a new state, so text, font and enabled flag must be refreshed here and
    // not only set by the constructor.
    button.setState(OBButtonState{OnboardingAction::openSettings, std::nullopt, OBButtonKind::primary, false, true});
    EXPECT_EQ(button.text(), QStringLiteral("Open Settings")) << "without a label the action's label shows";
    EXPECT_EQ(button.font().pixelSize(), 13);
    EXPECT_FALSE(button.isEnabled());
    // A disabled button is pressed in both ways, by a mouse event and by click(), which
    // QAbstractButton ignores while disabled. The count has to stay at the 1 from before.
    QTest::mouseClick(&button, Qt::LeftButton);
    button.click();
    EXPECT_EQ(opened, 1) << "a disabled button never performs";
}

// Subtracting the text's own width and line height leaves the padding of both sides together, so
// the numbers hold whatever font is installed: 28 by 12 for a full button, 20 by 8 for a small
// one.
TEST_F(OnboardingKitWidgetTest, ASmallButtonIsTighterThanAFullOne)
{
    OnboardingModel &onboarding = makeModel();
    OBButton full(onboarding, OBButtonState{OnboardingAction::finish, std::nullopt, OBButtonKind::normal, false});
    OBButton small(onboarding, OBButtonState{OnboardingAction::finish, std::nullopt, OBButtonKind::normal, true});
    const int fullText = QFontMetrics(full.font()).horizontalAdvance(full.text());
    const int smallText = QFontMetrics(small.font()).horizontalAdvance(small.text());
    EXPECT_EQ(full.sizeHint().width() - fullText, 28);
    EXPECT_EQ(small.sizeHint().width() - smallText, 20);
    EXPECT_EQ(full.sizeHint().height() - QFontMetrics(full.font()).height(), 12);
    EXPECT_EQ(small.sizeHint().height() - QFontMetrics(small.font()).height(), 8);
}

TEST_F(OnboardingKitWidgetTest, ListsPutOneRuleBetweenRowsAndNoneAtTheEnds)
{
    for (const int rows : {0, 1, 3}) {
        OBRows list;
        OBChecks checks;
        for (int i = 0; i < rows; ++i) {
            list.addRow(new OBRow(QStringLiteral("row"), std::nullopt, false, nullptr));
            checks.addRow(new OBCheckRow(OBCheckIcon::number(i + 1), QStringLiteral("key"), QStringLiteral("v")));
        }
        // n rows have n - 1 gaps, so 3 rows need 2 rules. No rows is a case of its own, as the
        // formula would give -1.
        const int rules = rows > 0 ? rows - 1 : 0;
        // Counted before the lists are shown, so the rules have to be there as soon as the rows
        // are added and cannot wait for a first layout.
        EXPECT_EQ(list.findChildren<OBRule *>().size(), rules) << rows << " rows";
        EXPECT_EQ(checks.findChildren<OBRule *>().size(), rules) << rows << " check rows";
        list.resize(300, 200);
        checks.resize(300, 200);
        list.show();
        checks.show();
        QApplication::processEvents();
        for (OBRule *rule : checks.findChildren<OBRule *>()) {
            EXPECT_EQ(rule->height(), 1);
            EXPECT_EQ(rule->width(), 300) << "as wide as the list";
        }
    }
}

TEST_F(OnboardingKitWidgetTest, ALongCheckKeyWrapsInItsColumnAndTheRowGrows)
{
    OBCheckRow shortRow(OBCheckIcon::ok(), QStringLiteral("Socket"), QStringLiteral("~/.config/herdr/herdr.sock"));
    OBCheckRow longRow(OBCheckIcon::ok(),
                       QStringLiteral("A key long enough that it cannot stay on one line in its column"),
                       QStringLiteral("value"));
    for (OBCheckRow *row : {&shortRow, &longRow}) {
        // QWidget::heightForWidth returns -1 when the layout's height does not depend on its
        // width, hence the fallback to the size hint.
        row->resize(560, row->heightForWidth(560) > 0 ? row->heightForWidth(560) : row->sizeHint().height());
        row->show();
    }
    QApplication::processEvents();
    EXPECT_EQ(longRow.keyLabel()->width(), 150);
    EXPECT_EQ(longRow.markLabel()->width(), 22);
    // This compares the hints and not the heights set above: the row has to report the room for
    // its wrapped key by itself, or a parent layout would cut it off.
    EXPECT_GT(longRow.sizeHint().height(), shortRow.sizeHint().height());
    EXPECT_EQ(longRow.markLabel()->y(), longRow.keyLabel()->y()) << "the mark stays on the key's first line";
}

TEST_F(OnboardingKitWidgetTest, TheUpdateChecksRowFollowsTheSettingAndOpensSettings)
{
    services.updateChecksAvailable = true;
    OnboardingModel &onboarding = makeModel();
    int opened = 0;
    onboarding.onOpenSettings = [&] { ++opened; };
    settings->setAutomaticUpdateChecks(true);
    OBUpdateChecksRow row(onboarding);
    ASSERT_NE(row.badge(), nullptr);
    EXPECT_EQ(row.badge()->shownText(), QStringLiteral("ON"));
    EXPECT_EQ(row.badge()->kind(), OBBadgeKind::on);

    auto *button = row.findChild<OBButton *>(QStringLiteral("Open Settings"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Settings \u2192 Updates"));
    button->click();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(row.badge()->shownText(), QStringLiteral("ON")) << "pressing changes nothing by itself";

    // The setting is written directly, not through the row. The existing row has to follow it, and
    // does so at once, as no events are processed before the badge is read.
    settings->setAutomaticUpdateChecks(false);
    EXPECT_EQ(row.badge()->shownText(), QStringLiteral("OFF"));
    EXPECT_EQ(row.badge()->kind(), OBBadgeKind::off);
}

// This build fetches no update feed: the row says so whatever the stored setting, and offers nothing
// to change.
TEST_F(OnboardingKitWidgetTest, WithoutUpdateChecksTheRowSaysSoAndOffersNoSettings)
{
    // The setting is on so that the OFF below can only come from the missing update checks.
    settings->setAutomaticUpdateChecks(true);
    OnboardingModel &onboarding = makeModel();
    ASSERT_FALSE(onboarding.updateChecksAvailable());
    OBUpdateChecksRow row(onboarding);
    EXPECT_EQ(row.badge()->shownText(), QStringLiteral("OFF"));
    EXPECT_EQ(row.findChild<OBButton *>(), nullptr);
    QStringList texts;
    for (QLabel *label : row.findChildren<QLabel *>())
        texts << label->text();
    EXPECT_TRUE(
        texts.contains(QStringLiteral("Update checks are not available in this build. Velquin fetches nothing.")))
        << texts.join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(texts.join(QStringLiteral(" ")).contains(QStringLiteral("GitHub")));
}

TEST_F(OnboardingKitWidgetTest, TheCommandBoxCopiesEachTimeAndNeverChanges)
{
    auto copied = std::make_shared<std::vector<std::string>>();
    struct Clipboard final : ClipboardWriting {
        explicit Clipboard(std::shared_ptr<std::vector<std::string>> texts) : texts(std::move(texts)) {}
        // Appending keeps every write, so two clicks leave two entries even though their text is
        // the same.
        void setText(const std::string &text) override { texts->push_back(text); }
        std::shared_ptr<std::vector<std::string>> texts;
    };
    services.clipboard = std::make_shared<Clipboard>(copied);
    OnboardingModel &onboarding = makeModel();
    OBMono box(QStringLiteral("herdr integration install claude"), OnboardingAction::copyHerdrCommand, onboarding);
    QPushButton *copy = box.copyButton();
    EXPECT_EQ(copy->objectName(), QStringLiteral("Copy herdr"));
    EXPECT_EQ(copy->text(), QStringLiteral("Copy"));
    copy->click();
    copy->click();
    // What is copied depends on the action and not on the text in the box: the box shows an
    // install command, yet copyHerdrCommand puts "herdr" on the clipboard.
    EXPECT_EQ(*copied, (std::vector<std::string>{"herdr", "herdr"}));
    EXPECT_EQ(copy->text(), QStringLiteral("Copy")) << "no confirmation state";
    EXPECT_EQ(box.commandLabel()->text(), QStringLiteral("herdr integration install claude"));
    // Left to detect the format itself, a QLabel could take a command with angle brackets for
    // markup.
    EXPECT_EQ(box.commandLabel()->textFormat(), Qt::PlainText);
}

TEST_F(OnboardingKitWidgetTest, ALongCommandWrapsWhileCopyStaysAtTheTopRight)
{
    OnboardingModel &onboarding = makeModel();
    OBMono box(QStringLiteral("cp \"/a/very/long/path/that/goes/on/and/on/velquin-signal.ts\" "
                              "~/.pi/agent/extensions/ && echo done && echo done again and again"),
               OnboardingAction::copyManualCommand, onboarding);
    box.resize(320, box.heightForWidth(320) > 0 ? box.heightForWidth(320) : 200);
    box.show();
    QApplication::processEvents();
    QPushButton *copy = box.copyButton();
    EXPECT_GT(box.commandLabel()->height(), 2 * QFontMetrics(box.commandLabel()->font()).height())
        << "the command wraps";
    EXPECT_EQ(copy->geometry().top(), 9);
    // QRect::right() is the last column inside the rectangle, left + width - 1. With a margin of
    // 12 in a box 320 wide that is 320 - 12 - 1 = 307.
    EXPECT_EQ(copy->geometry().right(), box.width() - 12 - 1);
}

TEST(OnboardingKitPermissionTest, LabelsAreUpperOnScreenValuesVerbatimAndColumnsShareTheWidth)
{
    OBPermission::Content content;
    content.name = QStringLiteral("pi extension");
    content.location = QStringLiteral("~/.pi/agent/extensions/velquin-signal.ts");
    content.badgeText = QStringLiteral("Installed");
    content.badgeKind = OBBadgeKind::on;
    // This text is far longer than its neighbours', so the columns would end at different heights
    // if each followed its own content. That gives the height checks below something to catch.
    content.lets = QStringLiteral("publish a pi agent's question the moment it asks, so the vadoz turns coral "
                                  "without waiting for herdr's blocked state and its grace period.");
    content.cannot = QStringLiteral("read files");
    content.turnOff = QStringLiteral("Remove");
    content.without = QString();
    OBPermission card(content, {});
    card.resize(600, card.heightForWidth(600) > 0 ? card.heightForWidth(600) : card.sizeHint().height());
    card.show();
    QApplication::processEvents();

    QStringList labels;
    for (QLabel *label : card.findChildren<QLabel *>())
        labels << label->text();
    for (const char *upper : {"LETS VELQUIN", "IT CANNOT", "TURN IT OFF"})
        EXPECT_TRUE(labels.contains(QString::fromUtf8(upper))) << upper;
    EXPECT_TRUE(labels.contains(QStringLiteral("read files"))) << "values keep their case";
    EXPECT_EQ(card.badge()->shownText(), QStringLiteral("INSTALLED"));

    const auto &columns = card.columns();
    ASSERT_EQ(columns.size(), 3u);
    // The width may not divide by three, so one pixel of difference is allowed: 598, for example,
    // splits into 199, 199 and 200.
    EXPECT_LE(std::abs(columns[0]->width() - columns[2]->width()), 1);
    EXPECT_EQ(columns[0]->height(), columns[1]->height()) << "every column spans the row";
    for (OBRule *rule : card.findChildren<OBRule *>()) {
        // A width of 1 picks out the upright rules between the columns; a wider one lies flat and
        // is passed over.
        if (rule->width() == 1) {
            EXPECT_EQ(rule->height(), columns[0]->height()) << "column rules run the full row height";
        }
    }
    EXPECT_GT(card.footer()->height(), 0) << "an empty footer keeps its padding";
    EXPECT_EQ(card.nameLabel()->width(), card.nameLabel()->sizeHint().width()) << "the name never shortens";
}

} // namespace
} // namespace velquin

namespace velquin {
namespace {

TEST(OnboardingKitPermissionTest, TheHeaderIsOneLineHighUntilALongLocationWrapsUnderItself)
{
    for (const bool longLocation : {false, true}) {
        OBPermission::Content content;
        content.name = QStringLiteral("Launch at login");
        content.location = longLocation ? QStringLiteral("~/.config/autostart/velquin.desktop, written for this "
                                                         "user only and read by the desktop when you log in")
                                        : QStringLiteral("~/.config/autostart/velquin.desktop");
        content.badgeText = QStringLiteral("Optional");
        content.lets = content.cannot = content.turnOff = content.without = QStringLiteral("text");
        OBPermission card(content, {});
        card.resize(600, card.heightForWidth(600));
        card.show();
        QApplication::processEvents();
        const int line = QFontMetrics(card.locationLabel()->font()).height();
        if (longLocation) {
            EXPECT_GE(card.locationLabel()->height(), 2 * line) << "the location wraps";
        } else {
            EXPECT_LT(card.locationLabel()->height(), 2 * line) << "no room is kept for lines that are not there";
        }
        EXPECT_EQ(card.nameLabel()->width(), card.nameLabel()->sizeHint().width()) << "the title never shortens";
        // The card was given exactly the height it reported for a width of 600, so this shows that
        // the report covers all its layout needs, wrapped location included.
        EXPECT_GE(card.height(), card.layout()->totalMinimumSize().height());
    }
}

} // namespace
} // namespace velquin
