// FFTW's planner is shared by everything in the process that plans transforms: our own transforms, the
// framework's FFT that designs the splitter kernels, and other plug-ins in the same host. Instances
// re-prepared at changing rates on two threads while a third creates and destroys instances must plan
// safely and sound exactly as when prepared alone.
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <dlfcn.h>
#include <map>
#include <thread>

namespace
{
// Two blocks of seeded noise through an instance just prepared at `rate` with the "Original" program.
std::vector<float> renderAfterPrepare(BoomCurlAudioProcessor& p, double rate)
{
    p.prepareToPlay(rate, 256);
    juce::Random random(7);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    std::vector<float> out;
    for (int block = 0; block < 2; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample(ch, i, random.nextFloat() - 0.5f);
        p.processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            out.insert(out.end(), buffer.getReadPointer(ch), buffer.getReadPointer(ch) + 256);
    }
    return out;
}
} // namespace

TEST(ThreadSafety, PlanningAcrossThreads)
{
    {
        BoomCurlAudioProcessor first;
        first.prepareToPlay(48000.0, 256);
    }
    // FFTW's threads library has made the planner thread-safe, and stays loaded for good.
    EXPECT_NE(dlopen("libfftw3f_threads.so.3", RTLD_NOW | RTLD_NOLOAD), nullptr);

    const std::array<std::array<double, 2>, 2> rates = {{{44100.0, 48000.0}, {88200.0, 96000.0}}};
    std::map<double, std::vector<float>> alone;
    for (const auto& pair : rates)
        for (const double rate : pair)
        {
            BoomCurlAudioProcessor p;
            p.setCurrentProgram(1);
            alone[rate] = renderAfterPrepare(p, rate);
        }

    std::atomic<int> mismatches{0};
    std::atomic<bool> running{true};
    std::vector<std::thread> threads;
    for (const auto& pair : rates)
        threads.emplace_back(
            [&, pair]
            {
                BoomCurlAudioProcessor p;
                p.setCurrentProgram(1);
                for (int i = 0; i < 6; ++i)
                {
                    const double rate = pair[(size_t)i % 2];
                    if (renderAfterPrepare(p, rate) != alone[rate])
                        ++mismatches;
                }
            });
    std::thread creator(
        [&]
        {
            while (running)
            {
                BoomCurlAudioProcessor p;
                p.prepareToPlay(32000.0, 64);
            }
        });
    for (auto& t : threads)
        t.join();
    running = false;
    creator.join();
    EXPECT_EQ(mismatches.load(), 0);
}
