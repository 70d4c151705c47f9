// The fold engine heard through the real processor, compared with the input it was given.
#include "plugin/PluginProcessor.h"
#include "support/Messages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

namespace
{
void setPlain(BoomCurlAudioProcessor& p, const char* id, float plain)
{
    auto* param = p.parameters.getParameter(id);
    param->setValueNotifyingHost(param->convertTo0to1(plain));
}

juce::AudioBuffer<float> noise(int channels, int frames, int seed, float level = 0.5f)
{
    juce::Random random(seed);
    juce::AudioBuffer<float> b(channels, frames);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            b.setSample(ch, i, level * (random.nextFloat() * 2.0f - 1.0f));
    return b;
}

juce::AudioBuffer<float> sine(int channels, int frames, double hz, double rate, float level = 0.5f)
{
    juce::AudioBuffer<float> b(channels, frames);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            b.setSample(ch, i, level * (float)std::sin(2.0 * M_PI * hz * i / rate));
    return b;
}

void useLayout(BoomCurlAudioProcessor& p, int channels)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    ASSERT_TRUE(p.setBusesLayout(layout));
}

// Runs the buffer through in host blocks of `block` samples (the last one shorter).
juce::AudioBuffer<float> render(BoomCurlAudioProcessor& p, const juce::AudioBuffer<float>& input, int block)
{
    juce::AudioBuffer<float> b(input);
    juce::MidiBuffer midi;
    for (int pos = 0; pos < b.getNumSamples(); pos += block)
    {
        juce::AudioBuffer<float> view(b.getArrayOfWritePointers(), b.getNumChannels(), pos,
                                      std::min(block, b.getNumSamples() - pos));
        p.processBlock(view, midi);
    }
    return b;
}

double differenceDb(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    double err = 0.0, ref = 0.0;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const double d = a.getSample(ch, i) - b.getSample(ch, i);
            err += d * d;
            ref += (double)b.getSample(ch, i) * b.getSample(ch, i);
        }
    return 10.0 * std::log10(std::max(err, 1e-300) / ref);
}
} // namespace

// Mix at 0: the input delayed by exactly the reported latency, bit for bit, past the 5 ms fade-in; host
// blocks shorter and longer than the prepared size, mono and stereo, both modes, two rates.
TEST(AudioPath, MixZeroIsTheInputDelayedByTheReportedLatency)
{
    struct Row
    {
        double rate;
        float phase;
        int channels, expectedLatency;
    };
    const Row table[] = {{44100.0, 0.0f, 2, 4704 + 67},
                         {48000.0, 0.0f, 2, 5120 + 67},
                         {48000.0, 0.0f, 1, 5120 + 67},
                         {44100.0, 1.0f, 2, -1},
                         {48000.0, 1.0f, 1, -1}};
    for (const auto& row : table)
    {
        SCOPED_TRACE(std::to_string(row.rate) + (row.phase > 0 ? " low latency" : " linear phase") +
                     " channels " + std::to_string(row.channels));
        BoomCurlAudioProcessor p;
        useLayout(p, row.channels);
        p.setCurrentProgram(1); // "Original": folding, squash and the soft clipper all on
        setPlain(p, "mix", 0.0f);
        setPlain(p, "phase", row.phase);
        p.prepareToPlay(row.rate, 512);
        const int latency = p.getLatencySamples();
        if (row.expectedLatency > 0)
            EXPECT_EQ(latency, row.expectedLatency);
        else
            EXPECT_GT(latency, 0);

        const int fadeIn = (int)std::lround(0.005 * row.rate);
        const auto in = noise(row.channels, latency + 8000, 11);
        for (int block : {300, 1500}) // 1500 runs as three sub-blocks
        {
            BoomCurlAudioProcessor fresh;
            useLayout(fresh, row.channels);
            fresh.setCurrentProgram(1);
            setPlain(fresh, "mix", 0.0f);
            setPlain(fresh, "phase", row.phase);
            fresh.prepareToPlay(row.rate, 512);
            const auto out = render(fresh, in, block);
            for (int ch = 0; ch < row.channels; ++ch)
                for (int i = fadeIn; i + latency < in.getNumSamples(); ++i)
                    ASSERT_EQ(out.getSample(ch, i + latency), in.getSample(ch, i))
                        << "block " << block << " sample " << i;
        }
    }
}

TEST(AudioPath, ImpulseArrivesAfterTheReportedLatency)
{
    for (double rate : {44100.0, 48000.0})
        for (float phase : {0.0f, 1.0f})
        {
            SCOPED_TRACE(std::to_string(rate) + " phase " + std::to_string(phase));
            BoomCurlAudioProcessor p;
            setPlain(p, "phase", phase);
            p.prepareToPlay(rate, 512);
            const int latency = p.getLatencySamples();
            juce::AudioBuffer<float> in(2, latency + 4000);
            in.clear();
            in.setSample(0, 1000, 1.0f);
            in.setSample(1, 1000, 1.0f);
            const auto out = render(p, in, 512);
            // Delay of the impulse response at 1 kHz, from its phase. The only thing beyond the reported
            // latency is the group delay of the 16 kHz tone low-pass on the high band, under half a sample
            // (a whole sample off would mean a misaligned path).
            std::complex<double> response;
            const double w = 2.0 * M_PI * 1000.0 / rate;
            for (int i = 0; i < out.getNumSamples(); ++i)
                response += (double)out.getSample(0, i) * std::polar(1.0, -w * (i - 1000 - latency));
            const double extra = std::arg(response) / -w;
            EXPECT_GE(extra, 0.0);
            EXPECT_LT(extra, 0.5) << "samples beyond the reported latency";
            EXPECT_NEAR(std::abs(response), 1.0, 0.02);
        }
}

// With the wavefold off, drive and squash do not reach the output: it is the aligned low band plus the
// tone-filtered aligned dry high band.
TEST(AudioPath, AmountZeroIgnoresDriveAndSquash)
{
    for (float phase : {0.0f, 1.0f})
    {
        BoomCurlAudioProcessor a, b;
        for (auto* p : {&a, &b})
        {
            setPlain(*p, "phase", phase);
            setPlain(*p, "tone", 6000.0f);
        }
        setPlain(a, "drive", 24.0f);
        setPlain(a, "squash", 100.0f);
        setPlain(b, "drive", -12.0f);
        a.prepareToPlay(48000.0, 512);
        b.prepareToPlay(48000.0, 512);
        const auto in = noise(2, 20000, 5);
        const auto outA = render(a, in, 512), outB = render(b, in, 512);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < in.getNumSamples(); ++i)
                ASSERT_EQ(outA.getSample(ch, i), outB.getSample(ch, i))
                    << "phase " << phase << " sample " << i;
    }
}

namespace
{
using Setting = std::pair<const char*, float>;

// "Original" with the soft clip off, the given settings applied before prepare (so nothing ramps), then
// the whole input in 512-sample blocks.
juce::AudioBuffer<float> renderOriginal(const juce::AudioBuffer<float>& in, float phase,
                                        std::initializer_list<Setting> settings)
{
    BoomCurlAudioProcessor p;
    p.setCurrentProgram(1);
    setPlain(p, "safety", 0.0f);
    setPlain(p, "phase", phase);
    for (const auto& [id, value] : settings)
        if (id != nullptr)
            setPlain(p, id, value);
    p.prepareToPlay(48000.0, 512);
    return render(p, in, 512);
}

// Complex amplitude of a tone in the first channel over [from, from + length), in whole periods.
std::complex<double> toneAt(const juce::AudioBuffer<float>& b, double hz, int from, int length)
{
    std::complex<double> sum;
    for (int i = from; i < from + length; ++i)
        sum += (double)b.getSample(0, i) * std::polar(1.0, -2.0 * M_PI * hz * i / 48000.0);
    return 2.0 * sum / (double)length;
}

double levelDb(std::complex<double> v)
{
    return 20.0 * std::log10(std::max(std::abs(v), 1e-30));
}
} // namespace

// The folded path through the processor against independent renders of the same input: mix blends the
// renders at 0 and 100 % sample by sample, output is a plain gain, the soft clip holds its ceiling, the
// folder adds odd harmonics, and sub scales the low band by its gain.
TEST(AudioPath, FoldedPathAgainstIndependentRenders)
{
    enum class Check
    {
        blend,       // value v: out(v) = (1 - v/100)·out(a) + v/100·out(b), a = 0, b = 100
        gain,        // out(v) = 10^(dB/20)·out(reference)
        ceiling,     // soft clip on: every sample within ±1, and the clip is reached (a loud low band)
        oddHarmonic, // quiet 1 kHz sine, squash off (the rest of the path stays linear): third and fifth
                     // harmonics present at v, absent at the reference
        lowBandGain, // 30 Hz level changes by dB against the reference (the 1 kHz part folds on top)
    };
    struct Row
    {
        const char* what;
        Check check;
        const char* id;
        float value, reference, db;
        Setting held; // the same in every render of the row
    };
    const Row table[] = {
        {"mix 30 %", Check::blend, "mix", 30.0f, 0.0f, 0.0f, {}},
        {"mix 75 %", Check::blend, "mix", 75.0f, 0.0f, 0.0f, {}},
        {"output +6 dB", Check::gain, "output", 6.0f, 0.0f, 6.0f, {}},
        {"output -9.5 dB", Check::gain, "output", -9.5f, 0.0f, -9.5f, {}},
        {"soft clip at output +12 dB", Check::ceiling, "output", 12.0f, 0.0f, 0.0f, {}},
        {"amount 80 % against 0 %", Check::oddHarmonic, "amount", 80.0f, 0.0f, 0.0f, {"squash", 0.0f}},
        {"sub +12 dB", Check::lowBandGain, "sub", 12.0f, 0.0f, 12.0f, {}},
        {"sub -12 dB", Check::lowBandGain, "sub", -12.0f, 0.0f, -12.0f, {}},
    };

    const int n = 24000, from = 9600, length = 14400; // 300 ms measured, past latency and fade-in
    const auto noisy = noise(2, n, 21);
    const auto tone = sine(2, n, 1000.0, 48000.0, 0.05f);
    auto lowAndHigh = sine(2, n, 30.0, 48000.0, 0.4f);
    for (int ch = 0; ch < 2; ++ch)
        lowAndHigh.addFrom(ch, 0, sine(1, n, 1000.0, 48000.0, 0.3f), 0, 0, n);

    for (const auto& row : table)
        for (float phase : {0.0f, 1.0f})
        {
            SCOPED_TRACE(std::string(row.what) + (phase > 0 ? ", low latency" : ", linear phase"));
            const auto& in = row.check == Check::oddHarmonic                                  ? tone
                             : row.check == Check::lowBandGain || row.check == Check::ceiling ? lowAndHigh
                                                                                              : noisy;
            const auto out = renderOriginal(in, phase, {row.held, {row.id, row.value}});
            const auto ref = renderOriginal(in, phase, {row.held, {row.id, row.reference}});
            switch (row.check)
            {
            case Check::blend:
            {
                const auto full = renderOriginal(in, phase, {row.held, {row.id, 100.0f}});
                const double m = row.value / 100.0;
                double largest = 0.0;
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                    {
                        const double expected = (1.0 - m) * ref.getSample(ch, i) + m * full.getSample(ch, i);
                        ASSERT_NEAR(out.getSample(ch, i), expected, 2e-6 + 1e-5 * std::abs(expected))
                            << "channel " << ch << " sample " << i;
                        largest =
                            std::max(largest, (double)std::abs(ref.getSample(ch, i) - full.getSample(ch, i)));
                    }
                EXPECT_GT(largest, 0.1) << "the two ends differ, so the blend is seen";
                break;
            }
            case Check::gain:
            {
                const double g = std::pow(10.0, row.db / 20.0);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                        ASSERT_NEAR(out.getSample(ch, i), g * ref.getSample(ch, i),
                                    1e-6 + 1e-5 * std::abs(g * ref.getSample(ch, i)))
                            << "channel " << ch << " sample " << i;
                break;
            }
            case Check::ceiling:
            {
                const auto clipped =
                    renderOriginal(in, phase, {row.held, {row.id, row.value}, {"safety", 1.0f}});
                float peakClipped = 0.0f, peakOpen = 0.0f;
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                    {
                        ASSERT_LE(std::abs(clipped.getSample(ch, i)), 1.0f)
                            << "channel " << ch << " sample " << i;
                        peakClipped = std::max(peakClipped, std::abs(clipped.getSample(ch, i)));
                        peakOpen = std::max(peakOpen, std::abs(out.getSample(ch, i)));
                    }
                EXPECT_GT(peakOpen, 1.5f) << "without the clip the same render goes well past the ceiling";
                EXPECT_GT(peakClipped, 0.95f);
                break;
            }
            case Check::oddHarmonic:
                for (double k : {3.0, 5.0})
                {
                    const double folded = levelDb(toneAt(out, k * 1000.0, from, length)) -
                                          levelDb(toneAt(out, 1000.0, from, length));
                    const double clean = levelDb(toneAt(ref, k * 1000.0, from, length)) -
                                         levelDb(toneAt(ref, 1000.0, from, length));
                    EXPECT_GT(folded, -40.0) << "harmonic " << k;
                    EXPECT_LT(clean, -90.0) << "harmonic " << k;
                }
                break;
            case Check::lowBandGain:
                EXPECT_NEAR(levelDb(toneAt(out, 30.0, from, length)) -
                                levelDb(toneAt(ref, 30.0, from, length)),
                            row.db, 0.1);
                // The low band only: the 1 kHz part above the split keeps its level.
                EXPECT_NEAR(levelDb(toneAt(out, 1000.0, from, length)) -
                                levelDb(toneAt(ref, 1000.0, from, length)),
                            0.0, 0.1);
                break;
            }
        }
}

// Bypass crossfades linearly over 20 ms between the wet render (the same input never bypassed) and the
// input delayed by the reported latency, in both directions, and is exactly one or the other outside the
// ramps.
TEST(AudioPath, BypassCrossfadesToTheDelayedInput)
{
    const double rate = 48000.0;
    const int block = 480, ramp = 960, on = 40 * block, off = 70 * block, n = 100 * block;
    const auto in = sine(2, n, 220.0, rate);
    for (float phase : {0.0f, 1.0f})
    {
        SCOPED_TRACE(phase > 0 ? "low latency" : "linear phase");
        const auto makeProcessor = [&]
        {
            auto p = std::make_unique<BoomCurlAudioProcessor>();
            p->setCurrentProgram(1);
            setPlain(*p, "phase", phase);
            p->prepareToPlay(rate, block);
            return p;
        };
        auto p = makeProcessor();
        const int latency = p->getLatencySamples();
        ASSERT_LT(latency + 2 * ramp, off - on);
        const auto wet = render(*makeProcessor(), in, block);

        juce::AudioBuffer<float> out(in);
        juce::MidiBuffer midi;
        for (int pos = 0; pos < n; pos += block)
        {
            juce::AudioBuffer<float> view(out.getArrayOfWritePointers(), 2, pos, block);
            if (pos >= on && pos < off)
                p->processBlockBypassed(view, midi); // a host bypass runs the engine all the same
            else
                p->processBlock(view, midi);
        }

        for (int ch = 0; ch < 2; ++ch)
            for (int i = latency; i < n; ++i)
            {
                const double dry = in.getSample(ch, i - latency);
                double beta = 0.0;
                if (i >= on && i < off)
                    beta = std::min(1.0, (i - on + 1) / (double)ramp);
                else if (i >= off)
                    beta = std::max(0.0, 1.0 - (i - off + 1) / (double)ramp);
                const double expected = (1.0 - beta) * wet.getSample(ch, i) + beta * dry;
                if (beta == 0.0 || beta == 1.0)
                    ASSERT_EQ(out.getSample(ch, i), (float)expected) << "channel " << ch << " sample " << i;
                else
                    ASSERT_NEAR(out.getSample(ch, i), expected, 1e-5) << "channel " << ch << " sample " << i;
            }
        // The two ends differ enough for a wrong ramp to show.
        float largest = 0.0f;
        for (int i = on; i < on + ramp; ++i)
            largest = std::max(largest, std::abs(wet.getSample(0, i) - in.getSample(0, i - latency)));
        EXPECT_GT(largest, 0.1f);
    }
}

// A 1-sample host block and one longer than the prepared maximum give the same sound as the prepared size.
TEST(AudioPath, BlockSizeDoesNotChangeTheSound)
{
    for (float phase : {0.0f, 1.0f})
    {
        const auto in = noise(2, 12000, 9, 0.3f);
        juce::AudioBuffer<float> reference;
        for (int block : {512, 1, 1300})
        {
            BoomCurlAudioProcessor p;
            p.setCurrentProgram(1);
            setPlain(p, "phase", phase);
            p.prepareToPlay(48000.0, 512);
            const auto out = render(p, in, block);
            if (block == 512)
                reference = out;
            else
                EXPECT_LT(differenceDb(out, reference), -100.0) << "phase " << phase << " block " << block;
        }
    }
}

namespace
{
struct LatencyListener : juce::AudioProcessorListener
{
    int latencyChanges = 0;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++latencyChanges;
    }
};
} // namespace

// Switching the phase mode tells the host the new latency once, from the message thread.
TEST(AudioPath, PhaseSwitchReportsTheNewLatencyOnce)
{
    BoomCurlAudioProcessor p;
    p.prepareToPlay(48000.0, 480);
    const int linear = p.getLatencySamples();
    LatencyListener listener;
    p.addListener(&listener);

    const auto in = sine(2, 48000, 440.0, 48000.0);
    juce::AudioBuffer<float> out(in);
    juce::MidiBuffer midi;
    for (int pos = 0, block = 0; pos < 48000; pos += 480, ++block)
    {
        if (block == 10)
            setPlain(p, "phase", 1.0f);
        juce::AudioBuffer<float> view(out.getArrayOfWritePointers(), 2, pos, 480);
        p.processBlock(view, midi);
        deliverPendingMessages();
    }
    // The change is picked up on the message thread by a timer: give it a moment.
    for (int i = 0; i < 100 && listener.latencyChanges == 0; ++i)
    {
        juce::Thread::sleep(10);
        deliverPendingMessages();
    }
    for (int i = 0; i < 10; ++i) // and a little longer, to see that it comes only once
    {
        juce::Thread::sleep(10);
        deliverPendingMessages();
    }
    EXPECT_EQ(listener.latencyChanges, 1);
    EXPECT_LT(p.getLatencySamples(), linear);
    EXPECT_GT(p.getLatencySamples(), 0);
    p.removeListener(&listener);
}

// A NaN or an infinity from the host is silence on entry: the output equals, bit for bit and from the
// first block on, that of a twin fed the same blocks with those samples set to 0.
TEST(AudioPath, NonFiniteInputIsSilenceOnEntry)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (float phase : {0.0f, 1.0f})
    {
        SCOPED_TRACE(phase > 0 ? "low latency" : "linear phase");
        BoomCurlAudioProcessor p, twin;
        for (auto* q : {&p, &twin})
        {
            q->setCurrentProgram(1);
            setPlain(*q, "phase", phase);
            q->prepareToPlay(48000.0, 256);
        }
        juce::MidiBuffer midi;
        for (int block = 0; block < 60; ++block) // past the linear-phase latency
        {
            auto poisoned = noise(2, 256, 100 + block);
            auto clean = poisoned;
            if (block == 0 || block == 7)
            {
                for (const auto& [ch, i, bad] : {std::tuple{0, 0, nan}, std::tuple{1, 20, inf},
                                                 std::tuple{0, 30, -inf}, std::tuple{1, 255, nan}})
                {
                    poisoned.setSample(ch, i, bad);
                    clean.setSample(ch, i, 0.0f);
                }
            }
            p.processBlock(poisoned, midi);
            twin.processBlock(clean, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    ASSERT_EQ(poisoned.getSample(ch, i), clean.getSample(ch, i))
                        << "block " << block << " channel " << ch << " sample " << i;
        }
    }
}
