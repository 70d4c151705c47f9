#pragma once

#include "funview/ArtLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace bchw
{
// The printed scale around a knob: its major marks with their labels and its minor marks, in the
// parameter's plain units.
struct KnobScale
{
    struct Mark
    {
        float value;
        const char* label;
    };
    std::vector<Mark> major;
    std::vector<float> minor;

    // The scale printed for a parameter (built once per process; ids without a scale of their own get the
    // 0..100 one).
    static const KnobScale& forParameter(const juce::String& parameterId);
};

// Where a normalised position p (0..1) sits on a knob's travel: 270 degrees clockwise from the lower left,
// in radians with y down.
inline float knobAngle(float p) noexcept
{
    return (float)(layout::travelStart + layout::travelSpan * (double)p);
}

// Draws a knob's scale centred on (cx, cy), in panel units; normalise maps a plain value to 0..1.
void drawKnobScale(juce::Graphics& g, const KnobScale& scale, const juce::NormalisableRange<float>& range,
                   float cx, float cy, bool large);
} // namespace bchw
