/*
 * Gives each download state its text colour and shifts a colour's lightness until it reads on
 * given backgrounds. The contrast and darkness tests both rest on relative luminance, and
 * readableOn() tries candidates against contrastRatio().
 */
#include "app/controller/ListColours.h"

#include "app/support/HexColor.h"

#include <algorithm>
#include <array>
#include <cmath>

std::optional<QColor> stateTextColour(DMFileState state, bool selected)
{
    struct Pair {
        const char* normal;
        const char* selected;
    };
    // The state's number is the index, so the entries must keep the order of the enum; a value of
    // 8 or more has no entry and gives no colour.
    static constexpr std::array<Pair, 8> colours{{
        {"#CCCCCC", "#CCCCCC"}, // Unknown
        {"#666666", "#D9DADB"}, // Added
        {"#336699", "#99CCCC"}, // Opening
        {"#009933", "#66CC99"}, // Downloading
        {"#666699", "#AEAEE8"}, // Downloaded
        {"#CC9966", "#CC9966"}, // Waiting
        {"#C1272D", "#FF939E"}, // Stopped
        {"#CC3333", "#FF9966"}, // Aborted
    }};
    if (state >= colours.size())
        return std::nullopt;
    const Pair& pair = colours[state];
    return DownloadManager::colorWithHex(
        QString::fromLatin1(selected ? pair.selected : pair.normal));
}

namespace {
double relativeLuminance(const QColor& colour)
{
    // Stored channels are gamma-encoded; they must be made linear before they can be weighted and
    // summed.
    auto channel = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so black gives 0 and white gives 1.
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

constexpr double readableContrast = 4.5;
} // namespace

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool isDarkBackground(const QColor& background)
{
    // Around 0.18 black and white text contrast about equally: 0.23 / 0.05 = 4.6 against 1.05 /
    // 0.23 = 4.57.
    return relativeLuminance(background) < 0.18;
}

QColor readableOn(const QColor& text, const QList<QColor>& backgrounds)
{
    // An empty list passes for any colour, so the text then comes back unchanged.
    auto readable = [&backgrounds](const QColor& colour) {
        return std::all_of(backgrounds.cbegin(), backgrounds.cend(), [&colour](const QColor& b) {
            return contrastRatio(colour, b) >= readableContrast;
        });
    };
    if (readable(text))
        return text;
    // The nearest lightness that reads, keeping hue and saturation; lighter first, as the
    // backgrounds that need this are dark.
    const QColor hsl = text.toHsl();
    // Steps of 0.01 move outwards: from 0.30 it tries 0.31, 0.29, 0.32, 0.28 and so on, skipping
    // values outside 0 to 1.
    for (int step = 1; step <= 100; ++step) {
        for (const double lightness :
             {hsl.lightnessF() + step / 100.0, hsl.lightnessF() - step / 100.0}) {
            if (lightness < 0.0 || lightness > 1.0)
                continue;
            // A grey has no hue and reports -1, which fromHslF() accepts.
            const QColor candidate =
                QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), lightness).toRgb();
            if (readable(candidate))
                return candidate;
        }
    }
    return text;
}
