#include "presentation/ColorContrast.h"

#include <algorithm>
#include <array>
#include <cmath>

double ColorContrast::luminance(const QColor &color)
{
    auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
           0.0722 * channel(rgb.blueF());
}

double ColorContrast::ratio(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ColorContrast::readableOn(const QColor &background)
{
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    return ratio(black, background) >= ratio(white, background) ? black : white;
}

QColor ColorContrast::withContrast(const QColor &background, const QColor &foreground,
                                   double minimum)
{
    // The tray asks at every refresh, with the same few colours; the search
    // below takes up to fifty steps of six powers each, so the last answers
    // are kept (per thread: the function is called from any).
    struct Answer
    {
        QColor background;
        QColor foreground;
        double minimum = 0;
        QColor result;
    };
    thread_local std::array<Answer, 4> answers;
    thread_local std::size_t next = 0;
    for (const Answer &known : answers) {
        if (known.result.isValid() && known.minimum == minimum && known.background == background &&
            known.foreground == foreground) {
            return known.result;
        }
    }
    const QColor result = searchContrast(background, foreground, minimum);
    answers[next] = {background, foreground, minimum, result};
    next = (next + 1) % answers.size();
    return result;
}

QColor ColorContrast::searchContrast(const QColor &background, const QColor &foreground,
                                     double minimum)
{
    if (!foreground.isValid() || !background.isValid() ||
        ratio(background, foreground) >= minimum) {
        return background;
    }
    const bool darken = luminance(foreground) >= luminance(background);
    const QColor hsl = background.toHsl();
    float hue = 0;
    float saturation = 0;
    float lightness = 0;
    float alpha = 0;
    hsl.getHslF(&hue, &saturation, &lightness, &alpha);
    // Small steps keep it as close to the theme's colour as the contrast allows.
    for (int step = 1; step <= 50; ++step) {
        const float l = darken ? std::max(0.0f, lightness - 0.02f * float(step))
                               : std::min(1.0f, lightness + 0.02f * float(step));
        const QColor candidate = QColor::fromHslF(hue, saturation, l, alpha).toRgb();
        if (ratio(candidate, foreground) >= minimum) {
            return candidate;
        }
    }
    return darken ? QColor(Qt::black) : QColor(Qt::white);
}
