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
    return QColor::fromRgbF(color.red / 255.0F, color.green / 255.0F, color.blue / 255.0F,
                            float(std::clamp(color.opacity * opacity, 0.0, 1.0)));
}

double animationTime(TimePoint now) { return secondsSinceReferenceDate(now); }

double fract(double x) { return x - std::floor(x); }

QFont font(double points, QFont::Weight weight, double tracking, Design design)
{
    QFont result(design == Design::monospaced ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("DejaVu Sans"));
    result.setStyleHint(design == Design::monospaced ? QFont::Monospace : QFont::SansSerif);
    result.setPixelSize(std::max(1, int(std::lround(points))));
    result.setWeight(weight);
    if (tracking != 0)
        result.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return result;
}

QString displayField(std::string_view text)
{
    QString result = QString::fromStdString(text::displayField(text));
    result.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return result;
}

namespace {

// One running-sum box pass of `radius` along a line of `count` pixels `stride` apart, edges clamped.
void boxPass(std::uint32_t *line, int count, int stride, int radius, std::vector<std::uint32_t> &scratch)
{
    if (count <= 1 || radius <= 0)
        return;
    scratch.resize(std::size_t(count));
    for (int i = 0; i < count; ++i)
        scratch[std::size_t(i)] = line[i * stride];
    const int window = 2 * radius + 1;
    std::uint32_t sums[4] = {0, 0, 0, 0};
    auto at = [&](int i) { return scratch[std::size_t(std::clamp(i, 0, count - 1))]; };
    for (int i = -radius; i <= radius; ++i) {
        const std::uint32_t pixel = at(i);
        for (int c = 0; c < 4; ++c)
            sums[c] += (pixel >> (8 * c)) & 0xFF;
    }
    for (int i = 0; i < count; ++i) {
        std::uint32_t out = 0;
        for (int c = 0; c < 4; ++c)
            out |= ((sums[c] + std::uint32_t(window / 2)) / std::uint32_t(window)) << (8 * c);
        line[i * stride] = out;
        const std::uint32_t leaving = at(i - radius);
        const std::uint32_t entering = at(i + radius + 1);
        for (int c = 0; c < 4; ++c)
            sums[c] += ((entering >> (8 * c)) & 0xFF) - ((leaving >> (8 * c)) & 0xFF);
    }
}

} // namespace

void boxBlur(QImage &image, double sigma)
{
    if (image.isNull() || !(sigma > 0.3))
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Three boxes of width w give a variance of 3 (w^2 - 1) / 12.
    const int radius = std::max(1, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    const int width = image.width();
    const int height = image.height();
    const int stride = int(image.bytesPerLine() / 4);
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
