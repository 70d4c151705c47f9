#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

namespace bchw
{
// A small picture at device resolution whose drawing depends only on a light colour c and a tint amount t,
// every colour in it being a fixed colour blended towards c by a fixed share of t. Such a picture is, pixel
// by pixel, P + t (c F - G): prepare() draws it three times to learn P, F and G, and set() then repaints
// the picture in place for any colour and tint without drawing or allocating anything.
class TintedSprite
{
public:
    using Drawing = std::function<void(juce::Graphics&, juce::Colour, float)>;

    // Makes the picture for the area (units) at the drawing scale; draw paints it in units for a colour
    // and tint. The picture shows white at tint 0 until set() is called.
    void prepare(juce::Rectangle<float> units, float scale, const Drawing& draw);
    // Repaints the picture for the colour (its alpha is ignored) and the tint, clamped to 0..1, unless it
    // shows them already.
    void set(juce::Colour colour, float tint) noexcept;

    // Draws the picture at its place with the given opacity.
    void draw(juce::Graphics& g, float opacity) const;

    const juce::Image& getPicture() const noexcept { return picture; }
    juce::Point<int> getOrigin() const noexcept { return origin; }
    float getScale() const noexcept { return scale; }

private:
    juce::Image picture;
    juce::Point<int> origin; // device pixels
    float scale = 0.0f;
    std::vector<float> terms; // per pixel: alpha, P (r, g, b), F (r, g, b), G (r, g, b); premultiplied 0..255
    juce::uint32 shownColour = 0;
    float shownTint = -1.0f;
};
} // namespace bchw
