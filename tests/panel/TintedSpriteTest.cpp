// The meter's columns and the lamp recoloured in place against the same pictures drawn afresh.
#include "funview/TintedSprite.h"
#include "funview/PanelPainter.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// The picture drawn the plain way: a new image at the sprite's place, drawn in colour c with tint t.
juce::Image drawnAfresh(const bchw::TintedSprite& sprite, const bchw::TintedSprite::Drawing& draw,
                        juce::Colour c, float t)
{
    const auto& picture = sprite.getPicture();
    juce::Image image(juce::Image::ARGB, picture.getWidth(), picture.getHeight(), true);
    juce::Graphics g(image);
    // The origin is in pixels, so the shift comes after the scaling: at scale 2 with an origin of
    // 190, a point at 100 units lands on pixel 200 - 190 = 10. Shifting first would put it far
    // outside the image.
    g.addTransform(juce::AffineTransform::scale(sprite.getScale())
                       .translated((float)-sprite.getOrigin().x, (float)-sprite.getOrigin().y));
    draw(g, c, t);
    return image;
}

// The result is the worst single channel anywhere, alpha included, so one wrong pixel cannot be
// averaged away. The loops run over a's size, so b must be at least as large.
int largestDifference(const juce::Image& a, const juce::Image& b)
{
    int most = 0;
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly),
        db(b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            // The channels are compared as stored, premultiplied by alpha. Both images have to be
            // ARGB for this cast.
            const auto* p = (const juce::PixelARGB*)da.getPixelPointer(x, y);
            const auto* q = (const juce::PixelARGB*)db.getPixelPointer(x, y);
            most =
                std::max({most, std::abs(p->getAlpha() - q->getAlpha()), std::abs(p->getRed() - q->getRed()),
                          std::abs(p->getGreen() - q->getGreen()), std::abs(p->getBlue() - q->getBlue())});
        }
    return most;
}
} // namespace

TEST(TintedSprite, RecolouredInPlaceMatchesTheLightsDrawnAfresh)
{
    struct Light
    {
        const char* name;
        juce::Rectangle<float> area;
        bchw::TintedSprite::Drawing draw;
    };
    // A Drawing takes no column number, so the lambdas fix it; drawLamp already has the right
    // signature.
    const Light lights[] = {
        {"first column", PanelPainter::meterColumnArea(0),
         [](juce::Graphics& g, juce::Colour c, float t) { PanelPainter::drawMeterColumn(g, 0, c, t); }},
        {"column 13", PanelPainter::meterColumnArea(13),
         [](juce::Graphics& g, juce::Colour c, float t) { PanelPainter::drawMeterColumn(g, 13, c, t); }},
        {"lamp", PanelPainter::lampArea(), &PanelPainter::drawLamp},
    };
    // The order matters for the first two, which serve as the red and the blue of the last check.
    const juce::Colour colours[] = {juce::Colour(0xffff2040), juce::Colour(0xff20c0ff),
                                    juce::Colour(0xff7fff00), juce::Colour(0xffd0a0f0), juce::Colours::white};
    for (const float scale : {1.0f, 1.5f, 2.0f})
        for (const auto& light : lights)
        {
            SCOPED_TRACE(juce::String(light.name) + " at scale " + juce::String(scale));
            bchw::TintedSprite sprite;
            sprite.prepare(light.area, scale, light.draw);
            ASSERT_TRUE(sprite.getPicture().isValid());
            // A sprite that has only been prepared must equal the white, untinted drawing exactly,
            // with no allowance for rounding.
            EXPECT_LE(largestDifference(sprite.getPicture(),
                                        drawnAfresh(sprite, light.draw, juce::Colours::white, 0.0f)),
                      0);
            for (const auto c : colours)
                for (const float t : {0.0f, 0.05f, 0.3f, 0.9f})
                {
                    SCOPED_TRACE(c.toDisplayString(false) + " tint " + juce::String(t));
                    // All twenty combinations recolour the same sprite without preparing it again,
                    // so a result that depended on the previous colour, or errors that built up,
                    // would show here.
                    sprite.set(c, t);
                    // Within the rounding of the drawing's own 8-bit blends and gradient steps.
                    EXPECT_LE(largestDifference(sprite.getPicture(), drawnAfresh(sprite, light.draw, c, t)),
                              3);
                }
            // The colour shows: a strongly tinted red and blue differ well beyond the rounding above.
            sprite.set(colours[0], 0.9f);
            // A plain juce::Image copy shares its pixels, and the next set recolours those in
            // place; without createCopy the picture would be compared with itself and differ by 0.
            const auto red = sprite.getPicture().createCopy();
            sprite.set(colours[1], 0.9f);
            EXPECT_GT(largestDifference(red, sprite.getPicture()), 40);
        }
}
