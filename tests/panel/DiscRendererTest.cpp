// The disc renderer: what it leaves alone, its turn, its blur, the threaded split, and the panel's
// per-tick decisions around it.
#include "engine/VectorClones.h"
#include "funview/Disc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <vector>

using bchw::Disc;
using bchw::DiscRenderer;
using bchw::DiscRings;
using boomcurl::DisplayRing;

namespace
{
constexpr double frame = 1.0 / 60.0;

// Art of random opaque pixels: any resampling, turn or blur shows.
juce::Image noiseArt(int size = 736)
{
    juce::Image art(juce::Image::ARGB, size, size, false);
    juce::Random random(7);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            art.setPixelAt(x, y, juce::Colour((juce::uint32)random.nextInt() | 0xff000000u));
    return art;
}

std::unique_ptr<DisplayRing> soundRing(std::uint32_t writeIndex, float gain = 1.0f)
{
    auto ring = std::make_unique<DisplayRing>();
    ring->writeIndex = writeIndex;
    ring->sampleRate = 48000.0f;
    for (std::uint32_t k = 0; k < DisplayRing::size; ++k)
    {
        const double t = k / 48000.0;
        ring->lanes[0][k] =
            gain * (float)(0.4 * std::sin(2 * M_PI * 330 * t) + 0.2 * std::sin(2 * M_PI * 1210 * t));
        ring->lanes[1][k] = gain * (float)(0.5 * std::sin(2 * M_PI * 61 * t));
        ring->lanes[2][k] = (float)std::sin(2 * M_PI * 61 * t);
    }
    return ring;
}

// As premultiplied ARGB words (an RGB picture's pixels opaque).
std::vector<juce::uint32> pixelsOf(const juce::Image& image)
{
    std::vector<juce::uint32> out;
    const juce::Image::BitmapData d(image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            out.push_back(image.getFormat() == juce::Image::RGB
                              ? ((const juce::PixelRGB*)d.getPixelPointer(x, y))->getNativeARGB()
                              : *(const juce::uint32*)d.getPixelPointer(x, y));
    return out;
}

// A frame with sound, a turn, the mode half way and a blur that streaks.
DiscRenderer::Frame busyFrame(float scale, double angle, double speed)
{
    DiscRenderer::Frame f;
    f.scale = scale;
    f.amountDisplay = 85.0;
    f.modeDisplay = 0.4;
    f.slowLight = 0.6;
    f.reflectionPhase = 1.3;
    f.displayAngle = angle;
    f.speed = speed;
    f.active = true;
    return f;
}

// A frame without sound: only the turn and the speed.
DiscRenderer::Frame quietFrame(float scale, double speed, double angle = 0.0)
{
    DiscRenderer::Frame f;
    f.scale = scale;
    f.speed = speed;
    f.displayAngle = angle;
    return f;
}

DiscRings fedRings(int ticks = 20)
{
    DiscRings rings;
    auto ring = soundRing(5000);
    for (int i = 0; i < ticks; ++i)
    {
        ring->writeIndex = (ring->writeIndex + 800) & DisplayRing::mask;
        rings.feed(*ring, frame, true);
    }
    return rings;
}
} // namespace

TEST(DiscRenderer, ScaleTwoUsesTheArtAsItIsAndSmallerScalesResample)
{
    const auto art = noiseArt();
    DiscRenderer r(nullptr, 1);
    r.setArt(art);
    DiscRings rings;
    r.prepare(2.0f);
    EXPECT_EQ(r.getSize(), 736);
    EXPECT_EQ(r.getPolarRows(), 0) << "painting the plain disc needs no polar set-up";
    r.render(quietFrame(2.0f, 0.0), rings);
    EXPECT_EQ(r.getEffectiveScale(), 2.0f);
    EXPECT_EQ(pixelsOf(r.getScaledDisc()), pixelsOf(art));
    EXPECT_EQ(r.getPolarRows(), (int)std::ceil(115.6 * 2) + 2);
    EXPECT_EQ(r.getPolarAngles(), 2048);

    r.render(quietFrame(1.0f, 0.0), rings);
    EXPECT_EQ(r.getSize(), 368);
    EXPECT_EQ(r.getPolarAngles(), 1024);
    r.prepare(1.25f);
    EXPECT_EQ(r.getSize(), 460);
    EXPECT_EQ(pixelsOf(r.getScaledDisc()),
              pixelsOf(art.rescaled(460, 460, juce::Graphics::highResamplingQuality)));
}

TEST(DiscRenderer, PixelsOutsideTheRingAreaAreNeverChanged)
{
    const auto art = noiseArt();
    for (const float scale : {1.0f, 2.0f, 1.25f})
    {
        SCOPED_TRACE(scale);
        DiscRenderer r(nullptr, 2);
        r.setArt(art);
        auto rings = fedRings();
        for (const double speed : {0.0, 0.7, 6.0, 25.0})
        {
            ASSERT_TRUE(r.render(busyFrame(scale, 0.37, speed), rings));
            ASSERT_TRUE(r.hasDisplacement());
            const auto out = pixelsOf(r.getRenderedPicture()), in = pixelsOf(r.getScaledDisc());
            const int p = r.getSize();
            const double s = r.getEffectiveScale();
            int changedInside = 0;
            for (int y = 0; y < p; ++y)
                for (int x = 0; x < p; ++x)
                {
                    const double dx = (x + 0.5) / s - 184, dy = (y + 0.5) / s - 184;
                    const double rho = std::sqrt(dx * dx + dy * dy);
                    const size_t i = (size_t)(y * p + x);
                    if (rho < 59.0 || rho > 174.6)
                        ASSERT_EQ(out[i], in[i]) << x << ", " << y << " at " << rho << " speed " << speed;
                    else
                        changedInside += out[i] != in[i];
                }
            EXPECT_GT(changedInside, p * p / 4) << "speed " << speed;
        }
    }
}

TEST(DiscRenderer, AQuarterTurnWithoutSoundOrBlurTurnsThePrint)
{
    const auto art = noiseArt();
    DiscRenderer r(nullptr, 1);
    r.setArt(art);
    DiscRings rings;
    auto f = quietFrame(2.0f, 0.0, 1.25); // a quarter turn, clockwise on the screen
    ASSERT_TRUE(r.render(f, rings));
    EXPECT_FALSE(r.hasDisplacement());
    const juce::Image::BitmapData out(r.getRenderedPicture(), juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData in(art, juce::Image::BitmapData::readOnly);
    int checked = 0;
    for (int y = 0; y < 736; y += 3)
        for (int x = 0; x < 736; x += 5)
        {
            const double rho = std::hypot((x + 0.5) / 2 - 184, (y + 0.5) / 2 - 184);
            if (rho < 60 || rho > 174)
                continue;
            // The pixel shows the print at (y, 735 - x): a quarter turn back.
            const auto* a = out.getPixelPointer(x, y);
            const auto* b = in.getPixelPointer(y, 735 - x);
            for (int ch = 0; ch < 4; ++ch)
                ASSERT_NEAR(a[ch], b[ch], 2) << x << ", " << y;
            ++checked;
        }
    EXPECT_GT(checked, 10000);

    // Back at rest without sound the next render shows the print as it is: nothing of the turn stays.
    f.displayAngle = 0.0;
    ASSERT_TRUE(r.render(f, rings));
    EXPECT_EQ(pixelsOf(r.getRenderedPicture()), pixelsOf(art));
}

TEST(DiscRenderer, FullBlurWithoutReflectionsRendersOnceThenStops)
{
    DiscRenderer r(nullptr, 1);
    r.setArt(noiseArt(368));
    DiscRings rings;
    auto f = quietFrame(1.0f, 20.0, 0.2);
    EXPECT_TRUE(r.render(f, rings));
    f.displayAngle = 0.3;
    EXPECT_FALSE(r.render(f, rings));
    EXPECT_FALSE(r.render(f, rings));
    EXPECT_TRUE(r.isRendered());
    // Below full blur it renders every frame again.
    f.speed = 19.0;
    EXPECT_TRUE(r.render(f, rings));
    EXPECT_TRUE(r.render(f, rings));
    // Reflections make it render at full blur too.
    f.speed = 25.0;
    f.active = true;
    f.amountDisplay = 50.0;
    EXPECT_TRUE(r.render(f, rings));
    EXPECT_TRUE(r.render(f, rings));
}

TEST(DiscRenderer, TheBlurredCopyIsRemadeOnlyWhenTheBlurMovesBeyondFourPerMille)
{
    DiscRenderer r(nullptr, 1);
    r.setArt(noiseArt(368));
    DiscRings rings;
    auto f = quietFrame(1.0f, 4.0); // blur 0.2
    r.render(f, rings);
    EXPECT_DOUBLE_EQ(r.getBlurredFor(), 0.2);
    f.speed = 4.0 * 1.0039;
    r.render(f, rings);
    EXPECT_DOUBLE_EQ(r.getBlurredFor(), 0.2);
    // Beyond: a new copy, made slightly ahead in the direction the blur moves.
    f.speed = 4.0 * 1.0041;
    r.render(f, rings);
    EXPECT_DOUBLE_EQ(r.getBlurredFor(), 0.05 * 4.0 * 1.0041 * 1.0039);
    // Too slow to blur at all: the copy is kept.
    f.speed = 1e-4;
    r.render(f, rings);
    EXPECT_DOUBLE_EQ(r.getBlurredFor(), 0.05 * 4.0 * 1.0041 * 1.0039);

    // Gliding up to full blur and back down, the copy in use never differs from the blur by more than
    // 0.4 % of itself.
    double speed = 0.5;
    for (int i = 0; i < 400; ++i)
    {
        speed *= i < 200 ? 1.019 : 1.0 / 1.0031; // quickly up, slowly down
        f.speed = speed;
        r.render(f, rings);
        const double d = std::min(0.05 * speed, 1.0);
        ASSERT_LE(std::abs(d - r.getBlurredFor()), 0.004 * r.getBlurredFor()) << i;
    }
}

TEST(DiscRenderer, ThreadedOutputEqualsSingleThreadedBitForBit)
{
    const auto art = noiseArt();
    juce::ThreadPool pool(3);
    for (const int slices : {2, 3, 4})
    {
        SCOPED_TRACE(slices);
        DiscRenderer threaded(&pool, slices), single(nullptr, 1);
        threaded.setArt(art);
        single.setArt(art);
        auto rings = fedRings();
        for (const auto& [scale, angle, speed] : {std::tuple<float, double, double>{2.0f, 0.1, 0.0},
                                                  {2.0f, 0.45, 0.9},
                                                  {1.0f, 0.8, 3.0},
                                                  {1.5f, 0.3, 12.0},
                                                  {2.0f, 0.6, 30.0}})
        {
            ASSERT_TRUE(threaded.render(busyFrame(scale, angle, speed), rings));
            ASSERT_TRUE(single.render(busyFrame(scale, angle, speed), rings));
            ASSERT_EQ(pixelsOf(threaded.getRenderedPicture()), pixelsOf(single.getRenderedPicture()))
                << "scale " << scale << " speed " << speed;
        }
    }
}

// The displacement map four angle bins at a time against the plain code, on the heights of rings fed with
// silence, quiet noise, denormal-sized noise, noise, full-scale noise (heights clamped) and a steady tone,
// with every mix of mode, light, strength, blur weight and reflection phase the frames give: the same bit for
// bit (the vector arc tangent's result is taken only where the plain one cannot round to another float).
TEST(DiscRenderer, FourBinsAtATimeMapEqualsThePlainMap)
{
    using Path = DiscRenderer::MapPath;
    if (!DiscRenderer::canOutputEight())
    {
        GTEST_SKIP() << "no AVX2 here: there is one way to compute the map";
    }
    const auto art = noiseArt(368);
    DiscRenderer plain(nullptr, 1), four(nullptr, 1);
    plain.setMapPath(Path::plain);
    four.setMapPath(Path::four);
    ASSERT_EQ(plain.getMapPath(), Path::plain);
    ASSERT_EQ(four.getMapPath(), Path::four);
    plain.setArt(art);
    four.setArt(art);

    int compared = 0, notZero = 0;
    for (const float gain : {0.0f, 1.0e-3f, 1.0e-39f, 0.3f, 1.0f, 40.0f})
    {
        auto ring = std::make_unique<DisplayRing>();
        ring->sampleRate = 48000.0f;
        juce::Random random(11);
        for (std::uint32_t k = 0; k < DisplayRing::size; ++k)
            for (auto& lane : ring->lanes)
                lane[k] = gain * (2.0f * random.nextFloat() - 1.0f);
        DiscRings rings;
        for (int tick = 0; tick < 12; ++tick)
        {
            ring->writeIndex = (ring->writeIndex + 800) & DisplayRing::mask;
            rings.feed(*ring, frame, true);
            for (const auto& [mode, light, amount, speed, phase] :
                 {std::tuple<double, double, double, double, double>{0.0, 0.0, 100.0, 0.0, 0.0},
                  {0.4, 0.6, 85.0, 1.1, 1.3},
                  {1.0, 1.0, 30.0, 25.0, -7.9},
                  {0.73, 0.2, 0.06, 0.3, 1.0e6}})
            {
                auto f = busyFrame(1.0f, 0.1 * tick, speed);
                f.modeDisplay = mode;
                f.slowLight = light;
                f.amountDisplay = amount;
                f.reflectionPhase = phase + tick;
                ASSERT_TRUE(plain.render(f, rings));
                ASSERT_TRUE(four.render(f, rings));
                ASSERT_TRUE(plain.hasDisplacement());
                ASSERT_TRUE(four.hasDisplacement());
                const auto& a = plain.getDisplacementMap();
                const auto& b = four.getDisplacementMap();
                ASSERT_EQ(a.size(), b.size());
                for (size_t k = 0; k < a.size(); ++k)
                {
                    ASSERT_EQ(a[k], b[k]) << k;
                    notZero += a[k] != 0.0f ? 1 : 0;
                    ++compared;
                }
            }
        }
    }
    EXPECT_GT(notZero, compared / 2);
}

// The four- and eight-at-a-time outputs against the plain per-pixel code: reflections with no blur, a partial
// blur (the sharp and blurred prints mixed), a full blur, and a turn without sound, on a few successive
// frames.
TEST(DiscRenderer, WideOutputsEqualThePlainPerPixelOutput)
{
    using Path = DiscRenderer::OutputPath;
    const auto art = noiseArt();
    juce::ThreadPool pool(3);
    std::vector<std::unique_ptr<DiscRenderer>> wide;
    for (const auto path : {Path::four, Path::eight})
    {
        if (path == Path::eight && !DiscRenderer::canOutputEight())
        {
            std::cout << "[ no AVX2 here: the eight-at-a-time output is not compared ]" << std::endl;
            continue;
        }
        wide.push_back(std::make_unique<DiscRenderer>(&pool, 2));
        wide.back()->setOutputPath(path);
        ASSERT_EQ(wide.back()->getOutputPath(), path);
        wide.back()->setArt(art);
    }
    DiscRenderer plain(nullptr, 1);
    plain.setOutputPath(Path::plain);
    plain.setArt(art);
    auto ring = soundRing(9000);
    DiscRings rings;
    const auto feed = [&]
    {
        ring->writeIndex = (ring->writeIndex + 800) & DisplayRing::mask;
        rings.feed(*ring, frame, true);
    };
    for (int i = 0; i < 12; ++i)
        feed();
    // Speeds 0.07 and 0.1 blur the ring's inner pixels in part and its outer ones fully (at scale 1), an
    // unturned disc without sound is blurred but not bent, and at scale 1.1168 one row holds a single ring
    // pixel.
    for (const float scale : {1.0f, 2.0f, 1.5f, 1.1168f})
        for (const auto& [angle, speed, active] : {std::tuple<double, double, bool>{0.13, 0.0, true},
                                                   {0.21, 0.004, true},
                                                   {0.37, 0.02, true},
                                                   {0.44, 0.07, true},
                                                   {0.52, 1.1, true},
                                                   {0.66, 30.0, true},
                                                   {0.25, 0.0, false},
                                                   {0.9, 0.01, false},
                                                   {0.0, 0.1, false}})
        {
            SCOPED_TRACE(testing::Message()
                         << "scale " << scale << " speed " << speed << " active " << active);
            for (int step = 0; step < 3; ++step)
            {
                feed();
                auto f = busyFrame(scale, angle + 0.01 * step, speed * (1.0 + 0.05 * step));
                f.active = active;
                ASSERT_TRUE(plain.render(f, rings));
                const auto b = pixelsOf(plain.getRenderedPicture());
                for (auto& fast : wide)
                {
                    SCOPED_TRACE(fast->getOutputPath() == Path::four ? "four at a time" : "eight at a time");
                    ASSERT_TRUE(fast->render(f, rings));
                    ASSERT_EQ(fast->hasDisplacement(), active);
                    const auto a = pixelsOf(fast->getRenderedPicture());
                    ASSERT_EQ(a.size(), b.size());
                    size_t differing = 0;
                    for (size_t k = 0; k < a.size(); ++k)
                        differing += a[k] != b[k] ? 1 : 0;
                    ASSERT_EQ(differing, 0u);
                }
            }
        }
}

// The engine's switch onto the plain paths (vector::forcePlain, or BOOMCURL_PLAIN_PATHS at start-up) sends
// the output and the map onto their baseline ways at the next render, whatever was asked, and back when it
// is lifted; a disc rendered so is the same picture as one on the fast paths.
TEST(DiscRenderer, TheEnginesPlainPathSwitchCoversTheDisc)
{
    using Output = DiscRenderer::OutputPath;
    using Map = DiscRenderer::MapPath;
    namespace vector = boomcurl::vector;
    if (!vector::builtWithClones() || !vector::processorHasX86_64_v3())
    {
        GTEST_SKIP() << "no x86-64-v3 here: the disc has its baseline ways only";
    }
    const vector::KeepChoice keep;
    vector::forcePlain(false);
    const auto art = noiseArt();
    DiscRenderer fast(nullptr, 1), switched(nullptr, 1);
    fast.setArt(art);
    switched.setArt(art);
    ASSERT_EQ(switched.getOutputPath(), Output::eight);
    ASSERT_EQ(switched.getMapPath(), Map::four);
    auto rings = fedRings();
    for (const bool plain : {true, false})
        for (const auto& [scale, angle, speed] :
             {std::tuple<float, double, double>{2.0f, 0.1, 0.0}, {1.0f, 0.45, 0.07}, {2.0f, 0.6, 30.0}})
        {
            SCOPED_TRACE(testing::Message() << "plain " << plain << " scale " << scale << " speed " << speed);
            vector::forcePlain(false);
            ASSERT_TRUE(fast.render(busyFrame(scale, angle, speed), rings));
            vector::forcePlain(plain);
            ASSERT_TRUE(switched.render(busyFrame(scale, angle, speed), rings));
            EXPECT_EQ(switched.getOutputPath(), plain ? Output::four : Output::eight);
            EXPECT_EQ(switched.getMapPath(), plain ? Map::plain : Map::four);
            EXPECT_EQ(DiscRenderer::canOutputEight(), !plain);
            ASSERT_EQ(pixelsOf(switched.getRenderedPicture()), pixelsOf(fast.getRenderedPicture()));
        }
}

// Over a backdrop, every rendered picture is what the framework draws when it puts the picture rendered
// without one over the backdrop: with art that is see-through in places inside the ring area too, frame
// after frame (the part outside the ring area is drawn over the backdrop once).
TEST(DiscRenderer, OverABackdropThePictureIsTheRenderDrawnOverIt)
{
    auto art = noiseArt();
    for (int y = 0; y < art.getHeight(); ++y)
        for (int x = 0; x < art.getWidth(); ++x)
            if ((x / 23 + y / 17) % 5 == 0) // see-through patches all over
                art.setPixelAt(x, y, art.getPixelAt(x, y).withAlpha((juce::uint8)(x * 7 % 256)));
    juce::Image under(juce::Image::ARGB, 736, 736, false);
    {
        juce::Random random(3);
        for (int y = 0; y < 736; ++y)
            for (int x = 0; x < 736; ++x)
                under.setPixelAt(x, y, juce::Colour((juce::uint32)random.nextInt() | 0xff000000u));
    }
    // Something see-through in part over the middle of the disc and across the ring area's inner edge.
    juce::Image above(juce::Image::ARGB, 736, 736, true);
    {
        juce::Graphics g(above);
        g.setColour(juce::Colour(0x80c02040));
        g.fillEllipse(248.0f, 248.0f, 240.0f, 240.0f);
        g.setColour(juce::Colour(0xff204080));
        g.drawEllipse(250.0f, 250.0f, 236.0f, 236.0f, 6.0f);
    }
    juce::ThreadPool pool(3);
    DiscRenderer over(&pool, 2), alone(nullptr, 1), covered(&pool, 2);
    over.setArt(art);
    alone.setArt(art);
    covered.setArt(art);
    over.prepare(2.0f);
    over.setBackdrop(under);
    ASSERT_TRUE(over.hasBackdrop());
    EXPECT_FALSE(over.hasOverlay());
    covered.prepare(2.0f);
    covered.setBackdrop(under, above);
    ASSERT_TRUE(covered.hasOverlay());
    auto rings = fedRings();
    for (const auto& [angle, speed] :
         {std::pair<double, double>{0.1, 0.0}, {0.4, 0.9}, {0.7, 4.0}, {0.2, 25.0}})
    {
        SCOPED_TRACE(speed);
        ASSERT_TRUE(over.render(busyFrame(2.0f, angle, speed), rings));
        ASSERT_TRUE(alone.render(busyFrame(2.0f, angle, speed), rings));
        ASSERT_TRUE(over.isRenderedOverBackdrop());
        ASSERT_FALSE(alone.isRenderedOverBackdrop());
        auto expected = under.createCopy();
        {
            juce::Graphics g(expected);
            g.drawImageAt(alone.getRenderedPicture(), 0, 0);
        }
        ASSERT_EQ(pixelsOf(over.getRenderedPicture()), pixelsOf(expected));
        ASSERT_TRUE(covered.render(busyFrame(2.0f, angle, speed), rings));
        {
            juce::Graphics g(expected);
            g.drawImageAt(above, 0, 0);
        }
        ASSERT_EQ(pixelsOf(covered.getRenderedPicture()), pixelsOf(expected)) << "with what lies above";
    }

    // A see-through backdrop is refused; a new size drops the backdrop.
    auto seeThrough = under.createCopy();
    seeThrough.setPixelAt(5, 5, juce::Colours::transparentBlack);
    over.setBackdrop(seeThrough);
    EXPECT_FALSE(over.hasBackdrop());
    over.setBackdrop(under);
    over.prepare(1.0f);
    EXPECT_FALSE(over.hasBackdrop());
    covered.prepare(1.0f);
    EXPECT_FALSE(covered.hasOverlay());
}

TEST(DiscRenderer, ThreadedRenderersTornDownRightAfterRendering)
{
    juce::ThreadPool pool(3);
    const auto art = noiseArt(368);
    auto rings = fedRings(3);
    for (int i = 0; i < 40; ++i)
    {
        auto r = std::make_unique<DiscRenderer>(&pool, 4);
        r->setArt(art);
        r->render(busyFrame(1.0f, 0.01 * i, 0.5 * i), rings);
        r.reset(); // jobs may still be retiring in the pool's threads
    }
    EXPECT_EQ(pool.getNumJobs(), 0);
}

TEST(DiscRenderer, SilenceMakesTheDisplacementFadeWithTheRingsGlide)
{
    DiscRenderer r(nullptr, 1);
    r.setArt(noiseArt(368));
    DiscRenderer::Frame f = busyFrame(1.0f, 0.0, 0.0);
    f.slowLight = 0.0; // no push from the light: only the rings and the twist bend
    // The part of the displacement that the sound makes: against rings that never heard anything.
    DiscRings still;
    r.render(f, still);
    const auto baseline = r.getDisplacementMap();
    const auto soundPart = [&]
    {
        float m = 0.0f;
        for (size_t i = 0; i < baseline.size(); i += 4)
            m = std::max(m, std::abs(r.getDisplacementMap()[i] - baseline[i]) +
                                std::abs(r.getDisplacementMap()[i + 1] - baseline[i + 1]));
        return m;
    };
    // Quiet enough that the rings' soft clip stays linear.
    DiscRings rings;
    auto ring = soundRing(5000, 0.02f);
    for (int i = 0; i < 60; ++i)
    {
        ring->writeIndex = (ring->writeIndex + 800) & DisplayRing::mask;
        rings.feed(*ring, frame, true);
    }
    r.render(f, rings);
    const float loud = soundPart();
    ASSERT_GT(loud, 0.05f);
    for (int i = 0; i < 30; ++i) // half a second of silence
        rings.feed(*ring, frame, false);
    r.render(f, rings);
    const float quiet = soundPart();
    const float expected = loud * (float)std::exp(-9.0 * 30 * frame);
    EXPECT_LT(quiet, expected * 1.5f);
    EXPECT_GT(quiet, expected / 1.5f);
}

TEST(DiscPanel, NoRenderInSilenceAtRestAndThePlainDiscIsDrawn)
{
    Disc disc(nullptr, 1);
    const auto art = noiseArt(368);
    disc.setArt(art);
    auto ring = soundRing(1000);
    // Amount up, no sound: the disc spins, so it renders; back to zero it brakes and stops.
    for (int i = 0; i < 60; ++i)
    {
        disc.feed(*ring, frame, false);
        disc.updateMotion(frame, 40.0);
        EXPECT_TRUE(disc.renderFrame(40.0, 0.0, 1.0f));
    }
    int ticks = 0;
    while (disc.motion.isMoving() && ticks++ < 60 * 30)
    {
        disc.feed(*ring, frame, false);
        disc.updateMotion(frame, 0.0);
        disc.renderFrame(0.0, 0.0, 1.0f);
    }
    ASSERT_FALSE(disc.motion.isMoving());
    // The tick that stopped the disc dropped the rendered picture; then nothing happens.
    EXPECT_FALSE(disc.renderer.isRendered());
    for (int i = 0; i < 10; ++i)
    {
        disc.feed(*ring, frame, false);
        disc.updateMotion(frame, 0.0);
        EXPECT_FALSE(disc.renderFrame(0.0, 0.0, 1.0f));
    }
    EXPECT_EQ(pixelsOf(disc.pictureFor(1.0f)),
              pixelsOf(art.rescaled(184, 184, juce::Graphics::highResamplingQuality)));

    // Sound with amount at zero: still nothing to render.
    for (int i = 0; i < 10; ++i)
    {
        ring->writeIndex = (ring->writeIndex + 800) & DisplayRing::mask;
        disc.feed(*ring, frame, true);
        disc.updateMotion(frame, 0.0);
        EXPECT_FALSE(disc.renderFrame(0.0, 0.0, 1.0f));
    }
}

TEST(DiscPanel, SoundRendersAndReflectionsOffLetThePanelIdle)
{
    Disc disc(nullptr, 1);
    disc.setArt(noiseArt(368));
    disc.setSpinOn(false);
    auto ring = soundRing(1000);
    for (int i = 0; i < 10; ++i)
    {
        ring->writeIndex = (ring->writeIndex + 800) & DisplayRing::mask;
        disc.feed(*ring, frame, true);
        disc.updateMotion(frame, 50.0);
        EXPECT_TRUE(disc.reflectionsActive(50.0));
        EXPECT_TRUE(disc.renderFrame(50.0, 0.0, 1.0f));
        EXPECT_TRUE(disc.renderer.hasDisplacement());
    }
    disc.setReflectionsOn(false);
    for (int i = 0; i < 300; ++i)
    {
        ring->writeIndex = (ring->writeIndex + 800) & DisplayRing::mask;
        disc.feed(*ring, frame, true);
        disc.updateMotion(frame, 50.0);
        disc.renderFrame(50.0, 0.0, 1.0f);
    }
    EXPECT_FALSE(disc.reflectionsActive(50.0));
    EXPECT_FALSE(disc.soundLevelAbove(1e-4f));
    EXPECT_LT(disc.motion.getFastLight(), 0.002f);
    EXPECT_FALSE(disc.renderFrame(50.0, 0.0, 1.0f));
}
