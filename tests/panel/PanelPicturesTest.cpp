// The panel's cached pictures: rebuilt on a change of scale or look-and-feel generation only, made at device
// resolution, and drawn where the panel needs them (checked on pixels only the right geometry produces).
#include "funview/PanelPictures.h"
#include "funview/KnobScales.h"
#include "funview/PanelText.h"
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
using bchw::PanelPictures;
namespace L = bchw::layout;

// The processor lives for this call alone: it is built just to have its parameters read, and is
// gone by the time a test uses the ranges.
PanelPictures::Ranges pluginRanges()
{
    BoomCurlAudioProcessor processor;
    return PanelPictures::rangesOf(processor.parameters);
}

// The weights add up to 1, so a grey of level v gives v, and the limits in the tests below (150,
// 222, 235) are on the 0 to 255 scale of the stored channel values.
float luminance(juce::Colour c)
{
    return 0.2126f * c.getRed() + 0.7152f * c.getGreen() + 0.0722f * c.getBlue();
}

// Darkest and lightest luminance of the 3 x 3 pixels around a panel point.
std::pair<float, float> around(const juce::Image& image, float scale, float x, float y)
{
    // floor picks the pixel that contains the point. With one more pixel on either side, a mark
    // may be a pixel off and still be found; at scale 2 the block spans 1.5 panel units.
    const int px = (int)std::floor(x * scale), py = (int)std::floor(y * scale);
    float lo = 255, hi = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
        {
            // Outside the image getPixelAt gives transparent black, which counts as luminance 0,
            // so a point at the very edge of the picture would read as dark.
            const float v = luminance(image.getPixelAt(px + dx, py + dy));
            lo = std::min(lo, v), hi = std::max(hi, v);
        }
    return {lo, hi};
}

TEST(PanelPictures, RebuildOnlyOnAChangeOfScaleOrGeneration)
{
    // Without art there must still be a valid background, which is all this test needs.
    PanelPictures pictures(nullptr, pluginRanges());
    struct Step
    {
        float scale;
        std::uint32_t generation;
        int w, h;
        bool rebuilds;
    };
    // The rows run in order on one object, so each expectation depends on the state left by the
    // rows before it. The 900 x 500 row after the two empty sizes, for example, expects no
    // rebuild: the empty sizes must neither drop the pictures nor change the remembered scale and
    // generation.
    const Step steps[] = {
        {1.0f, 1, 900, 500, true},                               // the first paint
        {1.0f, 1, 900, 500, false},                              // every later frame
        {1.0f, 1, 900, 500, false}, {2.0f, 1, 900, 500, true},   // another screen
        {2.0f, 1, 900, 500, false}, {2.5f, 1, 900, 500, false},  // clamped to 2
        {2.0f, 2, 900, 500, true},                               // the look-and-feel's generation moved
        {1.0f, 2, 900, 500, true},  {0.75f, 2, 900, 500, false}, // clamped to 1
        {1.0f, 2, 0, 500, false},                                // nothing to make for an empty panel
        {1.0f, 2, 900, 0, false},   {1.0f, 2, 900, 500, false},  {1.5f, 2, 900, 500, true},
    };
    // Comparing two juce::Image objects asks whether they share the same pixel data, not whether
    // the pixels look alike, so a rebuild with an identical result still counts as new. Holding
    // the previous image here also keeps its data alive, so a new picture cannot turn up at the
    // old address. It starts null, which differs from the first valid picture.
    juce::Image before;
    for (const auto& step : steps)
    {
        SCOPED_TRACE(testing::Message() << "scale " << step.scale << ", generation " << step.generation
                                        << ", " << step.w << " x " << step.h);
        // Asked before update, because a rebuild changes the state that the answer is taken from.
        EXPECT_EQ(pictures.needsUpdate(step.scale, step.generation, step.w, step.h), step.rebuilds);
        EXPECT_EQ(pictures.update(step.scale, step.generation, step.w, step.h), step.rebuilds);
        // This holds in the rows with an empty size too: the pictures made earlier stay available.
        ASSERT_TRUE(pictures.background().isValid());
        // The same pixels unless rebuilt.
        EXPECT_EQ(pictures.background().image == before, !step.rebuilds);
        before = pictures.background().image;
    }
    // The last row rebuilt at 1.5 with generation 2, and those are the values that must be
    // remembered.
    EXPECT_EQ(pictures.getScale(), 1.5f);
    EXPECT_EQ(pictures.getGeneration(), 2u);

    // With an empty size as the very first request there are no earlier pictures to keep, so the
    // pictures stay invalid and update reports that it did nothing.
    PanelPictures empty(nullptr, pluginRanges());
    EXPECT_FALSE(empty.update(1.0f, 1, 0, 0));
    EXPECT_FALSE(empty.background().isValid());
    EXPECT_FALSE(empty.hub().isValid());
}

TEST(PanelPictures, MadeAtDeviceResolution)
{
    PanelPictures pictures(bchw::Art::shared(), pluginRanges());
    // Every scale differs from the one before it, so each update has to rebuild and return true
    // although the generation stays at 1.
    for (const float s : {1.0f, 1.25f, 1.5f, 2.0f})
    {
        SCOPED_TRACE(testing::Message() << "scale " << s);
        ASSERT_TRUE(pictures.update(s, 1));
        const auto& bg = pictures.background();
        // Sizes are rounded to the nearest pixel: 1.25 gives 1125 x 625. The place stays in panel
        // units, whatever the scale.
        EXPECT_EQ(bg.image.getBounds(),
                  juce::Rectangle<int>(0, 0, juce::roundToInt(900 * s), juce::roundToInt(500 * s)));
        EXPECT_EQ(bg.image.getFormat(), juce::Image::RGB) << "an opaque picture carries no alpha";
        EXPECT_EQ(bg.place, juce::Rectangle<float>(0, 0, 900, 500));

        const auto& hub = pictures.hub();
        ASSERT_TRUE(hub.isValid());
        EXPECT_TRUE(hub.image.hasAlphaChannel());
        // The place may be larger than the hub's area, since it has to end on whole pixels, but
        // never smaller.
        EXPECT_TRUE(hub.place.contains(PanelPictures::hubArea()));
        // The extra pixel allows for that widening: at 1.25 the square is 150 pixels wide and 151
        // are accepted.
        EXPECT_LE(hub.image.getWidth(), (int)std::ceil(120 * s) + 1) << "the hub is cropped to its square";
        EXPECT_NEAR(hub.place.getWidth() * s, (float)hub.image.getWidth(), 1e-3f);
        // At 1.25 whole pixels lie 0.8 units apart, so the place's left edge has to be a multiple
        // of 0.8. Anything else would make the frame resample the picture when drawing it.
        EXPECT_NEAR(hub.place.getX() * s, std::round(hub.place.getX() * s), 1e-3f) << "on whole pixels";

        for (size_t k = 0; k < PanelPictures::numLargeKnobs; ++k)
        {
            const auto& w = pictures.washOut(k);
            ASSERT_TRUE(w.isValid());
            EXPECT_NEAR(w.place.getWidth() * s, (float)w.image.getWidth(), 1e-3f);
            EXPECT_NEAR(w.place.getHeight() * s, (float)w.image.getHeight(), 1e-3f);
            // The rectangle starts 72 units left of and above the knob's centre. Its width of 244
            // is 72 + 158 + 14: the circle's radius, the far edge of the value text's box and the
            // fade beyond it. Its height is twice 72, which also takes in the text box and its
            // fade, 22 + 14 = 36 either way.
            EXPECT_TRUE(w.place.contains({L::knobs[k].cx - 72, L::knobs[k].cy - 72, 244, 144}));
        }
    }
}

TEST(PanelPictures, WashOutsLeaveEverythingOffTheKnobAndItsTextTransparent)
{
    PanelPictures pictures(bchw::Art::shared(), pluginRanges());
    for (const float s : {1.0f, 2.0f})
    {
        pictures.update(s, 1);
        for (size_t k = 0; k < PanelPictures::numLargeKnobs; ++k)
        {
            SCOPED_TRACE(testing::Message() << L::knobs[k].id << " at scale " << s);
            const float cx = L::knobs[k].cx, cy = L::knobs[k].cy;
            const auto& w = pictures.washOut(k);
            const juce::Image::BitmapData bits(const_cast<juce::Image&>(w.image),
                                               juce::Image::BitmapData::readOnly);
            int outside = 0, covered = 0;
            for (int y = 0; y < w.image.getHeight(); ++y)
                for (int x = 0; x < w.image.getWidth(); ++x)
                {
                    // The panel position of the pixel's centre, hence the half pixel: at scale 2
                    // the first pixel lies 0.25 units inside the place.
                    const float px = w.place.getX() + (x + 0.5f) / s, py = w.place.getY() + (y + 0.5f) / s;
                    // The stored, premultiplied pixel is read directly, so that a colour left
                    // behind under zero alpha would be noticed as well. The cast relies on the
                    // picture being ARGB.
                    const auto& p = *reinterpret_cast<const juce::PixelARGB*>(bits.getPixelPointer(x, y));
                    // Distance to the text's box, which runs from 74 to 158 units right of the
                    // centre and 22 units up and down; inside the box it is 0. At cx + 165 the
                    // three terms are -91, 0 and 7, so the distance is 7.
                    const float boxDx = std::max({cx + 74 - px, 0.0f, px - (cx + 158)});
                    const float boxDy = std::max({cy - 22 - py, 0.0f, py - (cy + 22)});
                    // Transparent means outside both shapes including their 14-unit fades: 72 = 58
                    // + 14 for the circle, 14 for the box. Pixels within a fade fall into neither
                    // branch and are not checked.
                    if (std::hypot(px - cx, py - cy) >= 72 && std::hypot(boxDx, boxDy) >= 14)
                    {
                        ++outside;
                        ASSERT_EQ(p.getNativeARGB(), 0u) << "pixel " << x << ", " << y;
                    }
                    else if (std::hypot(px - cx, py - cy) <= 58 || (boxDx == 0 && boxDy == 0))
                    {
                        ++covered;
                        ASSERT_EQ(p.getAlpha(), 255) << "pixel " << x << ", " << y;
                    }
                }
            // The counts keep the loop from passing without having tested anything. An uncut
            // wash-out at scale 1 covers about 10568 pixels of circle and 84 x 44 = 3696 of box,
            // some 14264 in all.
            EXPECT_GT(outside, 1000);
            EXPECT_GT(covered, 10000);
        }
    }
}

TEST(PanelPictures, KnobScalesMarkTheirValuesOnTheParametersRanges)
{
    const auto ranges = pluginRanges();
    PanelPictures pictures(nullptr, ranges); // plain fill: only what the scales draw is dark
    const float s = 2;
    pictures.update(s, 1);
    const auto& image = pictures.background().image;
    // The ranges, the layout's knobs and the loop share one index, so ranges[k] has to belong to
    // the parameter that knobs[k].id names.
    for (size_t k = 0; k < PanelPictures::numKnobs; ++k)
    {
        const auto& knob = L::knobs[k];
        const auto& scale = bchw::KnobScale::forParameter(knob.id);
        // f shortens the marks of the small knobs, while inner is the radius at which the marks
        // begin; inner is given outright for both sizes and not scaled by f.
        const float f = knob.large ? 1.0f : 0.82f, inner = knob.large ? 43.8f : 28.4f;
        std::vector<float> angles;
        // convertTo0to1 applies the range's skew, so a mark is looked for where the knob itself
        // would point at that value, not at an even spacing.
        const auto angleOf = [&](float v) { return bchw::knobAngle(ranges[k].convertTo0to1(v)); };
        // Besides testing a mark, this records its angle for the check between the marks further
        // down.
        const auto check = [&](float angle, float to, float darkest, const char* what, float value)
        {
            // The probe sits half-way along the mark: a major mark of a large knob runs from 43.8
            // to 47.6 and is read at 45.7.
            const float r = inner + 0.5f * (to - inner);
            const auto [lo, hi] =
                around(image, s, knob.cx + r * std::cos(angle), knob.cy + r * std::sin(angle));
            // One dark pixel among the nine is enough. Minor marks are allowed to be lighter, up
            // to 222 against 150.
            EXPECT_LT(lo, darkest) << knob.id << " " << what << " " << value;
            angles.push_back(angle);
        };
        for (const auto& m : scale.major)
            check(angleOf(m.value), inner + 3.8f * f, 150, "major", m.value);
        for (const float v : scale.minor)
            check(angleOf(v), inner + 2.2f * f, 222, "minor", v);

        // Half-way between neighbouring marks the surface is untouched.
        std::sort(angles.begin(), angles.end());
        // The angles were collected with the major marks first, so without the sort neighbours in
        // the list would not be neighbours on the dial. Writing i + 1 < size() also keeps an empty
        // list from wrapping around, as size() - 1 would.
        for (size_t i = 0; i + 1 < angles.size(); ++i)
        {
            // 1.5f is less than the length of either kind of mark (2.2f and 3.8f), so a stray mark
            // at this angle would cross the probe.
            const float a = 0.5f * (angles[i] + angles[i + 1]), r = inner + 1.5f * f;
            const auto [lo, hi] = around(image, s, knob.cx + r * std::cos(a), knob.cy + r * std::sin(a));
            // The plain fill, 0xffeeefee, has a luminance of about 238.7, so even the darkest of
            // the nine pixels may fall short of it by less than 4 levels.
            EXPECT_GT(lo, 235) << knob.id << " between marks " << i << " and " << i + 1;
        }
    }
}

TEST(PanelPictures, LeverScaleIsRightAlignedAtItsBaselines)
{
    PanelPictures pictures(nullptr, pluginRanges());
    const float s = 2;
    pictures.update(s, 1);
    const auto& image = pictures.background().image;
    const auto darkestIn = [&](juce::Rectangle<float> r)
    {
        float lo = 255;
        // The area is rounded outwards, so pixels it only touches count too. The strip from y
        // 92.6136 to 101.6136 becomes rows 185 up to 204 at scale 2. This is why the strips that
        // must be empty keep a unit or more away from the text.
        const auto px = (r * s).getSmallestIntegerContainer();
        for (int y = px.getY(); y < px.getBottom(); ++y)
            for (int x = px.getX(); x < px.getRight(); ++x)
                lo = std::min(lo, luminance(image.getPixelAt(x, y)));
        return lo;
    };
    for (const auto& [text, baseline] : {std::pair{"100%", 100.6136f}, std::pair{"0%", 400.6136f}})
    {
        SCOPED_TRACE(text);
        // The left edge follows from the measured width while the right edge stays at 655 for both
        // strings: that is what tells right-aligned text from text that is centred or starts at a
        // fixed x.
        const float width = bchw::panelTextWidth(text, 7.2f);
        // Ink above the baseline, left of x 655 and not beyond; nothing below the baseline ("%" and digits
        // have no descenders) and nothing right of 656.
        EXPECT_LT(darkestIn({655 - width, baseline - 6, width, 6}), 150);
        EXPECT_GT(darkestIn({656, baseline - 8, 12, 9}), 235);
        EXPECT_GT(darkestIn({655 - width, baseline + 1, width, 4}), 235);
        // This strip ends 2 units before the text begins, so a string set too far left or too wide
        // would leave ink in it.
        EXPECT_GT(darkestIn({655 - width - 8, baseline - 8, 6, 9}), 235);
    }
}

TEST(PanelPictures, HubShowsTheArtInItsCentreAndNothingOutsideItsRing)
{
    const auto art = bchw::Art::shared();
    for (const float s : {1.0f, 2.0f})
    {
        SCOPED_TRACE(testing::Message() << "scale " << s);
        PanelPictures pictures(art, pluginRanges());
        pictures.update(s, 1);
        const auto& hub = pictures.hub();
        const auto pixel = [&](float x, float y)
        {
            // The picture is cropped, so its place is subtracted before scaling. A point that
            // falls outside the picture reads as transparent.
            return hub.image.getPixelAt((int)std::floor((x - hub.place.getX()) * s),
                                        (int)std::floor((y - hub.place.getY()) * s));
        };
        // The art's colour under a point: at scale 2 the art's own pixel, at 1 the average of its 2 x 2
        // (the panel's background picture there would differ: its platter).
        const auto artAt = [&](float x, float y)
        {
            // The art has 2 pixels to a panel unit, so this division works for the scales 1 and 2
            // used here and not for fractional ones.
            const int n = 2 / (int)s;
            // Flooring before multiplying aligns the block with the panel pixel: x 450.2 at scale
            // 1 gives column 900, averaged with 901, and at scale 2 it gives column 900 alone.
            const int ax = (int)std::floor(x * s) * n, ay = (int)std::floor(y * s) * n;
            std::array<float, 3> rgb{};
            for (int dy = 0; dy < n; ++dy)
                for (int dx = 0; dx < n; ++dx)
                {
                    const auto c = art->background.getPixelAt(ax + dx, ay + dy);
                    rgb[0] += c.getRed(), rgb[1] += c.getGreen(), rgb[2] += c.getBlue();
                }
            for (auto& v : rgb)
                v /= (float)(n * n);
            return rgb;
        };
        // In the hole the art itself.
        for (const auto& [x, y] :
             {std::pair{450.2f, 248.2f}, std::pair{440.7f, 250.3f}, std::pair{455.1f, 240.6f}})
        {
            const auto got = pixel(x, y);
            EXPECT_EQ(got.getAlpha(), 255);
            const auto expected = artAt(x, y);
            EXPECT_NEAR(got.getRed(), expected[0], 3.0f) << x << ", " << y;
            EXPECT_NEAR(got.getGreen(), expected[1], 3.0f) << x << ", " << y;
        }
        // The ring is opaque; beyond radius 60 nothing.
        for (const float angle : {0.3f, 1.9f, 3.5f, 5.0f})
        {
            EXPECT_EQ(pixel(450 + 45 * std::cos(angle), 248 + 45 * std::sin(angle)).getAlpha(), 255) << angle;
            // 59 * 1.03 is 60.77, just past the rim. At these four angles the larger offset is
            // about 57 to 58 units, so the points are still within a 120-unit square around the
            // centre, not off its sides.
            EXPECT_EQ(pixel(450 + 59 * std::cos(angle) * 1.03f + 0.0f, 248 + 59 * std::sin(angle) * 1.03f)
                          .getAlpha(),
                      0)
                << angle;
        }
        // The ring between 15 and 28 is see-through: the art under a faint white veil (with the sheen). The
        // art there is light, so the veil lifts each channel by a few levels: clearly more than a copy of the
        // art (which matches within rounding, as in the hole) and far less than an opaque or stronger fill.
        for (const float angle : {0.4f, 2.0f, 3.6f, 5.2f})
        {
            const float x = 450 + 21 * std::cos(angle), y = 248 + 21 * std::sin(angle);
            const auto got = pixel(x, y);
            EXPECT_EQ(got.getAlpha(), 255) << angle; // the art underneath is opaque
            const auto under = artAt(x, y);
            const float channels[] = {(float)got.getRed(), (float)got.getGreen(), (float)got.getBlue()};
            for (size_t c = 0; c < 3; ++c)
            {
                // A white veil of opacity a lifts a channel by a times its distance to 255. Over a
                // level of 215 the gap is 40, so a veil of 0.1 lifts by 4, within the accepted 1.5
                // to 12.
                const float gap = 255.0f - under[c], lift = channels[c] - under[c];
                // With a gap above 20 the upper limit is above 6 and stays clear of the lower one;
                // over lighter art the two bounds would close in on each other and prove nothing.
                ASSERT_GT(gap, 20.0f) << "the art under the veil is too light to show it, angle " << angle;
                EXPECT_GE(lift, 1.5f) << "gap " << gap << ", angle " << angle << ", channel " << c;
                EXPECT_LE(lift, 0.3f * gap) << "gap " << gap << ", angle " << angle << ", channel " << c;
            }
        }
    }
}

TEST(PanelPictures, PlatterLiesUnderTheDiscOnly)
{
    PanelPictures pictures(nullptr, pluginRanges());
    pictures.update(1, 1);
    const auto& image = pictures.background().image;
    // Truncating the panel coordinates gives the pixel directly because the pictures were made at
    // scale 1.
    const auto at = [&](float x, float y) { return image.getPixelAt((int)x, (int)y); };
    // This point is 55 units left of and 82 above the centre, about 99 units out, on the side
    // opposite to the shading tested next.
    EXPECT_GE(luminance(at(395, 166)), 252) << "the platter's highlight";
    EXPECT_LT(luminance(at(450 + 175, 248)), 225) << "its shaded side";
    // The colour must match exactly, so even a faint soft edge reaching this far would fail. Along
    // the horizontal the platter is thereby held to end between 175 and 186 units.
    EXPECT_EQ(at(450, 248 - 190).getARGB(), 0xffeeefeeu) << "the plain panel outside";
    EXPECT_EQ(at(450 + 186, 248).getARGB(), 0xffeeefeeu);
}
} // namespace

namespace
{
// Drawn through a context of their own scale the pictures land pixel for pixel where they were made: the
// frame copies them, it does not resample them.
TEST(PanelPictures, DrawnAtTheirScaleThePixelsLandOneToOne)
{
    PanelPictures pictures(bchw::Art::shared(), pluginRanges());
    for (const float s : {1.0f, 1.25f, 1.5f, 2.0f})
    {
        SCOPED_TRACE(testing::Message() << "scale " << s);
        pictures.update(s, 1);
        const auto& bg = pictures.background().image;
        const auto drawn = [&](const PanelPictures::Picture& picture)
        {
            // The target is cleared to transparent: over an opaque ground the half-covered edge
            // pixels of the hub and the wash-out would be blended and no longer equal their
            // source.
            juce::Image target(juce::Image::ARGB, bg.getWidth(), bg.getHeight(), true);
            juce::Graphics g(target);
            // The pictures are placed in panel units, and this transform takes them back to the
            // pixels they were made on.
            g.addTransform(juce::AffineTransform::scale(s));
            // With high-quality resampling, a picture off the pixel grid would mix neighbouring
            // pixels and so show up as a difference.
            g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
            PanelPictures::draw(g, picture);
            return target;
        };
        const auto compare = [&](const PanelPictures::Picture& picture)
        {
            const auto target = drawn(picture);
            // Rounded to the nearest pixel, since dividing by a scale and multiplying again can
            // give 24.99999 for 25, and cutting that off would compare pixels one column apart.
            const auto at = (picture.place * s).toNearestInt().getPosition();
            for (int y = 0; y < picture.image.getHeight(); ++y)
                for (int x = 0; x < picture.image.getWidth(); ++x)
                    ASSERT_EQ(target.getPixelAt(at.x + x, at.y + y).getARGB(),
                              picture.image.getPixelAt(x, y).getARGB())
                        << "pixel " << x << ", " << y;
        };
        compare(pictures.background());
        compare(pictures.hub());
        compare(pictures.washOut(1));
    }
}
} // namespace
