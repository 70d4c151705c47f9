#pragma once

#include "ui/LogoGlow.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The intro: the product logo large in the middle of the panel, fading in, glowing and then flying to its
// resting place at the top left. Keeps the logo prescaled by halving (so a small logo is not drawn from a
// much larger picture) and the glow's coverage mask, which it rebuilds only when the logo's pixel size
// changes.
//
// The logo's last line (its tagline, below a gap of empty rows) is left out wherever it would be drawn too
// few pixels tall to be read, as at its resting place at every scale: it fades out while the logo flies
// there.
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
    // How much of the tagline shows (0..1) when it is drawn this many pixels tall, ascenders to descenders.
    static float taglineShown(float pixelHeight);

    void setLogo(const juce::Image& logo);
    // The logo drawn plainly into a rectangle (panel units), from the best prescaled copy.
    void drawLogo(juce::Graphics& g, juce::Rectangle<float> where, float scale, float opacity) const;
    void draw(juce::Graphics& g, double d, float scale);

private:
    using Halvings = std::vector<juce::Image>; // a picture, then each copy half the size of the one before
    static Halvings halve(const juce::Image& picture);
    static const juce::Image& bestCopy(const Halvings& copies, float pixelWidth);

    juce::Image logo;
    Halvings halvings;
    // The logo apart: all but the tagline, and the tagline alone (both empty when it has none).
    Halvings wordMark, tagline;
    int taglineRows = 0; // the tagline's height in the logo's pixels
    bcui::GlowMask mask;
    int maskWidth = -1, maskHeight = -1;
    juce::Image glowPicture;
};
