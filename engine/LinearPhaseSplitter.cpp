#include "engine/LinearPhaseSplitter.h"

#include <cmath>

namespace boomcurl
{
namespace
{
constexpr int headLength = SplitterKernelTable::headLength;
constexpr int numBins = SplitterKernelTable::numBins;

// acc += a·x and acc2 += b·x over one spectrum (split re/im), for both filters at once. Built for the
// baseline and, picked at load time where the processor has them, for AVX2 with FMA.
__attribute__((target_clones("arch=haswell", "default"))) void multiplyAddPair(
    float* __restrict lr, float* __restrict li, float* __restrict hr, float* __restrict hi,
    const float* __restrict a, const float* __restrict b, const float* __restrict x) noexcept
{
    const float* xr = x;
    const float* xi = x + numBins;
    const float* ar = a;
    const float* ai = a + numBins;
    const float* br = b;
    const float* bi = b + numBins;
    for (int j = 0; j < numBins; ++j)
    {
        lr[j] += ar[j] * xr[j] - ai[j] * xi[j];
        li[j] += ar[j] * xi[j] + ai[j] * xr[j];
        hr[j] += br[j] * xr[j] - bi[j] * xi[j];
        hi[j] += br[j] * xi[j] + bi[j] * xr[j];
    }
}
} // namespace

void LinearPhaseSplitter::prepare(std::shared_ptr<const SplitterKernelTable> kernelTable, float initialPosition)
{
    table = std::move(kernelTable);
    fft = std::make_unique<juce::dsp::FFT>(SplitterKernelTable::fftOrder);
    numPartitions = table->getNumPartitions();

    history.assign(fftSize, 0.0f);
    spectra.assign((size_t)numPartitions * rowSize, 0.0f);
    newSpectrum.assign(rowSize, 0.0f);
    fftWork.assign((size_t)fftSize * 2, 0.0f);
    acc.assign(4 * numBins, 0.0f);
    blendedHeads.assign(2 * headLength, 0.0f);
    blendedHeadSpectra.assign(2 * rowSize, 0.0f);
    blendedTails.assign((size_t)2 * (size_t)numPartitions * rowSize, 0.0f);
    tailOut.assign((size_t)maxKernelsInUse * 2 * blockLength, 0.0f);
    blockOut.assign((size_t)maxKernelsInUse * 2 * blockLength, 0.0f);

    reversedHeads.assign((size_t)SplitterKernelTable::numKernels * 2 * headLength, 0.0f);
    for (int k = 0; k < SplitterKernelTable::numKernels; ++k)
        for (int f = 0; f < 2; ++f)
        {
            const auto* h = table->head(k, (Filter)f);
            auto* r = reversedHeads.data() + ((size_t)k * 2 + (size_t)f) * headLength;
            for (int t = 0; t < headLength; ++t)
                r[t] = h[headLength - 1 - t];
        }

    target = current = blockStart = blockEnd = juce::jlimit(0.0f, 12.0f, initialPosition);
    blendedHeadsFor = blendedSpectraFor = -1.0f;
    moving = false;
    lowest = std::max(0, (int)std::floor(current));
    highest = std::min({12, (int)std::ceil(current), lowest + 2});
    blendHeads();
    blendSpectra();
    reset();
}

void LinearPhaseSplitter::reset()
{
    std::fill(history.begin(), history.end(), 0.0f);
    std::fill(spectra.begin(), spectra.end(), 0.0f);
    std::fill(tailOut.begin(), tailOut.end(), 0.0f);
    newestRow = 0;
    positionInBlock = 0;
    tailsPending = false; // all-zero history: the zero tails are right
}

void LinearPhaseSplitter::setTargetPosition(float position) noexcept { target = juce::jlimit(0.0f, 12.0f, position); }

float LinearPhaseSplitter::headDot(const float* reversedHead, int s) const noexcept
{
    // The latest 256 inputs are history[s + 1 .. s + 256], oldest first. Eight independent partial
    // sums let the compiler keep the loop in vector registers.
    const float* x = history.data() + s + 1;
    float partial[8] = {};
    for (int i = 0; i < headLength; i += 8)
        for (int j = 0; j < 8; ++j)
            partial[j] += reversedHead[i + j] * x[i + j];
    return ((partial[0] + partial[4]) + (partial[1] + partial[5])) + ((partial[2] + partial[6]) + (partial[3] + partial[7]));
}

float LinearPhaseSplitter::weight(int kernel, int s) const noexcept
{
    const float p = blockStart + (blockEnd - blockStart) * (float)(s + 1) / (float)blockLength;
    return std::max(0.0f, 1.0f - std::abs(p - (float)kernel));
}

void LinearPhaseSplitter::process(const float* input, float* low, float* high, int n) noexcept
{
    int i = 0;
    while (i < n)
    {
        if (positionInBlock == 0 && n - i >= blockLength)
        {
            processWholeBlock(input + i, low + i, high + i);
            i += blockLength;
        }
        else
        {
            processSample(input[i], low[i], high[i]);
            ++i;
        }
    }
}

void LinearPhaseSplitter::processSample(float x, float& low, float& high) noexcept
{
    if (tailsPending)
        computeTails();

    const int s = positionInBlock;
    history[(size_t)(blockLength + s)] = x;

    float lo = 0.0f, hi = 0.0f;
    if (!moving)
    {
        lo = headDot(blendedHeads.data(), s) + tailOut[(size_t)s];
        hi = headDot(blendedHeads.data() + headLength, s) + tailOut[(size_t)(blockLength + s)];
    }
    else
    {
        for (int k = lowest; k <= highest; ++k)
        {
            const float w = weight(k, s);
            const auto* heads = reversedHeads.data() + (size_t)k * 2 * headLength;
            const auto* tails = tailOut.data() + (size_t)(k - lowest) * 2 * blockLength;
            lo += w * (headDot(heads, s) + tails[s]);
            hi += w * (headDot(heads + headLength, s) + tails[blockLength + s]);
        }
    }
    low = lo;
    high = hi;

    if (++positionInBlock == blockLength)
    {
        transformHistory(newSpectrum.data());
        finishBlock(newSpectrum.data());
    }
}

void LinearPhaseSplitter::processWholeBlock(const float* input, float* low, float* high) noexcept
{
    // The whole block is here: its spectrum serves the head now and the tail history afterwards.
    std::copy(input, input + blockLength, history.begin() + blockLength);
    transformHistory(newSpectrum.data());
    const float* x = newSpectrum.data();

    if (!moving)
    {
        convolveBlock(lowest, lowest != highest, x, low, high);
    }
    else
    {
        for (int k = lowest; k <= highest; ++k)
        {
            auto* out = blockOut.data() + (size_t)(k - lowest) * 2 * blockLength;
            convolveBlock(k, false, x, out, out + blockLength);
        }
        for (int s = 0; s < blockLength; ++s)
        {
            float lo = 0.0f, hi = 0.0f;
            for (int k = lowest; k <= highest; ++k)
            {
                const float w = weight(k, s);
                const auto* out = blockOut.data() + (size_t)(k - lowest) * 2 * blockLength;
                lo += w * out[s];
                hi += w * out[blockLength + s];
            }
            low[s] = lo;
            high[s] = hi;
        }
    }
    finishBlock(x);
}

void LinearPhaseSplitter::transformHistory(float* row) noexcept
{
    std::copy(history.begin(), history.end(), fftWork.begin());
    std::fill(fftWork.begin() + fftSize, fftWork.end(), 0.0f);
    fft->performRealOnlyForwardTransform(fftWork.data(), true);
    for (int j = 0; j < numBins; ++j)
    {
        row[j] = fftWork[(size_t)j * 2];
        row[numBins + j] = fftWork[(size_t)j * 2 + 1];
    }
}

void LinearPhaseSplitter::finishBlock(const float* newestSpectrum) noexcept
{
    positionInBlock = 0;
    if (numPartitions > 0)
    {
        newestRow = (newestRow + numPartitions - 1) % numPartitions;
        std::copy(newestSpectrum, newestSpectrum + rowSize, spectra.begin() + (ptrdiff_t)newestRow * rowSize);
    }
    std::copy(history.begin() + blockLength, history.end(), history.begin());

    updatePosition();
    tailsPending = true;
}

void LinearPhaseSplitter::computeTails() noexcept
{
    tailsPending = false;
    const int last = moving ? highest : lowest;
    for (int k = lowest; k <= last; ++k)
    {
        auto* out = tailOut.data() + (size_t)(k - lowest) * 2 * blockLength;
        convolveBlock(k, !moving && lowest != highest, nullptr, out, out + blockLength);
    }
}

void LinearPhaseSplitter::updatePosition() noexcept
{
    blockStart = current;
    blockEnd = current + juce::jlimit(-maxStepPerBlock, maxStepPerBlock, target - current);
    current = blockEnd;
    lowest = std::max(0, (int)std::floor(std::min(blockStart, blockEnd)));
    highest = std::min({12, (int)std::ceil(std::max(blockStart, blockEnd)), lowest + 2});
    moving = blockEnd != blockStart;
    if (!moving)
    {
        blendHeads();
        if (lowest != highest)
            blendSpectra();
    }
}

void LinearPhaseSplitter::blendHeads() noexcept
{
    if (blendedHeadsFor == current)
        return;
    blendedHeadsFor = current;
    std::fill(blendedHeads.begin(), blendedHeads.end(), 0.0f);
    for (int k = lowest; k <= highest; ++k)
    {
        const float w = std::max(0.0f, 1.0f - std::abs(current - (float)k));
        const auto* src = reversedHeads.data() + (size_t)k * 2 * headLength;
        for (int i = 0; i < 2 * headLength; ++i)
            blendedHeads[(size_t)i] += w * src[i];
    }
}

void LinearPhaseSplitter::blendSpectra() noexcept
{
    if (blendedSpectraFor == current)
        return;
    blendedSpectraFor = current;
    std::fill(blendedTails.begin(), blendedTails.end(), 0.0f);
    std::fill(blendedHeadSpectra.begin(), blendedHeadSpectra.end(), 0.0f);
    const auto accumulate = [](float w, const float* src, float* dst) {
        for (int j = 0; j < rowSize; ++j)
            dst[j] += w * src[j];
    };
    for (int k = lowest; k <= highest; ++k)
    {
        const float w = std::max(0.0f, 1.0f - std::abs(current - (float)k));
        for (int f = 0; f < 2; ++f)
        {
            accumulate(w, table->headSpectrum(k, (Filter)f), blendedHeadSpectra.data() + (size_t)f * rowSize);
            for (int p = 0; p < numPartitions; ++p)
                accumulate(w, table->tailReal(k, (Filter)f, p),
                           blendedTails.data() + ((size_t)f * (size_t)numPartitions + (size_t)p) * rowSize);
        }
    }
}

void LinearPhaseSplitter::convolveBlock(int kernel, bool blended, const float* headInput, float* outLow,
                                        float* outHigh) noexcept
{
    // Both filters in one pass, so every input spectrum is loaded once.
    std::fill(acc.begin(), acc.end(), 0.0f);
    float* lr = acc.data();
    float* li = lr + numBins;
    float* hr = li + numBins;
    float* hi = hr + numBins;

    const auto multiplyAdd = [=](const float* low, const float* high, const float* x) {
        multiplyAddPair(lr, li, hr, hi, low, high, x);
    };

    if (headInput != nullptr)
    {
        if (blended)
            multiplyAdd(blendedHeadSpectra.data(), blendedHeadSpectra.data() + rowSize, headInput);
        else
            multiplyAdd(table->headSpectrum(kernel, SplitterKernelTable::lowPass),
                        table->headSpectrum(kernel, SplitterKernelTable::highPass), headInput);
    }
    for (int p = 0; p < numPartitions; ++p)
    {
        const auto* x = spectra.data() + (size_t)((newestRow + p) % numPartitions) * rowSize;
        if (blended)
            multiplyAdd(blendedTails.data() + (size_t)p * rowSize,
                        blendedTails.data() + ((size_t)numPartitions + (size_t)p) * rowSize, x);
        else
            multiplyAdd(table->tailReal(kernel, SplitterKernelTable::lowPass, p),
                        table->tailReal(kernel, SplitterKernelTable::highPass, p), x);
    }

    inverseTransform(lr, li, outLow);
    inverseTransform(hr, hi, outHigh);
}

void LinearPhaseSplitter::inverseTransform(const float* re, const float* im, float* out) noexcept
{
    for (int j = 0; j < numBins; ++j)
    {
        fftWork[(size_t)j * 2] = re[j];
        fftWork[(size_t)j * 2 + 1] = im[j];
    }
    std::fill(fftWork.begin() + 2 * numBins, fftWork.end(), 0.0f);
    fft->performRealOnlyInverseTransform(fftWork.data());
    std::copy(fftWork.begin() + blockLength, fftWork.begin() + fftSize, out);
}
} // namespace boomcurl
