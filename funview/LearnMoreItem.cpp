/*
 * Turns help pairs into one attributed string and lays it out once, in the constructor, at a fixed
 * width. Sizing and painting only read that finished layout, so neither wraps text again and both
 * agree on its height.
 */
#include "funview/LearnMoreItem.h"

#include "ui/Fonts.h"

#include <cmath>

namespace bclearn
{
const juce::String LearnMoreItem::separator = juce::String::fromUTF8(" \xe2\x80\x94 ");

LearnMoreItem::LearnMoreItem(HelpPairs pairsToShow, const juce::Font& menuFont)
    : juce::PopupMenu::CustomComponent(false), pairs(std::move(pairsToShow)),
      font(menuFont.withHeight(menuFont.getHeight() * fontScale))
{
    const juce::Colour termColour(termColourArgb), textColour(textColourArgb);
    text.setLineSpacing(lineSpacing);
    text.setJustification(juce::Justification::left);
    text.setWordWrap(juce::AttributedString::byWord);
    bool first = true;
    for (const auto& pair : pairs)
    {
        // The break goes before each pair but the first, so the text has no blank last line to add
        // height.
        if (!first)
            text.append("\n", font, textColour);
        first = false;
        if (pair.term.isNotEmpty())
            text.append(pair.term + separator, font, termColour);
        text.append(pair.text, font, textColour);
    }
    // The huge height leaves the width as the only limit, so long help wraps without being cut
    // off.
    layout.createLayout(text, layoutWidth, 1.0e6f);
}

LearnMoreItem::LearnMoreItem(HelpPairs pairsToShow) : LearnMoreItem(std::move(pairsToShow), bcui::menuFont())
{
}

juce::Rectangle<float> LearnMoreItem::getLayoutArea() const noexcept
{
    return {10.0f, 2.0f, layoutWidth, layout.getHeight()};
}

void LearnMoreItem::getIdealSize(int& width, int& height)
{
    width = idealWidth;
    // Rounded up before the margins are added: a layout 50.3 high gives 51 + 12 = 63, with 2 of
    // the 12 above the text.
    height = (int)std::ceil(layout.getHeight()) + 12;
}

void LearnMoreItem::paint(juce::Graphics& g)
{
    layout.draw(g, getLayoutArea());
}
} // namespace bclearn
