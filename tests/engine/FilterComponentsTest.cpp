// The low-latency splitter, the tone filter and the alignment delay.
#include "engine/AlignmentDelay.h"
#include "engine/LowLatencySplitter.h"
#include "engine/ToneFilter.h"
#include "engine/WholeSampleDelay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace boomcurl;

namespace
{
// Steady-state gain of a filter at a frequency, measured with a sine after it has settled.
template <typename Fn>
double measuredGain(double rate, double hz, Fn&& filter)
{
    // One second of signal, of which the first half only lets the filter settle. The frequency
    // must be above 0, or the input energy is zero and the ratio is not a number.
    const int n = (int)rate, settle = n / 2;
    double inEnergy = 0.0, outEnergy = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const auto x = (float)std::sin(2.0 * M_PI * hz * i / rate);
        // Called once per sample, during settling too, because the filter carries state from one
        // sample to the next.
        const auto y = filter(x);
        if (i >= settle)
        {
            inEnergy += (double)x * x;
            outEnergy += (double)y * y;
        }
    }
    // The root turns the energy ratio into an amplitude ratio: half the energy is a gain of 0.707.
    return std::sqrt(outEnergy / inEnergy);
}
} // namespace

TEST(LowLatencySplitter, EighthOrderButterworthAtTheSplit)
{
    for (double rate : {44100.0, 48000.0})
        for (double split : {50.0, 100.0, 200.0})
        {
            SCOPED_TRACE(std::to_string(rate) + " Hz, split " + std::to_string(split));
            LowLatencySplitter s;
            s.prepare(rate, split);
            float low = 0, high = 0;
            // Both lambdas drive the same splitter one sample at a time and differ only in the
            // band they return, hence the reset between measurements.
            const auto lowPass = [&](float x)
            {
                s.process(&x, &low, &high, 1);
                return low;
            };
            const auto highPass = [&](float x)
            {
                s.process(&x, &low, &high, 1);
                return high;
            };

            // At the split both bands have the same gain, 0.707 or about -3 dB.
            EXPECT_NEAR(measuredGain(rate, split, lowPass), std::sqrt(0.5), 0.01);
            s.reset();
            EXPECT_NEAR(measuredGain(rate, split, highPass), std::sqrt(0.5), 0.01);
            s.reset();
            // An octave away: 1/sqrt(1 + 2^16), about -48 dB.
            EXPECT_NEAR(20 * std::log10(measuredGain(rate, 2 * split, lowPass)), -48.2, 0.5);
        }
}

TEST(LowLatencySplitter, GlidesByLn4PerQuarterSecond)
{
    const double rate = 48000.0;
    // 10 ms per block at 48 kHz, so the number of blocks counts the glide time in hundredths of a
    // second.
    const int subBlock = 480;
    LowLatencySplitter s;
    s.prepare(rate, 50.0);
    s.setTargetFrequency(200.0);
    // Silence will do as input, since only the frequency is observed.
    std::vector<float> x((size_t)subBlock, 0.0f), low(x.size()), high(x.size());

    int blocks = 0;
    // The limit of 1000 blocks ends the loop if the glide never arrives.
    while (s.getCurrentFrequency() < 200.0 - 1e-9 && blocks < 1000)
    {
        s.process(x.data(), low.data(), high.data(), subBlock);
        ++blocks;
        if (blocks == 12) // 0.12 s: ln 4 · 0.12/0.25 of the way
        {
            // The glide is even in the logarithm of the frequency: after 12 blocks it is at 50 ·
            // 4^0.48, about 97.3 Hz, where a glide even in Hz would be at 122.
            EXPECT_NEAR(std::log(s.getCurrentFrequency() / 50.0), std::log(4.0) * 0.12 / 0.25, 1e-9);
        }
    }
    // From 50 to 200 Hz is a factor of 4, exactly one quarter second's worth.
    EXPECT_EQ(blocks, 25); // 0.25 s
    EXPECT_DOUBLE_EQ(s.getCurrentFrequency(), 200.0);
}

TEST(ToneFilter, CapAndResponse)
{
    ToneFilter tone;
    EXPECT_TRUE(tone.setFrequency(16000.0, 32000.0));
    // The cap is 0.45 of the sample rate: 0.45 · 32000 = 14400. At 48000 it would be 21600, so the
    // 8800 used below is not limited.
    EXPECT_DOUBLE_EQ(tone.getFrequency(), 14400.0);
    EXPECT_FALSE(tone.setFrequency(16000.0, 32000.0)) << "unchanged frequency keeps the coefficients";
    EXPECT_TRUE(tone.setFrequency(8800.0, 48000.0));
    EXPECT_NEAR(measuredGain(48000.0, 8800.0, [&](float x) { return tone.process(0, x); }), std::sqrt(0.5),
                0.01);
    tone.reset();
    // Far below the cutoff the tone must pass almost unchanged, within 0.001.
    EXPECT_NEAR(measuredGain(48000.0, 100.0, [&](float x) { return tone.process(1, x); }), 1.0, 1e-3);
}

TEST(AlignmentDelay, DelaysAnImpulseExactly)
{
    for (int delay : {0, 1, 7, 5120})
    {
        AlignmentDelay line;
        line.prepare(delay);
        // Stays -1 if the impulse never comes out. Otherwise it holds the last match, so a repeat
        // within the ten extra samples fails the test as well.
        int found = -1;
        for (int i = 0; i < delay + 10; ++i)
            if (line.process(i == 0 ? 1.0f : 0.0f) == 1.0f)
                found = i;
        EXPECT_EQ(found, delay);
    }
}

// The block version of the delay is copying only: exactly the per-sample outputs and state, for delays
// shorter and longer than the blocks, blocks that wrap the ring, and blocks mixed with single samples.
TEST(AlignmentDelay, BlockEqualsPerSample)
{
    const int blocks[] = {1, 3, 64, 100, 7, 512, 2};
    for (int delay : {0, 1, 5, 64, 300})
    {
        SCOPED_TRACE("delay " + std::to_string(delay));
        AlignmentDelay perSample, block;
        perSample.prepare(delay);
        block.prepare(delay);
        float next = 1.0f;
        for (int round = 0; round < 3; ++round)
            for (int n : blocks)
            {
                std::vector<float> in((size_t)n), out((size_t)n);
                for (auto& v : in)
                    v = next++;
                block.process(in.data(), out.data(), n);
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(out[(size_t)i], perSample.process(in[(size_t)i]))
                        << "block of " << n << ", " << i;
                // and a single sample through the per-sample call of the block-run line
                ASSERT_EQ(block.process(next), perSample.process(next));
                ++next;
            }
    }
}

// Both channels through the fractional delay in one loop give exactly what each gives on its own, over
// several blocks (the state carries over), for fractions below and above 1.
TEST(WholeSampleDelay, StereoEqualsEachChannelAlone)
{
    for (float latency : {33.25f, 41.6f, 7.9f})
    {
        SCOPED_TRACE("latency " + std::to_string(latency));
        WholeSampleDelay stereo, left, right;
        for (auto* d : {&stereo, &left, &right})
        {
            d->setLatency(latency);
            d->prepare(64);
        }
        ASSERT_GT(stereo.getFraction(), 0.0f);
        float phase = 0.0f;
        for (int n : {64, 1, 17, 64})
        {
            std::vector<float> a((size_t)n), b((size_t)n);
            for (int i = 0; i < n; ++i, phase += 1.0f)
            {
                a[(size_t)i] = std::sin(0.3f * phase);
                b[(size_t)i] = i % 5 == 0 ? 1.0f : -0.25f;
            }
            auto a1 = a, b1 = b;
            float* both[2] = {a.data(), b.data()};
            stereo.process(both, 2, n);
            float* one[1] = {a1.data()};
            left.process(one, 1, n);
            one[0] = b1.data();
            right.process(one, 1, n);
            for (int i = 0; i < n; ++i)
            {
                ASSERT_EQ(a[(size_t)i], a1[(size_t)i]) << i;
                ASSERT_EQ(b[(size_t)i], b1[(size_t)i]) << i;
            }
        }
    }
}
