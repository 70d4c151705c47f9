// The linear-phase splitter against a plain direct convolution with the same kernels.
#include "engine/LinearPhaseSplitter.h"
#include "engine/LowLatencySplitter.h"
#include "support/VectorPathCases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using boomcurl::LinearPhaseSplitter;
using boomcurl::SplitterKernelTable;

namespace
{
std::vector<float> noise(int n, int seed)
{
    juce::Random random(seed);
    std::vector<float> x((size_t)n);
    for (auto& v : x)
        v = random.nextFloat() * 2.0f - 1.0f;
    return x;
}

double db(double ratio)
{
    return 20.0 * std::log10(std::max(ratio, 1e-300));
}

// Error of `actual` against `expected` relative to the level of `expected`, in dB.
double relativeErrorDb(const std::vector<float>& actual, const std::vector<double>& expected, size_t from = 0)
{
    double err = 0.0, ref = 0.0;
    for (size_t i = from; i < expected.size(); ++i)
    {
        err += (actual[i] - expected[i]) * (actual[i] - expected[i]);
        ref += expected[i] * expected[i];
    }
    return db(std::sqrt(err / ref));
}

// Position at every sample, following the splitter's rule: blocks of 256 from the start, the position
// moves by at most a quarter step per block and ramps within a moving block.
std::vector<double> positionSchedule(int n, double initial, double target)
{
    std::vector<double> p((size_t)n);
    double current = initial;
    for (int block = 0; block * 256 < n; ++block)
    {
        double start = current, end = current;
        if (block > 0)
        {
            end = current + std::clamp(target - current, -0.25, 0.25);
            current = end;
        }
        for (int s = 0; s < 256 && block * 256 + s < n; ++s)
            p[(size_t)(block * 256 + s)] = start + (end - start) * (s + 1) / 256.0;
    }
    return p;
}

// Weighted sum of full convolutions, sample by sample, in double precision.
std::array<std::vector<double>, 2> directConvolution(double rate, const std::vector<float>& x,
                                                     const std::vector<double>& position)
{
    std::array<std::array<std::vector<double>, 2>, 13> kernels;
    for (int k = 0; k < 13; ++k)
        kernels[(size_t)k] = SplitterKernelTable::designKernelPair(rate, k);

    std::array<std::vector<double>, 2> out{std::vector<double>(x.size()), std::vector<double>(x.size())};
    for (size_t n = 0; n < x.size(); ++n)
        for (int k = 0; k < 13; ++k)
        {
            const double w = std::max(0.0, 1.0 - std::abs(position[n] - k));
            if (w == 0.0)
                continue;
            for (int f = 0; f < 2; ++f)
            {
                const auto& h = kernels[(size_t)k][(size_t)f];
                double sum = 0.0;
                const size_t taps = std::min(h.size(), n + 1);
                for (size_t t = 0; t < taps; ++t)
                    sum += h[t] * x[n - t];
                out[(size_t)f][n] += w * sum;
            }
        }
    return out;
}

std::array<std::vector<float>, 2> runSplitter(double rate, float initial, float target,
                                              const std::vector<float>& x)
{
    LinearPhaseSplitter splitter;
    splitter.prepare(SplitterKernelTable::acquire(rate), initial);
    splitter.setTargetPosition(target);
    std::array<std::vector<float>, 2> out{std::vector<float>(x.size()), std::vector<float>(x.size())};
    // Uneven chunks, so that the splitter's 256-sample blocks straddle the calls.
    const int chunks[] = {1, 37, 300, 512, 255, 1024, 3};
    for (size_t pos = 0, c = 0; pos < x.size(); ++c)
    {
        const auto n = std::min((size_t)chunks[c % 7], x.size() - pos);
        splitter.process(x.data() + pos, out[0].data() + pos, out[1].data() + pos, (int)n);
        pos += n;
    }
    return out;
}
} // namespace

TEST(SplitterKernelTable, DesignAndSharing)
{
    struct Row
    {
        double rate;
        int b, partitions;
    };
    for (const auto& row : {Row{44100.0, 4704, 36}, Row{48000.0, 5120, 40}})
    {
        SCOPED_TRACE(row.rate);
        const auto table = SplitterKernelTable::acquire(row.rate);
        EXPECT_EQ(table->getHalfLength(), row.b);
        EXPECT_EQ(table->getNumPartitions(), row.partitions);
        EXPECT_EQ(SplitterKernelTable::acquire(row.rate), table) << "instances at one rate share a table";

        for (int k : {0, 6, 12})
        {
            const auto pair = SplitterKernelTable::designKernelPair(row.rate, k);
            ASSERT_EQ((int)pair[0].size(), 2 * row.b + 1);
            // Response at a frequency, from the taps (the kernel is delayed by b).
            const auto response = [&](int f, double hz)
            {
                std::complex<double> sum;
                for (size_t t = 0; t < pair[(size_t)f].size(); ++t)
                    sum += pair[(size_t)f][t] * std::polar(1.0, -2.0 * M_PI * hz * (double)t / row.rate);
                return std::abs(sum);
            };
            const double fk = SplitterKernelTable::cornerFrequency(k);
            // Eighth-order Butterworth magnitudes: low-pass 1/sqrt(1 + (f/fk)^16), high-pass 1/sqrt(1 +
            // (fk/f)^16).
            for (double ratio : {0.5, 0.8, 1.0, 1.25, 2.0})
            {
                const double f = ratio * fk;
                EXPECT_NEAR(response(0, f), 1.0 / std::sqrt(1.0 + std::pow(ratio, 16.0)), 2e-3) << ratio;
                EXPECT_NEAR(response(1, f), 1.0 / std::sqrt(1.0 + std::pow(1.0 / ratio, 16.0)), 2e-3)
                    << ratio;
            }
            EXPECT_NEAR(response(0, 0.0), 1.0, 1e-4);
            EXPECT_NEAR(response(1, 0.0), 0.0, 1e-4);
            EXPECT_NEAR(db(response(0, fk)), -3.01, 0.05);
            EXPECT_LT(db(response(0, 4.0 * fk)), -80.0);
            EXPECT_NEAR(response(1, 8.0 * fk), 1.0, 1e-3);
        }
    }
    EXPECT_DOUBLE_EQ(SplitterKernelTable::cornerFrequency(0), 50.0);
    EXPECT_DOUBLE_EQ(SplitterKernelTable::cornerFrequency(12), 200.0);
}

TEST(LinearPhaseSplitter, EqualsDirectConvolution)
{
    struct Row
    {
        double rate;
        float initial, target;
    };
    const float at106Hz = 6.0f * (float)std::log2(106.0 / 100.0) + 6.0f; // 6.504: kernels 6 and 7
    const Row table[] = {
        {44100.0, 6.0f, 6.0f},       // sits on the 100 Hz kernel
        {48000.0, at106Hz, at106Hz}, // blended, steady
        {48000.0, 0.0f, 12.0f},      // 50 Hz to 200 Hz: 48 moving blocks
        {44100.0, 12.0f, 3.3f},      // moving down, then steady between kernels
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE(std::to_string(row.rate) + " " + std::to_string(row.initial) + " -> " +
                     std::to_string(row.target));
        const int n = 256 * 52 + 77;
        const auto x = noise(n, (int)row.rate);
        const auto out = runSplitter(row.rate, row.initial, row.target, x);
        const auto ref = directConvolution(row.rate, x, positionSchedule(n, row.initial, row.target));
        EXPECT_LT(relativeErrorDb(out[0], ref[0]), -100.0);
        EXPECT_LT(relativeErrorDb(out[1], ref[1]), -100.0);
    }
}

// The split knob's mapping to a position is measured through the engine (FoldEngineTest).
TEST(LinearPhaseSplitter, Glide)
{
    // 50 Hz to 200 Hz: a quarter step per 256 samples, so 48 blocks after the first boundary.
    LinearPhaseSplitter splitter;
    splitter.prepare(SplitterKernelTable::acquire(48000.0), 0.0f);
    splitter.setTargetPosition(12.0f);
    std::vector<float> x(256, 0.0f), low(256), high(256);
    int blocks = 0;
    while (splitter.getCurrentPosition() < 12.0f && blocks < 100)
    {
        splitter.process(x.data(), low.data(), high.data(), 256);
        ++blocks;
    }
    EXPECT_EQ(blocks, 48);

    // Another rate gets a table of its own.
    EXPECT_NE(SplitterKernelTable::acquire(44100.0), SplitterKernelTable::acquire(48000.0));
}

// Two channels split together read the kernels once for both; the outputs must not change.
TEST(LinearPhaseSplitter, StereoMatchesSeparateChannels)
{
    struct Row
    {
        float initialA, initialB, target;
    };
    for (const auto& row : {Row{6.0f, 6.0f, 6.0f}, Row{3.3f, 3.3f, 3.3f}, Row{0.0f, 0.0f, 12.0f},
                            Row{2.0f, 9.0f, 5.0f}}) // the last starts out of step, and gets in step later
    {
        SCOPED_TRACE(std::to_string(row.initialA) + "/" + std::to_string(row.initialB) + " -> " +
                     std::to_string(row.target));
        const auto table = SplitterKernelTable::acquire(48000.0);
        LinearPhaseSplitter stereoA, stereoB, monoA, monoB;
        stereoA.prepare(table, row.initialA);
        stereoB.prepare(table, row.initialB);
        monoA.prepare(table, row.initialA);
        monoB.prepare(table, row.initialB);
        for (auto* s : {&stereoA, &stereoB, &monoA, &monoB})
            s->setTargetPosition(row.target);

        const int n = 256 * 70 + 11;
        const auto xa = noise(n, 1), xb = noise(n, 2);
        std::array<std::vector<float>, 8> out;
        for (auto& o : out)
            o.resize((size_t)n);
        const int chunks[] = {512, 3, 256, 1000, 64, 253};
        for (size_t pos = 0, c = 0; pos < (size_t)n; ++c)
        {
            const auto m = std::min((size_t)chunks[c % 6], (size_t)n - pos);
            LinearPhaseSplitter::processStereo(stereoA, stereoB, xa.data() + pos, xb.data() + pos,
                                               out[0].data() + pos, out[1].data() + pos, out[2].data() + pos,
                                               out[3].data() + pos, (int)m);
            monoA.process(xa.data() + pos, out[4].data() + pos, out[5].data() + pos, (int)m);
            monoB.process(xb.data() + pos, out[6].data() + pos, out[7].data() + pos, (int)m);
            pos += m;
        }
        for (int k = 0; k < 4; ++k)
        {
            const std::vector<double> ref(out[(size_t)k + 4].begin(), out[(size_t)k + 4].end());
            EXPECT_LT(relativeErrorDb(out[(size_t)k], ref), -120.0) << "output " << k;
        }
    }
}

// Each split's vector path against its plain path on the same input, for every signal case, one channel
// and two, steady on a kernel, steady between two and moving, in whole and in broken blocks.
//
// Bound of the linear-phase split. Both paths compute the same convolutions in 32-bit floats, only in
// another order and with fused multiply-adds, and run the same transforms. A sum of n products computed in
// any order is within γ_n = n·u/(1 − n·u) (u = 2^-24) of its exact value times the sum of the products'
// magnitudes, so two such sums differ by at most twice that. The head is a sum of 256 products over inputs
// of magnitude ≤ peak: 2·γ_256·‖head‖₁·peak. Each tail bin sums P + 1 complex products, 2P + 2 real ones per
// part, of kernel bins ≤ ‖tail‖₁ and input bins ≤ 512·peak; the unscaled inverse transform adds 512 bins
// and is scaled by 1/512, so the outputs differ by at most 2·γ_(2P+2)·512·‖tail‖₁·peak. Worst cases that
// random input never comes near, so the outputs must also agree to −120 dB of their level. The heads carry
// little of these kernels, so a unit impulse checks them apart: the first 256 outputs are then the head
// taps themselves, one product each, the same on both paths wherever the head is applied directly.
TEST(LinearPhaseSplitter, VectorPathsMatchThePlainOnes)
{
    if (!vectorpaths::available())
        GTEST_SKIP() << "no vector path here";
    constexpr double rate = 48000.0;
    const auto table = SplitterKernelTable::acquire(rate);
    const auto gamma = [](double n) { return n * vectorpaths::roundoff / (1.0 - n * vectorpaths::roundoff); };
    double headNorm = 0.0, tailNorm = 0.0;
    for (int k = 0; k < SplitterKernelTable::numKernels; ++k)
        for (const auto& h : SplitterKernelTable::designKernelPair(rate, k))
        {
            double head = 0.0, tail = 0.0;
            for (size_t t = 0; t < h.size(); ++t)
                (t < 256 ? head : tail) += std::abs(h[t]);
            headNorm = std::max(headNorm, head);
            tailNorm = std::max(tailNorm, tail);
        }
    const double perPeak =
        2.0 * gamma(256) * headNorm + 2.0 * gamma(2.0 * table->getNumPartitions() + 2.0) * 512.0 * tailNorm;

    struct Row
    {
        const char* what;
        float initial, target;
        int chunk; // samples per call
    };
    const Row rows[] = {{"on a kernel, whole blocks", 6.0f, 6.0f, 512},
                        {"between kernels, whole blocks", 6.3f, 6.3f, 256},
                        {"between kernels, 64-sample calls", 6.3f, 6.3f, 64},
                        {"on a kernel, 61-sample calls", 6.0f, 6.0f, 61},
                        {"moving, whole blocks", 0.0f, 12.0f, 512},
                        {"moving, 61-sample calls", 12.0f, 3.3f, 61}};
    const int n = 256 * 44 + 29; // past the kernels' delay of 5120 samples and their whole length
    for (const auto& c : vectorpaths::signalCases())
        for (const auto& row : rows)
            for (int channels : {1, 2})
            {
                SCOPED_TRACE(std::string(c.what) + ", " + row.what + ", " + std::to_string(channels) +
                             " channel(s)");
                const auto xa = vectorpaths::signal(c, n, 3), xb = vectorpaths::signal(c, n, 4);
                const auto [plain, fast] = vectorpaths::onBothPaths(
                    [&]
                    {
                        LinearPhaseSplitter a, b;
                        for (auto* s : {&a, &b})
                        {
                            s->prepare(table, row.initial);
                            s->setTargetPosition(row.target);
                        }
                        std::vector<float> out((size_t)n * 4);
                        float* o = out.data();
                        for (int pos = 0; pos < n; pos += row.chunk)
                        {
                            const int m = std::min(row.chunk, n - pos);
                            if (channels == 2)
                                LinearPhaseSplitter::processStereo(a, b, xa.data() + pos, xb.data() + pos,
                                                                   o + pos, o + n + pos, o + 2 * n + pos,
                                                                   o + 3 * n + pos, m);
                            else
                                a.process(xa.data() + pos, o + pos, o + n + pos, m);
                        }
                        return out;
                    });
                EXPECT_LE(vectorpaths::maxDifference(plain, fast), perPeak * c.peak);
                if (c.kind == 0)
                {
                    const std::vector<double> reference(plain.begin(), plain.end());
                    EXPECT_LT(relativeErrorDb(fast, reference), -120.0);
                }
                if (c.kind == 4 && row.chunk < 256)
                {
                    for (int f = 0; f < 2 * channels; ++f)
                        for (int i = 0; i < 256; ++i)
                        {
                            ASSERT_EQ(plain[(size_t)(f * n + i)], fast[(size_t)(f * n + i)])
                                << "output " << f << ", " << i;
                        }
                }
            }
}

// Bound of the low-latency split: both paths run the same cascades in 64-bit floats, apart from fused
// multiply-adds; their rounding differences (about 2^-53 of the signal per operation) stay far below 2^-30
// of it through these recursions, so the 32-bit outputs differ by at most one rounding step of 2^-24.
TEST(LowLatencySplitter, VectorPathMatchesThePlainOne)
{
    if (!vectorpaths::available())
        GTEST_SKIP() << "no vector path here";
    for (const auto& c : vectorpaths::signalCases())
        for (double hz : {50.0, 100.0, 200.0})
            for (int chunk : {512, 61, 1})
            {
                SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(hz) + " Hz, chunks of " +
                             std::to_string(chunk));
                const int n = 4000;
                const auto x = vectorpaths::signal(c, n, 5);
                const auto [plain, fast] = vectorpaths::onBothPaths(
                    [&]
                    {
                        boomcurl::LowLatencySplitter split;
                        split.prepare(48000.0, hz);
                        split.setTargetFrequency(hz * 1.5); // gliding for the first sub-blocks
                        std::vector<float> out((size_t)n * 2);
                        for (int pos = 0; pos < n; pos += chunk)
                            split.process(x.data() + pos, out.data() + pos, out.data() + n + pos,
                                          std::min(chunk, n - pos));
                        return out;
                    });
                // One rounding step of each output, plus 2^-30 of the outputs' peak for outputs near a zero
                // crossing, where the states' differences are no longer small against the sample itself.
                double peak = 0.0;
                for (float v : plain)
                    peak = std::max(peak, (double)std::abs(v));
                for (size_t i = 0; i < plain.size(); ++i)
                {
                    const double level = std::max(std::abs(plain[i]), std::abs(fast[i]));
                    ASSERT_LE(std::abs(plain[i] - fast[i]),
                              level * 2.0 * vectorpaths::roundoff + peak * 0x1p-30)
                        << i;
                }
            }
}
