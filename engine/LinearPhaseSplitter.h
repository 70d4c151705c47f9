#pragma once

#include "engine/RealFft.h"
#include "engine/SplitterKernelTable.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

namespace boomcurl
{
// Linear-phase band split of one channel. Each output is the convolution of the input with the kernel
// pair at the current position (a fractional kernel index 0..12), blended linearly between the two
// neighbouring kernels. The kernels are cut into 256-sample partitions: the tail partitions run as a
// uniformly partitioned overlap-save convolution on 512-point transforms, once per 256 samples. The
// first partition (the head) is applied directly, sample by sample, when the host hands over less than
// a whole aligned block; when a whole 256-sample block is at hand it goes through the same transform as
// the tail. Either way the outputs carry exactly the kernels' delay b and nothing more.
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

    // Splits two channels. When both splitters are in step (same table, position and block phase, as
    // when they are prepared and fed together) the kernel spectra are read once for both channels;
    // otherwise each runs on its own. The outputs are the same either way.
    static void processStereo(LinearPhaseSplitter& a, LinearPhaseSplitter& b, const float* inA,
                              const float* inB, float* lowA, float* highA, float* lowB, float* highB,
                              int n) noexcept;

private:
    using Filter = SplitterKernelTable::Filter;
    static constexpr int numBins = SplitterKernelTable::numBins;
    static constexpr int rowSize = 2 * numBins; // one spectrum: re[257] | im[257]
    static constexpr int fftSize = SplitterKernelTable::fftSize;
    static constexpr int maxKernelsInUse = 3;

    void processWholeBlock(const float* input, float* low, float* high) noexcept;
    static void processWholeBlocks(LinearPhaseSplitter* const* splitters, int count,
                                   const float* const* input, float* const* low, float* const* high) noexcept;
    static void computeTailsFor(LinearPhaseSplitter* const* splitters, int count) noexcept;
    bool inStepWith(const LinearPhaseSplitter& other) const noexcept;
    void processSample(float x, float& low, float& high) noexcept;
    void finishSample() noexcept; // moves on by one sample, completing the block after the last
    // The next r samples (within the current 256-sample block, tails already computed) through the vector
    // path, when steady and where the processor has it; false leaves them to processSample.
    bool processSteadyRun(const float* input, float* low, float* high, int r) noexcept;

    void transformHistory(float* row) noexcept;
    void finishBlock(const float* newestSpectrum) noexcept;
    void updatePosition() noexcept;
    void blendHeads() noexcept;
    void blendSpectra() noexcept;
    void computeTails() noexcept;

    // Overlap-save outputs of both filters for the block: sum over the tail partitions of the kernel (or
    // of the blended kernels) times the input spectra, plus, if `headInput` is given, the head partition
    // times that spectrum; one inverse transform per filter; the 256 valid samples go to the outputs.
    void convolveBlock(int kernel, bool blended, const float* headInput, float* outLow,
                       float* outHigh) noexcept;
    static void convolveChannels(LinearPhaseSplitter* const* splitters, int count, int kernel, bool blended,
                                 const float* const* headInputs, float* const* outLow,
                                 float* const* outHigh) noexcept;
    void inverseTransform(const float* re, const float* im, float* out) noexcept;
    float headDot(const float* reversedHead, int s) const noexcept;
    // Both filters' head dot products at position s.
    void headDots(const float* reversedLow, const float* reversedHigh, int s, float& lo,
                  float& hi) const noexcept;
    float weight(int kernel, int s) const noexcept;

    std::shared_ptr<const SplitterKernelTable> table;
    std::unique_ptr<RealFft> fft;
    int numPartitions = 0;

    std::vector<float> history; // 512: previous block, then the block being filled
    std::vector<float> spectra; // ring of P input spectra, newest first from newestRow
    int newestRow = 0;
    std::vector<float> newSpectrum;  // spectrum of the block just completed (whole-block path)
    std::vector<float> acc;          // low re | low im | high re | high im
    std::vector<const float*> terms; // the vector path's multiply-add terms: 4 spectra each, head and tails

    std::vector<float> reversedHeads;      // [kernel][filter][256], reversed for a forward dot product
    std::vector<float> blendedHeads;       // [filter][256], reversed
    std::vector<float> blendedHeadSpectra; // [filter][re | im]
    std::vector<float> blendedTails;       // [filter][partition][re | im]
    float blendedHeadsFor = -1.0f, blendedSpectraFor = -1.0f;

    std::vector<float> tailOut;  // [kernel slot][filter][256] for the block being output
    std::vector<float> blockOut; // [kernel slot][filter][256] whole-block outputs while moving
    bool tailsPending = false;   // the tails of the current block are computed when first needed
    int positionInBlock = 0;

    float target = 6.0f, current = 6.0f, blockStart = 6.0f, blockEnd = 6.0f;
    int lowest = 6, highest = 6;
    bool moving = false;
};
} // namespace boomcurl
