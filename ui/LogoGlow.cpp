/*
 * Redraws a logo as a folded, banded and colour-fringed picture for one moment of the intro.
 * buildGlowMask reduces the logo to its alpha at a given pixel size. renderGlow first fills a
 * float plane with the distorted coverage, then turns that plane into colour bytes, reading
 * neighbouring columns for the fringes. GlowRandom supplies the bands from the time alone, so two
 * calls with equal arguments give the same picture.
 */
#include "ui/LogoGlow.h"

#include <algorithm>
#include <cmath>

namespace bcui
{
namespace
{
constexpr std::uint64_t multiplier = 0x5DEECE66DULL;
constexpr std::uint64_t mask48 = (1ULL << 48) - 1;

int roundHalfEven(double v) noexcept
{
    return (int)std::nearbyint(v);
} // the default rounding mode
int roundHalfUp(float v) noexcept
{
    return (int)std::floor(v + 0.5f);
}
} // namespace

double GlowRandom::seedFor(double t) noexcept
{
    // The quotient is negative for t above 0, so the seed rises by one every 50 ms: t = 0.12 gives
    // -2.4, cut to -2, and the seed is 102.
    return 100.0 - std::trunc(t / -0.05);
}

GlowRandom::GlowRandom(double t) noexcept
    : x(((std::uint64_t)(std::int64_t)seedFor(t) * multiplier + 11) & mask48)
{
}

float GlowRandom::next() noexcept
{
    // The constructor has already made one step, so the first call returns that state as it is and
    // later calls step first.
    if (!first)
        x = (x * multiplier + 11) & mask48;
    first = false;
    const auto u = (std::uint32_t)(x >> 16);
    // A u close to 2^32 rounds up to 1.0 as a float; the cap keeps the result below 1.
    return std::min(0.99999988f, (float)u * (1.0f / 4294967296.0f));
}

GlowMask buildGlowMask(const juce::Image& logo, int width, int height)
{
    GlowMask m;
    m.width = width < 2 ? 1 : width;
    m.height = height < 2 ? 1 : height;
    juce::Image drawn(juce::Image::ARGB, m.width, m.height, true);
    {
        juce::Graphics g(drawn);
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        if (logo.isValid())
            g.drawImage(logo, juce::Rectangle<float>(0.0f, 0.0f, (float)m.width, (float)m.height),
                        juce::RectanglePlacement::stretchToFit);
    }
    m.coverage.resize((size_t)m.width * (size_t)m.height);
    const juce::Image::BitmapData pixels(drawn, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x)
            m.coverage[(size_t)y * (size_t)m.width + (size_t)x] =
                pixels.getPixelColour(x, y).getAlpha() / 255.0f;
    return m;
}

juce::Image renderGlow(const GlowMask& mask, float a, double t, float s, juce::Colour c, juce::Image reuse)
{
    const int mw = std::max(1, mask.width), mh = std::max(1, mask.height);
    const int outW = roundHalfEven(1.9 * mw);
    const int outH = mh + roundHalfEven(40.0 * s);
    std::vector<float> P((size_t)outW * (size_t)outH, 0.0f);
    const auto at = [&](int n, int i) -> float& { return P[(size_t)n * (size_t)outW + (size_t)i]; };
    const auto coverage = [&](int y, int x)
    {
        const size_t k = (size_t)y * (size_t)mw + (size_t)x;
        return k < mask.coverage.size() ? mask.coverage[k] : 0.0f;
    };

    // Random band edges and offsets.
    GlowRandom random(t);
    float r[7];
    for (auto& v : r)
        v = random.next();
    // Once sorted, the values form three bands, r[0]..r[1], r[2]..r[3] and r[4]..r[5], that cannot
    // overlap, so a row takes at most one offset.
    std::sort(r, r + 7);
    float q[3];
    for (auto& v : q)
        v = 2.0f * random.next() - 1.0f;

    const float step = s * 5.0f * a + 1.0f;
    const float fold = a * 2.3f;
    const float wave = (float)(t * 26.0);
    const float edge = 0.7f * a + 0.001f;
    const float halfW = (float)mw / 2.0f;
    const float halfOut = (float)outW / 2.0f;
    const int shift = (int)std::trunc(s * 9.0f * a);

    for (int n = 0; n < outH; ++n)
    {
        const float k = std::floor((float)n / step) * step;
        const float al = (k - (float)outH / 2.0f) / ((float)mh / 2.0f);
        // This works out to k - outH / 2 + mh / 2, which centres the logo vertically: with mh =
        // 100 and outH = 140, k = 60 reads logo row 40.
        const float sy = al * (float)mh * 0.5f + (float)mh / 2.0f;
        if (sy < 0.0f || sy > (float)(mh - 1))
            continue;
        const float m = std::sin(al * 7.0f + wave);
        float F = 0.0f;
        if (a > 0.25f)
        {
            const float d = (float)n / (float)outH;
            if (r[0] < d && d < r[1])
                F = q[0] * 0.4f * a;
            if (r[2] < d && d < r[3])
                F = q[1] * 0.4f * a;
            if (r[4] < d && d < r[5])
                F = q[2] * 0.4f * a;
        }
        const float g = (m * 0.3f + 0.7f) * fold + 1.0f;
        for (int i = 0; i < outW; ++i)
        {
            const float N = ((float)i - halfOut) / halfW;
            const float O = N * g - 1.0f;
            // A triangle wave of period 4 that equals N * g between -1 and 1 and reflects beyond:
            // with g = 1, N = 0.5 gives 0.5 and N = 1.5 folds back to 0.5.
            const float tri = std::abs(O - 4.0f * std::floor(O / 4.0f) - 2.0f) - 1.0f;
            const float sx = (tri + F) * (float)mw * 0.5f + halfW;
            if (sx < 0.0f || sx > (float)(mw - 1))
                continue;
            // Columns within the logo's width keep full strength; past it the weight eases down to
            // zero at |N| = 1 + edge.
            const float L = std::clamp(1.0f - (std::abs(N) - 1.0f) / edge, 0.0f, 1.0f);
            const float e = (3.0f - 2.0f * L) * L * L;
            if (!(e > 0.0f))
                continue;
            at(n, i) = e * coverage((int)std::trunc(sy), (int)std::trunc(sx));
        }
    }

    // Colour: fringes first, then the logo itself, as coverage-weighted channels.
    if (!(reuse.isValid() && reuse.getWidth() == outW && reuse.getHeight() == outH &&
          reuse.getFormat() == juce::Image::ARGB))
        reuse = juce::Image(juce::Image::ARGB, outW, outH, false);
    const float cyan[3] = {22.0f, 230.0f, 254.0f}, pink[3] = {253.0f, 188.0f, 237.0f};
    const float own[3] = {(float)c.getRed(), (float)c.getGreen(), (float)c.getBlue()};
    // The loop writes every pixel, empty ones included, so neither a reused picture nor a new
    // uncleared one needs clearing first.
    juce::Image::BitmapData out(reuse, juce::Image::BitmapData::writeOnly);
    for (int n = 0; n < outH; ++n)
        for (int i = 0; i < outW; ++i)
        {
            float rgb[3] = {0.0f, 0.0f, 0.0f}, alpha = 0.0f;
            const auto blend = [&](const float* target, float amount)
            {
                // rgb holds colour already multiplied by alpha, so the later division by alpha
                // restores the plain colour: cyan alone at 0.25 stores red 5.5 and writes 22.
                for (int ch = 0; ch < 3; ++ch)
                    rgb[ch] = amount * target[ch] + (1.0f - amount) * rgb[ch];
                alpha = (1.0f - amount) * alpha + amount;
            };
            if (shift > 1)
            {
                // Looking shift columns to the right puts cyan on the logo's left side, and
                // looking left puts pink on its right.
                const float tR = i + shift < outW ? at(n, i + shift) * 0.25f * a : 0.0f;
                const float tL = i - shift >= 0 ? at(n, i - shift) * 0.25f * a : 0.0f;
                if (tR > 0.0f)
                    blend(cyan, tR);
                if (tL > 0.0f)
                    blend(pink, tL);
            }
            const float p = at(n, i);
            if (p > 0.0f)
                blend(own, p);

            auto* pixel = out.getPixelPointer(i, n); // B, G, R, A
            if (alpha <= 0.002f)
            {
                pixel[0] = pixel[1] = pixel[2] = pixel[3] = 0;
                continue;
            }
            pixel[3] = (juce::uint8)std::clamp(roundHalfUp(alpha * 255.0f), 0, 255);
            for (int ch = 0; ch < 3; ++ch)
                pixel[2 - ch] = (juce::uint8)std::clamp(roundHalfUp(rgb[ch] / alpha), 0, 255);
        }
    return reuse;
}
} // namespace bcui
