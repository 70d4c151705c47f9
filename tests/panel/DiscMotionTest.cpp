// The disc's spin and its light colours, headless.
#include "funview/DiscMotion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using bchw::DiscMotion;

namespace
{
constexpr double frame = 1.0 / 60.0;

// Holds one amount for the given simulated time, with one update per 1/60 s tick; 2.0 seconds is
// about 120 updates.
void spinFor(DiscMotion& m, double seconds, double amount, bool spinOn = true)
{
    for (double t = 0.0; t < seconds; t += frame)
        m.updateSpin(frame, amount, spinOn);
}

// A square disc print with the given colour at every pixel of the colour table's radius range.
juce::Image flatArt(juce::Colour c)
{
    // The image is created uncleared, so its pixels are undefined until the fill that follows has
    // covered the whole area.
    juce::Image art(juce::Image::ARGB, 736, 736, false);
    art.clear(art.getBounds(), c);
    return art;
}

// A print whose hue turns once around the disc and whose saturation grows outwards.
juce::Image rainbowArt()
{
    juce::Image art(juce::Image::ARGB, 736, 736, false);
    for (int y = 0; y < 736; ++y)
        for (int x = 0; x < 736; ++x)
        {
            // atan2 divided by a full turn gives -0.5 to 0.5, and subtracting the floor below
            // wraps that into the hue range 0 to 1. A pixel straight above the centre gives -0.25,
            // so hue 0.75.
            const double a = std::atan2(y - 368.0, x - 368.0) / juce::MathConstants<double>::twoPi;
            // Halving turns art pixels into the units of a 368-wide disc. Saturation is then 0 up
            // to radius 60, 0.5 at 120 and 1 from 180 outwards.
            const double r = std::hypot(x - 368.0, y - 368.0) / 2.0;
            art.setPixelAt(x, y,
                           juce::Colour::fromHSV((float)(a - std::floor(a)),
                                                 (float)juce::jlimit(0.0, 1.0, (r - 60.0) / 120.0), 1.0f,
                                                 1.0f));
        }
    return art;
}
} // namespace

TEST(DiscSpin, BrakingComesToRestOnAWholeTurnWithoutAJump)
{
    for (const double amount : {8.0, 30.0, 55.0, 100.0})
    {
        SCOPED_TRACE(amount);
        DiscMotion m;
        spinFor(m, 3.3, amount);
        ASSERT_TRUE(m.isMoving());
        double previousTarget = 0.0, previousAngle = 0.0, previousSpeed = 0.0;
        bool sawBraking = false;
        int ticks = 0;
        // The cap of 3600 ticks, one simulated minute, turns a disc that never stops into a failed
        // assertion instead of an endless loop.
        while (m.isMoving() && ticks++ < 60 * 60)
        {
            // Target, angle and speed are read before each update because the tick that stops the
            // disc also resets them. After the loop they hold the last state in motion.
            previousTarget = m.getBrakingTarget();
            previousAngle = m.getDisplayAngle();
            previousSpeed = m.getDisplaySpeed();
            m.updateSpin(frame, 0.0, true);
            sawBraking = sawBraking || m.isBraking();
        }
        ASSERT_FALSE(m.isMoving()) << "the disc never came to rest";
        EXPECT_TRUE(sawBraking);
        // The last step before rest ends on the target, a whole number of turns, at a crawl.
        EXPECT_EQ(previousTarget, std::round(previousTarget));
        EXPECT_LT(previousTarget - previousAngle, 1e-3);
        EXPECT_LT(previousSpeed, 0.06);
        // At rest the angle is exactly 0, not the number of turns made. The print looks the same
        // at any whole turn, so this reset doesn't show.
        EXPECT_EQ(m.getDisplayAngle(), 0.0);
        EXPECT_EQ(m.getTurnAngle(), 0.0);
        EXPECT_EQ(m.getSpeed(), 0.0);
    }
}

TEST(DiscSpin, BrakingDecelerationStaysWithinTheBrakingLaw)
{
    DiscMotion m;
    spinFor(m, 2.0, 40.0);
    m.updateSpin(frame, 0.0, true);
    int ticks = 0;
    // Dropping the amount to 0 need not start the braking on the same tick, so the test waits for
    // it, for at most 600 ticks or 10 seconds.
    while (!m.isBraking() && ticks++ < 600)
        m.updateSpin(frame, 0.0, true);
    ASSERT_TRUE(m.isBraking());
    // While braking the display speed never exceeds the speed from which 0.9 turns/s² stops at the target.
    while (m.isBraking())
    {
        // The distance is taken before the update and the speed after it, so each speed is held
        // against the distance from which that step began.
        const double remaining = m.getBrakingTarget() - m.getDisplayAngle();
        EXPECT_GE(remaining, -1e-9);
        m.updateSpin(frame, 0.0, true);
        if (m.isBraking())
        {
            // This is v = sqrt(2 * a * d) with a = 0.9: half a turn before the target the limit is
            // sqrt(0.9), about 0.95 turns/s. The max keeps a tiny negative distance, which the
            // check above tolerates, from making the root NaN.
            ASSERT_LE(m.getDisplaySpeed(), std::sqrt(1.8 * std::max(remaining, 0.0)) + 1e-9);
        }
    }
}

TEST(DiscSpin, RaisingAmountDuringBrakingEndsItAtOnce)
{
    DiscMotion m;
    spinFor(m, 2.0, 40.0);
    int ticks = 0;
    while (!m.isBraking() && ticks++ < 600)
        m.updateSpin(frame, 0.0, true);
    ASSERT_TRUE(m.isBraking());
    m.updateSpin(frame, 0.0, true);
    ASSERT_TRUE(m.isBraking());
    m.updateSpin(frame, 2.0, true);
    EXPECT_FALSE(m.isBraking());
    EXPECT_TRUE(m.isMoving());
}

TEST(DiscSpin, QuickRaiseAddsAKickOfAtMostSixTurnsDecayingWith1_4Seconds)
{
    DiscMotion m;
    // This tick at amount 0 comes first so that the next one is a rise from 0 to 100.
    m.updateSpin(frame, 0.0, true);
    m.updateSpin(frame, 100.0, true); // 0 to 100 in one frame: rise 1, kick 4
    // The kick already decays within the tick that adds it, so 4 reads as about 3.953.
    EXPECT_NEAR(m.getKick(), 4.0 * std::exp(-frame / 1.4), 1e-9);
    const double k0 = m.getKick();
    // 1.4 seconds are 84 ticks. Ending half a frame early puts the loop's limit between two ticks,
    // so rounding in the summed time can't add or drop one. One time constant then leaves 1/e of
    // the kick, about 1.45.
    spinFor(m, 1.4 - frame / 2, 100.0);
    EXPECT_NEAR(m.getKick(), k0 * std::exp(-1.0), 0.01);

    // Wiggling fast keeps adding, but never beyond 6.
    DiscMotion w;
    double maxKick = 0.0;
    for (int i = 0; i < 40; ++i)
    {
        w.updateSpin(frame, i % 2 == 0 ? 100.0 : 0.0, true);
        maxKick = std::max(maxKick, w.getKick());
    }
    EXPECT_LE(maxKick, 6.0);
    EXPECT_GT(maxKick, 5.5);

    // The kick rides on top of the drive: the speed overshoots the drive speed, then settles back.
    DiscMotion s;
    s.updateSpin(frame, 0.0, true);
    double peak = 0.0;
    for (double t = 0.0; t < 3.0; t += frame)
    {
        s.updateSpin(frame, 60.0, true);
        peak = std::max(peak, s.getSpeed());
    }
    // The drive speed for amount 60 is (e^(60/20) - 1) * 0.0475, about 0.907 turns/s.
    const double drive = (std::exp(3.0) - 1.0) * 0.0475;
    EXPECT_GT(peak, drive + 0.5);
    EXPECT_LT(peak, drive + 6.0);
    // 15 seconds are more than ten time constants of the kick, which leaves about 0.00002 of it,
    // so only the drive speed remains.
    spinFor(s, 15.0, 60.0);
    EXPECT_NEAR(s.getSpeed(), drive, 0.01);
}

TEST(DiscSpin, AtFullAmountTheDisplaySpeedStaysSlowWhileTheTrueSpeedNearsSeven)
{
    DiscMotion m;
    spinFor(m, 3.0, 100.0);
    for (double t = 0.0; t < 12.0; t += frame)
    {
        m.updateSpin(frame, 100.0, true);
        ASSERT_LT(m.getDisplaySpeed(), 0.175) << "at " << t;
    }
    // At amount 100 the exponent is 5, which gives about 7.002 turns/s. The display speed checked
    // in the loop is a separate value, held under 0.175 turns/s.
    EXPECT_NEAR(m.getSpeed(), (std::exp(5.0) - 1.0) * 0.0475, 0.01);
    EXPECT_GT(m.getSpeed(), 6.9);
}

TEST(DiscSpin, SpinOffResetsAtOnceAndNonFiniteInputIsHarmless)
{
    DiscMotion m;
    spinFor(m, 2.0, 70.0);
    ASSERT_TRUE(m.isMoving());
    // The amount stays at 70, so the reset can only come from the spin switch.
    m.updateSpin(frame, 70.0, false);
    EXPECT_FALSE(m.isMoving());
    EXPECT_EQ(m.getKick(), 0.0);
    EXPECT_EQ(m.getBlend(), 0.0);

    DiscMotion n;
    // Both calls go to the same object, so a NaN kept from the first would still show in the
    // checks after the second.
    n.updateSpin(std::nan(""), std::nan(""), true);
    n.updateSpin(1e300, std::numeric_limits<double>::infinity(), true);
    EXPECT_TRUE(std::isfinite(n.getDisplayAngle()));
    EXPECT_TRUE(std::isfinite(n.getSpeed()));
}

TEST(DiscColours, GreyPrintGivesWhiteLightsAndTintStaysZeroBelowFourPercent)
{
    DiscMotion m;
    const auto grey = flatArt(juce::Colour(0xff808080));
    for (int i = 0; i < 120; ++i)
        m.updateColours(frame, 3.9, grey);
    EXPECT_EQ(m.getTint(), 0.0f);
    for (int i = 0; i < DiscMotion::lightCount; ++i)
    {
        const auto c = m.getLightColour(i);
        EXPECT_EQ(c.getSaturation(), 0.0f) << i;
        EXPECT_EQ(c.getARGB(), 0xffffffffu) << i;
    }
    // The same object goes on from tint 0, so these two seconds show the tint rising once the
    // amount is past the threshold.
    for (int i = 0; i < 120; ++i)
        m.updateColours(frame, 50.0, grey);
    EXPECT_GT(m.getTint(), 0.3f);
    EXPECT_LE(m.getTint(), 0.9f);
}

TEST(DiscColours, WithoutArtTheTableAndTheLightsStayWhite)
{
    DiscMotion m;
    // Until the first colour update a light is transparent black, which differs from the opaque
    // white it takes without art.
    EXPECT_EQ(m.getLightColour(0), juce::Colours::transparentBlack);
    for (int i = 0; i < 60; ++i)
    {
        m.updateSpin(frame, 80.0, true);
        m.updateColours(frame, 80.0, juce::Image());
    }
    for (float v : m.getColourTable())
        ASSERT_EQ(v, 1.0f);
    for (int i = 0; i < DiscMotion::lightCount; ++i)
        EXPECT_EQ(m.getLightColour(i).getARGB(), 0xffffffffu) << i;
}

TEST(DiscColours, LightsTakeTheHueOfThePrintFacingThem)
{
    const auto art = rainbowArt();
    const auto table = DiscMotion::buildColourTable(art);
    ASSERT_EQ(table.size(), (size_t)256 * 22 * 3);

    DiscMotion m;
    m.updateColours(frame, 100.0, art); // at rest, colour phase 0: the first update takes the target
    const double twoPi = juce::MathConstants<double>::twoPi;
    // These are the directions from the disc's centre to the meter and to the lamp, in turns:
    // about 0.118 and -0.082. The rainbow print has hue equal to direction, so they're also the
    // expected hues, the lamp's wrapping to 0.918.
    const double meter = std::atan2(224.5, 244.0) / twoPi, lamp = std::atan2(-214.0, 376.0) / twoPi;
    const auto hueDistance = [](double a, double b)
    {
        // Hue is circular, so the shorter way round counts: 0.98 and 0.01 are 0.03 apart, not
        // 0.97.
        const double d = std::abs(a - b);
        return std::min(d, 1.0 - d);
    };
    for (int i = 0; i < DiscMotion::lightCount; ++i)
    {
        const auto c = m.getLightColour(i);
        const double expected = (i == DiscMotion::lampLight ? lamp : meter) + 1.0;
        EXPECT_LT(hueDistance(c.getHue(), expected - std::floor(expected)), 0.03) << i;
        EXPECT_EQ(c.getBrightness(), 1.0f);
        EXPECT_EQ(c.getAlpha(), 255);
        // Saturation grows with the print's saturation (columns from the inside out), never above 0.75.
        EXPECT_LE(c.getSaturation(), 0.76f);
        EXPECT_GT(c.getSaturation(), 0.25f);
    }
    EXPECT_LT(m.getLightColour(0).getSaturation(), m.getLightColour(21).getSaturation());

    // Turning the disc moves the colour phase by 0.4 of the turn; the lights glide, never jump.
    const auto before = m.getLightColour(5);
    // The spin is updated before the colours on each tick, so the colours see that tick's turn.
    for (int i = 0; i < 30; ++i)
    {
        m.updateSpin(frame, 100.0, true);
        m.updateColours(frame, 100.0, art);
    }
    EXPECT_GT(m.getColourPhase(), 0.0);
    const auto after = m.getLightColour(5);
    EXPECT_NE(before.getARGB(), after.getARGB());
}

TEST(DiscColours, TheCommittedDiscGivesTheMeterRealColours)
{
    // A file that can't be loaded gives a null image of width 0, and the size assertions then end
    // the test before the art is used.
    const auto art = juce::ImageFileFormat::loadFrom(juce::File(BOOMCURL_ART_DIR).getChildFile("disc.png"));
    ASSERT_EQ(art.getWidth(), 736);
    ASSERT_EQ(art.getHeight(), 736);
    // Around the disc the lights pass through the spectrum's sectors: many hues, clearly saturated.
    DiscMotion m;
    // Hues are collected as twelfths of the colour circle, so 0.55 falls into sector 6. Lights of
    // saturation 0.3 or less are left out, since the hue of a near-grey says little.
    std::set<int> hues;
    float mostSaturated = 0.0f;
    // The lights face the print from fixed directions, so the disc has to turn to bring other hues
    // past them. At amount 20 the drive alone is about 0.082 turns/s, or 1.6 turns in these 20
    // seconds.
    for (double t = 0.0; t < 20.0; t += frame)
    {
        m.updateSpin(frame, 20.0, true);
        m.updateColours(frame, 20.0, art);
        for (int i = 0; i < DiscMotion::lightCount; ++i)
        {
            const auto c = m.getLightColour(i);
            if (c.getSaturation() > 0.3f)
                hues.insert((int)(c.getHue() * 12.0f));
            mostSaturated = std::max(mostSaturated, c.getSaturation());
        }
    }
    EXPECT_GT(mostSaturated, 0.5f);
    // Six of the twelve sectors means that the lights covered at least half of the colour circle
    // during the run.
    EXPECT_GE(hues.size(), 6u);
}
