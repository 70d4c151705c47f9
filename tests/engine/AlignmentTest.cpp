// The linear-phase paths lining up when put together: the aligned low band plus the complementary high band
// through the oversampler gives back the input, delayed by exactly the reported latency. Each path's delay
// through the whole engine, per mode, is measured in FoldEngineTest.
#include "engine/AlignmentDelay.h"
#include "engine/LinearPhaseSplitter.h"
#include "engine/ModeLatencies.h"
#include "engine/Oversamplers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace boomcurl;

TEST(ModeLatencies, LinearPhasePathsLineUp)
{
    const double rate = 44100.0;
    const auto table = SplitterKernelTable::acquire(rate);
    FirOversampler oversampler;
    const int block = 441;
    oversampler.prepare(block);
    const auto delays =
        ModeLatencies::compute(table->getHalfLength(), oversampler.getLatency(), 0).linearPhase;

    LinearPhaseSplitter splitter;
    splitter.prepare(table, 6.0f);
    AlignmentDelay lowDelay, inputDelay;
    lowDelay.prepare(delays.lowBand);
    inputDelay.prepare(delays.input);

    // A mixture of a tone below and one above the split.
    const int n = 441 * 60;
    std::vector<float> x((size_t)n), y((size_t)n);
    for (int i = 0; i < n; ++i)
        x[(size_t)i] = (float)(0.4 * std::sin(2 * M_PI * 60.0 * i / rate) +
                               0.4 * std::sin(2 * M_PI * 1000.0 * i / rate));

    std::vector<float> low((size_t)block), high((size_t)block), comp((size_t)block), up((size_t)block);
    for (int pos = 0; pos < n; pos += block)
    {
        splitter.process(x.data() + pos, low.data(), high.data(), block);
        for (int i = 0; i < block; ++i)
            comp[(size_t)i] = inputDelay.process(x[(size_t)(pos + i)]) - low[(size_t)i];
        const float* in[1] = {comp.data()};
        oversampler.processUp(in, 1, block);
        float* out[1] = {up.data()};
        oversampler.processDown(out, 1, block);
        for (int i = 0; i < block; ++i)
            y[(size_t)(pos + i)] = lowDelay.process(low[(size_t)i]) + up[(size_t)i];
    }

    double err = 0.0, ref = 0.0;
    for (int i = delays.reported + 4096; i < n; ++i)
    {
        const double e = y[(size_t)i] - x[(size_t)(i - delays.reported)];
        err += e * e;
        ref += (double)x[(size_t)(i - delays.reported)] * x[(size_t)(i - delays.reported)];
    }
    // The oversampler's pass band is flat to a fraction of a dB, so the match is close but not exact.
    EXPECT_LT(10.0 * std::log10(err / ref), -40.0);
}
