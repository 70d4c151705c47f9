// The wash-out pictures: the running-sum box blur against a plain average, the blur radii at each scale
// against a direct computation that a radius one pixel off does not match, the detail compression, and the
// mask that keeps everything off the knob and its value text transparent.
#include "funview/WashOut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace
{
using namespace bchw;

std::vector<float> randomField(int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> level(0.0f, 255.0f);
    std::vector<float> field((size_t)w * (size_t)h);
    for (auto& v : field)
        v = level(rng);
    return field;
}

// The blur written out: every output the mean of its (2r + 1)^2 window, edges repeated.
std::vector<float> directAverage(const std::vector<float>& src, int w, int h, int r)
{
    std::vector<float> out(src.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            double sum = 0;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx)
                    sum += src[(size_t)std::clamp(y + dy, 0, h - 1) * (size_t)w +
                               (size_t)std::clamp(x + dx, 0, w - 1)];
            out[(size_t)y * (size_t)w + (size_t)x] = (float)(sum / ((2.0 * r + 1) * (2.0 * r + 1)));
        }
    return out;
}

TEST(WashOut, BoxBlurIsThePlainWindowAverage)
{
    struct Case
    {
        int w, h, r;
    };
    // Radii inside the picture, larger than it (the edge pixels weigh more) and zero (a copy).
    const Case cases[] = {{1, 1, 3}, {7, 5, 1}, {7, 5, 20}, {31, 17, 8}, {64, 3, 45}, {5, 40, 16}, {9, 9, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " radius " << c.r);
        auto field = randomField(c.w, c.h, (unsigned)(c.w * 131 + c.h * 7 + c.r));
        const auto expected = directAverage(field, c.w, c.h, c.r);
        std::vector<float> scratch;
        washout::boxBlur(field, c.w, c.h, c.r, scratch);
        for (size_t i = 0; i < field.size(); ++i)
            ASSERT_NEAR(field[i], expected[i], 2e-3f) << "pixel " << i;
    }
}

TEST(WashOut, DetailCompression)
{
    struct Case
    {
        float d, expected;
    };
    const Case cases[] = {{0, 0},   {4, 4},     {-4, -4}, {5, 5},       {-5, -5},
                          {25, 10}, {-25, -10}, {9, 6},   {255, 67.5f}, {5.5f, 5.125f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(washout::compressDetail(c.d), c.expected) << c.d;
}

// ---- A direct computation of the picture, with radii of its own --------------------------------------
float luminance(juce::Colour c)
{
    return 0.2126f * c.getRed() + 0.7152f * c.getGreen() + 0.0722f * c.getBlue();
}

// Separable blur with every window summed out (not running sums).
std::vector<float> directBlur(const std::vector<float>& src, int w, int h, int r)
{
    std::vector<float> across(src.size()), out(src.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            double sum = 0;
            for (int k = -r; k <= r; ++k)
                sum += src[(size_t)y * (size_t)w + (size_t)std::clamp(x + k, 0, w - 1)];
            across[(size_t)y * (size_t)w + (size_t)x] = (float)(sum / (2 * r + 1));
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            double sum = 0;
            for (int k = -r; k <= r; ++k)
                sum += across[(size_t)std::clamp(y + k, 0, h - 1) * (size_t)w + (size_t)x];
            out[(size_t)y * (size_t)w + (size_t)x] = (float)(sum / (2 * r + 1));
        }
    return out;
}

double smooth(double x)
{
    return x * x * (3 - 2 * x);
}

// Premultiplied ARGB of the wash-out of a whole picture (its pixels all inside the knob's bounds).
std::vector<juce::PixelARGB> directWashOut(const juce::Image& image, double s, double cx, double cy,
                                           int nearR, int flatR)
{
    const int w = image.getWidth(), h = image.getHeight();
    std::vector<float> y((size_t)w * (size_t)h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            y[(size_t)j * (size_t)w + (size_t)i] = luminance(image.getPixelAt(i, j));
    const auto near = directBlur(y, w, h, nearR);
    std::vector<float> flat(y.size()), flatY(y.size());
    for (size_t i = 0; i < y.size(); ++i)
    {
        flat[i] = std::abs(y[i] - near[i]) < 6 ? 1.0f : 0.0f;
        flatY[i] = flat[i] * y[i];
    }
    const auto bf = directBlur(flat, w, h, flatR), bfy = directBlur(flatY, w, h, flatR);
    std::vector<juce::PixelARGB> out(y.size());
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
        {
            const size_t n = (size_t)j * (size_t)w + (size_t)i;
            const double level = bf[n] > 0.001 ? bfy[n] / bf[n] : near[n];
            const double d = y[n] - level;
            const double dc = std::abs(d) <= 5 ? d : (d > 0 ? 1 : -1) * (5 + (std::abs(d) - 5) * 0.25);
            const double z = dc - d;
            const double px = (i + 0.5) / s, py = (j + 0.5) / s;
            const double k = smooth(std::clamp((72 - std::hypot(px - cx, py - cy)) / 14, 0.0, 1.0));
            const double bx = std::max({cx + 74 - px, 0.0, px - (cx + 158)});
            const double by = std::max({cy - 22 - py, 0.0, py - (cy + 22)});
            const double q = std::max(k, smooth(std::clamp(1 - std::hypot(bx, by) / 14, 0.0, 1.0)));
            const auto c = image.getPixelAt(i, j);
            const auto ch = [&](int v)
            { return (juce::uint8)std::lround(std::clamp(v + z, 0.0, 255.0) * q); };
            out[n].setARGB((juce::uint8)std::lround(255 * q), ch(c.getRed()), ch(c.getGreen()),
                           ch(c.getBlue()));
        }
    return out;
}

int largestDifference(const juce::Image& picture, const std::vector<juce::PixelARGB>& expected)
{
    const juce::Image::BitmapData bits(const_cast<juce::Image&>(picture), juce::Image::BitmapData::readOnly);
    int worst = 0;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
        {
            const auto& got = *reinterpret_cast<const juce::PixelARGB*>(bits.getPixelPointer(x, y));
            const auto& want = expected[(size_t)y * (size_t)picture.getWidth() + (size_t)x];
            worst = std::max(
                {worst, std::abs(got.getAlpha() - want.getAlpha()), std::abs(got.getRed() - want.getRed()),
                 std::abs(got.getGreen() - want.getGreen()), std::abs(got.getBlue() - want.getBlue())});
        }
    return worst;
}

// Three zones across: a flat surface at 60, a fine checkerboard (never flat) wider than two flat-level
// windows, a flat surface at 200. Near the far end of the checkerboard a pixel's window reaches a single
// column of the 200 surface, or none: where the flat surface starts depends on the near mean's radius, how
// far a window reaches on the other one, so one pixel off in either moves that pixel's level a long way.
juce::Image zones(float s)
{
    const int w = juce::roundToInt(180 * s), h = 12;
    juce::Image image(juce::Image::RGB, w, h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            int level = 60;
            if (x >= juce::roundToInt(150 * s))
                level = 200;
            else if (x >= juce::roundToInt(20 * s))
                level = (x + y) % 2 == 0 ? 20 : 235;
            image.setPixelAt(x, y,
                             juce::Colour((juce::uint8)std::min(255, level + 6), (juce::uint8)level,
                                          (juce::uint8)std::max(0, level - 6)));
        }
    return image;
}

TEST(WashOut, BlurRadiiAreEightAndFortyFiveUnitsAtEachScale)
{
    struct Case
    {
        float scale;
        int nearR, flatR;
    };
    for (const auto& c : {Case{1.0f, 8, 45}, Case{2.0f, 16, 90}})
    {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale);
        EXPECT_EQ(washout::radiiAt(c.scale).nearMean, c.nearR);
        EXPECT_EQ(washout::radiiAt(c.scale).flatLevel, c.flatR);

        const auto image = zones(c.scale);
        const double cx = 58, cy = 6 / c.scale; // the picture lies on the knob and its value text
        juce::Rectangle<float> place;
        const auto picture = washout::make(image, c.scale, (float)cx, (float)cy, place);
        ASSERT_TRUE(picture.isValid());
        ASSERT_EQ(picture.getBounds(), image.getBounds());
        EXPECT_EQ(place, image.getBounds().toFloat() / c.scale);

        EXPECT_LE(largestDifference(picture, directWashOut(image, c.scale, cx, cy, c.nearR, c.flatR)), 1);
        // The fixture tells the radii apart: one pixel off either way gives another picture.
        for (const auto& [nearR, flatR] : {std::pair{c.nearR - 1, c.flatR}, std::pair{c.nearR + 1, c.flatR},
                                           std::pair{c.nearR, c.flatR - 1}, std::pair{c.nearR, c.flatR + 1}})
            EXPECT_GE(largestDifference(picture, directWashOut(image, c.scale, cx, cy, nearR, flatR)), 8)
                << "radii " << nearR << ", " << flatR;
    }
}

// A grey surface with two marks: a 4-level one passes as it is, a 25-level one keeps 10 levels.
TEST(WashOut, SmallStepsPassAndLargeOnesAreCompressed)
{
    for (const float s : {1.0f, 2.0f})
    {
        SCOPED_TRACE(testing::Message() << "scale " << s);
        const int w = juce::roundToInt(200 * s), h = juce::roundToInt(160 * s);
        juce::Image image(juce::Image::RGB, w, h, false);
        image.clear(image.getBounds(), juce::Colour::greyLevel(128.0f / 255.0f));
        const auto mark = [&](int x, int y, int size, juce::uint8 level)
        { image.clear(juce::Rectangle<int>(x, y, size, size) * s, juce::Colour(level, level, level)); };
        mark(60, 70, 6, 132);
        mark(120, 75, 3, 153);

        juce::Rectangle<float> place;
        const auto picture = washout::make(image, s, 100.0f, 80.0f, place);
        ASSERT_TRUE(picture.isValid());
        const auto at = [&](float x, float y)
        {
            return picture.getPixelAt(juce::roundToInt((x - place.getX()) * s),
                                      juce::roundToInt((y - place.getY()) * s));
        };
        // All four points lie well inside the knob's circle: fully covered.
        const struct
        {
            float x, y;
            juce::uint8 level;
        } points[] = {{62.5f, 72.5f, 132}, {121.2f, 76.2f, 138}, {100.0f, 40.0f, 128}, {90.0f, 110.0f, 128}};
        for (const auto& p : points)
        {
            const auto c = at(p.x, p.y);
            EXPECT_EQ(c.getAlpha(), 255) << p.x << ", " << p.y;
            EXPECT_EQ(c.getRed(), p.level) << p.x << ", " << p.y;
            EXPECT_EQ(c.getGreen(), p.level) << p.x << ", " << p.y;
            EXPECT_EQ(c.getBlue(), p.level) << p.x << ", " << p.y;
        }
    }
}

TEST(WashOut, CoverageIsOneOnTheKnobAndItsTextAndNothingBeyondFourteenUnits)
{
    struct Case
    {
        float x, y, expected;
    };
    const float cx = 92, cy = 140;
    const Case cases[] = {
        {cx, cy, 1},
        {cx + 58, cy, 1},
        {cx, cy - 58, 1},
        {cx - 72, cy, 0},
        {cx, cy + 72.01f, 0},
        {cx - 65, cy, 0.5f},
        {cx + 74, cy + 22, 1},
        {cx + 158, cy - 22, 1},
        {cx + 120, cy, 1},
        {cx + 172, cy, 0},
        {cx + 120, cy - 36, 0},
        {cx + 165, cy, 0.5f},
        {cx + 120, cy + 29, 0.5f},
        {cx + 180, cy, 0},
        {cx + 172, cy + 36, 0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(washout::coverage(c.x, c.y, cx, cy), c.expected, 1e-4f) << c.x - cx << ", " << c.y - cy;
}

TEST(WashOut, BoundsAreTheKnobAndItsTextInWholePixels)
{
    struct Case
    {
        float cx, cy, s;
        int imageW, imageH;
        juce::Rectangle<int> expected;
    };
    const Case cases[] = {
        {92, 140, 1, 900, 500, {20, 68, 244, 144}},
        {92, 140, 2, 1800, 1000, {40, 136, 488, 288}},
        {92, 140, 1.25f, 1125, 625, {25, 85, 305, 180}}, // 25..330, 85..265
        {92, 140, 1.5f, 1350, 750, {30, 102, 366, 216}},
        {92, 40, 1, 900, 500, {20, 0, 244, 112}}, // clipped at the top
        {92, 140, 1, 100, 100, {20, 68, 80, 32}}, // and by a small picture
        {-200, 140, 1, 900, 500, {}},             // outside: none
    };
    for (const auto& c : cases)
        EXPECT_EQ(washout::pixelBounds(c.cx, c.cy, c.s, c.imageW, c.imageH), c.expected)
            << c.cx << ", " << c.cy << " at " << c.s;
}
} // namespace

namespace
{
// A one-channel picture counts as grey: the same wash-out as from the grey RGB picture.
TEST(WashOut, OneChannelPictureCountsAsGrey)
{
    juce::Image single(juce::Image::SingleChannel, 120, 90, true), grey(juce::Image::RGB, 120, 90, false);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x)
        {
            const auto level = (juce::uint8)((x * 37 + y * 11) % 7 == 0 ? 40 : 150 + (x / 30) * 3);
            single.setPixelAt(x, y, juce::Colour(level, level, level, level));
            grey.setPixelAt(x, y, juce::Colour(level, level, level));
        }
    juce::Rectangle<float> placeA, placeB;
    const auto a = washout::make(single, 1.0f, 60.0f, 45.0f, placeA);
    const auto b = washout::make(grey, 1.0f, 60.0f, 45.0f, placeB);
    ASSERT_TRUE(a.isValid() && b.isValid());
    EXPECT_EQ(placeA, placeB);
    int checked = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x, ++checked)
            ASSERT_EQ(a.getPixelAt(x, y).getARGB(), b.getPixelAt(x, y).getARGB()) << x << ", " << y;
    EXPECT_EQ(checked, 120 * 90);
}
} // namespace
