/*
 * Renders the parts of the panel that stay the same between frames into images and paints those
 * images back at their places. update() compares scale, generation and size with the values last
 * built for; on a difference it makes the background, cuts the wash-outs from it and then makes
 * the hub. The order matters, because the wash-outs are computed from the background's finished
 * pixels and the builders read the built values that update() stores first. Drawing is static and
 * works from the Picture handed in, so it neither checks nor triggers a rebuild.
 */
#include "funview/PanelPictures.h"

#include "funview/KnobScales.h"
#include "funview/PanelText.h"
#include "funview/WashOut.h"

#include <cmath>

namespace bchw
{
namespace
{
namespace L = layout;

constexpr float discX = L::discCentreX, discY = L::discCentreY;
const juce::Colour panelFill(0xffeeefee), greyText(0xff62676f);

juce::Path circle(float radius)
{
    juce::Path p;
    p.addEllipse(discX - radius, discY - radius, 2.0f * radius, 2.0f * radius);
    return p;
}

juce::Path ring(float inner, float outer)
{
    auto p = circle(outer);
    p.addEllipse(discX - inner, discY - inner, 2.0f * inner, 2.0f * inner);
    p.setUsingNonZeroWinding(false); // even-odd: the inner circle is a hole
    return p;
}

void outline(juce::Graphics& g, float radius, juce::Colour colour, float width)
{
    g.setColour(colour);
    g.strokePath(circle(radius), juce::PathStrokeType(width));
}

// The panel's background art over the whole panel (w x h units).
void drawArt(juce::Graphics& g, const Art* art, float w, float h)
{
    // With no usable art the caller's own fill stays visible, so the art has to be drawn after
    // that fill.
    if (art == nullptr || !art->background.isValid())
        return;
    const auto& image = art->background;
    g.setOpacity(1.0f); // images take the current colour's alpha
    // Each axis gets its own factor, so the image fills w x h whatever its proportions.
    g.drawImageTransformed(
        image, juce::AffineTransform::scale(w / (float)image.getWidth(), h / (float)image.getHeight()));
}

// A picture for the pixel area of a panel rectangle at scale s (left and top rounded down, right and bottom
// up), with a context that draws in panel units.
juce::Rectangle<int> pixelArea(juce::Rectangle<float> units, float s)
{
    // Rounding outwards keeps pixels that are only partly covered: units 10.5 to 20.5 at scale 1.5
    // span 15.75 to 30.75 and give pixels 15 to 31.
    return juce::Rectangle<int>::leftTopRightBottom(
        (int)std::floor(units.getX() * s), (int)std::floor(units.getY() * s),
        (int)std::ceil(units.getRight() * s), (int)std::ceil(units.getBottom() * s));
}
} // namespace

PanelPictures::PanelPictures(std::shared_ptr<const Art> artwork, const Ranges& knobRanges)
    : art(std::move(artwork)), ranges(knobRanges)
{
}

PanelPictures::Ranges PanelPictures::rangesOf(const juce::AudioProcessorValueTreeState& tree)
{
    // The cast gives null both for an unknown id and for a parameter without a range, and the
    // default range then stays in that slot.
    Ranges result;
    for (size_t k = 0; k < numKnobs; ++k)
        if (auto* p = dynamic_cast<juce::RangedAudioParameter*>(tree.getParameter(L::knobs[k].id)))
            result[k] = p->getNormalisableRange();
    return result;
}

float PanelPictures::drawingScale(const juce::Graphics& g)
{
    // A NaN would pass through jlimit unchanged and then never equal builtScale, so it is replaced
    // by 1 here; an infinite factor also becomes 1, not 2.
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    return std::isfinite(s) ? juce::jlimit(1.0f, 2.0f, s) : 1.0f;
}

juce::Rectangle<float> PanelPictures::hubArea() noexcept
{
    // 60 is the outer reach of what makeHub() draws: the 59.5 outline is 1 wide and the 58.5 rim
    // is 3 wide, so both end at 60. Anything drawn further out would be cut off by the picture's
    // edge.
    return {discX - 60.0f, discY - 60.0f, 120.0f, 120.0f};
}

bool PanelPictures::needsUpdate(float scale, std::uint32_t generation, int width, int height) const
{
    // Pictures made earlier are kept while the panel has no size.
    if (width <= 0 || height <= 0)
        return false;
    // The request is clamped just as update() clamps what it stores. Otherwise a scale of 3 would
    // be compared with a stored 2 and cause a rebuild on each call. builtScale starts at 0,
    // outside 1..2, so the first call with a real size builds.
    scale = std::isfinite(scale) ? juce::jlimit(1.0f, 2.0f, scale) : 1.0f;
    return scale != builtScale || generation != builtGeneration || width != builtWidth ||
           height != builtHeight || !backgroundPicture.isValid();
}

bool PanelPictures::update(float scale, std::uint32_t generation, int width, int height)
{
    if (!needsUpdate(scale, generation, width, height))
        return false;
    // These are stored before anything is drawn: the builders read builtScale, and makeHub() also
    // reads the built width and height to place the art.
    builtScale = std::isfinite(scale) ? juce::jlimit(1.0f, 2.0f, scale) : 1.0f;
    builtGeneration = generation;
    builtWidth = width;
    builtHeight = height;

    makeBackground(width, height);
    // Entry k of washOuts belongs to entry k of the knob table, so the large knobs have to be the
    // table's first entries.
    for (size_t k = 0; k < numLargeKnobs; ++k)
    {
        // make() also fills in the place. For a knob outside the background it returns an invalid
        // image, which draw() skips.
        washOuts[k].image = washout::make(backgroundPicture.image, builtScale, L::knobs[k].cx, L::knobs[k].cy,
                                          washOuts[k].place);
        washOuts[k].scale = builtScale;
    }
    makeHub();
    return true;
}

void PanelPictures::makeBackground(int width, int height)
{
    const float s = builtScale, w = (float)width, h = (float)height;
    // Opaque: no alpha channel to carry, a quarter less memory than ARGB.
    juce::Image image(juce::Image::RGB, juce::roundToInt(w * s), juce::roundToInt(h * s), false);
    {
        juce::Graphics g(image);
        // From here on coordinates are panel units; a 900 x 500 panel at scale 1.5 fills 1350 x
        // 750 pixels.
        g.addTransform(juce::AffineTransform::scale(s));
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        // The image was created without clearing, so this opaque fill has to come first and cover
        // all of it.
        g.fillAll(panelFill);
        drawArt(g, art.get(), w, h);

        // The disc's platter.
        juce::ColourGradient platter(juce::Colours::white, 395.4f, 166.1f, juce::Colour(0xffcbced5), 613.8f,
                                     166.1f, true);
        // The radial gradient is 613.8 - 395.4 = 218.4 units long, which puts this stop about 120
        // units from its centre.
        platter.addColour(0.55, juce::Colour(0xffe6e8ec));
        g.setGradientFill(platter);
        g.fillPath(circle(182.0f));

        // The scales become part of the background, so the wash-outs see them too. They show the
        // ranges given at construction.
        for (size_t k = 0; k < numKnobs; ++k)
            drawKnobScale(g, KnobScale::forParameter(L::knobs[k].id), ranges[k], L::knobs[k].cx,
                          L::knobs[k].cy, L::knobs[k].large);

        drawPanelText(g, "100%", 655.0f, 100.6136f, 7.2f, greyText, TextAnchor::right);
        drawPanelText(g, "0%", 655.0f, 400.6136f, 7.2f, greyText, TextAnchor::right);
    }
    backgroundPicture = {image, {0.0f, 0.0f, w, h}, s};
}

void PanelPictures::makeHub()
{
    const float s = builtScale;
    const auto area = pixelArea(hubArea(), s);
    // Cleared to transparent, since the corners around the ring must let the disc below show
    // through.
    juce::Image image(juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    {
        juce::Graphics g(image);
        // Scales first, then shifts by whole pixels: if the area starts at pixel 585, unit 400 at
        // scale 1.5 lands on 600 - 585 = 15.
        g.addTransform(juce::AffineTransform::scale(s).translated((float)-area.getX(), (float)-area.getY()));
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);

        g.setGradientFill(juce::ColourGradient(juce::Colours::white, 438.0f, 232.0f, juce::Colour(0xffd9dbe1),
                                               498.0f, 232.0f, true));
        g.fillPath(ring(28.0f, 60.0f));
        outline(g, 31.0f, juce::Colour(0x0f000000), 1.0f);
        outline(g, 59.5f, juce::Colour(0x1f000000), 1.0f);

        // The centre hole shows the panel's art behind the disc.
        {
            juce::Graphics::ScopedSaveState state(g);
            // The art is laid out over the full panel size and only clipped to the hole, so it
            // lines up with the same art in the background. The clip ends with this block.
            g.reduceClipRegion(circle(28.0f));
            drawArt(g, art.get(), (float)builtWidth, (float)builtHeight);
        }

        g.setColour(juce::Colour(0x1affffff));
        g.fillPath(ring(15.0f, 28.0f));
        outline(g, 28.0f, juce::Colour(0x1f000000), 1.0f);
        outline(g, 15.0f, juce::Colour(0x1f000000), 1.0f);

        juce::ColourGradient rim(juce::Colours::white, 390.0f, 188.0f, juce::Colour(0x33000000), 510.0f,
                                 308.0f, false);
        // Transparent at the middle, so the rim is light at the upper left and dark at the lower
        // right. The cast selects the 0..255 overload of withAlpha; a bare 0 would be ambiguous
        // with the float one.
        rim.addColour(0.5, juce::Colours::white.withAlpha((juce::uint8)0));
        g.setGradientFill(rim);
        g.strokePath(circle(58.5f), juce::PathStrokeType(3.0f));

        juce::ColourGradient sheen(juce::Colour(0x08ffffff), 268.0f, 66.0f, juce::Colour(0x4cffffff), 632.0f,
                                   430.0f, false);
        sheen.addColour(0.45, juce::Colours::white.withAlpha((juce::uint8)0));
        g.setGradientFill(sheen);
        // The gradient's ends lie far outside the hub, so just its middle stretch shows here, and
        // the ring leaves the inner 15 units without sheen.
        g.fillPath(ring(15.0f, 60.0f));
    }
    // The place comes from the rounded pixel area, not from hubArea(), so that its corner falls on
    // a whole pixel at this scale.
    hubPicture = {image, area.toFloat() / s, s};
}

void PanelPictures::draw(juce::Graphics& g, const Picture& picture, float opacity)
{
    // Written as negated comparisons so that a NaN scale or opacity is turned away as well.
    if (!picture.isValid() || !(picture.scale > 0.0f) || !(opacity > 0.0f))
        return;
    // 1 / scale, not place size / image size: through a context of the same scale this composes to exactly
    // 1, so the renderer copies the pixels instead of resampling them.
    juce::Graphics::ScopedSaveState state(g);
    g.setOpacity(juce::jmin(1.0f, opacity));
    g.drawImageTransformed(picture.image, juce::AffineTransform::scale(1.0f / picture.scale)
                                              .translated(picture.place.getX(), picture.place.getY()));
}
void PanelPictures::drawPart(juce::Graphics& g, const Picture& picture, juce::Rectangle<int> area)
{
    if (!picture.isValid() || !(picture.scale > 0.0f) || !g.clipRegionIntersects(area))
        return;
    juce::Graphics::ScopedSaveState state(g);
    g.reduceClipRegion(area);
    const float s = picture.scale;
    // The area is taken relative to the picture, turned into pixels and limited to the image:
    // units 10 to 30 at scale 1.5 are pixels 15 to 45. Pixels added by rounding outwards are
    // trimmed by the clip above.
    const auto part = pixelArea((area.toFloat() - picture.place.getPosition()), s)
                          .getIntersection(picture.image.getBounds());
    if (part.isEmpty())
        return;
    // Through a context of the picture's scale, the part's corner in units must land on the pixel where the
    // whole picture puts that pixel (as it does at scales 1 and 2), for the framework to copy the part's
    // pixels as it copies the picture's instead of resampling them.
    const float ox = picture.place.getX() * s, oy = picture.place.getY() * s;
    const float x = picture.place.getX() + (float)part.getX() / s,
                y = picture.place.getY() + (float)part.getY() / s;
    // Exact comparison is enough, because a mismatch changes only the cost: the whole picture is
    // then drawn, still held to the area by the clip.
    if (g.getInternalContext().getPhysicalPixelScaleFactor() != s || ox != std::round(ox) ||
        oy != std::round(oy) || x * s != ox + (float)part.getX() || y * s != oy + (float)part.getY())
    {
        draw(g, picture);
        return;
    }
    g.setOpacity(1.0f);
    // The clipped image refers to the same pixels, so no copy is made for the part.
    g.drawImageTransformed(picture.image.getClippedImage(part),
                           juce::AffineTransform::scale(1.0f / s).translated(x, y));
}
} // namespace bchw
