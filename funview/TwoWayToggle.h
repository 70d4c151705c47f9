#pragma once

#include "funview/PanelTextLine.h"

#include <juce_graphics/juce_graphics.h>

// A sliding two-way switch: a thumb that travels between the left and the right half of its box, over two
// labels. The thumb (with its shadow, gradient, gloss and outline) is drawn once per drawing scale into a
// picture at device resolution; a frame draws that picture and the two labels.
class TwoWayToggle
{
public:
    TwoWayToggle(juce::Rectangle<float> box, const juce::String& leftLabel, const juce::String& rightLabel);

    // position 0 = left .. 1 = right; opacity below 0.999 draws the whole switch as one transparency layer.
    void draw(juce::Graphics& g, float scale, float position, bool rightSelected, float opacity);

    juce::Rectangle<float> getBox() const noexcept { return box; }
    // The area the switch may paint (its box and the thumb's shadow).
    juce::Rectangle<int> getArea() const noexcept { return box.expanded(8.0f).getSmallestIntegerContainer(); }

    static constexpr juce::uint32 selectedColour = 0xff17191d, otherColour = 0xff62676f;

private:
    void drawThumb(juce::Graphics& g, juce::Rectangle<float> thumb) const;
    void prepareThumb(float scale);

    juce::Rectangle<float> box;
    PanelTextLine left, right;
    juce::Image thumbPicture;
    float thumbScale = 0.0f;
    static constexpr float margin = 8.0f; // around the thumb in its picture: room for the shadow
};
