// The panel's shared artwork: decoded from the embedded pictures once while any panel holds it, the sheet
// geometry, the knobs' frame tables and where each frame lands on the panel.
#include "funview/Art.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
namespace L = bchw::layout;

TEST(SharedArt, OneInstanceWhileHeldAndFreedWithTheLastHolder)
{
    // Declared outside the inner block so that it outlives both holders. A weak pointer does not
    // keep the art alive, so it can tell afterwards whether the art was freed.
    std::weak_ptr<const bchw::Art> watch;
    {
        const auto first = bchw::Art::shared();
        const auto second = bchw::Art::shared();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first.get(), second.get());
        watch = first;
        // Only strong owners count here, and they are first and second. A cache inside shared()
        // that kept a strong reference of its own would make this 3 and would also stop the art
        // from expiring below.
        EXPECT_EQ(watch.use_count(), 2);
    }
    EXPECT_TRUE(watch.expired()) << "the art outlived every panel that held it";

    const auto again = bchw::Art::shared(); // decoded afresh
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->background.isValid());
}

TEST(SharedArt, PicturesHaveTheirSheetSizes)
{
    const auto art = bchw::Art::shared();
    ASSERT_TRUE(art->background.isValid());
    EXPECT_EQ(art->background.getBounds(),
              juce::Rectangle<int>(0, 0, L::backgroundWidth, L::backgroundHeight));
    EXPECT_EQ(art->background.getFormat(), juce::Image::RGB);

    for (size_t k = 0; k < L::knobs.size(); ++k)
    {
        const auto& sheet = art->knobs[k];
        SCOPED_TRACE(L::knobs[k].id);
        ASSERT_TRUE(sheet.sheet.isValid());
        // Sixteen frames across and sixteen down give 256 cells, one for each frame index from 0
        // to 255.
        EXPECT_EQ(sheet.sheet.getWidth(), 16 * L::knobs[k].frameWidth);
        EXPECT_EQ(sheet.sheet.getHeight(), 16 * L::knobs[k].frameHeight);
        EXPECT_TRUE(sheet.sheet.hasAlphaChannel());
    }
    ASSERT_TRUE(art->lever.isValid());
    EXPECT_EQ(art->lever.getWidth(), 8 * L::leverFrameWidth);
    EXPECT_EQ(art->lever.getHeight(), 8 * L::leverFrameHeight); // 61 frames fill 8 rows
    EXPECT_EQ(art->leverShadow.getBounds(), juce::Rectangle<int>(0, 0, 86, 67));
    for (size_t i = 0; i < L::cableParts.size(); ++i)
        EXPECT_EQ(art->cable[i].getBounds(),
                  juce::Rectangle<int>(0, 0, L::cableParts[i].width, L::cableParts[i].height))
            << L::cableParts[i].name;
    EXPECT_EQ(art->disc.getBounds(), juce::Rectangle<int>(0, 0, 736, 736));
}

TEST(SharedArt, FrameTablesAreTheOnesTheArtWasMadeFor)
{
    const auto art = bchw::Art::shared();
    for (size_t k = 0; k < L::knobs.size(); ++k)
    {
        ASSERT_TRUE(art->knobs[k].sheet.isValid()) << L::knobs[k].id << ": no sheet or no frame table";
        for (int i = 0; i < L::pointerFrames; ++i)
        {
            // The table decoded with the art is compared with the position computed from the
            // knob's layout, so changing either one alone fails here. The ASSERTs end the test at
            // the first wrong frame instead of reporting up to 256 per knob.
            const auto expected = L::pointerFramePosition(L::knobs[k], i);
            const auto& got = art->knobs[k].positions[(size_t)i];
            ASSERT_EQ(got.x, expected.x) << L::knobs[k].id << " frame " << i;
            ASSERT_EQ(got.y, expected.y) << L::knobs[k].id << " frame " << i;
        }
    }
}

TEST(SharedArt, FrameTableReaderTakesLittleEndianPairsOfExactlyTheRightSize)
{
    std::array<L::FramePosition, L::pointerFrames> table{};
    // 256 frames of two 16-bit coordinates take 1024 bytes. Frame i starts at byte 4 * i, which
    // puts frame 255 at byte 1020. The values are signed: bytes 01 80 read as 0x8001, which is
    // 32769 - 65536 = -32767.
    std::vector<unsigned char> bytes(1024, 0);
    bytes[0] = 0x34, bytes[1] = 0x12;       // frame 0 x = 0x1234
    bytes[2] = 0xfe, bytes[3] = 0xff;       // frame 0 y = -2
    bytes[1020] = 0x01, bytes[1021] = 0x80; // frame 255 x = -32767
    bytes[1022] = 0x7f, bytes[1023] = 0x00; // frame 255 y = 127
    ASSERT_TRUE(bchw::Art::readFrameTable(bytes.data(), bytes.size(), table));
    EXPECT_EQ(table[0].x, 0x1234);
    EXPECT_EQ(table[0].y, -2);
    EXPECT_EQ(table[255].x, -32767);
    EXPECT_EQ(table[255].y, 127);

    // A marker for the refusals below: a rejected table must leave the caller's entries as they
    // were. The 0xaa filler would read as -21846, so a write to entry 0 before the size check
    // would show. 1020 and 2048 are whole numbers of frames, so checking for a multiple of four is
    // not enough.
    table[0] = {7, 9};
    for (const size_t size : {size_t(0), size_t(4), size_t(1020), size_t(1023), size_t(1025), size_t(2048)})
    {
        std::vector<unsigned char> other(size, 0xaa);
        EXPECT_FALSE(bchw::Art::readFrameTable(other.data(), other.size(), table)) << size;
    }
    // The size is right here, so only a check of the pointer itself can refuse this call.
    EXPECT_FALSE(bchw::Art::readFrameTable(nullptr, 1024, table));
    EXPECT_EQ(table[0].x, 7) << "a refused table left its mark";
    EXPECT_EQ(table[0].y, 9);
}

// Alpha-weighted centre of a picture's area, in that area's pixels.
juce::Point<double> centroid(const juce::Image& image, juce::Rectangle<int> area, double& weight)
{
    // Pixel reads through BitmapData are not bounds-checked, so the area must lie wholly inside
    // the image.
    const juce::Image::BitmapData bits(image, juce::Image::BitmapData::readOnly);
    double sx = 0, sy = 0;
    weight = 0;
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const double a = bits.getPixelColour(area.getX() + x, area.getY() + y).getFloatAlpha();
            // The half moves each sample to its pixel's centre: a single opaque pixel at x = 3
            // gives 3.5, not 3.
            sx += a * (x + 0.5), sy += a * (y + 0.5), weight += a;
        }
    // A fully transparent area has no centre and yields the origin, so callers must look at weight
    // before using the point.
    return weight > 0 ? juce::Point<double>(sx / weight, sy / weight) : juce::Point<double>();
}

// Drawn where the panel draws it, each frame's pointer mark lies on its knob at the frame's angle.
TEST(SharedArt, EachKnobFrameLandsOnItsAngle)
{
    const auto art = bchw::Art::shared();
    for (size_t k = 0; k < L::knobs.size(); ++k)
    {
        const auto& knob = L::knobs[k];
        const auto& sheet = art->knobs[k];
        // Both ends of the table, and 15, 16 and 17 around the first row break: 15 is the last
        // cell of row 0 and 16 the first of row 1.
        for (const int frame : {0, 1, 15, 16, 17, 100, 128, 200, 254, 255})
        {
            SCOPED_TRACE(juce::String(knob.id) + " frame " + juce::String(frame));
            const auto source = sheet.frameSource(frame);
            const auto place = sheet.framePlace(frame);
            // The sheets hold two pixels for each panel unit in both directions, so a frame is
            // drawn at half its pixel size.
            EXPECT_FLOAT_EQ(place.getWidth(), source.getWidth() / 2.0f);
            EXPECT_FLOAT_EQ(place.getHeight(), source.getHeight() / 2.0f);
            double weight = 0;
            const auto c = centroid(sheet.sheet, source, weight);
            ASSERT_GT(weight, 1.0);
            // The centroid is in sheet pixels from the frame's corner. Halving it gives panel
            // units, adding the place's corner puts it on the panel, and subtracting the knob's
            // centre leaves the vector from the centre to the mark.
            const double mx = place.getX() + c.x / 2.0 - knob.cx, my = place.getY() + c.y / 2.0 - knob.cy;
            const double angle = std::atan2(my, mx);
            const double expected = L::pointerAngle(frame);
            // Angles on either side of the half turn are close but differ by almost 2 pi. The
            // remainder brings the difference into -pi to pi: 3.13 against -3.13 gives 6.26 -
            // 6.283, about -0.023, which is within the tolerance.
            EXPECT_NEAR(std::remainder(angle - expected, 2.0 * juce::MathConstants<double>::pi), 0.0, 0.06);
        }
    }
}

TEST(SharedArt, LeverFramesAndPartsSitAtTheirAnchors)
{
    struct Case
    {
        int frame;
        juce::Rectangle<int> source;
    };
    // Cells run eight to a row: frame 8 starts row 1, and frame 60 = 7 * 8 + 4 is column 4 of row
    // 7. Indices out of range are clamped, so 61 takes the last frame's cell and -3 the first's.
    const Case cases[] = {{0, {0, 0, 82, 62}},
                          {7, {7 * 82, 0, 82, 62}},
                          {8, {0, 62, 82, 62}},
                          {60, {4 * 82, 7 * 62, 82, 62}},
                          {61, {4 * 82, 7 * 62, 82, 62}},
                          {-3, {0, 0, 82, 62}}};
    for (const auto& c : cases)
        EXPECT_EQ(bchw::Art::leverFrameSource(c.frame), c.source) << c.frame;
    EXPECT_EQ(bchw::Art::leverShadowPlace(398.0f), juce::Rectangle<float>(656.5f, 381.5f, 43.0f, 33.5f));
    EXPECT_EQ(bchw::Art::cablePlace(0), juce::Rectangle<float>(865.5f, 26.0f, 17.0f, 33.0f));
    EXPECT_EQ(bchw::Art::cablePlace(3), juce::Rectangle<float>(860.0f, 24.0f, 32.0f, 162.0f));
}
} // namespace

namespace
{
// The frames as pictures of their own show exactly their cell of the sheet.
TEST(SharedArt, FramePicturesAreTheirSheetCells)
{
    const auto art = bchw::Art::shared();
    // An ASSERT returns only from the function it stands in, here the lambda, so after a mismatch
    // the loops below still go on to the next frame.
    const auto sameAsCell = [](const juce::Image& frame, const juce::Image& sheet, juce::Rectangle<int> cell)
    {
        ASSERT_TRUE(frame.isValid());
        // A frame's own picture starts at (0, 0), while its cell keeps its offset in the sheet.
        // That is why the pixel comparison adds the cell's corner on the sheet side only.
        ASSERT_EQ(frame.getBounds(), cell.withZeroOrigin());
        for (int y = 0; y < cell.getHeight(); y += 3)
            for (int x = 0; x < cell.getWidth(); x += 3)
                ASSERT_EQ(frame.getPixelAt(x, y).getARGB(),
                          sheet.getPixelAt(cell.getX() + x, cell.getY() + y).getARGB());
    };
    for (size_t k = 0; k < L::knobs.size(); ++k)
        for (const int i : {0, 17, 128, 255})
        {
            SCOPED_TRACE(testing::Message() << L::knobs[k].id << " frame " << i);
            const auto& sheet = art->knobs[k];
            sameAsCell(sheet.frame(i), sheet.sheet, sheet.frameSource(i));
        }
    for (const int k : {0, 9, 60})
    {
        SCOPED_TRACE(testing::Message() << "lever frame " << k);
        sameAsCell(art->leverFrame(k), art->lever, bchw::Art::leverFrameSource(k));
    }
    // An index past the last frame must still give a picture of full frame size. Only the bounds
    // are compared here; the cell such an index maps to is checked through leverFrameSource.
    EXPECT_EQ(art->leverFrame(99).getBounds(), art->leverFrame(60).getBounds());
}
} // namespace
