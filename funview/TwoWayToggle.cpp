/*
 * Draws a two-way switch from a cached thumb picture and two labels laid out once by the
 * constructor. Each draw() first lets prepareThumb() compare the cached picture with the scale,
 * then paints the thumb and the labels over it. drawThumb() runs only when that picture has to be
 * made again.
 */
#include "funview/TwoWayToggle.h"

#include <cmath>

TwoWayToggle::TwoWayToggle(juce::Rectangle<float> b, const juce::String& leftLabel,
                           const juce::String& rightLabel)
    : box(b)
{
    const float baseline = box.getY() + box.getHeight() / 2.0f + 0.5f + 4.356f;
    const float height = 12.0f * PanelTextLine::nominalToHeight;
    // The labels are centred on the halves: a box 100 wide at x = 20 has them at 45 and 95.
    left.set(leftLabel, height, box.getX() + box.getWidth() / 4.0f, baseline, PanelTextLine::Align::centre);
    right.set(rightLabel, height, box.getX() + 3.0f * box.getWidth() / 4.0f, baseline,
              PanelTextLine::Align::centre);
}

void TwoWayToggle::drawThumb(juce::Graphics& g, juce::Rectangle<float> thumb) const
{
    const float h = box.getHeight();
    // The thumb is 6 lower than the box, and half its height as the corner radius makes its ends
    // fully round.
    const float corner = (h - 6.0f) / 2.0f;
    juce::Path shape;
    shape.addRoundedRectangle(thumb, corner);
    juce::DropShadow(juce::Colour(0x2e000000), 4, {0, 2}).drawForPath(g, shape);

    g.setGradientFill(juce::ColourGradient(juce::Colours::white, 0.0f, thumb.getY(), juce::Colour(0xffeceef1),
                                           0.0f, thumb.getY() + h - 6.0f, false));
    g.fillPath(shape);

    {
        // The clip keeps the gloss inside the thumb's round ends.
        juce::Graphics::ScopedSaveState save(g);
        g.reduceClipRegion(shape);
        const juce::Rectangle<float> gloss(thumb.getX() + 3.0f, thumb.getY() + 0.6f, thumb.getWidth() - 6.0f,
                                           (h - 6.0f) / 2.0f);
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xe6ffffff), 0.0f, gloss.getY(),
                                               juce::Colours::transparentWhite, 0.0f,
                                               gloss.getY() + 0.55f * (h - 6.0f), false));
        g.fillRoundedRectangle(gloss, (h - 6.0f) * 0.25f);
    }

    g.setColour(juce::Colour(0x14000000));
    g.drawRoundedRectangle(thumb.getX() + 0.4f, thumb.getY() + 0.4f, thumb.getWidth() - 0.8f, h - 6.8f,
                           (h - 6.8f) / 2.0f, 0.6f);
}

void TwoWayToggle::prepareThumb(float scale)
{
    if (thumbScale == scale && thumbPicture.isValid())
        return;
    thumbScale = scale;
    // A 100 x 30 box has a 44 x 24 thumb; with the margins, at scale 2, the picture is 120 x 80
    // pixels.
    const float w = box.getWidth() / 2.0f - 6.0f, h = box.getHeight() - 6.0f;
    thumbPicture = juce::Image(juce::Image::ARGB, (int)std::ceil((w + 2.0f * margin) * scale),
                               (int)std::ceil((h + 2.0f * margin) * scale), true);
    juce::Graphics g(thumbPicture);
    g.addTransform(juce::AffineTransform::scale(scale));
    drawThumb(g, {margin, margin, w, h});
}

void TwoWayToggle::draw(juce::Graphics& g, float scale, float position, bool rightSelected, float opacity)
{
    prepareThumb(scale);
    // The thumb lies under the labels, so fading them one by one would let it show through the
    // text. The layer has to be closed again below under the same condition.
    const bool layer = opacity < 0.999f;
    if (layer)
        g.beginTransparencyLayer(juce::jlimit(0.0f, 1.0f, opacity));
    // In a box 100 wide at x = 0 the thumb starts at 3 for position 0 and at 53 for position 1,
    // where it ends 3 short of the right edge. The position is not clamped here.
    const float thumbX = box.getX() + 3.0f + position * box.getWidth() / 2.0f, thumbY = box.getY() + 3.0f;
    g.setOpacity(1.0f); // a picture takes the alpha of whatever colour was set last
    g.drawImageTransformed(
        thumbPicture,
        juce::AffineTransform::scale(1.0f / scale).translated(thumbX - margin, thumbY - margin));
    // Label colours follow rightSelected, not the position, so they switch at once while the thumb
    // may still be travelling.
    left.draw(g, juce::Colour(rightSelected ? otherColour : selectedColour));
    right.draw(g, juce::Colour(rightSelected ? selectedColour : otherColour));
    if (layer)
        g.endTransparencyLayer();
}
