#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace bcui
{
// The intro's logo glow: the logo redrawn as a distorted copy of itself, its columns folded like a
// wavefolded signal, its rows broken into jittering bands, with cyan and pink fringes either side.
struct GlowMask
{
    int width = 0, height = 0;
    std::vector<float> coverage; // width x height, in rows, 0..1
};

// The logo's coverage at a pixel size (sizes below 2 become 1).
GlowMask buildGlowMask(const juce::Image& logo, int width, int height);

// The glow picture for strength a in (0.003, 1], intro time t in seconds, scale s (pixels per design unit)
// and colour c: round(1.9 mw) x (mh + round(40 s)) pixels, ARGB, each pixel's colour bytes unpremultiplied.
// The picture passed in is reused when it has that size.
juce::Image renderGlow(const GlowMask& mask, float a, double t, float s, juce::Colour c,
                       juce::Image reuse = {});

// The glow's random numbers: the 48-bit linear congruential generator, seeded from the intro time (a new
// pattern every 50 ms).
class GlowRandom
{
public:
    explicit GlowRandom(double t) noexcept;
    static double seedFor(double t) noexcept;
    float next() noexcept;

private:
    std::uint64_t x;
    bool first = true;
};
} // namespace bcui
