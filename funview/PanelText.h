#pragma once

#include <juce_graphics/juce_graphics.h>

namespace bchw
{
// The panel's one line of text: the panel font at 1.21 times a nominal size, placed by its baseline and by
// its left edge, centre or right edge at x (panel units).
enum class TextAnchor
{
    left,
    centre,
    right
};

juce::Font panelTextFont(float nominalSize);
float panelTextWidth(const juce::String& text, float nominalSize);
void drawPanelText(juce::Graphics& g, const juce::String& text, float x, float baseline, float nominalSize,
                   juce::Colour colour, TextAnchor anchor = TextAnchor::left);
// The same with a font of its own, for texts that are not set at 1.21 times a nominal size.
void drawTextLine(juce::Graphics& g, const juce::Font& font, const juce::String& text, float x,
                  float baseline, juce::Colour colour, TextAnchor anchor = TextAnchor::left);
} // namespace bchw
