// The sound rings against a synthetic display ring, and the height field made from them.
#include "funview/DiscRings.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>

using bchw::DiscRings;
using boomcurl::DisplayRing;

namespace
{
constexpr double rate = 48000.0;
// Trigger square wave, rising where (k - phase) % period == 0; the period divides the ring's length.
constexpr std::int64_t period = 512;
constexpr std::int64_t phase = 77;

std::unique_ptr<DisplayRing> makeRing(std::uint32_t writeIndex)
{
    auto ring = std::make_unique<DisplayRing>();
    ring->writeIndex = writeIndex;
    ring->sampleRate = (float)rate;
    for (std::uint32_t k = 0; k < DisplayRing::size; ++k)
    {
        // Two lanes of scattered values with both signs, the trigger a square wave.
        ring->lanes[0][k] = (float)((std::int64_t)((k * 7919u) % 2001u) - 1000) / 1000.0f;
        ring->lanes[1][k] = (float)((std::int64_t)((k * 104729u) % 1999u) - 999) / 2000.0f;
        ring->lanes[2][k] =
            (((std::int64_t)k - phase) % period + period) % period < period / 2 ? 0.5f : -0.5f;
    }
    return ring;
}

std::uint32_t wrapped(std::int64_t position)
{
    return (std::uint32_t)((position % 65536 + 65536) % 65536);
}
} // namespace

TEST(DiscFeed, SnapshotsStartAtARisingZeroCrossingAndKeepEachBinsLargestSample)
{
    // A write index near the start, so the windows reach back across the wrap.
    for (const std::uint32_t writeIndex : {3000u, 40000u})
    {
        SCOPED_TRACE(writeIndex);
        auto ring = makeRing(writeIndex);
        DiscRings rings;
        rings.feed(*ring, 1.0 / 60.0, true);
        for (int i = 0; i < DiscRings::count; ++i)
        {
            SCOPED_TRACE(i);
            const auto& r = rings.getRing(i);
            const bool inner = i < DiscRings::innerCount;
            const std::int64_t length = inner ? 2880 : 1440; // 0.06 s and 0.03 s at 48 kHz
            const std::int64_t delay = std::lround(r.index * 0.028 * rate);
            const std::int64_t start = (std::int64_t)writeIndex - length - delay;
            // The square wave rises at every position congruent to the phase: the nearest one at or
            // before the start (always within the 0.0427 s look-back here).
            const std::int64_t trigger = start - (((start - phase) % period) + period) % period;
            const float* lane = ring->lanes[inner ? 0 : 1];
            std::array<float, 256> raw{};
            for (int j = 0; j < 256; ++j)
            {
                float best = 0.0f;
                for (std::int64_t s = length * j / 256; s < length * (j + 1) / 256; ++s)
                {
                    const float v = lane[wrapped(trigger + s)];
                    if (std::abs(v) > std::abs(best))
                        best = v;
                }
                raw[(size_t)j] = best;
            }
            for (int j = 0; j < 238; ++j)
                ASSERT_EQ(r.snapshot[(size_t)j], raw[(size_t)j]) << "bin " << j;
            // The closure: the last 18 bins are drawn towards bin 0, the last one most.
            for (int k = 238; k < 256; ++k)
            {
                const float f = (k - 238) / 18.0f;
                ASSERT_FLOAT_EQ(r.snapshot[(size_t)k], raw[(size_t)k] + (raw[0] - raw[(size_t)k]) * f * f)
                    << k;
            }
            // The shown waveform glides by 1 - e^(-9 dt).
            const float h = (float)(1.0 - std::exp(-9.0 / 60.0));
            EXPECT_NEAR(r.shown[10], r.snapshot[10] * h, 1e-6f);
        }
    }
}

TEST(DiscFeed, EnergyIsTheRecentOutputLevelAndSilenceGivesZero)
{
    auto ring = makeRing(20000);
    for (std::int64_t k = 20000 - 374; k < 20000; ++k)
    {
        ring->lanes[0][k] = 0.25f;
        ring->lanes[1][k] = 0.25f;
    }
    ring->lanes[0][20000 - 375] = std::numeric_limits<float>::infinity(); // outside the window
    DiscRings rings;
    rings.feed(*ring, 1.0 / 60.0, true);
    EXPECT_NEAR(rings.getEnergy(), 1.2f, 1e-5f);
    EXPECT_TRUE(rings.anyLevelAbove(0.01f));

    // A non-finite sample in the window is skipped.
    ring->lanes[1][20000 - 3] = std::numeric_limits<float>::quiet_NaN();
    rings.feed(*ring, 1.0 / 60.0, true);
    EXPECT_NEAR(rings.getEnergy(), 1.2f, 1e-5f);

    DiscRings silent;
    silent.feed(*ring, 1.0 / 60.0, false);
    EXPECT_EQ(silent.getEnergy(), 0.0f);
    for (int i = 0; i < DiscRings::count; ++i)
        for (float v : silent.getRing(i).snapshot)
            ASSERT_EQ(v, 0.0f);
    EXPECT_FALSE(silent.anyLevelAbove(0.0f));
}

TEST(DiscFeed, HostileRingValuesStayFinite)
{
    auto ring = makeRing(123);
    ring->sampleRate = std::numeric_limits<float>::quiet_NaN();
    for (std::uint32_t k = 0; k < DisplayRing::size; k += 3)
        ring->lanes[k % 2][k] = std::numeric_limits<float>::infinity();
    DiscRings rings;
    rings.feed(*ring, std::numeric_limits<double>::infinity(), true);
    rings.buildHeightField();
    EXPECT_TRUE(std::isfinite(rings.getEnergy()));
    for (int k = 0; k < 64 * 256 * 2; ++k)
        ASSERT_TRUE(std::isfinite(rings.getHeightTable()[k]));
}

TEST(DiscFeed, ABinWhoseLargestSampleIsNotFiniteShowsNothing)
{
    // Ring 0 (inner, no delay) at 48 kHz: 2880 samples in 256 bins, from the rising edge at or before its
    // start; bin 5 covers its samples 56..67.
    constexpr std::uint32_t writeIndex = 40000;
    const std::int64_t start = (std::int64_t)writeIndex - 2880;
    const std::int64_t trigger = start - (((start - phase) % period) + period) % period;
    for (const float hostile :
         {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
          std::numeric_limits<float>::quiet_NaN()})
    {
        SCOPED_TRACE(hostile);
        auto ring = makeRing(writeIndex);
        DiscRings plain;
        plain.feed(*ring, 1.0 / 60.0, true);
        ring->lanes[0][wrapped(trigger + 60)] = hostile;
        DiscRings rings;
        rings.feed(*ring, 1.0 / 60.0, true);
        const auto& r = rings.getRing(0);
        ASSERT_NE(plain.getRing(0).snapshot[5], 0.0f);
        EXPECT_EQ(r.snapshot[5], 0.0f);
        EXPECT_EQ(r.snapshot[4], plain.getRing(0).snapshot[4]);
        EXPECT_EQ(r.snapshot[6], plain.getRing(0).snapshot[6]);
        EXPECT_TRUE(std::isfinite(r.level));
    }
}

TEST(DiscFeed, AnAbsurdSampleRateIsHeldToAMillion)
{
    // A rate far beyond any real one feeds exactly like the highest the feed accepts.
    auto ring = makeRing(50000);
    ring->sampleRate = 1.0e6f;
    DiscRings highest;
    highest.feed(*ring, 1.0 / 60.0, true);
    for (const float absurd : {1.0e30f, std::numeric_limits<float>::max()})
    {
        SCOPED_TRACE(absurd);
        ring->sampleRate = absurd;
        DiscRings rings;
        rings.feed(*ring, 1.0 / 60.0, true);
        EXPECT_EQ(rings.getEnergy(), highest.getEnergy());
        for (int i = 0; i < DiscRings::count; ++i)
            for (int k = 0; k < DiscRings::bins; ++k)
                ASSERT_EQ(rings.getRing(i).snapshot[(size_t)k], highest.getRing(i).snapshot[(size_t)k])
                    << "ring " << i << " bin " << k;
    }
    // The lowest accepted rate holds below it.
    ring->sampleRate = 8000.0f;
    DiscRings lowest;
    lowest.feed(*ring, 1.0 / 60.0, true);
    ring->sampleRate = 1.0e-30f;
    DiscRings tiny;
    tiny.feed(*ring, 1.0 / 60.0, true);
    for (int k = 0; k < DiscRings::bins; ++k)
        ASSERT_EQ(tiny.getRing(21).snapshot[(size_t)k], lowest.getRing(21).snapshot[(size_t)k]);
}

TEST(DiscHeightField, RowWeightsSumToOneAndTheSlopeIsTheDifferenceOfTheNeighbouringRows)
{
    DiscRings rings;
    for (int b = 0; b < DiscRings::rows; ++b)
    {
        float sum = 0.0f;
        for (int i = 0; i < DiscRings::count; ++i)
            sum += rings.rowWeight(b, i);
        EXPECT_NEAR(sum, 1.0f, 1e-5f);
    }
    auto ring = makeRing(30000);
    for (int i = 0; i < 30; ++i)
        rings.feed(*ring, 1.0 / 60.0, true);
    rings.buildHeightField();
    const float* t = rings.getHeightTable();
    for (int b = 0; b < DiscRings::rows; ++b)
        for (int k = 0; k < DiscRings::bins; k += 17)
        {
            const float above = t[(std::min(b + 1, 63) * 256 + k) * 2];
            const float below = t[(std::max(b - 1, 0) * 256 + k) * 2];
            ASSERT_EQ(t[(b * 256 + k) * 2 + 1], above - below);
            ASSERT_LE(std::abs(t[(b * 256 + k) * 2]), 42.0f);
        }
    // A single ring's shape shows most at rows near its radius.
    bool any = false;
    for (int k = 0; k < 256; ++k)
        any = any || t[(20 * 256 + k) * 2] != 0.0f;
    EXPECT_TRUE(any);
}

TEST(DiscFeed, EveryRingReadsInsideTheRingsHistoryAtEveryRate)
{
    // Each sample holds its age, negated (the newest, just before the write index, is 1): a bin keeps its
    // largest magnitude, its oldest sample. The trigger lane has one rising edge, where the oldest sample
    // meets the newest: only a look-back reaching beyond the history could find it.
    constexpr std::uint32_t writeIndex = 1000;
    auto ring = std::make_unique<DisplayRing>();
    ring->writeIndex = writeIndex;
    for (std::uint32_t k = 0; k < DisplayRing::size; ++k)
    {
        const float age = (float)(wrapped((std::int64_t)writeIndex - (std::int64_t)k - 1) + 1);
        ring->lanes[0][k] = ring->lanes[1][k] = -age;
        ring->lanes[2][k] = 1.0f;
    }
    ring->lanes[2][writeIndex - 1] = -1.0f;

    // Each kind of ring steps back 28 ms per ring while its outermost ring's reach fits; where it does not,
    // the kind closes up evenly: its outermost ring then reaches the room left in the history by its window
    // and the trigger's look-back, and the other kind keeps its own step.
    constexpr double full = 0.028;
    const auto closedUp = [](std::int64_t room, int steps, double rate)
    { return (double)room / (steps * rate); };
    struct Kind
    {
        std::int64_t length; // the window, in samples
        double step;         // seconds between neighbouring rings
    };
    struct Row
    {
        double rate;
        Kind inner, outer;
    };
    const Row rows[] = {
        {8000.0, {480, full}, {240, full}},
        {11025.0, {662, full}, {331, full}},
        {22050.0, {1323, full}, {662, full}},
        {32000.0, {1920, full}, {960, full}},
        {44100.0, {2646, full}, {1323, full}},
        {48000.0, {2880, full}, {1440, full}},
        {88200.0, {5292, full}, {2646, full}},
        {96000.0, {5760, full}, {2880, full}},
        {132000.0, {7920, full}, {3960, full}},
        {133000.0, {7980, full}, {3990, closedUp(51771, 14, 133000.0)}},
        {176400.0, {10584, full}, {5292, closedUp(48616, 14, 176400.0)}},
        {192000.0, {11520, full}, {5760, closedUp(47482, 14, 192000.0)}},
        // The inner window is held to 16384 samples.
        {352800.0, {16384, closedUp(29991, 6, 352800.0)}, {10584, closedUp(35791, 14, 352800.0)}},
        {384000.0, {16384, closedUp(28659, 6, 384000.0)}, {11520, closedUp(33523, 14, 384000.0)}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.rate);
        ring->sampleRate = (float)row.rate;
        DiscRings rings;
        rings.feed(*ring, 1.0 / 60.0, true);
        std::int64_t previousOldest = 0;
        for (int i = 0; i < DiscRings::count; ++i)
        {
            SCOPED_TRACE(i);
            const auto& r = rings.getRing(i);
            const auto age = [&](int bin) { return (std::int64_t)-r.snapshot[(size_t)bin]; };
            if (r.index == 0)
                previousOldest = 0;
            // Inside the history, older than the ring inside it, and running forward in time.
            EXPECT_LE(age(0), DiscRings::history);
            EXPECT_GT(age(0), previousOldest);
            previousOldest = age(0);
            for (int j = 1; j < 238; ++j)
                ASSERT_LE(age(j), age(j - 1)) << "bin " << j;
            EXPECT_GT(age(0), age(237));
            EXPECT_GE(age(237), 1);
            // Each ring starts its window and its kind's step per ring before the write position, the
            // lengths rounded from the exact times (661.5 samples make 662).
            const auto& kind = r.kind == 0 ? row.inner : row.outer;
            EXPECT_EQ(age(0), kind.length + std::lround(r.index * kind.step * row.rate));
        }
    }
}
