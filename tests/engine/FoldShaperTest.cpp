// The wavefolder, the wet-gain compensation and the peak compressor: values worked out by hand and the
// shapes of their curves, measured.
#include "engine/FoldShaper.h"
#include "engine/FoldChain.h"
#include "engine/PeakCompressor.h"
#include "engine/VectorClones.h"
#include "engine/WetGain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <vector>

using namespace boomcurl;

namespace
{
bool vectorPathsExist()
{
    return vector::processorHasX86_64_v3() && vector::builtWithClones();
}

// Uniform values in [0, 1), the same on every platform.
struct Uniform
{
    unsigned state;
    float operator()() noexcept
    {
        state = state * 1664525u + 1013904223u;
        return (float)(state >> 8) / (float)(1u << 24);
    }
};
} // namespace

TEST(FoldShaper, TransferCases)
{
    struct Row
    {
        const char* what;
        float depth, foldCount;
        bool bipolar;
        float x, expected, tolerance;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Row table[] = {
        {"unipolar, zero depth: linear", 0.0f, 9.0f, false, 0.1f, 0.1f * 1.156f * 0.0625f, 1e-7f},
        {"unipolar, zero depth: linear, negative", 0.0f, 9.0f, false, -0.5f, -0.5f * 1.156f * 0.0625f, 1e-7f},
        {"unipolar, full depth: jumps to 1 above 1e-4", 1.0f, 9.0f, false, 1.1e-4f, 1.0f, 2e-3f},
        {"unipolar, full depth: and to -1", 1.0f, 9.0f, false, -1.1e-4f, -1.0f, 2e-3f},
        {"unipolar: 1e-4 and below is silence", 1.0f, 9.0f, false, 1e-4f, 0.0f, 0.0f},
        {"unipolar: not a number", 1.0f, 9.0f, false, nan, 0.0f, 0.0f},
        {"unipolar: first breakpoint", 1.0f, 9.0f, false, 0.15f / 1.156f, 0.0f, 1e-6f},
        {"unipolar: at the drive limit", 1.0f, 9.0f, false, 1.0f / 1.156f + 1e-3f, 0.0f, 0.0f},
        {"bipolar: silence stays exactly silent", 0.5f, 9.0f, true, 0.0f, 0.0f, 0.0f},
        {"bipolar: silence, full depth", 1.0f, 12.0f, true, 0.0f, 0.0f, 0.0f},
        {"bipolar: huge", 1.0f, 9.0f, true, 1e30f, 0.0f, 0.0f},
        {"bipolar: infinite", 1.0f, 9.0f, true, -inf, 0.0f, 0.0f},
        {"bipolar: not a number", 1.0f, 9.0f, true, nan, 0.0f, 0.0f},
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE(row.what);
        FoldShaper f;
        f.setDepth(row.depth);
        f.configure(row.foldCount, 1.0f, row.bipolar);
        const float y = f.process(row.x);
        if (row.tolerance == 0.0f)
            EXPECT_EQ(y, row.expected);
        else
            EXPECT_NEAR(y, row.expected, row.tolerance);
    }
}

// The block transfer is computed differently (in vectorised passes on the plain path, eight samples at a
// time with AVX2 on the vector path); on both paths it must give exactly the per-sample values, signs of
// zero included, over both modes, the linear stretch, folds, drive limits and bad input.
TEST(FoldShaper, BlockTransferEqualsPerSampleTransfer)
{
    const vector::KeepChoice keep;
    std::vector<float> input;
    Uniform next{12345u};
    for (int i = 0; i < 3000; ++i)
    {
        const float u = next() * 2.0f - 1.0f;
        input.push_back(u * std::pow(10.0f, next() * 4.0f - 2.0f)); // 0.01 .. 100 full scale, both signs
    }
    for (float special :
         {0.0f, -0.0f, 1e-4f, -1e-4f, 1.0001e-4f, 1e29f, -1e31f, std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
        input.push_back(special);

    for (float tiny : {1e-39f, -3e-42f, 1.2e-38f}) // denormal-sized: silence
        input.push_back(tiny);

    const bool bothPaths = vectorPathsExist();
    for (const bool plain : {true, false})
    {
        if (!plain && !bothPaths)
        {
            std::cout << "only the plain path exists here" << std::endl;
            continue;
        }
        vector::forcePlain(plain);
        SCOPED_TRACE(plain ? "plain path" : "vector path");
        for (bool bipolar : {false, true})
            for (float depth : {0.0f, 0.3f, 0.9999f, 1.0f})
                for (float folds : {1.0f, 4.5f, 9.0f, 10.0f, 12.0f, 21.0f})
                    for (float drive : {1.0f, 3.7f, 40.0f})
                    {
                        FoldShaper f;
                        f.setDepth(depth);
                        f.configure(folds, drive, bipolar);
                        auto block = input;
                        f.processBlock(block.data(), (int)block.size());
                        for (size_t i = 0; i < input.size(); ++i)
                        {
                            const float expected = f.process(input[i]);
                            ASSERT_EQ(std::signbit(block[i]), std::signbit(expected)) << input[i];
                            ASSERT_EQ(block[i], expected)
                                << "x " << input[i] << " bipolar " << bipolar << " depth " << depth
                                << " folds " << folds << " drive " << drive;
                        }
                    }
    }
}

TEST(FoldShaper, CurveBuilding)
{
    FoldShaper f;
    f.setDepth(1.0f);

    f.configure(9.0f, 1.0f, false); // the fixed nine-segment list
    ASSERT_EQ(f.getNumPoints(), 10);
    EXPECT_FLOAT_EQ(f.getPoint(4), 0.45f);
    EXPECT_FLOAT_EQ(f.curve(0.5f), 0.5f); // halfway down the centre segment

    f.configure(11.0f, 1.0f, false); // odd: equal steps
    ASSERT_EQ(f.getNumPoints(), 12);
    EXPECT_NEAR(f.getPoint(3), 3.0f / 11.0f, 1e-6f);

    f.configure(12.0f, 1.0f, true); // bipolar above 9: nine segments over a wider range
    EXPECT_EQ(f.getNumPoints(), 10);
    EXPECT_FLOAT_EQ(f.getBipolarRangeScale(), 12.0f / 9.0f);
    EXPECT_FLOAT_EQ(f.getFoldCountInUse(), 9.0f);

    EXPECT_FLOAT_EQ(FoldShaper::foldCountFor(80.0f), 9.0f);
    EXPECT_FLOAT_EQ(FoldShaper::foldCountFor(90.0f), 12.0f);
    EXPECT_FLOAT_EQ(FoldShaper::foldCountFor(100.0f), 15.0f);
    EXPECT_FLOAT_EQ(FoldShaper::depthFor(40.0f), 0.5f);
    EXPECT_FLOAT_EQ(FoldShaper::depthFor(95.0f), 1.0f);
}

// The zig-zag for any fold count, measured through the transfer on a ramp (unipolar, full depth): it starts
// at the top, turns exactly at 1 and 0, has one monotone run per fold, stays within 0..1, and moves by no
// more than its steepest segment allows between neighbouring inputs.
TEST(FoldShaper, OneRunPerFoldOnARamp)
{
    struct Row
    {
        float foldCount;
        int runs;
    };
    // Odd counts fold that many times; a count between two odd ones has the runs of the next one, the
    // last two narrowed towards the top while it is near the lower.
    const Row table[] = {{1.0f, 1},   {4.5f, 5},   {9.0f, 9},   {9.01f, 11}, {10.0f, 11},
                         {11.0f, 11}, {12.0f, 13}, {20.5f, 21}, {21.0f, 21}, {30.0f, 21}};
    const int steps = 400000;
    for (const auto& row : table)
    {
        SCOPED_TRACE("fold count " + std::to_string(row.foldCount));
        FoldShaper f;
        f.setDepth(1.0f);
        f.configure(row.foldCount, 1.0f, false);
        float narrowest = 1.0f;
        for (int i = 0; i + 1 < f.getNumPoints(); ++i)
            narrowest = std::min(narrowest, f.getPoint(i + 1) - f.getPoint(i));
        ASSERT_GT(narrowest, 0.0f);

        // x from just above the silence threshold up to the drive limit: the curve argument covers 0..1.
        const float top = 1.0f / 1.156f, bottom = 2e-4f;
        float previous = f.process(bottom), previousX = bottom;
        EXPECT_NEAR(previous, 1.0f, 1e-2f);
        int runs = 1, direction = 0;
        float lastTurn = previous;
        std::vector<float> turns;
        for (int k = 1; k <= steps; ++k)
        {
            const float x = bottom + (top - bottom) * (float)k / steps;
            const float y = f.process(x);
            ASSERT_GE(y, 0.0f);
            ASSERT_LE(y, 1.0f);
            ASSERT_LE(std::abs(y - previous), 1.05f * 1.156f * (x - previousX) / narrowest + 1e-4f) << x;
            const int d = y > previous ? 1 : y < previous ? -1 : 0;
            if (d != 0 && direction != 0 && d != direction)
            {
                ++runs;
                turns.push_back(lastTurn);
            }
            if (d != 0)
                direction = d;
            lastTurn = y;
            previous = y;
            previousX = x;
        }
        EXPECT_EQ(runs, row.runs);
        for (size_t t = 0; t < turns.size(); ++t)
            EXPECT_NEAR(turns[t], t % 2 == 0 ? 0.0f : 1.0f, 2e-3f) << "turn " << t;
    }
}

// Unipolar folding is odd, at every depth and fold count, bit for bit; the bipolar transfer keeps silence
// silent and spans at most 2.
TEST(FoldShaper, UnipolarIsOddBipolarIsBounded)
{
    for (float depth : {0.0f, 0.3f, 1.0f})
        for (float folds : {1.0f, 9.0f, 10.5f, 21.0f})
            for (float drive : {1.0f, 4.0f})
            {
                FoldShaper uni, bi;
                for (auto* f : {&uni, &bi})
                    f->setDepth(depth);
                uni.configure(folds, drive, false);
                bi.configure(folds, drive, true);
                float low = 0.0f, high = 0.0f;
                for (int k = 0; k < 20000; ++k)
                {
                    const float x = 1e-4f * std::pow(1e5f, (float)k / 20000.0f); // 1e-4 .. 10
                    ASSERT_EQ(uni.process(-x), -uni.process(x)) << x;
                    ASSERT_LE(std::abs(uni.process(x)), 1.0f);
                    for (float v : {x, -x})
                    {
                        low = std::min(low, bi.process(v));
                        high = std::max(high, bi.process(v));
                    }
                }
                EXPECT_EQ(bi.process(0.0f), 0.0f);
                EXPECT_LE(high - low, 2.0f + 1e-6f) << "depth " << depth << " folds " << folds;
            }
}

// The fold count glides without jumps: just above an odd count the curve is that count's curve.
TEST(FoldShaper, CurveIsContinuousInTheFoldCount)
{
    for (float odd : {9.0f, 11.0f, 15.0f})
    {
        FoldShaper a, b;
        a.setDepth(1.0f);
        b.setDepth(1.0f);
        a.configure(odd, 1.0f, false);
        b.configure(odd + 0.01f, 1.0f, false);
        float largest = 0.0f;
        for (int k = 0; k <= 9700; ++k) // below the two new, narrow folds at the top
            largest =
                std::max(largest, std::abs(a.curve((float)k / 10000.0f) - b.curve((float)k / 10000.0f)));
        EXPECT_LT(largest, 0.1f) << odd;
    }
}

TEST(WetGain, HandWorkedPoints)
{
    struct Row
    {
        float amount, squash, drive;
        bool bipolar;
        float expectedDb;
    };
    const Row table[] = {
        {0.0f, 0.0f, 0.0f, false, 30.042f},    // the chain's fixed gains at zero depth
        {50.0f, 0.0f, 0.0f, false, 4.9f},      // T[5]
        {50.0f, 50.0f, 6.0f, false, -2.4875f}, // 4.9 + 0 - (25 + 6 - 11.3)·0.375
        {85.0f, 100.0f, -12.0f, true, -0.05f}, // halfway from T[8] = 0 to T[9] = -0.1
        {25.0f, 75.0f, 0.0f, true, 2.81875f},  // 12.25 + 1.5 - 15.9·0.6875
        {5.0f, 0.0f, 0.0f, true, 27.871f},     // halfway from 32.142 to T[1] = 23.6
    };
    for (const auto& row : table)
        EXPECT_NEAR(wetGainDb(row.amount, row.squash, row.drive, row.bipolar), row.expectedDb, 2e-3)
            << row.amount << " " << row.squash << " " << row.drive
            << (row.bipolar ? " bipolar" : " unipolar");
}

TEST(PeakCompressor, StaticCurveAndTimeConstant)
{
    PeakCompressor c;
    const double rate = 48000.0;
    c.prepare(rate, chain::outputCompressorSettings);
    const auto gainDb = [&](float levelDb)
    { return 20.0f * std::log10(c.gainFor(std::pow(10.0f, levelDb / 20.0f))); };
    EXPECT_NEAR(gainDb(0.0f), 3.9f, 1e-4);           // below the knee: make-up only
    EXPECT_NEAR(gainDb(5.4f), 3.9f - 0.5625f, 1e-4); // at the threshold, inside the knee
    EXPECT_NEAR(gainDb(15.4f), 3.9f - 7.5f, 1e-4);   // 10 dB over at 4:1

    // Static curves of both compressors' settings, measured: no reduction below the knee (only the make-up,
    // also where the compressor skips the logarithm), the ratio's slope above it, the threshold where the
    // two straight parts meet, a soft knee that rounds the corner from below, and no step anywhere.
    const PeakCompressor::Settings both[] = {chain::outputCompressorSettings,
                                             {-9.0f, 8.4f, 0.01f, 9.0f, 0.00005, 0.009}};
    for (const auto& s : both)
    {
        SCOPED_TRACE("threshold " + std::to_string(s.thresholdDb) + " dB, ratio " + std::to_string(s.ratio));
        PeakCompressor d;
        d.prepare(rate, s);
        const auto outDb = [&](double levelDb) // output level for a steady input level, in dB
        { return levelDb + 20.0 * std::log10(d.gainFor((float)std::pow(10.0, levelDb / 20.0))); };

        const double below = s.thresholdDb - s.kneeDb / 2.0 - 1.0,
                     above = s.thresholdDb + s.kneeDb / 2.0 + 1.0;
        const double slope = (outDb(above + 10.0) - outDb(above)) / 10.0;
        EXPECT_NEAR(slope, 1.0 / s.ratio, 1e-3);
        EXPECT_NEAR((outDb(below - 20.0) - outDb(below)) / -20.0, 1.0, 1e-4);
        EXPECT_NEAR(outDb(below) - below, s.makeUpDb, 1e-4);
        // The part above the knee, extended down, meets the make-up line at the threshold.
        const double lineAt = outDb(above) - s.makeUpDb - above * slope;
        EXPECT_NEAR(lineAt / (1.0 - slope), s.thresholdDb, 0.01);

        double previousOut = outDb(-40.0);
        for (double levelDb = -40.0 + 0.001; levelDb < 25.0; levelDb += 0.001)
        {
            const double out = outDb(levelDb);
            const double hardKnee =
                levelDb + s.makeUpDb + std::min(0.0, (levelDb - s.thresholdDb) * (slope - 1.0));
            ASSERT_LE(out, hardKnee + 2e-3) << levelDb << " dB";
            if (std::abs(levelDb - s.thresholdDb) > s.kneeDb / 2.0 + 0.01)
            {
                ASSERT_NEAR(out, hardKnee, 2e-3) << levelDb << " dB";
            }
            ASSERT_GE(out - previousOut, 0.0) << levelDb << " dB: the output level never falls";
            ASSERT_LE(out - previousOut, 0.001 + 2e-4) << levelDb << " dB: no step";
            previousOut = out;
        }
    }

    // The envelope reaches 1 - 1/e of a step after the attack time.
    for (int i = 0; i < 48; ++i)
        c.process(1.0f);
    EXPECT_NEAR(c.getEnvelope(), 1.0 - std::exp(-1.0), 1e-3);
    c.reset();
    EXPECT_EQ(c.getEnvelope(), 0.0);
}

// The compressors' block paths against the plain curve and envelope, for both compressors' settings.
// Gains: the curve runs in float dB values, 20 log10(level), the excess over the threshold, the reduction
// and reduction plus make-up, each rounded; where the two paths start from a differently rounded
// logarithm (the vector one within 2 ulp, log10f within 1) each of these may round the other way, by an
// ulp of its size, and 10^(x/20) turns an error of x dB into a relative ln(10)/20 * x: at most
// 0.115 * 2^-23 = 1.4e-8 per dB of 3 |level dB| + |over| + |reduction| + |reduction + make-up| (the
// reduction is at most the excess). The vector exp is within 2 ulp and its argument (dB/20 * ln 10) carries
// one rounding more, 6e-8 of its size; powf is within 1 ulp: 3e-7 + 6e-8 * |ln gain| more. Envelopes: the
// fused update differs in the last bits of a 64-bit value, so the float levels by at most one rounding.
TEST(PeakCompressor, BlockPathsAgainstThePlainOnes)
{
    if (!vectorPathsExist())
        GTEST_SKIP() << "only the plain paths exist here";
    const vector::KeepChoice keep;
    std::vector<float> random;
    Uniform next{99u};
    for (int i = 0; i < 4000; ++i)
        random.push_back(std::pow(10.0f, next() * 8.0f - 6.0f)); // 1e-6 .. 100
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Row
    {
        const char* what;
        std::vector<float> values;
    };
    const Row rows[] = {
        {"random", random},
        {"silence", std::vector<float>(37, 0.0f)},
        {"full scale", {1.0f, 0.99999f, 1.00001f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
        {"knees", {0.0562f, 0.05623f, 0.0563f, 1.318f, 1.32f, 1.8f, 1.862f, 1.87f, 2.5f, 0.1f, 0.02f}},
        {"denormal-sized", {1e-40f, 3e-39f, 1.1754942e-38f, 1e-45f, 0.0f, 1e-40f, 1e-40f, 1e-40f}},
        {"non-finite", {inf, nan, 1.0f, inf, inf, nan, 0.5f, inf, nan}},
    };
    const PeakCompressor::Settings settings[] = {{-25.0f, 8.4f, 0.01f, 25.0f, 0.00005, 0.009},
                                                 chain::outputCompressorSettings};
    for (const auto& s : settings)
        for (const auto& row : rows)
        {
            SCOPED_TRACE(std::string(row.what) + ", threshold " + std::to_string(s.thresholdDb));
            PeakCompressor c;
            c.prepare(48000.0, s);
            auto gains = row.values;
            vector::forcePlain(false);
            c.gainsFor(gains.data(), (int)gains.size());
            for (size_t i = 0; i < gains.size(); ++i)
            {
                const float level = row.values[i];
                const float plain = c.gainFor(level);
                if (std::isinf(level))
                {
                    EXPECT_EQ(gains[i], 0.0f);
                    continue;
                }
                const float levelDb = 20.0f * std::log10(std::max(1e-9f, std::isnan(level) ? 1e-9f : level));
                const float over = std::abs(levelDb - s.thresholdDb),
                            withMakeUp = std::abs(20.0f * std::log10(plain));
                const float bound = plain * (1.4e-8f * (3.0f * std::abs(levelDb) + 2.0f * over + withMakeUp) +
                                             6e-8f * std::abs(std::log(plain)) + 3e-7f);
                ASSERT_NEAR(gains[i], plain, bound) << "level " << level;
            }

            // The envelope over the values as detector input (non-finite ones left out: the detector
            // sees the tone-filtered or split signal, finite after the engine's input check).
            std::vector<float> detector;
            for (float v : row.values)
                if (std::isfinite(v))
                    detector.push_back(v);
            std::vector<float> fast(detector.size()), plainLevels(detector.size());
            PeakCompressor a, b;
            a.prepare(48000.0, s);
            b.prepare(48000.0, s);
            a.envelopes(detector.data(), fast.data(), (int)detector.size());
            vector::forcePlain(true);
            b.envelopes(detector.data(), plainLevels.data(), (int)detector.size());
            for (size_t i = 0; i < detector.size(); ++i)
                ASSERT_NEAR(fast[i], plainLevels[i], std::abs(plainLevels[i]) * 1.2e-7f + 1e-38f) << i;
        }
}
