/*
 * Turns theme colours, font sizes, clock times and outside text into the Qt values painters use,
 * and blurs images. The blur brings the image to 32-bit premultiplied pixels, then runs a
 * one-dimensional box pass over the rows and the columns, three times over. The passes share one
 * scratch buffer, which holds a padded copy of the current line so that the line itself can be
 * overwritten while the sums still read the old pixels.
 */
#include "ScreenSaveKit/ScreenSavePainting.h"

#include "HerdrClient/Support/Text/DisplayText.h"
#include "ScreenSaveKit/ScreenSaveDate.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velquin::ScreenSavePainting {

QColor qColor(const ScreenSaveColor &color, double opacity)
{
    // The two opacities multiply, so 0.5 in the theme and 0.74 here give 0.37. The clamp is needed
    // because fromRgbF takes an alpha from 0 to 1.
    return QColor::fromRgbF(color.red / 255.0F, color.green / 255.0F, color.blue / 255.0F,
                            float(std::clamp(color.opacity * opacity, 0.0, 1.0)));
}

double animationTime(TimePoint now) { return secondsSinceReferenceDate(now); }

double fract(double x) { return x - std::floor(x); }

QFont font(double points, QFont::Weight weight, double tracking, Design design)
{
    // Standard and rounded share the plain sans family.
    QFont result(design == Design::monospaced ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("DejaVu Sans"));
    result.setStyleHint(design == Design::monospaced ? QFont::Monospace : QFont::SansSerif);
    // Qt refuses a pixel size of zero or less, hence the floor of 1.
    result.setPixelSize(std::max(1, int(std::lround(points))));
    result.setWeight(weight);
    if (tracking != 0)
        result.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return result;
}

QString displayField(std::string_view text)
{
    QString result = QString::fromStdString(text::displayField(text));
    // Qt's text layout breaks a line at the line separator, not at a bare newline.
    result.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return result;
}

namespace {

// One running-sum box pass of `radius` along a line of `count` pixels `stride` apart, the edge pixels
// repeated beyond both ends. `padded` is scratch space.
void boxPass(std::uint32_t *line, int count, int stride, int radius, std::vector<std::uint32_t> &padded)
{
    if (count <= 1 || radius <= 0)
        return;
    // The padding is `radius` copies of the first pixel and `radius` + 1 of the last. The extra
    // one is for the final step's entering pixel: 5 pixels with radius 2 need 10 places, and step
    // 4 reads index 4 + 4 + 1 = 9.
    padded.resize(std::size_t(count + 2 * radius + 1));
    std::fill_n(padded.begin(), radius, line[0]);
    for (int i = 0; i < count; ++i)
        padded[std::size_t(radius + i)] = line[i * stride];
    std::fill(padded.begin() + radius + count, padded.end(), line[(count - 1) * stride]);

    const std::uint32_t window = std::uint32_t(2 * radius + 1);
    // Blue and red, and green and alpha, summed two channels to a 64-bit word, one per 32-bit half.
    std::uint64_t evenSum = 0;
    std::uint64_t oddSum = 0;
    const auto even = [](std::uint32_t pixel) { return std::uint64_t(pixel & 0x00FF00FF); };
    const auto odd = [](std::uint32_t pixel) { return std::uint64_t((pixel >> 8) & 0x00FF00FF); };
    // Moves 0x00RR00BB to 0x000000RR000000BB, so that neither channel's sum carries into the
    // other.
    const auto spread = [](std::uint64_t pair) { return (pair & 0xFF) | (((pair >> 16) & 0xFF) << 32); };
    for (int i = 0; i < 2 * radius + 1; ++i) {
        evenSum += spread(even(padded[std::size_t(i)]));
        oddSum += spread(odd(padded[std::size_t(i)]));
    }
    // Adding half the window rounds to the nearest value: a sum of 5 over 3 pixels gives (5 + 1) /
    // 3 = 2, not 1.
    const std::uint32_t half = window / 2;
    for (int i = 0; i < count; ++i) {
        const auto channel = [&](std::uint64_t sum, int shift) {
            return ((std::uint32_t((sum >> shift) & 0xFFFFFFFF) + half) / window) & 0xFF;
        };
        line[i * stride] = channel(evenSum, 0) | (channel(oddSum, 0) << 8) | (channel(evenSum, 32) << 16) |
                           (channel(oddSum, 32) << 24);
        const std::uint32_t leaving = padded[std::size_t(i)];
        const std::uint32_t entering = padded[std::size_t(i + 2 * radius + 1)];
        evenSum += spread(even(entering));
        evenSum -= spread(even(leaving));
        oddSum += spread(odd(entering));
        oddSum -= spread(odd(leaving));
    }
}

} // namespace

// The radius comes from setting the variance of the three boxes equal to sigma squared, so w =
// sqrt(4 sigma^2 + 1) and the radius is (w - 1) / 2. Sigma 2 gives 1.56, rounded to 2: a box five
// pixels wide.
void boxBlur(QImage &image, double sigma)
{
    // Written as a negation so that a NaN sigma is turned away too.
    if (image.isNull() || !(sigma > 0.3))
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Three boxes of width w give a variance of 3 (w^2 - 1) / 12.
    const int radius = std::max(1, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    const int width = image.width();
    const int height = image.height();
    // Counted in pixels, not bytes, since the passes step through 32-bit words.
    const int stride = int(image.bytesPerLine() / 4);
    // bits() detaches the image, so other QImage copies that shared its pixels keep theirs
    // unblurred.
    auto *bits = reinterpret_cast<std::uint32_t *>(image.bits());
    std::vector<std::uint32_t> scratch;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < height; ++y)
            boxPass(bits + std::ptrdiff_t(y) * stride, width, 1, radius, scratch);
        for (int x = 0; x < width; ++x)
            boxPass(bits + x, height, stride, radius, scratch);
    }
}

} // namespace velquin::ScreenSavePainting
