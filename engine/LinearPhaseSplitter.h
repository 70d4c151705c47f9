#pragma once

#include "engine/SplitterKernelTable.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

namespace boomcurl
{
// Linear-phase band split of one channel. Each output is the convolution of the input with the kernel
// pair at the current position (a fractional kernel index 0..12), blended linearly between the two
// neighbouring kernels. The first 256 taps are applied directly, the rest as a uniformly partitioned
// overlap-save convolution in blocks of 256 samples, so the outputs carry exactly the kernels' delay b.
// The position glides towards its target by at most a quarter step per 256 samples.
class LinearPhaseSplitter
{
public:
    static constexpr int blockLength = SplitterKernelTable::partitionLength;
    static constexpr float maxStepPerBlock = 0.25f;

    // Allocates everything; the position starts at `initialPosition`, histories are cleared.
    void prepare(std::shared_ptr<const SplitterKernelTable> table, float initialPosition);
    void reset(); // clears the histories and tails, keeps the position

    void setTargetPosition(float position) noexcept;
    float getCurrentPosition() const noexcept { return current; }
    int getLatency() const noexcept { return table != nullptr ? table->getHalfLength() : 0; }

    // Splits n samples; `low` and `high` receive the low-pass and high-pass outputs (delayed by b).
    void process(const float* input, float* low, float* high, int n) noexcept;

private:
    using Filter = SplitterKernelTable::Filter;
    static constexpr int numBins = SplitterKernelTable::numBins;
    static constexpr int fftSize = SplitterKernelTable::fftSize;
    static constexpr int maxKernelsInUse = 3;

    void finishBlock() noexcept;
    void updatePosition() noexcept;
    void blendHeads() noexcept;
    void blendTails() noexcept;
    // Overlap-save sum over the partitions with the given tail spectra source, one inverse transform.
    void computeTail(int kernel, bool blended, Filter f, float* out) noexcept;
    float headDot(const float* reversedHead, int s) const noexcept;
    float weight(int kernel, int s) const noexcept;

    std::shared_ptr<const SplitterKernelTable> table;
    std::unique_ptr<juce::dsp::FFT> fft;
    int numPartitions = 0;

    std::vector<float> history;       // 512: previous block, then the block being filled
    std::vector<float> spectra;       // ring of P rows: re[257] | im[257]
    int newestRow = 0;
    std::vector<float> fftWork;       // 2 * 512
    std::vector<float> accReal, accImag;

    std::vector<float> reversedHeads;  // [kernel][filter][256], reversed for a forward dot product
    std::vector<float> blendedHeads;   // [filter][256], reversed
    std::vector<float> blendedTails;   // [filter][partition][re | im]
    float blendedHeadsFor = -1.0f, blendedTailsFor = -1.0f;

    std::vector<float> tailOut;        // [kernel slot][filter][256] for the block being output
    int positionInBlock = 0;

    float target = 6.0f, current = 6.0f, blockStart = 6.0f, blockEnd = 6.0f;
    int lowest = 6, highest = 6;
    bool moving = false;
};
} // namespace boomcurl
