// The hot loops' x86-64-v3 versions are the ones taken wherever the processor has the instructions, on
// every target, unless the plain versions are forced; and the whole engine on its vector paths sounds as
// on the plain ones.
#include "engine/VectorClones.h"
#include "engine/FoldEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <random>

using namespace boomcurl;

TEST(VectorClones, TheX86_64_v3VersionsAreTakenWhereTheProcessorHasThemUnlessPlainIsForced)
{
    const vector::KeepChoice keep;
#if defined(BOOMCURL_HAS_VECTOR_CLONES)
    ASSERT_TRUE(vector::builtWithClones());
    __builtin_cpu_init();
    const bool processorHasThem = __builtin_cpu_supports("x86-64-v3") != 0;
    if (!processorHasThem)
    {
        std::cout << "this processor lacks x86-64-v3 (AVX2, FMA, BMI1/2, F16C, LZCNT, MOVBE): the baseline "
                     "versions must be the ones taken"
                  << std::endl;
        RecordProperty("vector_path", "baseline: the processor lacks x86-64-v3");
    }
    else
        RecordProperty("vector_path", "x86-64-v3");
    EXPECT_EQ(vector::processorHasX86_64_v3(), processorHasThem);
    const char* plain = std::getenv("BOOMCURL_PLAIN_PATHS");
    const bool startsPlain = plain != nullptr && std::string(plain) == "1";
    EXPECT_EQ(vector::usesX86_64_v3(), processorHasThem && !startsPlain);
    vector::forcePlain(true);
    EXPECT_FALSE(vector::usesX86_64_v3());
    vector::forcePlain(false);
    EXPECT_EQ(vector::usesX86_64_v3(), processorHasThem);
#else
    std::cout << "built with the x86-64 baseline only (sanitizer build, or not GCC/Clang on x86-64)"
              << std::endl;
    RecordProperty("vector_path", "baseline only: built without the x86-64-v3 versions");
    EXPECT_FALSE(vector::builtWithClones());
    vector::forcePlain(false);
    EXPECT_FALSE(vector::usesX86_64_v3());
#endif
}

namespace
{
struct Settings
{
    const char* name;
    float amount, drive, squash, split, mode, sub, tone, mix, output, safety, phase;
};

// A drum-like test signal: decaying noise and tone bursts every 125 ms on a quiet noise floor, with
// full-scale peaks and a stretch of values around the smallest normal floats.
juce::AudioBuffer<float> drums(int n, double rate)
{
    juce::AudioBuffer<float> b(2, n);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    const int period = (int)(0.125 * rate);
    for (int i = 0; i < n; ++i)
    {
        const int t = i % period;
        const float envelope = std::exp(-(float)t / (float)(0.03 * rate));
        const float body =
            std::sin(2.0f * (float)M_PI * (60.0f + 120.0f * envelope) * (float)t / (float)rate);
        for (int ch = 0; ch < 2; ++ch)
        {
            float x = envelope * (0.6f * body + 0.4f * noise(random)) + 0.001f * noise(random);
            if (i / period == 3)
                x = std::clamp(4.0f * x, -1.0f, 1.0f); // a clipped hit at full scale
            if (i / period == 5)
                x = 1.0e-38f * noise(random); // around the smallest normal floats
            b.setSample(ch, i, x);
        }
    }
    return b;
}

juce::AudioBuffer<float> render(const Settings& s, const juce::AudioBuffer<float>& input, double rate,
                                int block)
{
    std::atomic<float> amount{s.amount}, drive{s.drive}, squash{s.squash}, split{s.split}, mode{s.mode},
        sub{s.sub}, tone{s.tone}, mix{s.mix}, output{s.output}, safety{s.safety}, phase{s.phase};
    FoldEngine engine({&amount, &drive, &squash, &split, &mode, &sub, &tone, &mix, &output, &safety, &phase});
    engine.prepare(rate, block, false);
    auto out = input;
    for (int from = 0; from < out.getNumSamples(); from += block)
    {
        const int n = std::min(block, out.getNumSamples() - from);
        float* ptrs[2] = {out.getWritePointer(0, from), out.getWritePointer(1, from)};
        engine.process(ptrs, 2, n, 0.0f);
    }
    return out;
}
} // namespace

// The vector paths round differently (FMA, other summation orders), so the two outputs are not bit for
// bit the same; their difference stays 120 dB below the signal, far under anything audible or under the
// 24-bit floor.
TEST(VectorClones, TheEngineOnItsVectorPathsSoundsAsOnThePlainOnes)
{
    const vector::KeepChoice keep;
    if (!vector::processorHasX86_64_v3() || !vector::builtWithClones())
        GTEST_SKIP() << "only the plain paths exist here";
    const double rate = 48000.0;
    const auto input = drums((int)rate, rate);
    const Settings cases[] = {
        {"Original, linear phase", 80, 6, 40, 100, 0, 30, 8800, 100, 0, 1, 0},
        {"Original, low latency", 80, 6, 40, 100, 0, 30, 8800, 100, 0, 1, 1},
        {"bipolar, hot, linear phase", 100, 18, 80, 200, 1, 60, 16000, 70, -3, 0, 0},
        {"bipolar, hot, low latency", 100, 18, 80, 50, 1, 60, 3000, 70, -3, 0, 1},
    };
    for (const auto& s : cases)
        for (const int block : {512, 61, 1})
        {
            vector::forcePlain(false);
            const auto fast = render(s, input, rate, block);
            vector::forcePlain(true);
            const auto plain = render(s, input, rate, block);
            double signal = 0.0, error = 0.0;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < input.getNumSamples(); ++i)
                {
                    const double p = plain.getSample(ch, i), f = fast.getSample(ch, i);
                    ASSERT_TRUE(std::isfinite(f)) << s.name << ", sample " << i;
                    signal += p * p;
                    error += (f - p) * (f - p);
                }
            ASSERT_GT(signal, 0.0) << s.name;
            std::cout << s.name << ", blocks of " << block << ": ";
            if (error == 0.0)
            {
                std::cout << "the same bit for bit" << std::endl;
                continue;
            }
            const double db = 10.0 * std::log10(error / signal);
            EXPECT_LT(db, -120.0) << s.name << ", blocks of " << block;
            std::cout << "difference " << db << " dB" << std::endl;
        }
}
