/*
 * Learns how each pixel of a drawing depends on colour and tint, then recolours the picture by
 * arithmetic alone. prepare() renders three samples and stores their coefficients in terms; set()
 * evaluates these into picture, and draw() paints it. Until prepare() has run, set() and draw() do
 * nothing. picture and terms must keep the same size, because set() walks through both in step.
 */
#include "funview/TintedSprite.h"

#include <algorithm>
#include <cmath>

namespace bchw
{
namespace
{
// One alpha plus three channels each of P, F and G.
constexpr int termsPerPixel = 10;

juce::Image drawn(juce::Rectangle<int> pixels, float scale, const TintedSprite::Drawing& draw, juce::Colour c,
                  float tint)
{
    // A software image keeps its pixels in memory as PixelARGB, which the direct pixel access in
    // prepare() and set() relies on.
    juce::Image image(juce::Image::ARGB, pixels.getWidth(), pixels.getHeight(), true,
                      juce::SoftwareImageType());
    juce::Graphics g(image);
    g.addTransform(
        juce::AffineTransform::scale(scale).translated((float)-pixels.getX(), (float)-pixels.getY()));
    draw(g, c, tint);
    return image;
}
} // namespace

void TintedSprite::prepare(juce::Rectangle<float> units, float s, const Drawing& draw)
{
    auto pixels = (units * s).getSmallestIntegerContainer();
    // At least one pixel each way, so that an empty area still gives a valid image.
    pixels.setSize(std::max(1, pixels.getWidth()), std::max(1, pixels.getHeight()));
    scale = s;
    origin = pixels.getPosition();
    // Tint 0 gives P, black at tint 1 gives P - G, and white at tint 1 gives P + F - G. Hence F is
    // white minus black and G is plain minus black.
    const auto plain = drawn(pixels, s, draw, juce::Colours::white, 0.0f);
    const auto black = drawn(pixels, s, draw, juce::Colours::black, 1.0f);
    const auto white = drawn(pixels, s, draw, juce::Colours::white, 1.0f);
    const int w = pixels.getWidth(), h = pixels.getHeight();
    terms.assign((size_t)(w * h * termsPerPixel), 0.0f);
    const juce::Image::BitmapData p(plain, juce::Image::BitmapData::readOnly),
        b(black, juce::Image::BitmapData::readOnly), wh(white, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const auto* p0 = (const juce::PixelARGB*)p.getPixelPointer(x, y);
            const auto* p1 = (const juce::PixelARGB*)b.getPixelPointer(x, y);
            const auto* p2 = (const juce::PixelARGB*)wh.getPixelPointer(x, y);
            float* out = terms.data() + (size_t)((y * w + x) * termsPerPixel);
            const juce::uint8 plainChannels[] = {p0->getRed(), p0->getGreen(), p0->getBlue()};
            const juce::uint8 blackChannels[] = {p1->getRed(), p1->getGreen(), p1->getBlue()};
            const juce::uint8 whiteChannels[] = {p2->getRed(), p2->getGreen(), p2->getBlue()};
            // Alpha comes from the plain sample alone, so the drawing's coverage must not vary
            // with colour or tint.
            out[0] = p0->getAlpha();
            for (int ch = 0; ch < 3; ++ch)
            {
                out[1 + ch] = plainChannels[ch];
                out[4 + ch] = (float)whiteChannels[ch] - (float)blackChannels[ch];
                out[7 + ch] = (float)plainChannels[ch] - (float)blackChannels[ch];
            }
        }
    // Shares the pixels of the plain sample, which is why the shown state is white at tint 0.
    picture = plain;
    shownColour = juce::Colours::white.getARGB();
    shownTint = 0.0f;
}

void TintedSprite::set(juce::Colour colour, float tint) noexcept
{
    // Forcing the alpha makes colours that differ only in alpha count as the same.
    const auto argb = colour.getARGB() | 0xff000000u;
    tint = juce::jlimit(0.0f, 1.0f, tint);
    if (!picture.isValid() || (argb == shownColour && tint == shownTint))
        return;
    shownColour = argb;
    shownTint = tint;
    const float c[] = {colour.getFloatRed(), colour.getFloatGreen(), colour.getFloatBlue()};
    const juce::Image::BitmapData data(picture, juce::Image::BitmapData::readWrite);
    const float* in = terms.data();
    for (int y = 0; y < data.height; ++y)
    {
        auto* row = (juce::PixelARGB*)data.getLinePointer(y);
        for (int x = 0; x < data.width; ++x, in += termsPerPixel)
        {
            const float alpha = in[0];
            if (alpha <= 0.0f)
                continue; // clear whatever the colour
            juce::uint8 v[3];
            // With P = 200, F = 100 and G = 70, a colour share of 0.8 at tint 0.5 gives 200 + 0.5
            // * (80 - 70) = 205. The limit at alpha keeps the premultiplied pixel valid.
            for (int ch = 0; ch < 3; ++ch)
                v[ch] = (juce::uint8)(
                    juce::jlimit(0.0f, alpha, in[1 + ch] + tint * (c[ch] * in[4 + ch] - in[7 + ch])) + 0.5f);
            row[x].setARGB((juce::uint8)alpha, v[0], v[1], v[2]);
        }
    }
}

void TintedSprite::draw(juce::Graphics& g, float opacity) const
{
    if (!picture.isValid())
        return;
    g.setOpacity(opacity);
    // The shift is in pixels and comes before the scaling: origin 30 at scale 2 lands at unit 15.
    g.drawImageTransformed(
        picture, juce::AffineTransform::translation((float)origin.x, (float)origin.y).scaled(1.0f / scale));
    g.setOpacity(1.0f);
}
} // namespace bchw
