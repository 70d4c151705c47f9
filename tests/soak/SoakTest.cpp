// Long runs with everything moving at once, and many instances side by side.
#include "engine/SplitterKernelTable.h"
#include "plugin/PluginProcessor.h"
#include "support/Messages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <thread>

namespace
{
// The largest output any setting can produce from input within ±1: the aligned low band (a low-pass of the
// input, under 1.5) times the sub gain (at most +12 dB), plus the folded path (the soft limiter keeps it
// under 1, times 0.8, the output scaling of at most 10^-0.76 and a wet gain of at most 36.8 dB), all times
// the output gain (at most +12 dB): (1.5·3.98 + 0.8·0.174·69.2)·3.98 ≈ 62. The bound used is 64.
constexpr float outputBound = 64.0f;

void setPlain(BoomCurlAudioProcessor& p, const char* id, float plain)
{
    auto* param = p.parameters.getParameter(id);
    param->setValueNotifyingHost(param->convertTo0to1(plain));
}

// With mix at 0, an impulse comes out after exactly the reported latency.
int measuredDelay(BoomCurlAudioProcessor& p, double rate)
{
    setPlain(p, "mix", 0.0f);
    setPlain(p, "safety", 0.0f);
    setPlain(p, "output", 0.0f);
    setPlain(p, "bypass", 0.0f);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> b(2, 512);
    for (int i = 0; i < (int)(0.3 * rate) / 512 + 1; ++i) // ramps, any mode switch and the old signal pass
    {
        b.clear();
        p.processBlock(b, midi);
    }
    const int length = (int)(0.25 * rate);
    int found = -1;
    for (int pos = 0; pos < length; pos += 512)
    {
        b.clear();
        if (pos == 0)
            b.setSample(0, 0, 1.0f);
        p.processBlock(b, midi);
        for (int i = 0; i < 512; ++i)
            if (found < 0 && b.getSample(0, i) == 1.0f)
                found = pos + i;
    }
    return found;
}

void waitForLatencyReport()
{
    for (int i = 0; i < 10; ++i)
    {
        juce::Thread::sleep(10);
        deliverPendingMessages();
    }
}
// BOOMCURL_SOAK_SCALE shortens the run where the code is slowed down (sanitizer builds).
double soakScale()
{
    const char* text = std::getenv("BOOMCURL_SOAK_SCALE");
    const double scale = text != nullptr ? std::atof(text) : 1.0;
    return scale > 0.0 ? scale : 1.0;
}
} // namespace

TEST(Soak, EverythingMovingAtOnce)
{
    juce::Random random(20261214);
    BoomCurlAudioProcessor p;
    const auto& params = p.getParameters();
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer(2, 4096);
    double audioSeconds = 0.0;
    float largest = 0.0f;

    for (double rate : {48000.0, 22050.0, 44100.0, 96000.0, 192000.0, 48000.0})
    {
        p.prepareToPlay(rate, 4096);
        const double segmentSeconds = soakScale() * (rate >= 192000.0  ? 60.0
                                                     : rate >= 96000.0 ? 120.0
                                                                       : 300.0);
        for (double t = 0.0; t < segmentSeconds;)
        {
            const int n = 1 + random.nextInt(4096);
            for (int k = random.nextInt(3); k > 0; --k) // jumps of any parameter, phase included
                params[random.nextInt(params.size())]->setValueNotifyingHost(random.nextFloat());
            if (random.nextInt(500) == 0)
                p.reset();
            const float level = random.nextInt(10) == 0 ? 1.0f : random.nextFloat();
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample(ch, i, level * (random.nextFloat() * 2.0f - 1.0f));
            juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), 2, 0, n);
            p.processBlock(view, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    const float y = view.getSample(ch, i);
                    ASSERT_TRUE(std::isfinite(y)) << "rate " << rate << " at " << t << " s";
                    largest = std::max(largest, std::abs(y));
                }
            t += n / rate;
            audioSeconds += n / rate;
        }

        // After the mode settles, the reported latency is the measured delay.
        for (float phase : {0.0f, 1.0f})
        {
            setPlain(p, "phase", phase);
            const int measured = measuredDelay(p, rate);
            waitForLatencyReport();
            EXPECT_EQ(measured, p.getLatencySamples()) << "rate " << rate << " phase " << phase;
        }
    }
    EXPECT_LE(largest, outputBound);
    std::cout << "soak: " << audioSeconds / 60.0 << " minutes of audio, largest output " << largest
              << std::endl;
}

namespace
{
// What one instance gives for a seed: "Original", stereo noise from that seed, 100 blocks of 512.
juce::AudioBuffer<float> renderSeed(BoomCurlAudioProcessor& p, int seed)
{
    constexpr int block = 512, blocks = 100;
    p.prepareToPlay(48000.0, block);
    juce::AudioBuffer<float> out(2, block * blocks);
    juce::MidiBuffer midi;
    juce::Random random(seed);
    for (int pos = 0; pos < out.getNumSamples(); pos += block)
    {
        juce::AudioBuffer<float> view(out.getArrayOfWritePointers(), 2, pos, block);
        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < block; ++s)
                view.setSample(ch, s, random.nextFloat() - 0.5f);
        p.processBlock(view, midi);
    }
    return out;
}

std::unique_ptr<BoomCurlAudioProcessor> originalProcessor()
{
    auto p = std::make_unique<BoomCurlAudioProcessor>();
    p->setCurrentProgram(1);
    return p;
}
} // namespace

// Eight instances prepared and run at once on eight threads share one kernel table and nothing else: each
// one's output is, bit for bit, what a single instance on its own gives for the same input. They are
// destroyed in a scrambled order.
TEST(Soak, ManyInstancesShareOneTable)
{
    constexpr int count = 8;
    std::vector<std::unique_ptr<BoomCurlAudioProcessor>> instances;
    for (int i = 0; i < count; ++i)
        instances.push_back(originalProcessor());

    std::vector<juce::AudioBuffer<float>> outputs((size_t)count);
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&, i] { outputs[(size_t)i] = renderSeed(*instances[(size_t)i], i); });
    for (auto& t : threads)
        t.join();

    const auto table = boomcurl::SplitterKernelTable::acquire(48000.0);
    // Each instance holds the table three times (its engine and the two channels' splitters).
    EXPECT_EQ(table.use_count(), 1 + 3 * count) << "every instance holds the same table";

    for (int i : {3, 0, 7, 1, 5, 2, 6, 4})
        instances[(size_t)i].reset();
    EXPECT_EQ(table.use_count(), 1);

    for (int i = 0; i < count; ++i)
    {
        const auto alone = renderSeed(*originalProcessor(), i);
        for (int ch = 0; ch < 2; ++ch)
            for (int s = 0; s < alone.getNumSamples(); ++s)
                ASSERT_EQ(outputs[(size_t)i].getSample(ch, s), alone.getSample(ch, s))
                    << "instance " << i << " channel " << ch << " sample " << s;
    }
}
