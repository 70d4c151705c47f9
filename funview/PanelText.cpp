/*
 * Draws one line of text at a fractional position. drawPanelText() gets its font from
 * panelTextFont() and leaves the placing to drawTextLine(). panelTextWidth() measures with that
 * same font, so its result matches what is drawn.
 */
#include "funview/PanelText.h"

#include "ui/Fonts.h"

namespace bchw
{
juce::Font panelTextFont(float nominalSize)
{
    return bcui::panelFont(1.21f * nominalSize);
}

float panelTextWidth(const juce::String& text, float nominalSize)
{
    return panelTextFont(nominalSize).getStringWidthFloat(text);
}

void drawTextLine(juce::Graphics& g, const juce::Font& font, const juce::String& text, float x,
                  float baseline, juce::Colour colour, TextAnchor anchor)
{
    if (text.isEmpty())
        return;
    if (anchor != TextAnchor::left)
    {
        // x becomes the left edge: for a width of 40 at x = 100, centre starts at 80 and right at
        // 60.
        const float width = font.getStringWidthFloat(text);
        x -= anchor == TextAnchor::centre ? 0.5f * width : width;
    }
    // Glyphs placed at fractional positions: the framework's single-line text call takes whole units only.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, x, baseline);
    g.setColour(colour);
    glyphs.draw(g);
}

void drawPanelText(juce::Graphics& g, const juce::String& text, float x, float baseline, float nominalSize,
                   juce::Colour colour, TextAnchor anchor)
{
    drawTextLine(g, panelTextFont(nominalSize), text, x, baseline, colour, anchor);
}
} // namespace bchw
