/*
 * Paints the whole dashboard into images in memory and judges it by its pixels. Sample agents are
 * built from a list of statuses, wrapped in a snapshot, and painted by one of the `render`
 * helpers; the tests then look for a solid patch, a near colour or an average in some area. A
 * fixed `now` in the middle of a page slot keeps frames repeatable, and reduced motion is switched
 * on where two frames must match. The wallpaper tests also write real picture files into a
 * temporary support folder, and some tests save their images for viewing.
 */
#include "ScreenSaveKit/ScreenSaveStatusView.h"
#include "ScreenSaveKit/ScreenSaveAgentCardText.h"
#include "ScreenSaveKit/ScreenSaveDate.h"
#include "ScreenSaveKit/ScreenSaveGridLayout.h"
#include "ScreenSaveKit/ScreenSaveLocations.h"
#include "ScreenSaveKit/ScreenSaveStatusOrb.h"
#include "ScreenSaveKit/ScreenSaveWallpaperPictures.h"
#include "support/TemporaryFolder.h"

#include "HerdrClient/Protocol/JSONValue.h"
#include "support/TestOutputFolder.h"

#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace velquin {
namespace {

using namespace std::chrono_literals;

// A slot start (a multiple of 12 s since 2001) plus 5 s, away from any page change.
TimePoint slotTime(std::int64_t slot)
{
    // Slot 150'000'000 begins 1'800'000'000 s after the start of 2001. Adding the Unix time of
    // that date goes past the 32-bit range, so the sum is done in 64 bits.
    return TimePoint(std::chrono::seconds(std::int64_t(referenceDateUnixSeconds) + slot * 12 + 5));
}
// The slot number is even, so with two pages this moment shows the first one, and slot + 1 shows
// the second.
const TimePoint now = slotTime(150'000'000);

const QSize fullHD(1920, 1080);
const QSize laptop(1280, 800);

QString outputFolder() { return test::outputFolder(QStringLiteral("ScreenSaveDashboard")); }

ScreenSaveAgentSnapshot agent(int number, ScreenSaveStatus status)
{
    static const char *const titles[] = {
        "Refactor the session registry",
        "Migrate the settings store to the typed JSON file and keep every old key readable on the way",
        "Fix flaky paging test",
        "Write the release notes for the screen saver and the wallpaper cache, then ask for review",
    };
    // Fields vary with `number` so that a list mixes long and short titles and present and absent
    // optionals. Number 0 is remote with a model, 1 has no model, and 4 has no start time. The
    // result depends on `number` and `status` alone, so repeated renders get identical cards.
    ScreenSaveAgentSnapshot result;
    result.id = "local:default/p" + std::to_string(number);
    if (number % 3 == 0)
        result.sessionLabel = "build-box";
    result.isRemote = number % 3 == 0;
    result.taskTitle = titles[number % 4];
    result.agentName = number % 2 == 0 ? "claude" : "codex";
    if (number % 4 != 1)
        result.modelName = "opus-4";
    result.workspaceLabel = "velquin";
    result.tabTitle = "tab " + std::to_string(number % 7);
    result.status = status;
    result.stateText = status == ScreenSaveStatus::blocked ? "Waiting for approval to run a command"
                                                           : "Editing ScreenSaveDashboard.cpp";
    // Start times lie before `now` and spread out: agent 0 began 45 s ago, agent 3 began 456 s
    // ago. This gives elapsed texts of different lengths.
    if (number % 5 != 4)
        result.activeSince = now - std::chrono::seconds(45 + number * 137);
    return result;
}

std::vector<ScreenSaveAgentSnapshot> agents(const std::vector<ScreenSaveStatus> &statuses)
{
    std::vector<ScreenSaveAgentSnapshot> result;
    // The position becomes the agent's number, so the ids are unique and a status list maps to
    // cards in the same order.
    for (std::size_t index = 0; index < statuses.size(); ++index)
        result.push_back(agent(int(index), statuses[index]));
    return result;
}

ScreenSaveSnapshot snapshot(std::vector<ScreenSaveAgentSnapshot> list,
                            ScreenSaveConnection connection = ScreenSaveConnection::connected)
{
    // Stamped with `now` even when the frame is painted for a later time. The paging test paints
    // up to two slots, 24 s, later and still expects to see the agents.
    return ScreenSaveSnapshot(now, connection, std::move(list));
}

QImage render(const ScreenSaveStatusView &view, QSize size, bool reduceMotion = false)
{
    // Painting needs the alpha channel for blending, while the helpers below compare plain
    // colours. The final conversion to RGB32 also gives the 32-bit pixels that they read directly
    // from the scan lines.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::magenta); // anything left unpainted shows
    QPainter painter(&image);
    view.paint(painter, QRectF(QPointF(0, 0), QSizeF(size)), reduceMotion);
    painter.end();
    return image.convertToFormat(QImage::Format_RGB32);
}

QImage render(const ScreenSaveSnapshot &shown, ScreenSaveStyleID style, QSize size, bool reduceMotion = false,
              TimePoint at = now)
{
    // The plain setting: no display id, screen index 0 and no support folder, so the wallpaper
    // style has no picture file to draw here.
    return render(ScreenSaveStatusView(shown, ScreenSaveConfiguration(style), at, std::nullopt, 0, 1), size,
                  reduceMotion);
}

// Leaves out the colour's opacity, so a translucent colour is compared by its red, green and blue
// only.
QColor qColor(const ScreenSaveColor &color) { return QColor(color.red, color.green, color.blue); }

bool near(QRgb a, QRgb b, int tolerance)
{
    // The tolerance applies to each channel separately, and alpha is ignored. Tolerance 0 asks for
    // the exact colour.
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}
bool near(QColor a, QColor b, int tolerance) { return near(a.rgb(), b.rgb(), tolerance); }

// Whether a solid 5 x 5 patch of `color` is anywhere in `area`: only an orb's core is that large in
// a status colour (pill text, borders and metrics are thinner).
bool hasSolidPatch(const QImage &image, QColor color, QRect area, int tolerance = 4)
{
    // Keeps centres two pixels away from the edge, since the check below reads two pixels to each
    // side without testing bounds. An image smaller than 5 x 5 leaves no centres, and the answer
    // is then false.
    area = area.intersected(image.rect().adjusted(2, 2, -2, -2));
    const QRgb wanted = color.rgb();
    const auto pixel = [&](int x, int y) { return reinterpret_cast<const QRgb *>(image.constScanLine(y))[x]; };
    // Every second pixel is enough to try: a solid block of 6 x 6 has four possible centres, two
    // by two, and one of them always falls on the grid. A block of exactly 5 x 5 may be passed
    // over.
    for (int y = area.top(); y <= area.bottom(); y += 2)
        for (int x = area.left(); x <= area.right(); x += 2) {
            if (!near(pixel(x, y), wanted, tolerance))
                continue;
            bool solid = true;
            for (int dy = -2; dy <= 2 && solid; ++dy)
                for (int dx = -2; dx <= 2 && solid; ++dx)
                    solid = near(pixel(x + dx, y + dy), wanted, tolerance);
            if (solid)
                return true;
        }
    return false;
}

bool hasPixelNear(const QImage &image, QColor color, QRect area, int tolerance)
{
    // Clipped to the image so that a fixed search area may reach past a small frame. Unlike the
    // patch search, a single pixel is enough, which suits thin things such as text.
    area = area.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x)
            if (near(line[x], color.rgb(), tolerance))
                return true;
    }
    return false;
}

struct Mean {
    double red = 0, green = 0, blue = 0;
};
Mean mean(const QImage &image, QRect area)
{
    // The area isn't clipped here: it has to be non-empty and inside the image, since an empty one
    // would divide zero by zero and give values that fail every comparison.
    Mean sum;
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            sum.red += pixel.red();
            sum.green += pixel.green();
            sum.blue += pixel.blue();
            ++count;
        }
    return {sum.red / count, sum.green / count, sum.blue / count};
}

const ScreenSaveTheme &themeOf(ScreenSaveStyleID style)
{
    // The expected palette of each style, chosen independently of the view, so a view that picks
    // the wrong theme is noticed. A new style needs a case here, or it would be judged by the
    // classic colours.
    switch (style) {
    case ScreenSaveStyleID::classic: return ScreenSaveTheme::classic();
    case ScreenSaveStyleID::aurora: return ScreenSaveTheme::aurora();
    case ScreenSaveStyleID::currentWallpaper: return ScreenSaveTheme::wallpaper();
    }
    return ScreenSaveTheme::classic();
}

const ScreenSaveStyleID styles[] = {ScreenSaveStyleID::classic, ScreenSaveStyleID::aurora,
                                    ScreenSaveStyleID::currentWallpaper};
const QSize sizes[] = {fullHD, laptop};

std::string describe(ScreenSaveStyleID style, QSize size)
{
    return std::string(rawValue(style)) + " at " + std::to_string(size.width()) + "x" + std::to_string(size.height());
}

// Every style, few agents, many agents and none, at both sizes, kept as pictures to look at.
TEST(ScreenSaveStatusView, PaintsEveryStyleWholeAndKeepsPictures)
{
    using S = ScreenSaveStatus;
    // Three cards leave most of the frame free, while the fourteen below run through all the
    // statuses in turn, so each status including unknown is painted at least twice.
    const std::vector<S> few{S::blocked, S::working, S::done};
    std::vector<S> many;
    for (int index = 0; index < 14; ++index)
        many.push_back(allCases<S>[std::size_t(index) % allCases<S>.size()]);
    const struct {
        const char *name;
        ScreenSaveSnapshot shown;
    } cases[] = {
        {"few", snapshot(agents(few))},
        {"many", snapshot(agents(many))},
        {"empty", snapshot({})},
        {"unavailable", ScreenSaveSnapshot::unavailable(now)},
    };
    const QString folder = outputFolder();
    // Three styles, two sizes and four contents make 24 pictures.
    for (ScreenSaveStyleID style : styles)
        for (QSize size : sizes)
            for (const auto &item : cases) {
                SCOPED_TRACE(describe(style, size) + ", " + item.name);
                const QImage image = render(
                    ScreenSaveStatusView(item.shown, ScreenSaveConfiguration(style), now, std::nullopt, 1, 2), size);
                // Names come out like `classic-few-1920x1080.png`. Both texts are filled in by one
                // call, which replaces %1 and %2 in a single pass; the numbers then take the
                // lowest markers left, width before height.
                ASSERT_TRUE(image.save(QDir(folder).filePath(
                    QStringLiteral("%1-%2-%3x%4.png")
                        .arg(QString::fromStdString(std::string(rawValue(style))), QString::fromUtf8(item.name))
                        .arg(size.width())
                        .arg(size.height()))));
                // Tolerance 0 looks for the untouched magenta fill. Blended edges can't match it
                // exactly, so a hit means that a patch was never painted.
                EXPECT_FALSE(hasSolidPatch(image, Qt::magenta, image.rect(), 0)) << "part of the frame is unpainted";
                // The brand title in the header is in the primary text colour.
                EXPECT_TRUE(hasPixelNear(image, qColor(themeOf(style).primaryText), QRect(0, 0, 400, 120), 16));
            }
}

// A window far too small for the dashboard still gets a whole frame, whatever the style.
TEST(ScreenSaveStatusView, EachCardOfThePageHasItsFrameAndAccessibleName)
{
    // Thirty agents are more than the 16 that fit at this size, so the view has to leave some out
    // and the page range matters.
    std::vector<ScreenSaveAgentSnapshot> agents;
    for (int number = 0; number < 30; ++number)
        agents.push_back(agent(number, number % 2 == 0 ? ScreenSaveStatus::blocked : ScreenSaveStatus::working));
    const ScreenSaveSnapshot snapshot(now, ScreenSaveConnection::connected, agents);
    const QRectF bounds(QPointF(0, 0), QSizeF(fullHD));
    const ScreenSaveStatusView view(snapshot, ScreenSaveConfiguration::defaultConfiguration(), now, std::nullopt, 0, 1);
    const std::vector<ScreenSaveStatusView::Card> cards = view.cards(bounds);

    // Works out the page separately from the view. `now` falls in an even slot, so with two pages
    // the range is 0 to 16 and sixteen cards are expected.
    const ScreenSaveGridLayout layout(bounds.width(), bounds.height(), std::int64_t(agents.size()));
    const ScreenSaveGridLayout::Page page = layout.page(now);
    ASSERT_EQ(std::int64_t(cards.size()), page.rangeEnd - page.rangeStart);
    for (std::size_t index = 0; index < cards.size(); ++index) {
        // The index is shifted by the start of the page, because the cards are counted from the
        // page's first agent and not from the first of the list.
        EXPECT_EQ(cards[index].accessibleName,
                  ScreenSaveAgentCardText::accessibilityLabel(agents[std::size_t(page.rangeStart) + index], now));
        EXPECT_TRUE(bounds.contains(cards[index].frame)) << index;
        // Comparing with the earlier cards only covers each pair once.
        for (std::size_t other = 0; other < index; ++other)
            EXPECT_FALSE(cards[index].frame.intersects(cards[other].frame)) << index << " " << other;
    }
    // Each frame is where the card is painted: its border differs from the backdrop beside it.
    QImage image(fullHD, QImage::Format_RGB32);
    QPainter painter(&image);
    view.paint(painter, bounds, true);
    painter.end();
    const QRectF first = cards.front().frame;
    // Compares the card's centre with a point 6 pixels above its top edge. The first card is in
    // the top row, so no other card lies there.
    EXPECT_NE(image.pixel(QPoint(int(first.center().x()), int(first.center().y()))),
              image.pixel(QPoint(int(first.center().x()), int(first.top()) - 6)));

    // Without agents there are no cards to describe, although the view still paints its empty
    // state.
    const ScreenSaveStatusView empty(ScreenSaveSnapshot::unavailable(now),
                                     ScreenSaveConfiguration::defaultConfiguration(), now, std::nullopt, 0, 1);
    EXPECT_TRUE(empty.cards(bounds).empty());
}

TEST(ScreenSaveStatusView, TinyWindowsArePaintedWhole)
{
    std::vector<ScreenSaveStatus> statuses(9, ScreenSaveStatus::blocked);
    const ScreenSaveSnapshot crowded = snapshot(agents(statuses));
    // Sizes with no room for even one card, down to a single pixel. The search is for any magenta
    // pixel, because the patch search would find nothing to examine in the 1 x 1 image and would
    // pass without proof.
    for (ScreenSaveStyleID style : styles)
        for (QSize size : {QSize(1, 1), QSize(40, 30), QSize(320, 200), QSize(200, 900)}) {
            SCOPED_TRACE(describe(style, size));
            const QImage image = render(crowded, style, size);
            EXPECT_FALSE(hasPixelNear(image, Qt::magenta, image.rect(), 0));
        }
}

// The backdrop takes the colour of the most urgent agent: blocked among working ones reads warmer
// than a lone finished agent, on the free space beside the cards.
TEST(ScreenSaveStatusView, BackdropIsTintedByTheMostUrgentStatus)
{
    using S = ScreenSaveStatus;
    // The blocked agent comes second, so a view that took its tint from the first agent would
    // fail.
    const ScreenSaveSnapshot urgent = snapshot(agents({S::working, S::blocked}));
    const ScreenSaveSnapshot finished = snapshot(agents({S::done, S::done}));
    for (ScreenSaveStyleID style : styles)
        for (QSize size : sizes) {
            SCOPED_TRACE(describe(style, size));
            // Between the header and the row of two cards in the middle there is only backdrop.
            const QRect band(size.width() / 4, 130, size.width() / 2, size.height() / 2 - 160 - 130);
            // Reduced motion keeps the backdrop still, so the averages differ by the tint alone.
            // The comparison uses differences between channels, which a mere change of brightness
            // moves less than a change of hue does.
            const Mean blocked = mean(render(urgent, style, size, true), band);
            const Mean done = mean(render(finished, style, size, true), band);
            EXPECT_GT(blocked.red - blocked.green, done.red - done.green + 0.5);
            EXPECT_GT(done.green - done.blue, blocked.green - blocked.blue + 0.5);
        }
}

// Each card's orb core is drawn solid in its status colour of the style's palette.
TEST(ScreenSaveStatusView, OrbTakesTheStatusColourOfTheStyle)
{
    using S = ScreenSaveStatus;
    for (ScreenSaveStyleID style : styles)
        for (QSize size : sizes)
            for (S status : {S::blocked, S::working, S::done, S::idle}) {
                SCOPED_TRACE(describe(style, size) + ", " + std::string(rawValue(status)));
                // With one agent there is one orb. Its colour has to be found and the three others
                // must be missing, so both a wrong colour and a stray second orb are caught.
                const QImage image = render(snapshot(agents({status})), style, size);
                const ScreenSaveTheme &theme = themeOf(style);
                for (S other : {S::blocked, S::working, S::done, S::idle})
                    EXPECT_EQ(hasSolidPatch(image, qColor(theme.statusColor(other)), image.rect()), other == status)
                        << rawValue(other);
            }
}

TEST(ScreenSaveStatusOrb, CoreIsTheStatusColourAndUnknownIsDimmedIdle)
{
    for (ScreenSaveStatus status : allCases<ScreenSaveStatus>) {
        SCOPED_TRACE(std::string(rawValue(status)));
        // A transparent image shows the orb's own opacity at its centre, which the opaque frames
        // of `render` would hide.
        QImage image(60, 60, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // Centred on (30, 30), the pixel that is read back below.
        ScreenSaveStatusOrb{status, false, ScreenSaveTheme::aurora()}.paint(painter, QPointF(30, 30), now);
        painter.end();
        const ScreenSaveColor expected = ScreenSaveTheme::aurora().statusColor(status);
        const QColor core = image.pixelColor(30, 30);
        EXPECT_TRUE(near(core, qColor(expected), 2)) << core.name().toStdString();
        // An opaque status colour has to cover the centre fully. For a translucent one the limit
        // is 0.9 instead of its exact opacity, since the layers beneath add some cover of their
        // own.
        if (expected.opacity < 1)
            EXPECT_LT(core.alphaF(), 0.9); // dimmed, over its own soft shadow
        else
            EXPECT_EQ(core.alpha(), 255);
    }
}

// Blocked and working orbs breathe; the others rest; reduced motion holds the breath.
TEST(ScreenSaveStatusOrb, HaloBreathesOnlyWhileBlockedOrWorking)
{
    using S = ScreenSaveStatus;
    const auto halos = [](S status, bool reduceMotion) {
        const ScreenSaveStatusOrb orb{status, reduceMotion, ScreenSaveTheme::classic()};
        std::vector<ScreenSaveStatusOrb::Halo> result;
        // Forty samples 100 ms apart cover 3.9 s, enough to see the halo's scale change if it
        // breathes. `halo` takes the time as an argument, so nothing has to wait.
        for (int tenth = 0; tenth < 40; ++tenth)
            result.push_back(orb.halo(now + std::chrono::milliseconds(tenth * 100)));
        return result;
    };
    for (S status : allCases<S>) {
        SCOPED_TRACE(std::string(rawValue(status)));
        const bool breathing = status == S::blocked || status == S::working;
        const std::vector<ScreenSaveStatusOrb::Halo> moving = halos(status, false);
        // Starting values outside the allowed range, so the first sample replaces both.
        double smallest = 10, largest = 0;
        for (const ScreenSaveStatusOrb::Halo &halo : moving) {
            smallest = std::min(smallest, halo.scale);
            largest = std::max(largest, halo.scale);
            // The bounds hold for resting orbs too. The tiny slack allows for rounding when the
            // scale is computed.
            EXPECT_GE(halo.scale, 0.94 - 1e-9);
            EXPECT_LE(halo.scale, 1.15 + 1e-9);
        }
        // The full swing is 1.15 - 0.94 = 0.21. Asking for more than 0.1 still works when the
        // samples miss the exact peaks, and resting orbs must stay below it.
        EXPECT_EQ(largest - smallest > 0.1, breathing);
        // Reduced motion holds a breathing orb at the wide end of its swing and a resting one at
        // the narrow end, so the two kinds stay distinguishable in a still frame. The values are
        // compared exactly at every sample, so the time must not enter at all.
        const ScreenSaveStatusOrb::Halo held =
            breathing ? ScreenSaveStatusOrb::Halo{1.15, 0.55} : ScreenSaveStatusOrb::Halo{0.94, 0.95};
        for (const ScreenSaveStatusOrb::Halo &halo : halos(status, true))
            EXPECT_EQ(halo, held);
    }
}

TEST(ScreenSaveStatusView, EmptyStateSaysWhetherDataStreams)
{
    // The colours are given as pointers to members of the theme, so one row serves every style:
    // `theme.*item.symbol` picks that style's own colour. Connecting counts as streaming and looks
    // like connected; only unavailable takes the blocked colour.
    const struct {
        ScreenSaveConnection connection;
        ScreenSaveColor ScreenSaveTheme::*symbol;
        ScreenSaveColor ScreenSaveTheme::*absent;
    } cases[] = {
        {ScreenSaveConnection::unavailable, &ScreenSaveTheme::blocked, &ScreenSaveTheme::working},
        {ScreenSaveConnection::connected, &ScreenSaveTheme::working, &ScreenSaveTheme::blocked},
        {ScreenSaveConnection::connecting, &ScreenSaveTheme::working, &ScreenSaveTheme::blocked},
    };
    for (ScreenSaveStyleID style : styles)
        for (QSize size : sizes)
            for (const auto &item : cases) {
                SCOPED_TRACE(describe(style, size) + ", " + std::string(rawValue(item.connection)));
                const QImage image = render(snapshot({}, item.connection), style, size);
                const ScreenSaveTheme &theme = themeOf(style);
                // The symbol sits above the middle of the screen.
                const QRect symbol(size.width() / 2 - 40, size.height() / 2 - 140, 80, 140);
                EXPECT_TRUE(hasPixelNear(image, qColor(theme.*item.symbol), symbol, 10));
                // Searched in the whole frame, header included, so the opposite colour must not
                // turn up anywhere, not just near the symbol.
                EXPECT_FALSE(hasPixelNear(image, qColor(theme.*item.absent), image.rect(), 10));
                EXPECT_FALSE(hasSolidPatch(image, qColor(theme.done), image.rect()));
            }
}

// More agents than a page holds: the first page's agents are done, the second's blocked, so the
// orbs tell which page shows in each 12-second slot.
TEST(ScreenSaveStatusView, PageFollowsTheClock)
{
    for (QSize size : sizes) {
        // The capacity depends on the size of the screen and not on the number of items, so 1 will
        // do here.
        const std::int64_t perPage = ScreenSaveGridLayout(size.width(), size.height(), 1).capacity();
        std::vector<ScreenSaveStatus> statuses(std::size_t(perPage), ScreenSaveStatus::done);
        // Growing the list keeps the first page's statuses and fills only the new half. On the
        // large screen that makes 16 done and 16 blocked agents, exactly two full pages.
        statuses.resize(std::size_t(2 * perPage), ScreenSaveStatus::blocked);
        const ScreenSaveSnapshot shown = snapshot(agents(statuses));
        for (ScreenSaveStyleID style : styles) {
            const ScreenSaveTheme &theme = themeOf(style);
            for (std::int64_t slot : {150'000'000, 150'000'001, 150'000'002}) {
                SCOPED_TRACE(describe(style, size) + ", slot " + std::to_string(slot));
                const QImage image = render(shown, style, size, false, slotTime(slot));
                // With two pages the even slots show the first and the odd ones the second. The
                // third slot proves that the view returns to the first page.
                const bool second = slot % 2 == 1;
                EXPECT_EQ(hasSolidPatch(image, qColor(theme.done), image.rect()), !second);
                EXPECT_EQ(hasSolidPatch(image, qColor(theme.blocked), image.rect()), second);
            }
        }
    }
}

// Right after the page turns, the old page fades out while the new one fades in; after 0.8 s only
// the new page shows. Reduced motion stills the rest, not this.
TEST(ScreenSaveStatusView, PageTurnCrossFades)
{
    const std::int64_t perPage = ScreenSaveGridLayout(fullHD.width(), fullHD.height(), 1).capacity();
    std::vector<ScreenSaveStatus> statuses(std::size_t(perPage), ScreenSaveStatus::done);
    statuses.resize(std::size_t(2 * perPage), ScreenSaveStatus::idle);
    std::vector<ScreenSaveAgentSnapshot> list = agents(statuses);
    // The elapsed text would differ between the two late frames compared below, so the start times
    // are removed.
    for (ScreenSaveAgentSnapshot &listed : list)
        listed.activeSince.reset();
    const ScreenSaveSnapshot shown = snapshot(list);
    // `slotTime` lies 5 s into its slot; taking them off gives the very moment the page turns.
    const TimePoint turn = slotTime(150'000'001) - 5s;
    // Leaves out the header, whose clock may read differently in the two frames.
    const QRect belowHeader(0, 140, fullHD.width(), fullHD.height() - 140);
    for (ScreenSaveStyleID style : styles) {
        SCOPED_TRACE(describe(style, fullHD));
        const ScreenSaveTheme &theme = themeOf(style);
        // Halfway through the 0.8 s both pages are partly transparent, so neither orb colour may
        // appear pure.
        const QImage halfway = render(shown, style, fullHD, true, turn + 400ms);
        EXPECT_FALSE(hasSolidPatch(halfway, qColor(theme.done), halfway.rect()));
        EXPECT_FALSE(hasSolidPatch(halfway, qColor(theme.idle), halfway.rect()));
        const QImage settled = render(shown, style, fullHD, true, turn + 5s);
        EXPECT_TRUE(hasSolidPatch(settled, qColor(theme.idle), settled.rect()));
        // At 900 ms the fade is over, and the frame must match the settled one pixel for pixel.
        // Any remainder of the old page would show up as a difference.
        EXPECT_EQ(render(shown, style, fullHD, true, turn + 900ms).copy(belowHeader), settled.copy(belowHeader));
    }
}

TEST(ScreenSaveStatusView, ConfigurationOfAnotherSchemaPaintsClassic)
{
    // Decoding keeps aurora and schema 2 as they are, so the view itself has to fall back before
    // it chooses a theme. The display id and index passed below equal those of the `render`
    // helper, which leaves the configuration as the only difference.
    const ScreenSaveConfiguration later =
        ScreenSaveConfiguration::decode(JSONValue::parse(R"({"schema":2,"style":"aurora","wallpapers":[]})"));
    const ScreenSaveSnapshot shown = snapshot(agents({ScreenSaveStatus::working}));
    for (QSize size : sizes) {
        const QImage painted = render(ScreenSaveStatusView(shown, later, now, std::nullopt, 0, 1), size);
        EXPECT_EQ(painted, render(shown, ScreenSaveStyleID::classic, size));
        EXPECT_NE(painted, render(shown, ScreenSaveStyleID::aurora, size));
    }
}

// Under reduced motion backdrops and orbs stand still: a minute later only the clock may differ.
TEST(ScreenSaveStatusView, ReducedMotionPaintsTheSameFrameAMinuteLater)
{
    std::vector<ScreenSaveAgentSnapshot> list = agents({ScreenSaveStatus::blocked, ScreenSaveStatus::working});
    for (ScreenSaveAgentSnapshot &listed : list)
        listed.activeSince.reset(); // the elapsed text would change too
    const ScreenSaveSnapshot shown = snapshot(list);
    for (ScreenSaveStyleID style : styles)
        for (QSize size : sizes) {
            SCOPED_TRACE(describe(style, size));
            const QRect belowHeader(0, 140, size.width(), size.height() - 140);
            const QImage first = render(shown, style, size, true, now);
            // The extra 300 ms matter: after exactly 60 s, any movement whose period divides a
            // minute would be back where it began, and the frames would match even though
            // something moves. Two agents fit on one page, so paging changes nothing.
            const QImage later = render(shown, style, size, true, now + 60s + 300ms);
            EXPECT_EQ(first.copy(belowHeader), later.copy(belowHeader));
            if (style != ScreenSaveStyleID::currentWallpaper) { // its backdrop never moves
                // The counter-check: without reduced motion the same moment has to look different,
                // or the equality above would prove nothing.
                const QImage moving = render(shown, style, size, false, now + 60s + 300ms);
                EXPECT_NE(first.copy(belowHeader), moving.copy(belowHeader));
            }
        }
}

// Paints the wallpaper style with picture files in a support folder of its own. A test first
// writes pictures into the cache folder, then names them in a configuration and calls `paint`. The
// framework builds a new fixture object for each test, so no picture is left over from another
// one.
class WallpaperStyle : public ::testing::Test {
protected:
    test::TemporaryFolder support{"velquin-paint"};

    void writePicture(const std::string &name, QColor color, QSize size = QSize(320, 180))
    {
        // Asks the production code for the folder, so the pictures lie exactly where the view
        // looks for them.
        const std::filesystem::path folder = ScreenSaveWallpaperCacheLocation::directoryURL(support.path());
        std::filesystem::create_directories(folder);
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(color);
        // A failed save ends only this helper, and the test itself goes on. JPEG is lossy, which
        // is one reason why the tests compare colours with limits instead of exact values.
        ASSERT_TRUE(picture.save(QString::fromStdString((folder / name).string()), "JPG"));
    }

    QImage paint(const ScreenSaveConfiguration &configuration, std::optional<std::string> displayID,
                 std::int64_t screenIndex, QSize size = fullHD)
    {
        // The snapshot has no agents, so the empty state in the middle is all that covers the
        // picture, and the sides stay free for `backdrop`.
        return render(ScreenSaveStatusView(snapshot({}), configuration, now, std::move(displayID), screenIndex, 2,
                                           support.path()),
                      size);
    }

    // Beside the empty state, where nothing but the backdrop is drawn.
    static Mean backdrop(const QImage &image) { return mean(image, QRect(200, image.height() / 2 - 50, 200, 100)); }
};

TEST_F(WallpaperStyle, PicksTheScreensPictureByDisplayThenIndexThenFirst)
{
    writePicture("1.jpg", Qt::red);
    writePicture("2.jpg", Qt::green);
    const ScreenSaveConfiguration configuration(ScreenSaveStyleID::currentWallpaper,
                                                {{"1", 0, "1.jpg"}, {"2", 1, "2.jpg"}});
    // Display 2 at index 0 has to give green, because the id counts before the index. Without an
    // id, index 1 gives green. The unknown id 9 with index 5 gets the first picture, red, and
    // display 1 keeps red although index 1 belongs to the other.
    const struct {
        std::optional<std::string> displayID;
        std::int64_t screenIndex;
        bool green;
    } cases[] = {
        {"2", 0, true},
        {std::nullopt, 1, true},
        {"9", 5, false},
        {"1", 1, false},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.displayID.value_or("none") + " at " + std::to_string(item.screenIndex));
        for (QSize size : sizes) {
            const Mean seen = backdrop(paint(configuration, item.displayID, item.screenIndex, size));
            // Pure red or green would be 255, but the limits are far lower, since the test asks
            // which picture is shown and not how strongly it is shaded.
            EXPECT_GT(item.green ? seen.green : seen.red, 40);
            EXPECT_LT(item.green ? seen.red : seen.green, 15);
        }
    }
}

// A portrait picture on a landscape screen fills it to every edge, cropped at top and bottom.
TEST_F(WallpaperStyle, PictureFillsTheScreenNeverLetterboxed)
{
    // To cover 1920 x 1080, the 180 x 320 picture has to grow to 1920 x 3413 and lose height.
    // Scaled to fit instead, it would be only 607 wide and leave both sides bare.
    writePicture("1.jpg", Qt::green, QSize(180, 320));
    const ScreenSaveConfiguration configuration(ScreenSaveStyleID::currentWallpaper, {{"1", 0, "1.jpg"}});
    for (QSize size : sizes) {
        const QImage image = paint(configuration, "1", 0, size);
        // A strip 8 pixels deep in the middle of each side, so a bar along any edge lowers the
        // green there.
        const QRect edges[] = {
            QRect(0, size.height() / 2 - 20, 8, 40),
            QRect(size.width() - 8, size.height() / 2 - 20, 8, 40),
            QRect(size.width() / 2 - 20, 0, 40, 8),
            QRect(size.width() / 2 - 20, size.height() - 8, 40, 8),
        };
        for (const QRect &edge : edges)
            EXPECT_GT(mean(image, edge).green, 30) << edge.x() << "," << edge.y();
    }
}

// The picture to look at: agents over a real desktop picture.
TEST_F(WallpaperStyle, KeepsAPictureOverADesktopPicture)
{
    const std::filesystem::path folder = ScreenSaveWallpaperCacheLocation::directoryURL(support.path());
    std::filesystem::create_directories(folder);
    QImage desktop(640, 400, QImage::Format_RGB32);
    QPainter painter(&desktop);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 640, 400);
    sky.setColorAt(0, QColor(40, 110, 190));
    sky.setColorAt(0.6, QColor(230, 140, 90));
    sky.setColorAt(1, QColor(60, 40, 70));
    painter.fillRect(desktop.rect(), sky);
    painter.setBrush(QColor(20, 30, 40));
    painter.drawEllipse(QPointF(200, 420), 380, 140);
    // Ends the painting before the image is saved, so that nothing is still drawing on it.
    painter.end();
    ASSERT_TRUE(desktop.save(QString::fromStdString((folder / "1.jpg").string()), "JPG"));
    const ScreenSaveConfiguration configuration(ScreenSaveStyleID::currentWallpaper, {{"1", 0, "1.jpg"}});
    using S = ScreenSaveStatus;
    for (QSize size : sizes) {
        const QImage image = render(ScreenSaveStatusView(snapshot(agents({S::working, S::done, S::idle})),
                                                         configuration, now, "1", 0, 1, support.path()),
                                    size);
        // The word "picture" is none of the content names used for the other saved frames, so this
        // file doesn't overwrite one of them.
        ASSERT_TRUE(image.save(
            QDir(outputFolder())
                .filePath(QStringLiteral("current-wallpaper-picture-%1x%2.png").arg(size.width()).arg(size.height()))));
        // The working tint and the picture's warm middle show beside the cards.
        EXPECT_GT(mean(image, QRect(10, size.height() / 2, 40, 40)).red, 25);
    }
}

TEST_F(WallpaperStyle, WithoutAReadablePictureDrawsTheDarkFallback)
{
    writePicture("1.jpg", Qt::red);
    // A folder with a picture's name: the path exists, so checking for existence alone would not
    // be enough to reject it.
    std::filesystem::create_directories(ScreenSaveWallpaperCacheLocation::directoryURL(support.path()) / "folder.jpg");
    // No wallpapers are listed at all, which gives the reference frame for the cases below. It has
    // to be dark and slightly blue, and clearly not the red of the picture in the folder.
    const QImage fallback = paint(ScreenSaveConfiguration(ScreenSaveStyleID::currentWallpaper), "1", 0);
    const Mean dark = backdrop(fallback);
    EXPECT_LT(dark.red, 20);
    EXPECT_GT(dark.blue, dark.red);
    const struct {
        const char *name;
        ScreenSaveWallpaperAsset asset;
    } cases[] = {
        {"deleted file", {"1", 0, "gone.jpg"}},
        {"not a picture's name", {"1", 0, "../1.jpg"}},
        {"a folder", {"1", 0, "folder.jpg"}},
    };
    for (const auto &item : cases) {
        SCOPED_TRACE(item.name);
        // Whole frames are compared, so an unusable picture must look exactly like none, with no
        // error text or half-drawn remains.
        EXPECT_EQ(paint(ScreenSaveConfiguration(ScreenSaveStyleID::currentWallpaper, {item.asset}), "1", 0), fallback);
    }
    // The same file named correctly does change the frame, which shows that the comparisons above
    // can fail.
    EXPECT_NE(paint(ScreenSaveConfiguration(ScreenSaveStyleID::currentWallpaper, {{"1", 0, "1.jpg"}}), "1", 0),
              fallback);
}

// A picture is decoded and scaled once per size, and a new copy under the same name is read again.
TEST_F(WallpaperStyle, PictureIsKeptUntilTheFileChanges)
{
    writePicture("1.jpg", Qt::red);
    const std::filesystem::path file = ScreenSaveWallpaperCacheLocation::directoryURL(support.path()) / "1.jpg";
    const QImage first = ScreenSaveWallpaperPictures::prepared(file, laptop);
    // Copies of a `QImage` share their cache key until one is changed, while a newly decoded image
    // gets another. Equal keys therefore mean that the second call returned the kept picture.
    EXPECT_EQ(ScreenSaveWallpaperPictures::prepared(file, laptop).cacheKey(), first.cacheKey());
    // The 320 x 180 source is brought to the full size asked for, so the caller can draw it
    // without scaling.
    EXPECT_EQ(first.size(), laptop);

    writePicture("1.jpg", Qt::blue);
    // Both writes may happen within one step of the file system's clock. Moving the time 2 s ahead
    // makes the change visible whatever its resolution.
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + 2s);
    const QImage second = ScreenSaveWallpaperPictures::prepared(file, laptop);
    EXPECT_NE(second.cacheKey(), first.cacheKey());
    // The new key alone could come from decoding the old content again; the blue centre proves
    // that the new file was read.
    EXPECT_GT(second.pixelColor(640, 400).blue(), 200);
}

} // namespace
} // namespace velquin
