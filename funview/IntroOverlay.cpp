/*
 * Works out where the intro's logo is at a given time and draws it, with or without its glow.
 * setLogo comes first: it prepares the halved copies and splits off the tagline. For each frame
 * draw asks placementAt for rectangle, opacity and glow, then either hands over to drawLogo or
 * renders a glow picture from the cached mask. Without a valid logo both drawing methods do
 * nothing.
 */
#include "funview/IntroOverlay.h"

#include "ui/SharedVisuals.h"

#include <cmath>

namespace
{
// Slow at both ends: 0.25 gives 0.0625 and 0.75 gives 0.9375. The two halves meet at 0.5, so the
// flight has no jump in the middle.
float easeInOutCubic(float x)
{
    return x < 0.5f ? 4.0f * x * x * x : 1.0f - std::pow(2.0f - 2.0f * x, 3.0f) / 2.0f;
}

// The glow is made with straight colours; the framework's pictures hold premultiplied ones.
void premultiply(juce::Image& image)
{
    // The cast below holds for ARGB pictures only, as it reads each pixel as four bytes in that
    // layout.
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < pixels.height; ++y)
    {
        auto* p = reinterpret_cast<juce::PixelARGB*>(pixels.getLinePointer(y));
        for (int x = 0; x < pixels.width; ++x)
            p[x].premultiply();
    }
}

// Where a logo's tagline lies: its last band of rows with any ink, when empty rows part it from the rest
// (the gap: from the end of the ink above to the start of the band).
struct TaglineRows
{
    int gapStart = 0, start = 0, end = 0;
    bool exists() const { return gapStart < start && start < end; }
};

// Scans upwards from the bottom: past empty rows to end, through the ink to start, past the gap to
// gapStart. With ink in rows 10 to 59 and 70 to 89 that gives end 90, start 70 and gapStart 60. A
// blank logo ends with all three at 0.
TaglineRows findTagline(const juce::Image& logo)
{
    const juce::Image::BitmapData pixels(logo, juce::Image::BitmapData::readOnly);
    const auto inked = [&](int y)
    {
        for (int x = 0; x < pixels.width; ++x)
            if (pixels.getPixelColour(x, y).getAlpha() > 0)
                return true;
        return false;
    };
    TaglineRows rows;
    rows.end = pixels.height;
    while (rows.end > 0 && !inked(rows.end - 1))
        --rows.end;
    rows.start = rows.end;
    while (rows.start > 0 && inked(rows.start - 1))
        --rows.start;
    rows.gapStart = rows.start;
    while (rows.gapStart > 0 && !inked(rows.gapStart - 1))
        --rows.gapStart;
    // The reset is needed because empty rows above a single line would otherwise pass for a gap:
    // ink in rows 10 to 59 alone leaves gapStart 0 and start 10, which exists() accepts.
    if (rows.gapStart == 0) // nothing above the last band: the logo is all one line
        rows = {};
    return rows;
}
} // namespace

float IntroOverlay::taglineShown(float pixelHeight)
{
    // A line of text under seven pixels from ascenders to descenders reads as specks; from nine it reads.
    constexpr float leftOutBelow = 7.0f, fullFrom = 9.0f;
    return juce::jlimit(0.0f, 1.0f, (pixelHeight - leftOutBelow) / (fullFrom - leftOutBelow));
}

// The flight lasts from 2.1 to 2.5 s. The logo starts 330 units wide, centred on (450, 225), and
// ends 24 units high with its corner at (24, 14); for an aspect of 0.25 it shrinks to 96 by 24.
// The aspect must be above zero, since it is a divisor.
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
    // The glow rises with the square of time (0.25 at 0.9 s), holds, then drops to nothing by 1.85
    // s. That is before the flight starts, so the mask need not be rebuilt for each size on the
    // way.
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

IntroOverlay::Halvings IntroOverlay::halve(const juce::Image& picture)
{
    Halvings copies{picture};
    while (copies.back().getWidth() >= 64 && copies.back().getHeight() >= 16)
    {
        // Don't use this reference after push_back, which may move the vector's storage. The
        // scaled copy is finished before that happens.
        const auto& big = copies.back();
        copies.push_back(
            big.rescaled(big.getWidth() / 2, big.getHeight() / 2, juce::Graphics::highResamplingQuality));
    }
    return copies;
}

void IntroOverlay::setLogo(const juce::Image& image)
{
    logo = image;
    halvings.clear();
    wordMark.clear();
    tagline.clear();
    taglineRows = 0;
    // An impossible size makes draw rebuild the mask even when the new logo has the old one's
    // pixel size.
    maskWidth = maskHeight = -1;
    if (!logo.isValid())
        return;
    halvings = halve(logo);
    const auto rows = findTagline(logo);
    if (!rows.exists())
        return;
    const int cut = (rows.gapStart + rows.start) / 2; // parted in the middle of the gap
    // Real copies are needed, as images share their pixels and clearing would otherwise erase the
    // logo itself. Both parts keep the full size, so they line up when drawn into the same
    // rectangle.
    auto above = logo.createCopy(), below = logo.createCopy();
    above.clear({0, cut, logo.getWidth(), logo.getHeight() - cut});
    below.clear({0, 0, logo.getWidth(), cut});
    wordMark = halve(above);
    tagline = halve(below);
    taglineRows = rows.end - rows.start;
}

const juce::Image& IntroOverlay::bestCopy(const Halvings& copies, float pixelWidth)
{
    // The smallest copy still at least as wide as it will be drawn.
    size_t best = 0;
    // Widths fall along the list, so the last match is the smallest: of 1000, 500, 250 and 125, a
    // width of 180 takes 250. If none is wide enough, the full picture is used.
    for (size_t i = 1; i < copies.size(); ++i)
        if ((float)copies[i].getWidth() >= pixelWidth)
            best = i;
    return copies[best];
}

void IntroOverlay::drawLogo(juce::Graphics& g, juce::Rectangle<float> where, float scale, float opacity) const
{
    if (halvings.empty())
        return;
    const float pixelWidth = where.getWidth() * scale;
    const auto put = [&](const Halvings& copies, float alpha)
    {
        g.setOpacity(alpha);
        g.drawImage(bestCopy(copies, pixelWidth), where, juce::RectanglePlacement::stretchToFit);
    };
    // The tagline's height in physical pixels decides. 20 rows of a 100-row logo drawn 24 units
    // high at a factor of 1.5 make 7.2 pixels, so a tenth of the tagline's opacity shows.
    const float shown = tagline.empty()
                            ? 1.0f
                            : taglineShown((float)taglineRows * where.getHeight() / (float)logo.getHeight() *
                                           g.getInternalContext().getPhysicalPixelScaleFactor());
    if (shown >= 1.0f)
        put(halvings, opacity);
    else
    {
        put(wordMark, opacity);
        if (shown > 0.0f)
            put(tagline, opacity * shown);
    }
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
        mask = bcui::buildGlowMask(bestCopy(halvings, (float)mw), mw, mh);
        maskWidth = mw;
        maskHeight = mh;
    }
    glowPicture = bcui::renderGlow(mask, p.glow, d, scale, juce::Colour(bcui::textColourArgb), glowPicture);
    // Must run exactly once after each render; a second pass would multiply the colours by alpha
    // again and darken the glow.
    premultiply(glowPicture);
    const auto area = juce::Rectangle<float>(p.logo.getWidth() * 1.9f, p.logo.getHeight() + 40.0f)
                          .withCentre(p.logo.getCentre());
    g.setOpacity(p.opacity);
    g.drawImage(glowPicture, area, juce::RectanglePlacement::stretchToFit);
    g.setOpacity(1.0f);
}
