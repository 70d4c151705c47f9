#pragma once

#include "ui/LogoGlow.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The intro: the product logo large in the middle of the panel, fading in, glowing and then flying to its
// resting place at the top left. Keeps the logo prescaled by halving (so a small logo is not drawn from a
// much larger picture) and the glow's coverage mask, which it rebuilds only when the logo's pixel size
// changes.
class IntroOverlay
{
public:
    struct Placement
    {
        juce::Rectangle<float> logo; // panel units
        float opacity = 1.0f;
        float glow = 0.0f; // glow strength u
    };

    // Where the logo is at intro time d (seconds) for a logo of the given aspect (height / width).
    static Placement placementAt(double d, float aspect);

    void setLogo(const juce::Image& logo);
    // The logo drawn plainly into a rectangle (panel units), from the best prescaled copy.
    void drawLogo(juce::Graphics& g, juce::Rectangle<float> where, float scale, float opacity) const;
    void draw(juce::Graphics& g, double d, float scale);

private:
    const juce::Image& bestCopy(float pixelWidth) const;

    juce::Image logo;
    std::vector<juce::Image> halvings; // the logo, then each copy half the size of the one before
    bcui::GlowMask mask;
    int maskWidth = -1, maskHeight = -1;
    juce::Image glowPicture;
};
