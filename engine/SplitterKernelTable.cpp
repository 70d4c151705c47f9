/*
 * Designs linear-phase low-pass and high-pass kernels and stores them in the forms a partitioned
 * convolution reads. Each pair starts as magnitude curves, goes back to time through a large
 * inverse transform, and is centred and windowed; the constructor then cuts it into a head and
 * 512-point spectra. acquire hands out finished tables through a cache that does not keep them
 * alive, so a table is freed with its last user.
 */
#include "engine/SplitterKernelTable.h"

#include "engine/RealFft.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <mutex>

namespace boomcurl
{
namespace
{
constexpr double pi = 3.14159265358979323846;

int nextPowerOfTwoAtLeast(int n)
{
    int m = 1;
    while (m < n)
        m <<= 1;
    return m;
}

// Flat in the middle, with a raised-cosine fade over the first and last eighth of the kernel. With
// halfLength 5120 the fades are 1280 taps long and meet the flat part at exactly 1.
double window(int tap, int halfLength)
{
    const double u = (double)tap / (2.0 * halfLength);
    if (u < 0.125)
        return (1.0 - std::cos(8.0 * pi * u)) / 2.0;
    if (u > 0.875)
        return (1.0 - std::cos(8.0 * pi * (1.0 - u))) / 2.0;
    return 1.0;
}
} // namespace

// At 48 kHz this gives 5120, at 44.1 kHz 4704.
int SplitterKernelTable::halfLengthFor(double sampleRate)
{
    return (int)std::round(0.10667 * sampleRate); // std::round rounds half away from zero
}

double SplitterKernelTable::cornerFrequency(int kernelIndex)
{
    return 100.0 * std::pow(2.0, (kernelIndex - 6) / 6.0);
}

// The transform is at least about four times the kernel length, which limits time aliasing of the
// sampled response. For b = 5120, 40964 rounds up to 65536, order 16.
int SplitterKernelTable::designOrderFor(double sampleRate)
{
    return juce::roundToInt(std::log2((double)nextPowerOfTwoAtLeast(8 * halfLengthFor(sampleRate) + 4)));
}

std::array<std::vector<double>, 2> SplitterKernelTable::designKernelPair(double sampleRate, int kernelIndex)
{
    makeFftwPlannerThreadSafe();
    juce::dsp::FFT fft(designOrderFor(sampleRate));
    DesignScratch scratch;
    return designKernelPair(sampleRate, kernelIndex, fft, scratch);
}

std::array<std::vector<double>, 2> SplitterKernelTable::designKernelPair(double sampleRate, int kernelIndex,
                                                                         const juce::dsp::FFT& fft,
                                                                         DesignScratch& scratch)
{
    const int b = halfLengthFor(sampleRate);
    const int m = fft.getSize();
    const double fk = cornerFrequency(kernelIndex);

    // Zero-phase magnitude responses, then back to time with an inverse transform (which reads only the
    // non-negative frequencies; the imaginary parts stay zero).
    auto& low = scratch.low;
    auto& comp = scratch.comp;
    low.resize((size_t)m * 2);
    comp.resize((size_t)m * 2);
    // Bins 0 to m / 2 take m + 2 floats. The scratch still holds the previous kernel's time
    // samples, so the imaginary slots must be zeroed again here.
    std::fill(low.begin(), low.begin() + m + 2, 0.0f);
    std::fill(comp.begin(), comp.begin() + m + 2, 0.0f);
    const auto pow16 = [](double v)
    {
        v *= v; // ^2
        v *= v; // ^4
        v *= v; // ^8
        return v * v;
    };
    for (int j = 0; j <= m / 2; ++j)
    {
        // The floor keeps fk / f finite at j = 0.
        const double f = std::max(1e-9, j * sampleRate / m);
        low[(size_t)j * 2] = (float)(1.0 / std::sqrt(1.0 + pow16(f / fk)));
        // One minus the high-pass magnitude: it falls to zero at high frequencies, so its impulse
        // response suits the window. The high-pass is recovered below as a unit impulse minus
        // this.
        comp[(size_t)j * 2] = (float)(1.0 - 1.0 / std::sqrt(1.0 + pow16(fk / f)));
    }
    fft.performRealOnlyInverseTransform(low.data());
    fft.performRealOnlyInverseTransform(comp.data());

    std::array<std::vector<double>, 2> pair{std::vector<double>((size_t)(2 * b + 1)),
                                            std::vector<double>((size_t)(2 * b + 1))};
    for (int t = 0; t <= 2 * b; ++t)
    {
        // The response is centred on index 0 with its negative times wrapped to the end of the
        // buffer. Tap b reads index 0; with b = 5120 and m = 65536, tap 0 reads index 60416.
        const auto index = (size_t)(((t - b) % m + m) % m);
        const double w = window(t, b);
        pair[lowPass][(size_t)t] = w * low[index];
        pair[highPass][(size_t)t] = -w * comp[index] + (t == b ? 1.0 : 0.0);
    }
    return pair;
}

// The head and tails always cover the whole kernel: 256 * (1 + b / 128), with integer division, is
// at least 2b + 1. At 44.1 kHz that is 36 partitions and 9472 taps for a kernel of 9409.
// halfLength must stay declared before numPartitions, which is computed from it.
SplitterKernelTable::SplitterKernelTable(double rate)
    : sampleRate(rate), halfLength(halfLengthFor(rate)), numPartitions(halfLength / 128)
{
    heads.assign((size_t)numKernels * 2 * headLength, 0.0f);
    tails.assign((size_t)numKernels * 2 * (size_t)numPartitions * 2 * numBins, 0.0f);
    headSpectra.assign((size_t)numKernels * 2 * 2 * numBins, 0.0f);

    makeFftwPlannerThreadSafe();
    juce::dsp::FFT fft(fftOrder);
    const juce::dsp::FFT designFft(designOrderFor(rate)); // planned once for all 13 kernels
    DesignScratch scratch;
    std::vector<float> work((size_t)fftSize * 2);

    for (int k = 0; k < numKernels; ++k)
    {
        const auto pair = designKernelPair(rate, k, designFft, scratch);
        for (int f = 0; f < 2; ++f)
        {
            const auto& kernel = pair[(size_t)f];
            // Reads past the kernel's end give zero, because the last partition usually overhangs
            // it.
            const auto tap = [&](int t) { return t < (int)kernel.size() ? (float)kernel[(size_t)t] : 0.0f; };

            // 256 taps starting at `first`, zero-padded to 512 and transformed, into split re/im.
            const auto transformPartition = [&](int first, float* re)
            {
                // The transform works in place, so the previous spectrum has to go before new taps
                // are written.
                std::fill(work.begin(), work.end(), 0.0f);
                for (int t = 0; t < partitionLength; ++t)
                    work[(size_t)t] = tap(first + t);
                fft.performRealOnlyForwardTransform(work.data(), true);
                for (int j = 0; j < numBins; ++j)
                {
                    re[j] = work[(size_t)j * 2];
                    re[numBins + j] = work[(size_t)j * 2 + 1];
                }
            };

            auto* h = heads.data() + ((size_t)k * 2 + (size_t)f) * headLength;
            for (int t = 0; t < headLength; ++t)
                h[t] = tap(t);
            transformPartition(0, headSpectra.data() + headSpectrumOffset(k, (Filter)f));

            for (int p = 0; p < numPartitions; ++p)
                transformPartition(headLength + partitionLength * p,
                                   tails.data() + tailOffset(k, (Filter)f, p));
        }
    }
}

std::shared_ptr<const SplitterKernelTable> SplitterKernelTable::acquire(double sampleRate)
{
    static std::mutex mutex;
    static std::vector<std::pair<double, std::weak_ptr<const SplitterKernelTable>>> cache;

    // Held during the build too, so a second caller for the same rate waits and shares the result.
    // This can block and allocate for a long time, so it does not belong on the audio thread.
    const std::lock_guard<std::mutex> lock(mutex);
    for (auto& [rate, weak] : cache)
        if (rate == sampleRate)
            if (auto live = weak.lock())
                return live;

    auto table = std::make_shared<const SplitterKernelTable>(sampleRate);
    // Expired entries, including one for this same rate, are dropped before the new one is added,
    // so a rate has at most one entry.
    cache.erase(std::remove_if(cache.begin(), cache.end(), [](const auto& e) { return e.second.expired(); }),
                cache.end());
    cache.emplace_back(sampleRate, table);
    return table;
}
} // namespace boomcurl
