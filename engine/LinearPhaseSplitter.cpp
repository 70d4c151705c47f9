#include "engine/LinearPhaseSplitter.h"

#include <cmath>

namespace boomcurl
{
namespace
{
constexpr int headLength = SplitterKernelTable::headLength;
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
    accReal.assign(numBins, 0.0f);
    accImag.assign(numBins, 0.0f);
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
        const bool blended = lowest != highest;
        convolveBlock(lowest, blended, SplitterKernelTable::lowPass, x, low);
        convolveBlock(lowest, blended, SplitterKernelTable::highPass, x, high);
    }
    else
    {
        for (int k = lowest; k <= highest; ++k)
            for (int f = 0; f < 2; ++f)
                convolveBlock(k, false, (Filter)f, x, blockOut.data() + ((size_t)(k - lowest) * 2 + (size_t)f) * blockLength);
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
    if (!moving)
    {
        const bool blended = lowest != highest;
        for (int f = 0; f < 2; ++f)
            convolveBlock(lowest, blended, (Filter)f, nullptr, tailOut.data() + (size_t)f * blockLength);
    }
    else
    {
        for (int k = lowest; k <= highest; ++k)
            for (int f = 0; f < 2; ++f)
                convolveBlock(k, false, (Filter)f, nullptr,
                              tailOut.data() + ((size_t)(k - lowest) * 2 + (size_t)f) * blockLength);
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

void LinearPhaseSplitter::convolveBlock(int kernel, bool blended, Filter f, const float* headInput,
                                        float* out) noexcept
{
    float* ar = accReal.data();
    float* ai = accImag.data();
    std::fill(accReal.begin(), accReal.end(), 0.0f);
    std::fill(accImag.begin(), accImag.end(), 0.0f);

    const auto multiplyAdd = [ar, ai](const float* h, const float* x) {
        const float* hr = h;
        const float* hi = h + numBins;
        const float* xr = x;
        const float* xi = x + numBins;
        for (int j = 0; j < numBins; ++j)
        {
            ar[j] += hr[j] * xr[j] - hi[j] * xi[j];
            ai[j] += hr[j] * xi[j] + hi[j] * xr[j];
        }
    };

    if (headInput != nullptr)
        multiplyAdd(blended ? blendedHeadSpectra.data() + (size_t)f * rowSize : table->headSpectrum(kernel, f),
                    headInput);
    for (int p = 0; p < numPartitions; ++p)
    {
        const auto* x = spectra.data() + (size_t)((newestRow + p) % numPartitions) * rowSize;
        const auto* h = blended ? blendedTails.data() + ((size_t)f * (size_t)numPartitions + (size_t)p) * rowSize
                                : table->tailReal(kernel, f, p);
        multiplyAdd(h, x);
    }

    for (int j = 0; j < numBins; ++j)
    {
        fftWork[(size_t)j * 2] = ar[j];
        fftWork[(size_t)j * 2 + 1] = ai[j];
    }
    std::fill(fftWork.begin() + 2 * numBins, fftWork.end(), 0.0f);
    fft->performRealOnlyInverseTransform(fftWork.data());
    std::copy(fftWork.begin() + blockLength, fftWork.begin() + fftSize, out);
}
} // namespace boomcurl
