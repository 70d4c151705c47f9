// The engine on its own: phase-mode switching, reset and fade-in, and the display feeds.
#include "engine/FoldEngine.h"
#include "engine/FoldChain.h"
#include "engine/LowLatencySplitter.h"
#include "engine/VectorClones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <limits>

using namespace boomcurl;

namespace
{
struct Params
{
    std::atomic<float> amount{0.0f}, drive{0.0f}, squash{0.0f}, split{100.0f}, mode{0.0f}, sub{0.0f},
        tone{16000.0f}, mix{100.0f}, output{0.0f}, safety{0.0f}, phase{0.0f};

    EngineParameters pointers() const
    {
        return {&amount, &drive, &squash, &split, &mode, &sub, &tone, &mix, &output, &safety, &phase};
    }
};

struct Signal
{
    juce::AudioBuffer<float> buffer;
    explicit Signal(int channels, int n, double hz, double rate, float level = 0.5f) : buffer(channels, n)
    {
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample(ch, i, level * (float)std::sin(2.0 * M_PI * hz * i / rate));
    }
};

void run(FoldEngine& engine, juce::AudioBuffer<float>& b, int from, int n)
{
    float* ptrs[2] = {b.getWritePointer(0, from),
                      b.getNumChannels() > 1 ? b.getWritePointer(1, from) : nullptr};
    engine.process(ptrs, b.getNumChannels(), n, 0.0f);
}
} // namespace

TEST(FoldEngine, PhaseSwitchFadesOutSwitchesOnceAndFadesIn)
{
    const double rate = 48000.0;
    const int tenMs = 480;
    Params p;
    p.mix = 0.0f; // the output is the aligned dry signal, so the fades are easy to see
    FoldEngine engine(p.pointers());
    engine.prepare(rate, tenMs, false);
    const int linearLatency = engine.getPublishedLatency();
    const int lowLatency = engine.getLatencyForMode(true);
    EXPECT_EQ(linearLatency, 5120 + 67);

    Signal in(2, rate, 1000.0, rate);
    auto out = in.buffer;
    int pos = 0;
    for (; pos < 24000; pos += tenMs) // half a second to fill the delays
        run(engine, out, pos, tenMs);
    EXPECT_FALSE(engine.takeLatencyChange());

    // The ramps themselves, against the input delayed by each mode's latency (the output at mix 0): the
    // old mode fades out linearly over 10 ms; the new one starts from cleared delays with its input faded
    // in (raised cosine, 10 ms) and its output faded in linearly over 10 ms.
    const auto input = [&](int i) { return i < 0 ? 0.0f : in.buffer.getSample(0, i); };
    p.phase = 1.0f;
    run(engine, out, pos, tenMs); // fades to silence within these 10 ms, then switches
    EXPECT_TRUE(engine.isLowLatencyActive());
    EXPECT_EQ(engine.getModeSwitchState(), 2);
    EXPECT_EQ(engine.getPublishedLatency(), lowLatency);
    float gain = 1.0f;
    for (int i = 0; i < tenMs; ++i)
    {
        gain = std::max(0.0f, gain - 1.0f / tenMs);
        ASSERT_NEAR(out.getSample(0, pos + i), gain * input(pos + i - linearLatency), 1e-6f) << i;
    }
    EXPECT_EQ(out.getSample(0, pos + tenMs - 1), 0.0f);

    p.phase = 0.0f; // changed back while fading in: taken only after returning to idle
    pos += tenMs;
    run(engine, out, pos, tenMs);
    EXPECT_EQ(engine.getModeSwitchState(), 0);
    EXPECT_TRUE(engine.isLowLatencyActive());
    const auto fadedInput = [&](int i)
    {
        const int k = i - pos; // the new mode's input starts at pos
        if (k < 0)
            return 0.0f;
        const float g = k >= tenMs ? 1.0f : 0.5f - 0.5f * (float)std::cos(M_PI * (double)k / tenMs);
        return g * input(i);
    };
    gain = 0.0f;
    for (int i = 0; i < tenMs; ++i)
    {
        gain = std::min(1.0f, gain + 1.0f / tenMs);
        ASSERT_NEAR(out.getSample(0, pos + i), gain * fadedInput(pos + i - lowLatency), 1e-6f) << i;
    }

    EXPECT_TRUE(engine.takeLatencyChange()); // exactly one notification for the first switch
    EXPECT_FALSE(engine.takeLatencyChange());

    pos += tenMs;
    run(engine, out, pos, tenMs); // now the pending change back is taken
    EXPECT_FALSE(engine.isLowLatencyActive());
    EXPECT_EQ(engine.getPublishedLatency(), linearLatency);
    EXPECT_TRUE(engine.takeLatencyChange());
}

// Into low latency on the folded path (mix 100, wavefold 80 %): after the switch the engine sounds exactly
// like a fresh engine prepared in that mode and fed the same input faded in (raised cosine, 10 ms), times the
// output's own 10 ms linear fade-in.
TEST(FoldEngine, PhaseSwitchStartsTheNewModeAfresh)
{
    const double rate = 48000.0;
    const int tenMs = 480;
    Params p;
    p.amount = 80.0f;
    FoldEngine engine(p.pointers());
    engine.prepare(rate, tenMs, false);
    Signal in(2, (int)rate, 1000.0, rate);
    auto out = in.buffer;
    int pos = 0;
    for (; pos < 24000; pos += tenMs)
        run(engine, out, pos, tenMs);
    p.phase = 1.0f;
    run(engine, out, pos, tenMs); // fades out, then switches at the block's end
    pos += tenMs;
    const int start = pos;
    for (int i = 0; i < 4; ++i, pos += tenMs)
        run(engine, out, pos, tenMs);

    Params fresh;
    fresh.amount = 80.0f;
    fresh.phase = 1.0f;
    FoldEngine reference(fresh.pointers());
    reference.prepare(rate, tenMs, false);
    juce::AudioBuffer<float> faded(2, 4 * tenMs);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < faded.getNumSamples(); ++i)
        {
            const float g = i >= tenMs ? 1.0f : 0.5f - 0.5f * (float)std::cos(M_PI * (double)i / tenMs);
            faded.setSample(ch, i, in.buffer.getSample(ch, start + i) * g);
        }
    for (int from = 0; from < faded.getNumSamples(); from += tenMs)
        run(reference, faded, from, tenMs);

    float gain = 0.0f;
    float largest = 0.0f;
    for (int i = 0; i < faded.getNumSamples(); ++i)
    {
        gain = std::min(1.0f, gain + 1.0f / tenMs);
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_NEAR(out.getSample(ch, start + i), gain * faded.getSample(ch, i), 1e-6f)
                << "channel " << ch << " sample " << i;
        largest = std::max(largest, std::abs(faded.getSample(0, i)));
    }
    EXPECT_GT(largest, 0.01f) << "the folded path is heard";
}

TEST(FoldEngine, ResetClearsStateAndFadesIn)
{
    const double rate = 48000.0;
    Params p;
    p.mix = 0.0f;
    p.phase = 1.0f; // low latency: a short delay
    FoldEngine engine(p.pointers());
    engine.prepare(rate, 512, false);
    const int latency = engine.getPublishedLatency();

    Signal noise(1, 4096, 3000.0, rate);
    auto b = noise.buffer;
    run(engine, b, 0, 4096);

    engine.requestReset();
    juce::AudioBuffer<float> steady(1, 1024);
    for (int i = 0; i < 1024; ++i)
        steady.setSample(0, i, 0.5f);
    run(engine, steady, 0, 1024);
    for (int i = 0; i < latency; ++i)
        EXPECT_EQ(steady.getSample(0, i), 0.0f) << "delay lines were cleared";
    for (int i = 0; i < 240; ++i)
    {
        const float fade = 0.5f - 0.5f * (float)std::cos(M_PI * i / 240.0);
        ASSERT_NEAR(steady.getSample(0, latency + i), 0.5f * fade, 1e-6f) << i;
    }
    EXPECT_EQ(steady.getSample(0, latency + 240), 0.5f);
}

TEST(FoldEngine, DisplayRingAndInputPeak)
{
    const double rate = 44100.0;
    Params p;
    p.mix = 0.0f;
    p.phase = 1.0f;
    FoldEngine mono(p.pointers()), stereo(p.pointers());
    EXPECT_EQ(mono.getDisplayRing().sampleRate.load(), 44100.0f);
    mono.prepare(rate, 1000, false);
    stereo.prepare(rate, 1000, false);
    EXPECT_EQ(mono.getDisplayRing().sampleRate.load(), (float)rate);

    Signal m(1, 70000, 440.0, rate, 0.7f), s(2, 70000, 440.0, rate, 0.7f);
    for (int pos = 0; pos < 70000; pos += 1000)
    {
        run(mono, m.buffer, pos, 1000);
        run(stereo, s.buffer, pos, 1000);
    }
    const auto& ring = mono.getDisplayRing();
    EXPECT_EQ(ring.writeIndex.load(), 70000u & 0xffffu); // wrapped
    EXPECT_EQ(stereo.getDisplayRing().writeIndex.load(), ring.writeIndex.load());

    // With mix at 0, high part plus low part is the output; a mono ring equals a stereo ring of two
    // identical channels (the sums are averaged over the channels).
    for (std::uint32_t k = 1; k <= 1000; ++k)
    {
        const auto at = (ring.writeIndex.load() - k) & DisplayRing::mask;
        const int sample = 70000 - (int)k;
        EXPECT_NEAR(ring.lanes[DisplayRing::highPart][at] + ring.lanes[DisplayRing::lowPart][at],
                    m.buffer.getSample(0, sample), 1e-6f);
        for (int lane = 0; lane < 3; ++lane)
            ASSERT_NEAR(ring.lanes[lane][at], stereo.getDisplayRing().lanes[lane][at], 1e-6f);
    }

    const auto index = ring.writeIndex.load();
    EXPECT_EQ(ring.writeIndex.load(), index) << "no blocks, no movement";

    EXPECT_NEAR(mono.takeInputPeak(), 0.7f, 1e-3f);
    EXPECT_EQ(mono.takeInputPeak(), 0.0f);
}

TEST(FoldEngine, BufferWithoutChannelsOrSamplesIsLeftAlone)
{
    Params p;
    FoldEngine engine(p.pointers());
    engine.prepare(48000.0, 64, false);
    engine.process(nullptr, 0, 64, 0.0f);
    float x = 0.25f;
    float* ptr[1] = {&x};
    engine.process(ptr, 1, 0, 0.0f);
    EXPECT_EQ(x, 0.25f);
    EXPECT_EQ(engine.getDisplayRing().writeIndex.load(), 0u);
}

// The split knob heard through the engine: the low band (the display's raw-low lane) is 3 dB down at the
// split frequency, so the frequency 3 % below it passes at more than -3 dB and the one 3 % above at less.
TEST(FoldEngine, LowBandIsThreeDecibelsDownAtTheSplit)
{
    const double rate = 48000.0;
    const int n = 28800, block = 512;
    // Level of the low band relative to the sine's amplitude, over whole periods in the last 0.4 s (past
    // the latency and the filters' settling).
    const auto lowBandDb = [&](float split, float phase, double hz)
    {
        Params p;
        p.split = split;
        p.phase = phase;
        FoldEngine engine(p.pointers());
        engine.prepare(rate, block, false);
        Signal in(1, n, hz, rate);
        for (int pos = 0; pos < n; pos += block)
            run(engine, in.buffer, pos, std::min(block, n - pos));
        const auto& ring = engine.getDisplayRing();
        const int measured = (int)std::lround(std::floor(0.4 * hz) * rate / hz);
        std::complex<double> sum;
        for (int k = 1; k <= measured; ++k)
        {
            const auto at = (ring.writeIndex.load() - (std::uint32_t)k) & DisplayRing::mask;
            sum += (double)ring.lanes[DisplayRing::rawLow][at] * std::polar(1.0, 2.0 * M_PI * hz * k / rate);
        }
        return 20.0 * std::log10(2.0 * std::abs(sum) / measured / 0.5);
    };
    for (float phase : {0.0f, 1.0f})
        for (float split : {50.0f, 71.0f, 100.0f, 141.0f, 200.0f})
        {
            SCOPED_TRACE(std::to_string(split) + " Hz" + (phase > 0 ? ", low latency" : ", linear phase"));
            EXPECT_GT(lowBandDb(split, phase, 0.97 * split), -3.01);
            EXPECT_LT(lowBandDb(split, phase, 1.03 * split), -3.01);
            EXPECT_NEAR(lowBandDb(split, phase, 0.5 * split), 0.0, 0.05) << "an octave below passes";
        }
}

// Every path through the engine is delayed by exactly the latency it reports, in both modes and at two
// rates: the dry path (an impulse, with mix at 0), the low band (its linear-phase kernel centred on the
// latency; the low-latency filter's own response shifted by it) and the folded path (a quiet 1 kHz tone at
// a small amount, where the folder is linear, arrives with the tone filter's fraction of a sample more).
TEST(FoldEngine, EveryPathIsDelayedByTheReportedLatency)
{
    for (double rate : {44100.0, 48000.0})
        for (float phase : {0.0f, 1.0f})
        {
            SCOPED_TRACE(std::to_string(rate) + (phase > 0 ? " Hz, low latency" : " Hz, linear phase"));
            const int at = 1000, block = 512;
            Params p;
            p.mix = 0.0f;
            p.phase = phase;
            FoldEngine engine(p.pointers());
            engine.prepare(rate, block, false);
            const int latency = engine.getPublishedLatency();
            ASSERT_EQ(latency, engine.getLatencyForMode(phase > 0.5f));
            const int n = at + latency + 8000;
            juce::AudioBuffer<float> b(1, n);
            b.clear();
            b.setSample(0, at, 1.0f);
            for (int pos = 0; pos < n; pos += block)
                run(engine, b, pos, std::min(block, n - pos));

            for (int i = 0; i < n; ++i)
                ASSERT_EQ(b.getSample(0, i), i == at + latency ? 1.0f : 0.0f) << "dry path, sample " << i;

            // The low band, read back from the display ring's raw-low lane.
            const auto& ring = engine.getDisplayRing();
            const auto lowAt = [&](int i)
            {
                return ring.lanes[DisplayRing::rawLow]
                                 [(ring.writeIndex.load() - (std::uint32_t)(n - i)) & DisplayRing::mask];
            };
            if (phase < 0.5f)
            {
                const int centre = at + latency;
                EXPECT_GT(lowAt(centre), 0.0f);
                for (int k = 1; k < 4000; ++k)
                {
                    ASSERT_LT(std::abs(lowAt(centre + k)), lowAt(centre)) << k;
                    ASSERT_NEAR(lowAt(centre + k), lowAt(centre - k), 1e-6f)
                        << "symmetric about the latency, " << k;
                }
            }
            else
            {
                LowLatencySplitter alone;
                alone.prepare(rate, 100.0);
                std::vector<float> x((size_t)n, 0.0f), low((size_t)n), high((size_t)n);
                x[(size_t)at] = 1.0f;
                for (int pos = 0; pos < n; pos += block)
                    alone.process(x.data() + pos, low.data() + pos, high.data() + pos,
                                  std::min(block, n - pos));
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(lowAt(i), i < latency ? 0.0f : low[(size_t)(i - latency)])
                        << "low band, sample " << i;
            }

            // The folded path: the high-part lane, with mix at 100 %.
            Params folded;
            folded.amount = 1.0f;
            folded.phase = phase;
            FoldEngine foldEngine(folded.pointers());
            foldEngine.prepare(rate, block, false);
            const int length = (int)rate / 2;
            Signal tone(1, length, 1000.0, rate, 0.05f);
            for (int pos = 0; pos < length; pos += block)
                run(foldEngine, tone.buffer, pos, std::min(block, length - pos));
            const auto& foldRing = foldEngine.getDisplayRing();
            std::complex<double> response;
            const int measured = (int)rate / 4;
            for (int k = 1; k <= measured; ++k)
            {
                const int i = length - k;
                const float y =
                    foldRing.lanes[DisplayRing::highPart]
                                  [(foldRing.writeIndex.load() - (std::uint32_t)k) & DisplayRing::mask];
                response += (double)y * std::polar(1.0, -2.0 * M_PI * 1000.0 * (i - latency) / rate);
            }
            // The input is sin(w i); its delayed copy sin(w (i - d)) gives a response of phase -pi/2 at d =
            // 0.
            const double extra = -(std::arg(response) + M_PI / 2.0) / (2.0 * M_PI * 1000.0 / rate);
            EXPECT_GT(extra, -0.1) << "samples beyond the reported latency";
            EXPECT_LT(extra, 0.5) << "samples beyond the reported latency";
        }
}

namespace
{
// Test signals for the chain's stages, all of one length.
struct ChainInput
{
    const char* what;
    std::function<float(int, int)> sample; // (channel, index) -> value
};

std::vector<ChainInput> chainInputs()
{
    return {
        {"random", [](int ch, int i)
         { return (float)std::sin(0.37 * i + ch) * 1.7f + 0.3f * (float)std::cos(5.1 * i * i); }},
        {"silence", [](int, int) { return 0.0f; }},
        {"full scale", [](int ch, int i) { return (i / 7 + ch) % 2 == 0 ? 1.0f : -1.0f; }},
        {"denormal-sized", [](int ch, int i) { return (i % 3 - 1) * 1e-40f * (float)(ch + 1); }},
    };
}
} // namespace

// The recursions' pass: the fused 64-bit tone filters and envelope differ from the plain ones in their
// last bits only, so each float they give differs by at most one rounding (the DC blocker is the same on
// both paths). Both channel counts, depth below 1 and at 1.
TEST(FoldChain, FilterPassOnBothPaths)
{
    if (!(vector::processorHasX86_64_v3() && vector::builtWithClones()))
        GTEST_SKIP() << "only the plain paths exist here";
    const vector::KeepChoice keep;
    const int n = 300;
    for (const auto& input : chainInputs())
        for (int channels : {1, 2})
        {
            SCOPED_TRACE(std::string(input.what) + ", channels " + std::to_string(channels));
            std::array<std::vector<float>, 2> folded, low, dry;
            std::vector<float> depth((size_t)n);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    folded[(size_t)ch].push_back(input.sample(ch, i));
                    low[(size_t)ch].push_back(0.5f * input.sample(ch, i + 11));
                    dry[(size_t)ch].push_back(input.sample(ch, i + 3));
                }
            for (int i = 0; i < n; ++i)
                depth[(size_t)i] = i < n / 2 ? (float)i / (float)(n / 2) : 1.0f;

            struct Result
            {
                std::array<std::vector<float>, 2> z, dryTone;
                std::vector<float> envelope;
            } results[2];
            for (int path = 0; path < 2; ++path)
            {
                vector::forcePlain(path == 0);
                auto& r = results[path];
                chain::DcBlocker dc;
                dc.coefficient = 0.9987f;
                ToneFilter a, b;
                a.setFrequency(8800.0, 48000.0, true);
                b.setFrequency(8800.0, 48000.0, true);
                PeakCompressor compressor;
                compressor.prepare(48000.0, chain::outputCompressorSettings);
                chain::FilterBlock block{};
                r.envelope.resize((size_t)n);
                for (int ch = 0; ch < channels; ++ch)
                {
                    r.z[(size_t)ch].resize((size_t)n);
                    r.dryTone[(size_t)ch].resize((size_t)n);
                    block.folded[ch] = folded[(size_t)ch].data();
                    block.low[ch] = low[(size_t)ch].data();
                    block.dry[ch] = dry[(size_t)ch].data();
                    block.z[ch] = r.z[(size_t)ch].data();
                    block.dryTone[ch] = r.dryTone[(size_t)ch].data();
                }
                block.depth = depth.data();
                block.envelope = r.envelope.data();
                // in two pieces: the state carries over
                chain::filterFoldedPath(block, channels, 100, dc, a, b, compressor);
                for (int ch = 0; ch < channels; ++ch)
                {
                    block.folded[ch] += 100;
                    block.low[ch] += 100;
                    block.dry[ch] += 100;
                    block.z[ch] += 100;
                    block.dryTone[ch] += 100;
                }
                block.depth += 100;
                block.envelope += 100;
                chain::filterFoldedPath(block, channels, n - 100, dc, a, b, compressor);
            }
            // Near zero crossings the fused states' last-bit differences are not relative to the sample
            // but to the series' level: 2^-30 of its peak, far above those differences and far below a float
            // step of it.
            const auto expectNear = [](const std::vector<float>& fast, const std::vector<float>& plain)
            {
                float peak = 0.0f;
                for (float v : plain)
                    peak = std::max(peak, std::abs(v));
                for (size_t i = 0; i < plain.size(); ++i)
                    ASSERT_LE(std::abs(fast[i] - plain[i]),
                              std::abs(plain[i]) * 1.2e-7f + peak * 0x1p-30f + 1e-37f)
                        << i;
            };
            expectNear(results[1].envelope, results[0].envelope);
            for (int ch = 0; ch < channels; ++ch)
            {
                expectNear(results[1].z[(size_t)ch], results[0].z[(size_t)ch]);
                expectNear(results[1].dryTone[(size_t)ch], results[0].dryTone[(size_t)ch]);
            }
        }
}

// The output stage on both paths. The vector tanh is within 2.5e-7 of the true one and tanhf within an ulp,
// so the soft limit (0.6 + 0.4 tanh) differs by at most 0.4 * 2.5e-7 + 2 ulp of 1 = 2.2e-7; the wet sample
// carries it times k = 0.8 |P| w_g (fold on, mix, output, bypass and switch gain all at most 1 on the way,
// or scaling it as they do), the safety clip's own tanh adds 0.109 * 2.5e-7 + 2 ulp, and the remaining
// arithmetic is the same: |difference| <= k * 2.2e-7 * mix * output + 2.5e-7 * output + 4 ulp of the value.
TEST(FoldChain, OutputStageOnBothPaths)
{
    if (!(vector::processorHasX86_64_v3() && vector::builtWithClones()))
        GTEST_SKIP() << "only the plain paths exist here";
    const vector::KeepChoice keep;
    const int n = 203; // not a multiple of eight: the last samples take the per-sample code
    struct Settings
    {
        const char* what;
        float foldOn, bypass, outputScale;
        bool safety, switching;
    };
    const Settings settings[] = {
        {"folded, safety", 1.0f, 0.0f, 0.17378f, true, false},
        {"fold-on ramp, bipolar", -1.0f, 0.0f, -0.13646f, false, false},
        {"dry high band only", 0.0f, 0.0f, 0.17378f, true, false},
        {"bypass ramp, switching", 1.0f, -1.0f, 0.17378f, true, true},
        {"bypassed", 1.0f, 1.0f, 0.17378f, false, true},
    };
    for (const auto& input : chainInputs())
        for (const auto& s : settings)
            for (int channels : {1, 2})
            {
                SCOPED_TRACE(std::string(input.what) + ", " + s.what + ", channels " +
                             std::to_string(channels));
                std::array<std::vector<float>, 2> z, dryTone, low, dry, out[2];
                std::vector<float> gain, foldOn, wet, sub, mix, output, bypass, switchGain, display[2][3];
                for (int i = 0; i < n; ++i)
                {
                    const float ramp = (float)i / (float)(n - 1);
                    for (int ch = 0; ch < 2; ++ch)
                    {
                        z[(size_t)ch].push_back(3.0f * input.sample(ch, i));
                        dryTone[(size_t)ch].push_back(input.sample(ch, i + 5));
                        low[(size_t)ch].push_back(0.5f * input.sample(ch, i + 9));
                        dry[(size_t)ch].push_back(input.sample(ch, i + 2));
                    }
                    gain.push_back(0.5f + 1.5f * ramp);
                    foldOn.push_back(s.foldOn < 0.0f ? ramp : s.foldOn);
                    wet.push_back(1.0f + 16.0f * ramp);
                    sub.push_back(2.0f * (1.0f - ramp));
                    mix.push_back(0.3f + 0.7f * ramp);
                    output.push_back(4.0f - 3.5f * ramp);
                    bypass.push_back(s.bypass < 0.0f ? ramp : s.bypass);
                    switchGain.push_back(1.0f - ramp);
                }
                for (int path = 0; path < 2; ++path)
                {
                    vector::forcePlain(path == 0);
                    chain::OutputBlock b{};
                    for (int ch = 0; ch < channels; ++ch)
                    {
                        out[path][(size_t)ch].assign((size_t)n, 0.0f);
                        b.z[ch] = z[(size_t)ch].data();
                        b.dryTone[ch] = dryTone[(size_t)ch].data();
                        b.low[ch] = low[(size_t)ch].data();
                        b.dry[ch] = dry[(size_t)ch].data();
                        b.out[ch] = out[path][(size_t)ch].data();
                    }
                    for (auto& d : display[path])
                        d.assign((size_t)n, 0.0f);
                    b.compressorGain = gain.data();
                    b.foldOn = foldOn.data();
                    b.wetGain = wet.data();
                    b.sub = sub.data();
                    b.mix = mix.data();
                    b.output = output.data();
                    b.bypass = bypass.data();
                    b.switchGain = s.switching ? switchGain.data() : nullptr;
                    b.highPart = display[path][0].data();
                    b.lowPart = display[path][1].data();
                    b.rawLow = display[path][2].data();
                    b.outputScale = s.outputScale;
                    b.safety = s.safety;
                    chain::mixOutput(b, channels, n);
                }
                for (int i = 0; i < n; ++i)
                {
                    const float k = 0.8f * std::abs(s.outputScale) * wet[(size_t)i];
                    const float ulp = std::numeric_limits<float>::epsilon();
                    const auto bound = [&](float v)
                    {
                        return k * 2.2e-7f * mix[(size_t)i] * output[(size_t)i] +
                               2.5e-7f * output[(size_t)i] + 4.0f * ulp * std::abs(v) + 1e-37f;
                    };
                    for (int ch = 0; ch < channels; ++ch)
                    {
                        const float plain = out[0][(size_t)ch][(size_t)i];
                        ASSERT_NEAR(out[1][(size_t)ch][(size_t)i], plain, bound(plain)) << "sample " << i;
                    }
                    for (int lane = 0; lane < 3; ++lane)
                    {
                        const float plain = display[0][lane][(size_t)i];
                        ASSERT_NEAR(display[1][lane][(size_t)i], plain, bound(plain))
                            << "display " << lane << ", " << i;
                    }
                }
            }
}

// The chain's simple stages (auto-vectorised twins) promise exactly the plain values, signs of zero
// included: non-finite input to silence, the peak, the depth blend, the detector across channels, the
// squash and drive gains.
TEST(FoldChain, SimpleStagesBitExactOnBothPaths)
{
    if (!(vector::processorHasX86_64_v3() && vector::builtWithClones()))
        GTEST_SKIP() << "only the plain paths exist here";
    const vector::KeepChoice keep;
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const int n = 77;
    std::vector<float> specials = {nan, inf, -inf, -0.0f, 0.0f, 1e-40f, -3e-39f, 1.0f, -1.0f, 3e38f};
    auto inputs = chainInputs();
    inputs.push_back(
        {"non-finite", [&](int ch, int i) { return specials[(size_t)(i + ch) % specials.size()]; }});
    for (const auto& input : inputs)
    {
        SCOPED_TRACE(input.what);
        struct Out
        {
            std::vector<float> sanitised, blended, detector, gain, x0, x1;
            float peak = 0.0f;
        } out[2];
        for (int path = 0; path < 2; ++path)
        {
            vector::forcePlain(path == 0);
            auto& o = out[path];
            std::vector<float> a((size_t)n), b((size_t)n), depth((size_t)n), drive((size_t)n);
            for (int i = 0; i < n; ++i)
            {
                a[(size_t)i] = input.sample(0, i);
                b[(size_t)i] = input.sample(1, i);
                depth[(size_t)i] = i % 3 == 0 ? 1.0f : (float)i / (float)n;
                drive[(size_t)i] = 1.0f + (float)i / 10.0f;
            }
            o.sanitised = a;
            chain::sanitise(o.sanitised.data(), n);
            auto clean = b;
            chain::sanitise(clean.data(), n);
            o.peak = chain::peakOf(o.sanitised.data(), n);
            o.blended = o.sanitised;
            chain::blendByDepth(o.blended.data(), clean.data(), depth.data(), n);
            o.detector.resize((size_t)n);
            chain::peakAcross(o.blended.data(), clean.data(), o.detector.data(), n);
            o.gain = o.detector;
            o.x0 = o.blended;
            o.x1 = clean;
            float* x[2] = {o.x0.data(), o.x1.data()};
            chain::applySquashAndDrive(x, 2, o.gain.data(), drive.data(), true, n);
        }
        const auto same = [](const std::vector<float>& f, const std::vector<float>& p)
        {
            for (size_t i = 0; i < p.size(); ++i)
                if (std::memcmp(&f[i], &p[i], sizeof(float)) != 0)
                    return false;
            return true;
        };
        EXPECT_TRUE(same(out[1].sanitised, out[0].sanitised));
        EXPECT_EQ(out[1].peak, out[0].peak);
        EXPECT_TRUE(same(out[1].blended, out[0].blended));
        EXPECT_TRUE(same(out[1].detector, out[0].detector));
        EXPECT_TRUE(same(out[1].gain, out[0].gain));
        EXPECT_TRUE(same(out[1].x0, out[0].x0));
        EXPECT_TRUE(same(out[1].x1, out[0].x1));
        for (float v : out[0].sanitised)
            EXPECT_TRUE(std::isfinite(v));
    }
}
