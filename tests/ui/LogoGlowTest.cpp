// The logo glow: its random numbers against the generator worked by hand, sizes, fringes, transparency, and
// the picture's geometry read back through masks that say which part of the logo each pixel shows.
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

namespace
{
// A mask whose coverage is its column, (x + 0.5) / width, on every row: a picture's alpha then tells which
// column of the logo each pixel shows.
bcui::GlowMask rampMask(int w, int h)
{
    bcui::GlowMask m = fullMask(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            m.coverage[(size_t)y * (size_t)w + (size_t)x] = ((float)x + 0.5f) / (float)w;
    return m;
}

// The logo column a pixel of a ramp-mask picture shows (-1 where nothing is drawn).
float columnShown(const juce::Image& image, int x, int y, int maskWidth)
{
    const auto b = bytesAt(image, x, y);
    return b.a == 0 ? -1.0f : (float)b.a / 255.0f * (float)maskWidth - 0.5f;
}
} // namespace

// At the faintest strength nothing is folded, shifted or banded: the picture is the logo itself, centred in
// the wider picture, in its own colour.
TEST(LogoGlow, AtTheFaintestStrengthTheGlowIsTheLogo)
{
    const int mw = 120, mh = 30;
    const auto glow = bcui::renderGlow(rampMask(mw, mh), 0.004f, 0.5, 1.0f, ink);
    const int left = (glow.getWidth() - mw) / 2, top = (glow.getHeight() - mh) / 2;
    int drawnRows = 0;
    for (int y = 0; y < glow.getHeight(); ++y)
    {
        int drawn = 0;
        for (int x = 0; x < glow.getWidth(); ++x)
        {
            const auto b = bytesAt(glow, x, y);
            if (b.a == 0)
                continue;
            ++drawn;
            ASSERT_TRUE((b == Bytes{0x18, 0x18, 0x1a, b.a})) << x << ", " << y;
            ASSERT_NEAR(columnShown(glow, x, y, mw), x - left, 1.5f) << x << ", " << y;
        }
        if (drawn > 0)
        {
            ++drawnRows;
            EXPECT_GE(drawn, mw - 1) << "row " << y;
            EXPECT_LE(drawn, mw + 2) << "row " << y;
            EXPECT_NEAR(y, top + mh / 2, mh / 2 + 1) << "rows outside the logo's stay empty";
        }
    }
    EXPECT_NEAR(drawnRows, mh, 1);
}

// Folding: each row of the logo is folded back at the same distance either side of the centre (the turn to
// the right shows the logo's last column, the one to the left its first), by a fold that swings from row to
// row with the row wave and grows with the strength.
TEST(LogoGlow, RowsFoldBackSymmetricallyWithTheRowWave)
{
    const int mw = 120, mh = 40;
    std::vector<double> meanFold;
    for (float a : {0.12f, 0.25f})
    {
        const auto glow = bcui::renderGlow(rampMask(mw, mh), a, 0.5, 0.4f, ink); // no fringes at this scale
        const float centre = glow.getWidth() / 2.0f;
        double smallest = 1e9, largest = 0.0, sum = 0.0;
        int rows = 0;
        for (int y = 0; y < glow.getHeight(); ++y)
        {
            if (columnShown(glow, (int)centre, y, mw) < 0.0f)
                continue; // a row outside the logo's
            // Within the logo's own width (no fading there): the turns are where the column shown reaches the
            // last one (the turn itself, past it, is not drawn) and the first one. Their positions are the
            // middles of those runs of pixels.
            double rightSum = 0.0, leftSum = 0.0;
            int rightCount = 0, leftCount = 0;
            float beyondRight = 1e9f, beyondLeft = -1.0f;
            for (int x = (int)centre - mw / 2 + 1; x < (int)centre + mw / 2; ++x)
            {
                const float c = columnShown(glow, x, y, mw);
                if (x > centre && (c < 0.0f || c > mw - 3.5f))
                    rightSum += x, ++rightCount;
                if (x < centre && c >= 0.0f && c < 2.5f)
                    leftSum += x, ++leftCount;
            }
            ASSERT_GT(rightCount, 0) << "row " << y;
            ASSERT_GT(leftCount, 0) << "row " << y;
            const double right = rightSum / rightCount, left = leftSum / leftCount;
            // Past each turn the logo comes back (folded, not cut off).
            for (int x = (int)right + 3; x < (int)centre + mw / 2; ++x)
                beyondRight = std::min(beyondRight, columnShown(glow, x, y, mw));
            for (int x = (int)centre - mw / 2 + 1; x < (int)left - 2; ++x)
                beyondLeft = std::max(beyondLeft, columnShown(glow, x, y, mw));
            EXPECT_LT(beyondRight, mw - 5.0f) << "row " << y;
            EXPECT_GT(beyondLeft, 4.0f) << "row " << y;
            ++rows;
            EXPECT_NEAR(right - centre, centre - left, 1.0) << "row " << y;
            const double fold = (mw / 2.0) / ((right - left) / 2.0); // logo half-width over turn distance
            smallest = std::min(smallest, fold);
            largest = std::max(largest, fold);
            sum += fold;
        }
        ASSERT_GT(rows, mh / 2);
        EXPECT_GT(smallest, 1.0) << "a = " << a;
        EXPECT_GT(largest - smallest, 0.1) << "the fold moves from row to row, a = " << a;
        meanFold.push_back(sum / rows);
    }
    EXPECT_GT(meanFold[1], meanFold[0] + 0.1) << "a stronger glow folds more";
}

// The rows come in steps of 1 + 5·a·s pixels: at a = 0.2 and scale 2, groups of three identical rows.
TEST(LogoGlow, RowsComeInStepsThatGrowWithTheStrength)
{
    bcui::GlowMask mask = fullMask(97, 31);
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x)
            mask.coverage[(size_t)y * 97 + (size_t)x] = (float)((x * 13 + y * 7) % 17) / 16.0f;
    const auto glow = bcui::renderGlow(mask, 0.2f, 1.234, 2.0f, ink);
    const auto sameRow = [&](int y0, int y1)
    {
        for (int x = 0; x < glow.getWidth(); ++x)
            if (!(bytesAt(glow, x, y0) == bytesAt(glow, x, y1)))
                return false;
        return true;
    };
    int groupsThatDiffer = 0;
    for (int y = 0; y + 3 < glow.getHeight(); y += 3)
    {
        EXPECT_TRUE(sameRow(y, y + 1)) << y;
        EXPECT_TRUE(sameRow(y, y + 2)) << y;
        groupsThatDiffer += sameRow(y, y + 3) ? 0 : 1;
    }
    EXPECT_GT(groupsThatDiffer, 8);
}

// Past the logo's own width the glow fades out, easing in and out (its first and last steps are the
// smallest), over a distance that grows with the strength.
TEST(LogoGlow, EdgesFadeOutEasingInAndOut)
{
    const int mw = 120, mh = 20;
    std::vector<int> widths;
    for (float a : {0.12f, 0.25f})
    {
        const auto glow = bcui::renderGlow(fullMask(mw, mh), a, 0.5, 0.4f, ink); // no fringes at this scale
        const int y = glow.getHeight() / 2, centre = glow.getWidth() / 2;
        for (int side : {1, -1})
        {
            std::vector<int> fade; // alpha from the logo's edge outwards, down to nothing
            for (int x = centre + side * (mw / 2); x >= 0 && x < glow.getWidth(); x += side)
            {
                const int alpha = bytesAt(glow, x, y).a;
                if (alpha == 0 && !fade.empty())
                    break;
                if (alpha > 0)
                    fade.push_back(alpha);
            }
            ASSERT_GE(fade.size(), 5u) << "a " << a << " side " << side;
            EXPECT_GE(fade.front(), 250) << "full strength at the logo's edge";
            int largestStep = 0;
            for (size_t i = 1; i < fade.size(); ++i)
            {
                ASSERT_LE(fade[i], fade[i - 1]) << "a " << a << " side " << side << " pixel " << i;
                largestStep = std::max(largestStep, fade[i - 1] - fade[i]);
            }
            EXPECT_LT(fade[0] - fade[1], largestStep / 2) << "a " << a << " side " << side;
            EXPECT_LT(fade[fade.size() - 1], largestStep / 2) << "a " << a << " side " << side;
            widths.push_back((int)fade.size());
        }
    }
    EXPECT_GT(widths[2], widths[0] + 3);
    EXPECT_GT(widths[3], widths[1] + 3);
}
