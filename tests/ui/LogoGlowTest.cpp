// The logo glow: its random numbers against the generator worked by hand, sizes, fringes, transparency,
// and a golden checksum of one picture that pins the whole algorithm.
#include "ui/LogoGlow.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
bcui::GlowMask fullMask(int w, int h, float coverage = 1.0f)
{
    bcui::GlowMask m;
    m.width = w;
    m.height = h;
    m.coverage.assign((size_t)w * (size_t)h, coverage);
    return m;
}

const juce::Colour ink(0xff18181a);

struct Bytes
{
    int r, g, b, a;
    bool operator==(const Bytes& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// The raw bytes the glow wrote (its colour bytes are not premultiplied).
Bytes bytesAt(const juce::Image& image, int x, int y)
{
    const juce::Image::BitmapData d(image, juce::Image::BitmapData::readOnly);
    const auto* p = d.getPixelPointer(x, y);
    return {p[2], p[1], p[0], p[3]};
}
} // namespace

TEST(LogoGlow, RandomNumbersFollowThe48BitGenerator)
{
    EXPECT_EQ(bcui::GlowRandom::seedFor(0.0), 100.0);
    EXPECT_EQ(bcui::GlowRandom::seedFor(0.149), 102.0);
    EXPECT_EQ(bcui::GlowRandom::seedFor(0.151), 103.0);
    EXPECT_EQ(bcui::GlowRandom::seedFor(0.199), 103.0);

    // By hand: x0 = (103 * 0x5DEECE66D + 11) mod 2^48, first value from x0, then x advances before each
    // value.
    std::uint64_t x = (103ULL * 0x5DEECE66DULL + 11ULL) & ((1ULL << 48) - 1);
    bcui::GlowRandom random(0.151);
    for (int i = 0; i < 10; ++i)
    {
        if (i > 0)
            x = (x * 0x5DEECE66DULL + 11ULL) & ((1ULL << 48) - 1);
        const float expected =
            std::min(0.99999988f, (float)(std::uint32_t)(x >> 16) * (float)(1.0 / 4294967296.0));
        EXPECT_EQ(random.next(), expected) << i;
    }

    // Within one 50 ms step the bands (drawn from these numbers) are the same; across a step they change.
    bcui::GlowRandom a(0.151), b(0.199), c(0.149);
    const float a0 = a.next(), b0 = b.next(), c0 = c.next();
    EXPECT_EQ(a0, b0);
    EXPECT_NE(a0, c0);
}

// Two times a whole period of the row wave apart (2 pi / 26 s) but in different 50 ms steps: the only
// difference left is the random bands, which exist above a = 0.25 only.
TEST(LogoGlow, BandsOnlyAboveAQuarter)
{
    bcui::GlowMask mask = fullMask(120, 40);
    for (int x = 0; x < 120; ++x) // vertical stripes, so that a band's sideways offset shows
        for (int y = 0; y < 40; ++y)
            mask.coverage[(size_t)y * 120 + (size_t)x] = (x / 6) % 2 == 0 ? 1.0f : 0.0f;
    const double t1 = 0.01, t2 = t1 + juce::MathConstants<double>::twoPi / 26.0;
    ASSERT_NE(bcui::GlowRandom::seedFor(t1), bcui::GlowRandom::seedFor(t2));
    const auto differingPixels = [&](float a)
    {
        const auto p = bcui::renderGlow(mask, a, t1, 1.0f, ink), q = bcui::renderGlow(mask, a, t2, 1.0f, ink);
        int differing = 0;
        for (int y = 0; y < p.getHeight(); ++y)
            for (int x = 0; x < p.getWidth(); ++x)
                differing += bytesAt(p, x, y) == bytesAt(q, x, y) ? 0 : 1;
        return (double)differing / (p.getWidth() * p.getHeight());
    };
    EXPECT_LT(differingPixels(0.2f), 0.01); // the wave's float rounding at most
    EXPECT_GT(differingPixels(1.0f), 0.05);
}

TEST(LogoGlow, Sizes)
{
    const auto tiny = bcui::renderGlow(fullMask(1, 1), 0.5f, 0.3, 1.0f, ink);
    EXPECT_EQ(tiny.getWidth(), 2);
    EXPECT_EQ(tiny.getHeight(), 41);
    EXPECT_EQ(bcui::renderGlow(fullMask(1, 1), 0.5f, 0.3, 1.0625f, ink).getHeight(), 1 + 42); // 42.5 to even

    const auto glow = bcui::renderGlow(fullMask(100, 30), 0.5f, 0.3, 2.0f, ink);
    EXPECT_EQ(glow.getWidth(), 190);
    EXPECT_EQ(glow.getHeight(), 30 + 80);
    // A picture of the right size is reused.
    const auto again = bcui::renderGlow(fullMask(100, 30), 0.6f, 0.4, 2.0f, ink, glow);
    EXPECT_EQ(again.getPixelData(), glow.getPixelData());

    // The mask: the logo stretched to the pixel size, its alpha as coverage; sizes below 2 become 1.
    juce::Image logo(juce::Image::ARGB, 4, 2, true);
    logo.setPixelAt(0, 0, juce::Colours::black);
    logo.setPixelAt(1, 0, juce::Colours::black);
    const auto mask = bcui::buildGlowMask(logo, 8, 4);
    ASSERT_EQ(mask.coverage.size(), 32u);
    EXPECT_GT(mask.coverage[0], 0.9f);
    EXPECT_LT(mask.coverage[31], 0.1f);
    const auto small = bcui::buildGlowMask(logo, 0, 1);
    EXPECT_EQ(small.width, 1);
    EXPECT_EQ(small.height, 1);
}

TEST(LogoGlow, FringesOnlyAtFullerStrength)
{
    const auto colourOfEveryPixelIsInk = [](const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto b = bytesAt(image, x, y);
                if (b.a > 0 && !(b.r == 0x18 && b.g == 0x18 && b.b == 0x1a))
                    return false;
            }
        return true;
    };
    // a = 0.2 at scale 1: shift = trunc(1.8) = 1, so no fringes; the logo is still drawn (and folded).
    const auto gentle = bcui::renderGlow(fullMask(120, 40), 0.2f, 0.5, 1.0f, ink);
    EXPECT_TRUE(colourOfEveryPixelIsInk(gentle));

    // a = 1 at scale 1: fringes 9 pixels either side, cyan left of the logo (the logo 9 pixels to its right)
    // and pink right of it.
    const auto full = bcui::renderGlow(fullMask(120, 40), 1.0f, 0.5, 1.0f, ink);
    EXPECT_FALSE(colourOfEveryPixelIsInk(full));
    // Along the middle row: the visible run starts with pure cyan and ends with pure pink, and the pure
    // fringe colours reach no further than the shift from where the logo itself starts and ends.
    const auto fringes = [](const juce::Image& image, int& cyanWidth, int& pinkWidth)
    {
        const int row = image.getHeight() / 2;
        int firstAny = -1, lastAny = -1, firstMixed = -1, lastMixed = -1;
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto b = bytesAt(image, x, row);
            if (b.a == 0)
                continue;
            lastAny = x;
            firstAny = firstAny < 0 ? x : firstAny;
            const bool cyan = b == Bytes{22, 230, 254, b.a}, pink = b == Bytes{253, 188, 237, b.a};
            if (!cyan && !pink)
                lastMixed = x, firstMixed = firstMixed < 0 ? x : firstMixed;
        }
        EXPECT_TRUE((bytesAt(image, firstAny, row) == Bytes{22, 230, 254, bytesAt(image, firstAny, row).a}));
        EXPECT_TRUE((bytesAt(image, lastAny, row) == Bytes{253, 188, 237, bytesAt(image, lastAny, row).a}));
        cyanWidth = firstMixed - firstAny;
        pinkWidth = lastAny - lastMixed;
    };
    int cyanWidth = 0, pinkWidth = 0;
    fringes(full, cyanWidth, pinkWidth);
    EXPECT_GE(cyanWidth, 5);
    EXPECT_LE(cyanWidth, 9);
    EXPECT_GE(pinkWidth, 5);
    EXPECT_LE(pinkWidth, 9);
    const auto half = bcui::renderGlow(fullMask(120, 40), 0.5f, 0.5, 1.0f, ink); // shift 4
    fringes(half, cyanWidth, pinkWidth);
    EXPECT_LE(cyanWidth, 4);
    EXPECT_LE(pinkWidth, 4);
}

TEST(LogoGlow, FaintPixelsAreFullyTransparent)
{
    // Coverage 0.0019: alpha stays at or below 0.002 and the pixel is written as nothing at all.
    const auto faint = bcui::renderGlow(fullMask(60, 20, 0.0019f), 0.1f, 0.5, 1.0f, juce::Colour(0xffff0000));
    for (int y = 0; y < faint.getHeight(); ++y)
        for (int x = 0; x < faint.getWidth(); ++x)
            ASSERT_TRUE((bytesAt(faint, x, y) == Bytes{0, 0, 0, 0}));

    // A little more shows with its own colour at alpha 1.
    const auto visible =
        bcui::renderGlow(fullMask(60, 20, 0.003f), 0.1f, 0.5, 1.0f, juce::Colour(0xffff0000));
    const auto centre = bytesAt(visible, visible.getWidth() / 2, visible.getHeight() / 2);
    EXPECT_TRUE((centre == Bytes{255, 0, 0, 1}));
}

TEST(LogoGlow, GoldenChecksum)
{
    // A mask with structure in both directions, at a strength with bands and fringes.
    bcui::GlowMask mask;
    mask.width = 97;
    mask.height = 31;
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x)
            mask.coverage.push_back(((x / 7 + y / 5) % 3 == 0) ? 1.0f
                                                               : (float)((x * 13 + y * 7) % 17) / 16.0f);
    const auto glow = bcui::renderGlow(mask, 0.8f, 1.234, 1.5f, ink);
    const juce::Image::BitmapData d(glow, juce::Image::BitmapData::readOnly);
    std::uint64_t hash = 1469598103934665603ULL; // FNV-1a over the raw bytes, row by row
    for (int y = 0; y < glow.getHeight(); ++y)
        for (int x = 0; x < glow.getWidth() * 4; ++x)
            hash = (hash ^ d.getLinePointer(y)[x]) * 1099511628211ULL;
    EXPECT_EQ(hash, 7660642819517133188ULL) << hash;
}
