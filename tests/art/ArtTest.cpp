// The committed panel art against the art table: sizes, frame counts, position tables, and where each
// frame's pointer mark actually lies on the knob's 270-degree travel.
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
const juce::File artDir(BOOMCURL_ART_DIR);

juce::Image art(const juce::String& name)
{
    const auto f = artDir.getChildFile(name);
    auto image = juce::ImageFileFormat::loadFrom(f);
    EXPECT_TRUE(image.isValid()) << name;
    return image;
}

// The knobs as the panel places them: centre, frame size.
struct Knob
{
    const char* id;
    double cx, cy;
    int w, h;
    bool large;
};
const Knob knobs[] = {
    {"drive", 92, 140, 42, 43, true},    {"squash", 92, 248, 42, 42, true}, {"split", 92, 356, 42, 43, true},
    {"tone", 818, 136, 30, 30, false},   {"sub", 818, 218, 30, 29, false},  {"mix", 818, 300, 30, 29, false},
    {"output", 818, 382, 30, 30, false},
};

double expectedAngle(int frame)
{
    return 2.3561945 + 4.712389 * frame / 255.0;
}

double angleDifference(double a, double b)
{
    return std::remainder(a - b, 2.0 * juce::MathConstants<double>::pi);
}

struct Point
{
    double x, y;
};

// Alpha-weighted centre of one cell of a sheet, in the cell's pixels; weight 0 if the cell is empty.
Point centroid(const juce::Image& sheet, int cellX, int cellY, int w, int h, double& weight)
{
    double sx = 0, sy = 0;
    weight = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const double a = sheet.getPixelAt(cellX + x, cellY + y).getFloatAlpha();
            sx += a * (x + 0.5), sy += a * (y + 0.5), weight += a;
        }
    return weight > 0 ? Point{sx / weight, sy / weight} : Point{0, 0};
}
} // namespace

TEST(Art, EveryPictureHasTheTablesSize)
{
    struct Row
    {
        const char* file;
        int w, h;
    };
    const Row table[] = {
        {"background.png", 1800, 1000},
        {"knob-drive.png", 42 * 16, 43 * 16},
        {"knob-squash.png", 42 * 16, 42 * 16},
        {"knob-split.png", 42 * 16, 43 * 16},
        {"knob-tone.png", 30 * 16, 30 * 16},
        {"knob-sub.png", 30 * 16, 29 * 16},
        {"knob-mix.png", 30 * 16, 29 * 16},
        {"knob-output.png", 30 * 16, 30 * 16},
        {"lever.png", 82 * 8, 62 * 8},
        {"lever-shadow.png", 86, 67},
        {"cable-plug.png", 34, 66},
        {"cable-cord.png", 31, 893},
        {"cable-shadow.png", 83, 963},
        {"cable-loose.png", 64, 324},
        {"disc.png", 736, 736},
        {"logo-product.png", 483, 158},
        {"logo-maker.png", 1485, 544},
    };
    for (const auto& row : table)
    {
        const auto image = art(row.file);
        EXPECT_EQ(image.getWidth(), row.w) << row.file;
        EXPECT_EQ(image.getHeight(), row.h) << row.file;
    }
}

TEST(Art, KnobSheetsHold256FramesAtTheirPlacesOnTheTravel)
{
    for (const auto& k : knobs)
    {
        SCOPED_TRACE(k.id);
        juce::MemoryBlock table;
        ASSERT_TRUE(artDir.getChildFile(juce::String("knob-") + k.id + "-frames.bin").loadFileAsData(table));
        ASSERT_EQ(table.getSize(), 256u * 4u); // 256 pairs of 16-bit half units
        juce::MemoryInputStream in(table, false);
        const auto sheet = art(juce::String("knob-") + k.id + ".png");
        const double markRadius = k.large ? 24.0 : 13.5;

        for (int i = 0; i < 256; ++i)
        {
            const double left = in.readShort(), top = in.readShort(); // half units
            // The frame is centred on the travel at its angle...
            const double fx = (left + k.w / 2.0) / 2.0 - k.cx, fy = (top + k.h / 2.0) / 2.0 - k.cy;
            EXPECT_NEAR(std::hypot(fx, fy), markRadius, 0.6) << i;
            EXPECT_NEAR(angleDifference(std::atan2(fy, fx), expectedAngle(i)), 0.0, 0.6 / markRadius) << i;

            // ...and the mark drawn in the frame (column i mod 16, row i div 16) lies there too.
            double weight = 0;
            const auto c = centroid(sheet, (i % 16) * k.w, (i / 16) * k.h, k.w, k.h, weight);
            ASSERT_GT(weight, 3.0) << "frame " << i << " is empty";
            const double mx = (left + c.x) / 2.0 - k.cx, my = (top + c.y) / 2.0 - k.cy;
            EXPECT_NEAR(angleDifference(std::atan2(my, mx), expectedAngle(i)), 0.0, 0.08) << i;
        }
        // Frame 0 at the lower left, frame 255 at the lower right, the middle straight up.
        juce::MemoryInputStream again(table, false);
        const double x0 = again.readShort() / 2.0;
        again.setPosition(4 * 255);
        EXPECT_LT(x0, again.readShort() / 2.0);
    }
}

TEST(Art, LeverSheetHolds61HandlesAndTheRestIsEmpty)
{
    const auto sheet = art("lever.png");
    for (int k = 0; k < 64; ++k)
    {
        double weight = 0;
        const auto c = centroid(sheet, (k % 8) * 82, (k / 8) * 62, 82, 62, weight);
        if (k >= 61)
        {
            EXPECT_EQ(weight, 0.0) << k;
            continue;
        }
        ASSERT_GT(weight, 200.0) << k;
        // Frame k's top left is (659, 382.5 - 5k) and its handle is centred at y = 398 - 5k (x near 678).
        EXPECT_NEAR(659.0 + c.x / 2.0, 679.5, 1.5) << k;
        EXPECT_NEAR(382.5 - 5.0 * k + c.y / 2.0, 398.0 - 5.0 * k, 1.5) << k;
    }
}

TEST(Art, DiscAndWordMarks)
{
    const auto disc = art("disc.png");
    EXPECT_EQ(disc.getPixelAt(0, 0).getAlpha(), 0);             // round
    EXPECT_EQ(disc.getPixelAt(368, 368).getAlpha(), 0);         // the hole
    EXPECT_EQ(disc.getPixelAt(368, 368 - 300).getAlpha(), 255); // the playing surface
    // Around the data area the print throws the spectrum: colour for the lights to sample, in many hues.
    float mostSaturated = 0.0f;
    std::set<int> hues;
    for (int a = 0; a < 360; a += 2)
        for (const float r : {160.0f, 220.0f, 280.0f, 330.0f})
        {
            const float angle = juce::degreesToRadians((float)a);
            const auto c = disc.getPixelAt(juce::roundToInt(368.0f + r * std::cos(angle)),
                                           juce::roundToInt(368.0f + r * std::sin(angle)));
            mostSaturated = std::max(mostSaturated, c.getSaturation());
            if (c.getSaturation() > 0.12f)
                hues.insert((int)(c.getHue() * 12.0f));
        }
    EXPECT_GT(mostSaturated, 0.25f);
    EXPECT_GE(hues.size(), 5u);

    for (const char* name : {"logo-product.png", "logo-maker.png"})
    {
        const auto logo = art(name);
        EXPECT_EQ(logo.getPixelAt(0, 0).getAlpha(), 0) << name;
        int dark = 0;
        for (int y = 0; y < logo.getHeight(); y += 3)
            for (int x = 0; x < logo.getWidth(); x += 3)
            {
                const auto c = logo.getPixelAt(x, y);
                dark += c.getAlpha() > 200 && c.getBrightness() < 0.2f ? 1 : 0;
            }
        EXPECT_GT(dark, 100) << name;
    }
}
