#pragma once

#include "funview/PanelText.h"

#include <juce_graphics/juce_graphics.h>

// One line of the panel's text in the panel typeface, laid out once and drawn from its glyphs until its
// text or place changes (the glyphs themselves are cached by the renderer): for texts drawn every frame.
class PanelTextLine
{
public:
    using Align = bchw::TextAnchor;

    // The text at x (its left edge, centre or right edge) on the given baseline, at the font height given.
    // Lays the glyphs out again only when something differs from last time.
    void set(const juce::String& text, float fontHeight, float x, float baseline, Align align);
    void draw(juce::Graphics& g, juce::Colour colour) const;

    float getWidth() const noexcept { return width; }
    float getLeft() const noexcept { return left; }
    const juce::String& getText() const noexcept { return text; }

    // The panel's nominal text sizes become font heights by this factor.
    static constexpr float nominalToHeight = 1.21f;

private:
    juce::String text;
    float height = -1.0f, x = 0.0f, baseline = 0.0f, width = 0.0f, left = 0.0f;
    Align align = Align::left;
    juce::GlyphArrangement glyphs;
};
