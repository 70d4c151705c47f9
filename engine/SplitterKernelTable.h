#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>
#include <vector>

namespace boomcurl
{
// The linear-phase crossover's 13 kernel pairs for one sample rate: corner frequencies from 50 Hz to
// 200 Hz in sixth-octave steps (index 6 is 100 Hz). Each kernel has 2b + 1 taps and a delay of b samples.
// For the real-time convolution each kernel is cut into a 256-tap head, applied directly, and P tail
// partitions of 256 taps, stored as 512-point spectra (split real and imaginary parts, 257 bins each).
// Read-only once built, and shared between all instances running at the same rate.
class SplitterKernelTable
{
public:
    static constexpr int numKernels = 13;
    static constexpr int headLength = 256;
    static constexpr int partitionLength = 256;
    static constexpr int fftOrder = 9; // 512-point transforms
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numBins = fftSize / 2 + 1;

    enum Filter
    {
        lowPass = 0,
        highPass = 1
    };

    explicit SplitterKernelTable(double sampleRate);

    // The shared table for a sample rate: reuses a live one or builds a new one, under a process-wide lock.
    static std::shared_ptr<const SplitterKernelTable> acquire(double sampleRate);

    // Kernel design, exposed so that a plain convolution can check the fast one: the full 2b + 1 taps.
    static std::array<std::vector<double>, 2> designKernelPair(double sampleRate, int kernelIndex);
    struct DesignScratch
    {
        std::vector<float> low, comp;
    };
    static std::array<std::vector<double>, 2> designKernelPair(double sampleRate, int kernelIndex,
                                                               const juce::dsp::FFT& designFft,
                                                               DesignScratch& scratch);
    static int designOrderFor(double sampleRate); // size M = 2^order of the design transform
    static int halfLengthFor(double sampleRate);
    static double cornerFrequency(int kernelIndex);

    double getSampleRate() const noexcept { return sampleRate; }
    int getHalfLength() const noexcept { return halfLength; }       // b: the splitter's delay
    int getNumPartitions() const noexcept { return numPartitions; } // P

    const float* head(int kernel, Filter f) const noexcept
    {
        return heads.data() + ((size_t)kernel * 2 + (size_t)f) * headLength;
    }
    // The head as a 512-point spectrum (zero-padded), real then imaginary parts: used when a whole
    // 256-sample block of input is at hand, so the head can go through the transform as well.
    const float* headSpectrum(int kernel, Filter f) const noexcept
    {
        return headSpectra.data() + headSpectrumOffset(kernel, f);
    }
    // Tail partition p of a kernel: real parts, then imaginary parts, numBins each.
    const float* tailReal(int kernel, Filter f, int p) const noexcept { return tailData(kernel, f, p); }
    const float* tailImag(int kernel, Filter f, int p) const noexcept
    {
        return tailData(kernel, f, p) + numBins;
    }

private:
    static size_t headSpectrumOffset(int kernel, Filter f) noexcept
    {
        return ((size_t)kernel * 2 + (size_t)f) * 2 * numBins;
    }
    size_t tailOffset(int kernel, Filter f, int p) const noexcept
    {
        return (((size_t)kernel * 2 + (size_t)f) * (size_t)numPartitions + (size_t)p) * 2 * numBins;
    }
    const float* tailData(int kernel, Filter f, int p) const noexcept
    {
        return tails.data() + tailOffset(kernel, f, p);
    }

    double sampleRate;
    int halfLength;
    int numPartitions;
    std::vector<float> heads;       // [kernel][filter][256]
    std::vector<float> tails;       // [kernel][filter][partition][re 257 | im 257]
    std::vector<float> headSpectra; // [kernel][filter][re 257 | im 257]
};
} // namespace boomcurl
