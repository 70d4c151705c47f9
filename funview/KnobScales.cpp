/*
 * Supplies the marks and labels around each knob and draws them. forParameter picks the scale by
 * parameter id, and drawKnobScale turns each value into an angle through the parameter's range and
 * knobAngle, so the marks follow any skew in that range. Values are in the parameter's own units,
 * not normalised.
 */
#include "funview/KnobScales.h"

#include "funview/PanelText.h"

#include <cmath>
#include <map>

namespace bchw
{
namespace
{
const juce::Colour markColour(0xff62676f);

std::map<juce::String, KnobScale> makeScales()
{
    const KnobScale decibels{
        {{-24, "-24"}, {-18, "-18"}, {-12, "-12"}, {-6, "-6"}, {0, "0"}, {6, "6"}, {12, "12"}},
        {-21, -15, -9, -3, 3, 9}};
    return {
        {"drive",
         {{{-12, "-12"}, {-6, "-6"}, {0, "0"}, {6, "6"}, {12, "12"}, {18, "18"}, {24, "24"}},
          {-9, -3, 3, 9, 15, 21}}},
        {"split",
         {{{50, "50"}, {65, "65"}, {80, "80"}, {100, "100"}, {125, "125"}, {160, "160"}, {200, "200"}},
          {55, 72, 90, 112, 142, 180}}},
        {"tone",
         {{{1500, "1.5k"},
           {2000, "2k"},
           {3000, "3k"},
           {5000, "5k"},
           {8000, "8k"},
           {12000, "12k"},
           {16000, "16k"}},
          {2500, 4000, 6500, 10000}}},
        {"sub", decibels},
        {"output", decibels},
        {"", {{{0, "0"}, {25, "25"}, {50, "50"}, {75, "75"}, {100, "100"}}, {12.5f, 37.5f, 62.5f, 87.5f}}},
    };
}
} // namespace

const KnobScale& KnobScale::forParameter(const juce::String& parameterId)
{
    // Built on the first call and kept until the process ends, so the returned references stay
    // valid. An id without an entry gets the 0 to 100 scale, whose entry must stay, as at() throws
    // without it.
    static const auto scales = makeScales();
    const auto found = scales.find(parameterId);
    return found != scales.end() ? found->second : scales.at("");
}

void drawKnobScale(juce::Graphics& g, const KnobScale& scale, const juce::NormalisableRange<float>& range,
                   float cx, float cy, bool large)
{
    const float f = large ? 1.0f : 0.82f, inner = large ? 43.8f : 28.4f;
    // A value outside the range is clamped, so its mark lands at the end of the scale.
    const auto angleOf = [&](float value)
    { return knobAngle(range.convertTo0to1(juce::jlimit(range.start, range.end, value))); };
    const auto radial = [&](float angle, float from, float to, float width)
    {
        const float c = std::cos(angle), s = std::sin(angle);
        g.drawLine(cx + c * from, cy + s * from, cx + c * to, cy + s * to, width);
    };

    g.setColour(markColour.withAlpha((juce::uint8)0x8c));
    for (const float value : scale.minor)
        radial(angleOf(value), inner, inner + 2.2f * f, 0.75f * f);

    const float outer = inner + 3.8f * f, labelRadius = outer + 1.7f * f, size = 7.2f * f;
    const auto font = panelTextFont(size);
    for (const auto& mark : scale.major)
    {
        const float a = angleOf(mark.value);
        g.setColour(markColour);
        radial(a, inner, outer, 1.05f * f);
        const float c = std::cos(a), s = std::sin(a);
        // Pushes the label's centre out by half its width at the sides and by 0.36 of its size
        // above and below, so that long labels clear the marks. Straight above a large knob the
        // centre lies at 49.3 + 2.6 = 51.9 units.
        const float r = labelRadius + std::abs(c) * 0.5f * font.getStringWidthFloat(mark.label) +
                        std::abs(s) * 0.36f * size;
        drawTextLine(g, font, mark.label, cx + c * r, cy + s * r + 0.363f * size, markColour,
                     TextAnchor::centre);
    }
}
} // namespace bchw
