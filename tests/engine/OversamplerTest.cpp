// Both oversamplers against the framework's oversamplers built from the same designs, and their latencies
// against the delay a signal actually gets.
#include "engine/Oversamplers.h"
#include "support/VectorPathCases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using boomcurl::FirOversampler;
using boomcurl::IirOversampler;

namespace
{
juce::AudioBuffer<float> noise(int frames, int seed)
{
    juce::Random random(seed);
    juce::AudioBuffer<float> b(2, frames);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < frames; ++i)
            b.setSample(ch, i, random.nextFloat() - 0.5f);
    return b;
}

// Runs up then straight down, in blocks, leaving the high-rate signal untouched.
template <typename Oversampler>
juce::AudioBuffer<float> roundTrip(Oversampler& os, const juce::AudioBuffer<float>& in, int block,
                                   std::vector<float>* highOut = nullptr)
{
    const int channels = in.getNumChannels();
    juce::AudioBuffer<float> out(channels, in.getNumSamples());
    for (int pos = 0; pos < in.getNumSamples(); pos += block)
    {
        const int n = std::min(block, in.getNumSamples() - pos);
        const float* inPtr[2] = {in.getReadPointer(0, pos), in.getReadPointer(channels - 1, pos)};
        auto* const* high = os.processUp(inPtr, channels, n);
        if (highOut != nullptr)
            highOut->insert(highOut->end(), high[0], high[0] + n * 16);
        float* outPtr[2] = {out.getWritePointer(0, pos), out.getWritePointer(channels - 1, pos)};
        os.processDown(outPtr, channels, n);
    }
    return out;
}

juce::AudioBuffer<float> frameworkRoundTrip(juce::dsp::Oversampling<float>& os,
                                            const juce::AudioBuffer<float>& in, int block,
                                            std::vector<float>* highOut = nullptr)
{
    juce::AudioBuffer<float> out(in);
    for (int pos = 0; pos < in.getNumSamples(); pos += block)
    {
        const int n = std::min(block, in.getNumSamples() - pos);
        juce::dsp::AudioBlock<float> b(out.getArrayOfWritePointers(), 2, (size_t)pos, (size_t)n);
        auto high = os.processSamplesUp(b);
        if (highOut != nullptr)
            highOut->insert(highOut->end(), high.getChannelPointer(0), high.getChannelPointer(0) + n * 16);
        os.processSamplesDown(b);
    }
    return out;
}

double maxDifference(const float* a, const float* b, int n)
{
    double d = 0.0;
    for (int i = 0; i < n; ++i)
        d = std::max(d, (double)std::abs(a[i] - b[i]));
    return d;
}

// Level of (out − in delayed by `delay`) relative to the input, for a sine well inside the pass band.
double delayedSineErrorDb(const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int delay)
{
    double err = 0.0, ref = 0.0;
    for (int i = 4096; i < in.getNumSamples(); ++i)
    {
        const double e = out.getSample(0, i) - in.getSample(0, i - delay);
        err += e * e;
        ref += (double)in.getSample(0, i) * in.getSample(0, i);
    }
    return 10.0 * std::log10(err / ref);
}

// Delay of a sine through the system, from the phase difference, in samples (no wrap below a period).
double measuredDelay(const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, double hz,
                     double rate)
{
    std::complex<double> a, b;
    for (int i = 4096; i < in.getNumSamples(); ++i)
    {
        const auto w = std::polar(1.0, -2.0 * M_PI * hz * i / rate);
        a += (double)in.getSample(0, i) * w;
        b += (double)out.getSample(0, i) * w;
    }
    return -std::arg(b / a) / (2.0 * M_PI * hz / rate);
}

juce::AudioBuffer<float> sine(double hz, double rate, int frames)
{
    juce::AudioBuffer<float> b(2, frames);
    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < 2; ++ch)
            b.setSample(ch, i, 0.5f * (float)std::sin(2.0 * M_PI * hz * i / rate));
    return b;
}
} // namespace

namespace
{
// One of our oversamplers against the framework's, built from the same designs: the same latency, the same
// high-rate signal and the same round trip, to `tolerance`; one channel alone gives exactly what that
// channel gives in stereo.
template <typename Ours>
void expectSameAsTheFrameworks(juce::dsp::Oversampling<float>::FilterType type, int seed, double tolerance)
{
    Ours ours;
    ours.prepare(300);
    juce::dsp::Oversampling<float> framework(2, 4, type, true, true);
    framework.initProcessing(300);
    EXPECT_EQ((float)ours.getLatency(), framework.getLatencyInSamples());

    const auto in = noise(5000, seed);
    std::vector<float> highOurs, highFramework;
    const auto a = roundTrip(ours, in, 300, &highOurs);
    const auto b = frameworkRoundTrip(framework, in, 300, &highFramework);
    ASSERT_EQ(highOurs.size(), highFramework.size());
    EXPECT_LT(maxDifference(highOurs.data(), highFramework.data(), (int)highOurs.size()), tolerance);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_LT(maxDifference(a.getReadPointer(ch), b.getReadPointer(ch), in.getNumSamples()), tolerance);

    Ours mono;
    mono.prepare(300);
    juce::AudioBuffer<float> left(1, in.getNumSamples());
    left.copyFrom(0, 0, in, 0, 0, in.getNumSamples());
    const auto m = roundTrip(mono, left, 300);
    EXPECT_EQ(maxDifference(m.getReadPointer(0), a.getReadPointer(0), in.getNumSamples()), 0.0);
}
} // namespace

TEST(Oversamplers, MatchTheFrameworksOversamplers)
{
    using Framework = juce::dsp::Oversampling<float>;
    struct Row
    {
        const char* what;
        Framework::FilterType type;
        int seed;
        double tolerance;
    };
    const Row table[] = {{"linear phase (FIR)", Framework::filterHalfBandFIREquiripple, 3, 1e-5},
                         {"low latency (IIR)", Framework::filterHalfBandPolyphaseIIR, 4, 1e-6}};
    for (const auto& row : table)
    {
        SCOPED_TRACE(row.what);
        if (row.type == Framework::filterHalfBandFIREquiripple)
            expectSameAsTheFrameworks<FirOversampler>(row.type, row.seed, row.tolerance);
        else
            expectSameAsTheFrameworks<IirOversampler>(row.type, row.seed, row.tolerance);
    }
}

TEST(Oversamplers, ReportedLatencyIsTheSignalsDelay)
{
    const double rate = 48000.0;
    FirOversampler fir;
    fir.prepare(512);
    EXPECT_EQ(fir.getLatency(), 67); // 66.125 from the stages, 0.875 from the fractional delay
    for (int cycles : {26, 77})      // whole cycles in the measured 12288 samples: about 100 and 300 Hz
    {
        const double hz = rate * cycles / 12288.0;
        const auto in = sine(hz, rate, 16384);
        fir.reset();
        EXPECT_NEAR(measuredDelay(in, roundTrip(fir, in, 512), hz, rate), fir.getLatency(), 0.01)
            << hz << " Hz";
    }

    // The low-latency oversampler's IIR filters are not linear-phase, so its delay is only close to
    // the reported one at low frequencies.
    IirOversampler iir;
    iir.prepare(512);
    const int latency = iir.getLatency();
    const auto low = sine(50.0, rate, 16384);
    EXPECT_LT(delayedSineErrorDb(low, roundTrip(iir, low, 512), latency), -40.0);
    const double hz = rate * 13 / 12288.0; // about 50 Hz, whole cycles
    iir.reset();
    const auto in = sine(hz, rate, 16384);
    EXPECT_NEAR(measuredDelay(in, roundTrip(iir, in, 512), hz, rate), latency, 0.05);
}

namespace
{
// The designs of stage k (as the oversamplers build them).
struct StageDesign
{
    float transitionUp, attenuationUp, transitionDown, attenuationDown;
};
StageDesign stageDesign(int k)
{
    const float width = k == 0 ? 0.5f : 1.0f;
    return {0.10f * width, -90.0f + 10.0f * (float)k, 0.12f * width, -75.0f + 10.0f * (float)k};
}

// Bound of an FIR direction: both paths sum the same n products in 32-bit floats, in another order and with
// fused multiply-adds (the vector path first adds the two inputs of each pair of equal taps). Each sum is
// within γ_n = n·u/(1 − n·u) (u = 2^-24) of the exact value times the sum of the products' magnitudes, so
// the two differ by at most 2·γ_n·‖taps‖₁·peak, with n the taps that are not zero.
double firBound(float transition, float attenuationDb, float scale, double peak)
{
    auto design =
        juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod(transition, attenuationDb);
    const int size = (int)design->getFilterOrder() + 1, centre = (size - 1) / 2;
    double norm = 0.0;
    int terms = 0;
    for (int t = 0; t < size; ++t)
        if (t % 2 == 0 || t == centre)
        {
            norm += std::abs(scale * design->getRawCoefficients()[t]);
            ++terms;
        }
    const double gamma = terms * vectorpaths::roundoff / (1.0 - terms * vectorpaths::roundoff);
    return 2.0 * gamma * norm * peak;
}

// Bound of an IIR direction. Both paths run the same first-order all-pass sections y = a·x + x₁ − a·y₁,
// the vector path two steps at once with fused multiply-adds. Per step and section the two roundings differ
// by at most 4u times the magnitudes involved (≤ 3·B, B the section's largest signal); the section's
// recursion carries such a difference on with a gain of at most 1/(1 − |a|), and each later section with
// at most its peak gain |a| + (1 − a²)/(1 − |a|) = 1 + 2|a| ≤ 3, which also bounds B by 3^k·peak for
// section k. A branch of S sections thus differs by at most 12u·peak·3^(S−1)·Σ 1/(1 − |a_k|); an output
// is one branch (up) or the mean of both (down).
double iirBound(float transition, float attenuationDb, double peak)
{
    const auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod(
        transition, attenuationDb);
    const auto branch = [&](const auto& path, int first)
    {
        double sum = 0.0;
        int sections = 0;
        for (int i = first; i < path.size(); ++i, ++sections)
            sum += 1.0 / (1.0 - std::abs((double)path.getObjectPointer(i)->coefficients[0]));
        return 12.0 * vectorpaths::roundoff * peak * std::pow(3.0, sections - 1) * sum;
    };
    return std::max(branch(structure.directPath, 0), branch(structure.delayedPath, 1));
}

// A stage's direction over n inputs per channel in calls of uneven length (so that every tail of the
// vector loops runs), both channels.
template <typename Run>
std::vector<float> inCalls(int n, int outPerIn, Run run)
{
    std::vector<float> out((size_t)(2 * n * outPerIn) + 2, 0.0f);
    const int calls[] = {1, 7, 64, 300, 513, 65, 9};
    for (int pos = 0, c = 0; pos < n; ++c)
    {
        const int m = std::min(calls[c % 7], n - pos);
        run(pos, m, out.data());
        pos += m;
    }
    return out;
}
} // namespace

// Each half-band stage's vector path against its plain path on the same input, both directions, both
// oversamplers, for every signal case.
TEST(Oversamplers, VectorPathsMatchThePlainOnes)
{
    if (!vectorpaths::available())
        GTEST_SKIP() << "no vector path here";
    for (const auto& c : vectorpaths::signalCases())
        for (int k = 0; k < 4; ++k)
        {
            SCOPED_TRACE(std::string(c.what) + ", stage " + std::to_string(k));
            const auto d = stageDesign(k);
            const int n = 2000;
            const auto x0 = vectorpaths::signal(c, 2 * n, 6), x1 = vectorpaths::signal(c, 2 * n, 7);
            const float* x[2] = {x0.data(), x1.data()};

            // FIR: n low-rate samples up to 2n, and 2n high-rate samples down to n, per channel.
            const auto firUp = vectorpaths::onBothPaths(
                [&]
                {
                    boomcurl::FirHalfBandStage stage(d.transitionUp, d.attenuationUp, d.transitionDown,
                                                     d.attenuationDown);
                    stage.prepare(600);
                    return inCalls(n, 2,
                                   [&](int pos, int m, float* out)
                                   {
                                       for (int ch = 0; ch < 2; ++ch)
                                           stage.up(ch, x[ch] + pos, out + ch * 2 * n + 2 * pos, m);
                                   });
                });
            EXPECT_LE(vectorpaths::maxDifference(firUp.first, firUp.second),
                      firBound(d.transitionUp, d.attenuationUp, 2.0f, c.peak))
                << "FIR up";
            const auto firDown = vectorpaths::onBothPaths(
                [&]
                {
                    boomcurl::FirHalfBandStage stage(d.transitionUp, d.attenuationUp, d.transitionDown,
                                                     d.attenuationDown);
                    stage.prepare(600);
                    return inCalls(n, 1,
                                   [&](int pos, int m, float* out)
                                   {
                                       for (int ch = 0; ch < 2; ++ch)
                                           stage.down(ch, x[ch] + 2 * pos, out + ch * n + pos, m);
                                   });
                });
            EXPECT_LE(vectorpaths::maxDifference(firDown.first, firDown.second),
                      firBound(d.transitionDown, d.attenuationDown, 1.0f, c.peak))
                << "FIR down";

            // IIR, two channels and one.
            for (int channels : {2, 1})
            {
                const auto iirUp = vectorpaths::onBothPaths(
                    [&]
                    {
                        boomcurl::IirHalfBandStage stage(d.transitionUp, d.attenuationUp, d.transitionDown,
                                                         d.attenuationDown);
                        return inCalls(n, 2,
                                       [&](int pos, int m, float* out)
                                       {
                                           const float* in[2] = {x[0] + pos, x[1] + pos};
                                           float* o[2] = {out + 2 * pos, out + 2 * n + 2 * pos};
                                           stage.up(in, o, channels, m);
                                       });
                    });
                EXPECT_LE(vectorpaths::maxDifference(iirUp.first, iirUp.second),
                          iirBound(d.transitionUp, d.attenuationUp, c.peak))
                    << "IIR up, " << channels << " channel(s)";
                const auto iirDown = vectorpaths::onBothPaths(
                    [&]
                    {
                        boomcurl::IirHalfBandStage stage(d.transitionUp, d.attenuationUp, d.transitionDown,
                                                         d.attenuationDown);
                        return inCalls(n, 1,
                                       [&](int pos, int m, float* out)
                                       {
                                           const float* in[2] = {x[0] + 2 * pos, x[1] + 2 * pos};
                                           float* o[2] = {out + pos, out + n + pos};
                                           stage.down(in, o, channels, m);
                                       });
                    });
                EXPECT_LE(vectorpaths::maxDifference(iirDown.first, iirDown.second),
                          iirBound(d.transitionDown, d.attenuationDown, c.peak))
                    << "IIR down, " << channels << " channel(s)";
            }
        }
}
