/*
 * Places and paints a one-line tip: show() measures the text in the same font that paint() draws
 * it with, so the width always matches the text.
 */
#include "qs/TextFit.h"
#include "qs/Toolbar.h"

namespace qs
{
Toolbar::Tip::Tip(juce::Typeface::Ptr t) : typeface(std::move(t)) {}

void Toolbar::Tip::show(const juce::String& newText, juce::Point<float> anchor,
                        juce::Rectangle<int> parentArea)
{
    text = newText;
    const float width = fontOf(typeface, 11.5f).getStringWidthFloat(text) + 16.0f;
    const auto area = parentArea.toFloat();
    // Centred on the anchor, then kept 4 px inside the area. In an area from 0 to 900, a 100 px
    // tip anchored at 880 moves from 830 to 796.
    float x = anchor.x - width / 2.0f;
    if (x < area.getX() + 4.0f)
        x = area.getX() + 4.0f;
    else
        x = std::min(x, area.getRight() - 4.0f - width);
    setBounds(juce::Rectangle<float>(x, anchor.y, width, 21.0f).getSmallestIntegerContainer());
    repaint();
}

void Toolbar::Tip::paint(juce::Graphics& g)
{
    g.setColour(juce::Colour(0xeb28282a));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 5.0f);
    g.setColour(juce::Colours::white);
    g.setFont(fontOf(typeface, 11.5f));
    g.drawText(text, getLocalBounds().toFloat(), juce::Justification::centred, false);
}
} // namespace qs
