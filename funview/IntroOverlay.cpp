#include "funview/IntroOverlay.h"

#include "ui/SharedVisuals.h"

#include <cmath>

namespace
{
float easeInOutCubic(float x)
{
    return x < 0.5f ? 4.0f * x * x * x : 1.0f - std::pow(2.0f - 2.0f * x, 3.0f) / 2.0f;
}

// The glow is made with straight colours; the framework's pictures hold premultiplied ones.
void premultiply(juce::Image& image)
{
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < pixels.height; ++y)
    {
        auto* p = reinterpret_cast<juce::PixelARGB*>(pixels.getLinePointer(y));
        for (int x = 0; x < pixels.width; ++x)
            p[x].premultiply();
    }
}
} // namespace

IntroOverlay::Placement IntroOverlay::placementAt(double d, float g)
{
    Placement p;
    const float W = 24.0f / g;
    const float m = easeInOutCubic(juce::jlimit(0.0f, 1.0f, (float)((d - 2.1) / 0.4)));
    const float o = 330.0f + (W - 330.0f) * m;
    const float centreX = 450.0f + (24.0f + W / 2.0f - 450.0f) * m;
    const float top = 225.0f - 199.0f * m - o * g / 2.0f;
    p.logo = {centreX - o / 2.0f, top, o, o * g};
    p.opacity = 1.0f - std::pow(1.0f - juce::jlimit(0.0f, 1.0f, (float)(4.0 * d)), 3.0f);
    if (d < 0.35)
        p.glow = 0.0f;
    else if (d < 1.45)
        p.glow = (float)std::pow((d - 0.35) / 1.1, 2.0);
    else if (d < 1.65)
        p.glow = 1.0f;
    else if (d < 1.85)
        p.glow = std::pow(1.0f - juce::jlimit(0.0f, 1.0f, (float)((d - 1.65) / 0.2)), 3.0f);
    return p;
}

void IntroOverlay::setLogo(const juce::Image& image)
{
    logo = image;
    halvings.clear();
    maskWidth = maskHeight = -1;
    if (!logo.isValid())
        return;
    halvings.push_back(logo);
    while (halvings.back().getWidth() >= 64 && halvings.back().getHeight() >= 16)
    {
        const auto& big = halvings.back();
        halvings.push_back(
            big.rescaled(big.getWidth() / 2, big.getHeight() / 2, juce::Graphics::highResamplingQuality));
    }
}

const juce::Image& IntroOverlay::bestCopy(float pixelWidth) const
{
    // The smallest copy still at least as wide as it will be drawn.
    size_t best = 0;
    for (size_t i = 1; i < halvings.size(); ++i)
        if ((float)halvings[i].getWidth() >= pixelWidth)
            best = i;
    return halvings[best];
}

void IntroOverlay::drawLogo(juce::Graphics& g, juce::Rectangle<float> where, float scale, float opacity) const
{
    if (halvings.empty())
        return;
    g.setOpacity(opacity);
    g.drawImage(bestCopy(where.getWidth() * scale), where, juce::RectanglePlacement::stretchToFit);
    g.setOpacity(1.0f);
}

void IntroOverlay::draw(juce::Graphics& g, double d, float scale)
{
    if (!logo.isValid() || logo.getWidth() <= 0)
        return;
    const float aspect = (float)logo.getHeight() / (float)logo.getWidth();
    const auto p = placementAt(d, aspect);
    if (p.glow <= 0.003f)
    {
        drawLogo(g, p.logo, scale, p.opacity);
        return;
    }
    const int mw = juce::roundToInt(p.logo.getWidth() * scale),
              mh = juce::roundToInt(p.logo.getHeight() * scale);
    if (mw != maskWidth || mh != maskHeight)
    {
        mask = bcui::buildGlowMask(bestCopy((float)mw), mw, mh);
        maskWidth = mw;
        maskHeight = mh;
    }
    glowPicture = bcui::renderGlow(mask, p.glow, d, scale, juce::Colour(bcui::textColourArgb), glowPicture);
    premultiply(glowPicture);
    const auto area = juce::Rectangle<float>(p.logo.getWidth() * 1.9f, p.logo.getHeight() + 40.0f)
                          .withCentre(p.logo.getCentre());
    g.setOpacity(p.opacity);
    g.drawImage(glowPicture, area, juce::RectanglePlacement::stretchToFit);
    g.setOpacity(1.0f);
}
