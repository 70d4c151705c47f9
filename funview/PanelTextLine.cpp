/*
 * Lays a line of text out in set() and keeps the glyphs, so that draw() has only to colour and
 * paint them.
 */
#include "funview/PanelTextLine.h"

#include "ui/Fonts.h"

void PanelTextLine::set(const juce::String& newText, float fontHeight, float newX, float newBaseline,
                        Align newAlign)
{
    // height starts at -1, so a first call with a real font height always gets past this test.
    if (newText == text && fontHeight == height && newX == x && newBaseline == baseline && newAlign == align)
        return;
    text = newText;
    height = fontHeight;
    x = newX;
    baseline = newBaseline;
    align = newAlign;
    const auto font = bcui::panelFont(height);
    width = font.getStringWidthFloat(text);
    left = align == Align::left ? x : align == Align::centre ? x - width / 2.0f : x - width;
    glyphs.clear();
    glyphs.addLineOfText(font, text, left, baseline);
}

void PanelTextLine::draw(juce::Graphics& g, juce::Colour colour) const
{
    g.setColour(colour);
    glyphs.draw(g);
}
