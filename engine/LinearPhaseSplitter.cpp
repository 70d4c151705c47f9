/*
 * Splits a signal into a low and a high output by convolving it with a pair of FIR filters picked
 * from a table by a position between 0 and 12, fractional positions mixing neighbouring kernels.
 * The first 256 taps, the head, run on the newest samples; the later taps, the tail, are applied
 * as spectra to a ring of past block spectra. Samples collect in a history window, and each
 * completed block is transformed, pushed into the ring and followed by a position update. Call
 * prepare before anything else; two splitters in the same state can share one pass through
 * processStereo.
 */
#include "engine/LinearPhaseSplitter.h"
#include "engine/VectorClones.h"

#include <cmath>

#if defined(BOOMCURL_HAS_VECTOR_CLONES)
#include <immintrin.h>
#endif

namespace boomcurl
{
namespace
{
constexpr int headLength = SplitterKernelTable::headLength;
constexpr int numBins = SplitterKernelTable::numBins;

// acc += a·x and acc2 += b·x over one spectrum (split re/im), for both filters at once.
void multiplyAddPair(float* __restrict lr, float* __restrict li, float* __restrict hr, float* __restrict hi,
                     const float* __restrict a, const float* __restrict b, const float* __restrict x) noexcept
{
    // A spectrum row holds numBins real parts followed by numBins imaginary parts, for kernels and
    // inputs alike.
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

// 256-term dot product. Eight independent partial sums let the compiler keep the loop in vector registers.
float dot256(const float* __restrict a, const float* __restrict x) noexcept
{
    float partial[8] = {};
    for (int i = 0; i < headLength; i += 8)
        for (int j = 0; j < 8; ++j)
            partial[j] += a[i + j] * x[i + j];
    return ((partial[0] + partial[4]) + (partial[1] + partial[5])) +
           ((partial[2] + partial[6]) + (partial[3] + partial[7]));
}

#if defined(BOOMCURL_HAS_VECTOR_CLONES)
// Adds the eight lanes by halving: the upper four onto the lower four, then the upper two of those
// onto the lower two, then the last pair.
BOOMCURL_X86_64_V3 inline float sum8(__m256 v) noexcept
{
    const __m128 four = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    const __m128 two = _mm_add_ps(four, _mm_movehl_ps(four, four));
    return _mm_cvtss_f32(_mm_add_ss(two, _mm_movehdup_ps(two)));
}

// The low-pass and the high-pass head dot products over the same 256 inputs at once (the inputs are
// loaded once for both), in four accumulators each so that the multiply-adds overlap.
BOOMCURL_X86_64_V3 void dot256PairV3(const float* low, const float* high, const float* x, float& lo,
                                     float& hi) noexcept
{
    // Four registers of eight lanes cover 32 taps per outer step, so headLength has to be a
    // multiple of 32; 256 taps take eight steps.
    __m256 l[4], h[4];
    for (int a = 0; a < 4; ++a)
        l[a] = h[a] = _mm256_setzero_ps();
    for (int i = 0; i < headLength; i += 32)
        for (int a = 0; a < 4; ++a)
        {
            const __m256 v = _mm256_loadu_ps(x + i + 8 * a);
            l[a] = _mm256_fmadd_ps(_mm256_loadu_ps(low + i + 8 * a), v, l[a]);
            h[a] = _mm256_fmadd_ps(_mm256_loadu_ps(high + i + 8 * a), v, h[a]);
        }
    lo = sum8(_mm256_add_ps(_mm256_add_ps(l[0], l[1]), _mm256_add_ps(l[2], l[3])));
    hi = sum8(_mm256_add_ps(_mm256_add_ps(h[0], h[1]), _mm256_add_ps(h[2], h[3])));
}

// Both filters' head outputs for `count`·8 consecutive positions: out[s] = Σ_t head[t]·x[s + t] with x the
// history one past the oldest input of position 0. Tap by tap over registers of outputs, so that nothing
// needs a horizontal sum.
template <int count>
BOOMCURL_X86_64_V3 inline void headBlockV3(const float* low, const float* high, const float* x, float* outLow,
                                           float* outHigh) noexcept
{
    // With count 4 the running sums fill eight of the sixteen vector registers, which leaves room
    // for the two broadcast taps and the loaded inputs.
    __m256 l[count], h[count];
    for (int v = 0; v < count; ++v)
        l[v] = h[v] = _mm256_setzero_ps();
    for (int t = 0; t < headLength; ++t)
    {
        const __m256 gl = _mm256_broadcast_ss(low + t), gh = _mm256_broadcast_ss(high + t);
        for (int v = 0; v < count; ++v)
        {
            // Register v holds output positions 8v to 8v + 7, so tap t needs the inputs that start
            // at x[t + 8v]. The load is unaligned because t moves by one.
            const __m256 xv = _mm256_loadu_ps(x + t + 8 * v);
            l[v] = _mm256_fmadd_ps(gl, xv, l[v]);
            h[v] = _mm256_fmadd_ps(gh, xv, h[v]);
        }
    }
    for (int v = 0; v < count; ++v)
    {
        _mm256_storeu_ps(outLow + 8 * v, l[v]);
        _mm256_storeu_ps(outHigh + 8 * v, h[v]);
    }
}

// The head outputs of r consecutive positions from x (as above): 32, then 8 at a time, then one by one.
BOOMCURL_X86_64_V3 void headRunV3(const float* low, const float* high, const float* x, float* outLow,
                                  float* outHigh, int r) noexcept
{
    // For example r = 45 runs one block of 32, one of 8 and five single positions. The reads reach
    // x[r + 254], which stays inside the history as long as the run does not cross the end of a
    // block.
    int s = 0;
    for (; s + 32 <= r; s += 32)
        headBlockV3<4>(low, high, x + s, outLow + s, outHigh + s);
    for (; s + 8 <= r; s += 8)
        headBlockV3<1>(low, high, x + s, outLow + s, outHigh + s);
    for (; s < r; ++s)
        dot256PairV3(low, high, x + s, outLow[s], outHigh[s]);
}
#endif

#if defined(BOOMCURL_HAS_VECTOR_CLONES)
// Lets convolveChannels choose its path in ordinary code, while the call to the vector routine
// itself stays behind the preprocessor switch.
constexpr bool builtWithVectorPaths = true;

// The spectrum multiply-add of the vector path. terms[4t .. 4t + 3] are term t's low-pass and high-pass
// kernel spectra and the input spectra of channels A and B (B null for one channel); accA (and accB)
// receive the sums over the terms: low re | low im | high re | high im. Four terms at a time over every
// group of eight bins, summed in registers between one load and one store of the accumulators: a few
// streams in order, which the hardware fetches ahead, and a quarter of the accumulator traffic.
BOOMCURL_X86_64_V3 void multiplyAddTermsV3(const float* const* terms, int numTerms, float* accA,
                                           float* accB) noexcept
{
    constexpr int im = numBins;
    constexpr int group = 4;
    for (int first = 0; first < numTerms; first += group)
    {
        // Ten terms, for example, go through in groups of 4, 4 and 2.
        const int count = std::min(group, numTerms - first);
        for (int j = 0; j + 8 <= numBins; j += 8)
        {
            __m256 a[4], b[4];
            for (int k = 0; k < 4; ++k)
            {
                // The first group starts from zero and overwrites the accumulators; later groups
                // pick up the stored sums. With no terms at all this loop writes nothing, and the
                // result is whatever the caller cleared the accumulators to.
                a[k] = first == 0 ? _mm256_setzero_ps() : _mm256_loadu_ps(accA + k * numBins + j);
                b[k] = first == 0 || accB == nullptr ? _mm256_setzero_ps()
                                                     : _mm256_loadu_ps(accB + k * numBins + j);
            }
            for (int t = first; t < first + count; ++t)
            {
                const float* const* term = terms + 4 * t;
                const __m256 lr = _mm256_loadu_ps(term[0] + j), li = _mm256_loadu_ps(term[0] + im + j);
                const __m256 hr = _mm256_loadu_ps(term[1] + j), hi = _mm256_loadu_ps(term[1] + im + j);
                const __m256 xr = _mm256_loadu_ps(term[2] + j), xi = _mm256_loadu_ps(term[2] + im + j);
                // Complex product in two steps: lr·xr is added and li·xi subtracted for the real
                // part, lr·xi and li·xr are both added for the imaginary part.
                a[0] = _mm256_fnmadd_ps(li, xi, _mm256_fmadd_ps(lr, xr, a[0]));
                a[1] = _mm256_fmadd_ps(li, xr, _mm256_fmadd_ps(lr, xi, a[1]));
                a[2] = _mm256_fnmadd_ps(hi, xi, _mm256_fmadd_ps(hr, xr, a[2]));
                a[3] = _mm256_fmadd_ps(hi, xr, _mm256_fmadd_ps(hr, xi, a[3]));
                if (accB != nullptr)
                {
                    const __m256 yr = _mm256_loadu_ps(term[3] + j), yi = _mm256_loadu_ps(term[3] + im + j);
                    b[0] = _mm256_fnmadd_ps(li, yi, _mm256_fmadd_ps(lr, yr, b[0]));
                    b[1] = _mm256_fmadd_ps(li, yr, _mm256_fmadd_ps(lr, yi, b[1]));
                    b[2] = _mm256_fnmadd_ps(hi, yi, _mm256_fmadd_ps(hr, yr, b[2]));
                    b[3] = _mm256_fmadd_ps(hi, yr, _mm256_fmadd_ps(hr, yi, b[3]));
                }
            }
            for (int k = 0; k < 4; ++k)
                _mm256_storeu_ps(accA + k * numBins + j, a[k]);
            if (accB != nullptr)
                for (int k = 0; k < 4; ++k)
                    _mm256_storeu_ps(accB + k * numBins + j, b[k]);
        }
    }
    // The last bin (Nyquist) on its own.
    for (int j = numBins - numBins % 8; j < numBins; ++j)
        for (int c = 0; c < (accB != nullptr ? 2 : 1); ++c)
        {
            // Summed over all terms at once, without groups, so the stored value is simply
            // replaced.
            float sums[4] = {};
            for (int t = 0; t < numTerms; ++t)
            {
                const float* const* term = terms + 4 * t;
                const float xr = term[2 + c][j], xi = term[2 + c][im + j];
                sums[0] += term[0][j] * xr - term[0][im + j] * xi;
                sums[1] += term[0][j] * xi + term[0][im + j] * xr;
                sums[2] += term[1][j] * xr - term[1][im + j] * xi;
                sums[3] += term[1][j] * xi + term[1][im + j] * xr;
            }
            float* acc = c == 0 ? accA : accB;
            for (int k = 0; k < 4; ++k)
                acc[k * numBins + j] = sums[k];
        }
}
#else
constexpr bool builtWithVectorPaths = false;
#endif

// The same for two channels at once: the kernel spectra are loaded once for both.
void multiplyAddTwoChannels(float* __restrict accA, float* __restrict accB, const float* __restrict a,
                            const float* __restrict b, const float* __restrict xA,
                            const float* __restrict xB) noexcept
{
    // Each accumulator is four runs of numBins floats: low real, low imaginary, high real, high
    // imaginary. convolveChannels reads them back in that order.
    float* alr = accA;
    float* ali = accA + numBins;
    float* ahr = accA + 2 * numBins;
    float* ahi = accA + 3 * numBins;
    float* blr = accB;
    float* bli = accB + numBins;
    float* bhr = accB + 2 * numBins;
    float* bhi = accB + 3 * numBins;
    for (int j = 0; j < numBins; ++j)
    {
        const float lr = a[j], li = a[numBins + j], hr = b[j], hi = b[numBins + j];
        const float ar = xA[j], ai = xA[numBins + j], br = xB[j], bi = xB[numBins + j];
        alr[j] += lr * ar - li * ai;
        ali[j] += lr * ai + li * ar;
        ahr[j] += hr * ar - hi * ai;
        ahi[j] += hr * ai + hi * ar;
        blr[j] += lr * br - li * bi;
        bli[j] += lr * bi + li * br;
        bhr[j] += hr * br - hi * bi;
        bhi[j] += hr * bi + hi * br;
    }
}
} // namespace

// Sizes every buffer, so that the processing calls work in memory that already exists. The table
// is dereferenced straight away and must not be null; shared ownership keeps its spectra alive
// while they are read during processing.
void LinearPhaseSplitter::prepare(std::shared_ptr<const SplitterKernelTable> kernelTable,
                                  float initialPosition)
{
    table = std::move(kernelTable);
    fft = std::make_unique<RealFft>();
    numPartitions = table->getNumPartitions();

    history.assign(fftSize, 0.0f);
    spectra.assign((size_t)numPartitions * rowSize, 0.0f);
    newSpectrum.assign(rowSize, 0.0f);
    acc.assign(4 * numBins, 0.0f);
    // Room for one head term and one term per tail partition, four pointers each.
    terms.assign(4 * ((size_t)numPartitions + 1), nullptr);
    blendedHeads.assign(2 * headLength, 0.0f);
    blendedHeadSpectra.assign(2 * rowSize, 0.0f);
    blendedTails.assign((size_t)2 * (size_t)numPartitions * rowSize, 0.0f);
    // One slot per kernel that can be active during a move, each with a block of low output
    // followed by a block of high output.
    tailOut.assign((size_t)maxKernelsInUse * 2 * blockLength, 0.0f);
    blockOut.assign((size_t)maxKernelsInUse * 2 * blockLength, 0.0f);

    // The heads are stored back to front so that a dot product can walk forward through the
    // history, which is ordered oldest first: r[0] is the last tap and meets the oldest input.
    // blendHeads reads these copies, so they have to be filled before it runs.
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
    // A value outside 0 to 12 matches no position, which forces both blends below to be rebuilt
    // for the new table even if the position is the same as before.
    blendedHeadsFor = blendedSpectraFor = -1.0f;
    moving = false;
    // Position 3.4 gives kernels 3 and 4; position 12 gives 12 for both, so no kernel past the end
    // of the table is asked for.
    lowest = std::max(0, (int)std::floor(current));
    highest = std::min({12, (int)std::ceil(current), lowest + 2});
    blendHeads();
    blendSpectra();
    reset();
}

// Clears the signal memory but keeps the position, its target and any move under way. Since the
// ring is all zero, newestRow can start at any row.
void LinearPhaseSplitter::reset()
{
    std::fill(history.begin(), history.end(), 0.0f);
    std::fill(spectra.begin(), spectra.end(), 0.0f);
    std::fill(tailOut.begin(), tailOut.end(), 0.0f);
    newestRow = 0;
    positionInBlock = 0;
    tailsPending = false; // all-zero history: the zero tails are right
}

// Only stores the clamped goal. updatePosition picks it up when a block completes, so the block in
// progress keeps the kernels and weights it started with.
void LinearPhaseSplitter::setTargetPosition(float position) noexcept
{
    target = juce::jlimit(0.0f, 12.0f, position);
}

float LinearPhaseSplitter::headDot(const float* reversedHead, int s) const noexcept
{
    // The latest 256 inputs are history[s + 1 .. s + 256], oldest first.
    return dot256(reversedHead, history.data() + s + 1);
}

void LinearPhaseSplitter::headDots(const float* reversedLow, const float* reversedHigh, int s, float& lo,
                                   float& hi) const noexcept
{
#if defined(BOOMCURL_HAS_VECTOR_CLONES)
    if (vector::takeV3())
    {
        dot256PairV3(reversedLow, reversedHigh, history.data() + s + 1, lo, hi);
        return;
    }
#endif
    lo = headDot(reversedLow, s);
    hi = headDot(reversedHigh, s);
}

// Share of one kernel at sample s of a moving block: a triangle that is 1 at the kernel's own
// position and 0 one step away. The s + 1 makes the last sample land exactly on blockEnd, where
// the next block carries on. With a move from 2.0 to 2.5 and a block of 256, sample 127 is at
// 2.25, so kernel 2 weighs 0.75 and kernel 3 weighs 0.25.
float LinearPhaseSplitter::weight(int kernel, int s) const noexcept
{
    const float p = blockStart + (blockEnd - blockStart) * (float)(s + 1) / (float)blockLength;
    return std::max(0.0f, 1.0f - std::abs(p - (float)kernel));
}

// Cuts any length of input at the block boundaries. Starting at position 100 with n = 600, the
// first 156 samples finish the open block, the next 256 go through as a whole block and the last
// 188 open a new one. The outputs carry no extra block delay, whichever route a sample takes.
void LinearPhaseSplitter::process(const float* input, float* low, float* high, int n) noexcept
{
    int i = 0;
    while (i < n)
    {
        // A whole block computes its tails together with its head, so tails still pending are left
        // alone here and not worked out twice.
        if (positionInBlock == 0 && n - i >= blockLength)
        {
            processWholeBlock(input + i, low + i, high + i);
            i += blockLength;
        }
        else
        {
            if (tailsPending)
                computeTails();
            // The run stops at the block's end, because the tails and the position hold for this
            // block only.
            const int r = std::min(n - i, blockLength - positionInBlock);
            // A refused run has changed nothing, so the same input can go through the
            // single-sample route instead.
            if (processSteadyRun(input + i, low + i, high + i, r))
                i += r;
            else
            {
                processSample(input[i], low[i], high[i]);
                ++i;
            }
        }
    }
}

void LinearPhaseSplitter::processSample(float x, float& low, float& high) noexcept
{
    if (tailsPending)
        computeTails();

    // The newest input sits at blockLength + s and headDots reads the 256 entries that end there,
    // so the indexing relies on blockLength being equal to headLength.
    const int s = positionInBlock;
    history[(size_t)(blockLength + s)] = x;

    float lo = 0.0f, hi = 0.0f;
    // At rest the mix of kernels is already in the blended head, and one tail slot holds the
    // matching tail output.
    if (!moving)
    {
        headDots(blendedHeads.data(), blendedHeads.data() + headLength, s, lo, hi);
        lo += tailOut[(size_t)s];
        hi += tailOut[(size_t)(blockLength + s)];
    }
    else
    {
        // While moving, each active kernel is convolved separately and the outputs are crossfaded
        // sample by sample. The tail slots are counted from lowest, as computeTailsFor filled
        // them.
        for (int k = lowest; k <= highest; ++k)
        {
            const float w = weight(k, s);
            const auto* heads = reversedHeads.data() + (size_t)k * 2 * headLength;
            const auto* tails = tailOut.data() + (size_t)(k - lowest) * 2 * blockLength;
            float headLow = 0.0f, headHigh = 0.0f;
            headDots(heads, heads + headLength, s, headLow, headHigh);
            lo += w * (headLow + tails[s]);
            hi += w * (headHigh + tails[blockLength + s]);
        }
    }
    low = lo;
    high = hi;
    finishSample();
}

// Steps to the next sample and, on the last one of a block, transforms the full window before
// finishBlock shifts it.
void LinearPhaseSplitter::finishSample() noexcept
{
    if (++positionInBlock == blockLength)
    {
        transformHistory(newSpectrum.data());
        finishBlock(newSpectrum.data());
    }
}

// Handles r samples that all lie in the current block, or returns false before touching any state.
// The tails must already be computed, and r must be at least 1.
bool LinearPhaseSplitter::processSteadyRun(const float* input, float* low, float* high, int r) noexcept
{
#if defined(BOOMCURL_HAS_VECTOR_CLONES)
    // Steady: every position of the run uses the blended heads, so the run goes through as one block.
    if (moving || !vector::takeV3())
        return false;
    const int s = positionInBlock;
    // The input is stored before any output is written, so low or high may use the same buffer as
    // the input.
    std::copy(input, input + r, history.begin() + blockLength + s);
    headRunV3(blendedHeads.data(), blendedHeads.data() + headLength, history.data() + s + 1, low, high, r);
    for (int i = 0; i < r; ++i)
    {
        low[i] += tailOut[(size_t)(s + i)];
        high[i] += tailOut[(size_t)(blockLength + s + i)];
    }
    // finishSample counts the last sample of the run itself and closes the block if that sample
    // was its end.
    positionInBlock += r - 1;
    finishSample();
    return true;
#else
    juce::ignoreUnused(input, low, high, r);
    return false;
#endif
}

void LinearPhaseSplitter::processWholeBlock(const float* input, float* low, float* high) noexcept
{
    LinearPhaseSplitter* self[1] = {this};
    processWholeBlocks(self, 1, &input, &low, &high);
}

void LinearPhaseSplitter::processWholeBlocks(LinearPhaseSplitter* const* s, int count,
                                             const float* const* input, float* const* low,
                                             float* const* high) noexcept
{
    // The whole block is here: its spectrum serves the head now and the tail history afterwards.
    const float* spectraIn[2] = {};
    // All inputs are copied and transformed before any output is written. Each channel keeps its
    // own newSpectrum, so both are available to the shared convolution.
    for (int c = 0; c < count; ++c)
    {
        std::copy(input[c], input[c] + blockLength, s[c]->history.begin() + blockLength);
        s[c]->transformHistory(s[c]->newSpectrum.data());
        spectraIn[c] = s[c]->newSpectrum.data();
    }

    // Kernels, weights and ring index are read from the first channel alone, which is why two
    // channels may be passed only when inStepWith holds for them.
    const auto& first = *s[0];
    if (!first.moving)
        convolveChannels(s, count, first.lowest, first.lowest != first.highest, spectraIn, low, high);
    else
    {
        // Moving: each active kernel gets a full head and tail convolution into its own slot of
        // blockOut, and the loop below crossfades the slots with the same weights as
        // processSample.
        for (int k = first.lowest; k <= first.highest; ++k)
        {
            float* outLow[2] = {};
            float* outHigh[2] = {};
            for (int c = 0; c < count; ++c)
            {
                outLow[c] = s[c]->blockOut.data() + (size_t)(k - first.lowest) * 2 * blockLength;
                outHigh[c] = outLow[c] + blockLength;
            }
            convolveChannels(s, count, k, false, spectraIn, outLow, outHigh);
        }
        for (int c = 0; c < count; ++c)
            for (int i = 0; i < blockLength; ++i)
            {
                float lo = 0.0f, hi = 0.0f;
                for (int k = first.lowest; k <= first.highest; ++k)
                {
                    const float w = first.weight(k, i);
                    const auto* out = s[c]->blockOut.data() + (size_t)(k - first.lowest) * 2 * blockLength;
                    lo += w * out[i];
                    hi += w * out[blockLength + i];
                }
                low[c][i] = lo;
                high[c][i] = hi;
            }
    }
    // The new spectra enter the ring only now. The tail partitions start 256 taps back, so for
    // this block they had to see the previous windows, not this one.
    for (int c = 0; c < count; ++c)
        s[c]->finishBlock(s[c]->newSpectrum.data());
}

// Compares the state that the two-channel routines take from the first channel alone. The signal
// contents may differ. The positions are compared exactly, since a small difference would already
// mean other weights.
bool LinearPhaseSplitter::inStepWith(const LinearPhaseSplitter& o) const noexcept
{
    return table == o.table && numPartitions == o.numPartitions && newestRow == o.newestRow &&
           positionInBlock == o.positionInBlock && tailsPending == o.tailsPending && moving == o.moving &&
           current == o.current && blockStart == o.blockStart && blockEnd == o.blockEnd &&
           lowest == o.lowest && highest == o.highest && blendedSpectraFor == o.blendedSpectraFor;
}

void LinearPhaseSplitter::processStereo(LinearPhaseSplitter& a, LinearPhaseSplitter& b, const float* inA,
                                        const float* inB, float* lowA, float* highA, float* lowB,
                                        float* highB, int n) noexcept
{
    // Channels in different states each go through their own process call, which gives up just the
    // shared kernel loads.
    if (!a.inStepWith(b))
    {
        a.process(inA, lowA, highA, n);
        b.process(inB, lowB, highB, n);
        return;
    }

    LinearPhaseSplitter* pair[2] = {&a, &b};
    int i = 0;
    while (i < n)
    {
        if (a.positionInBlock == 0 && n - i >= blockLength)
        {
            const float* in[2] = {inA + i, inB + i};
            float* lo[2] = {lowA + i, lowB + i};
            float* hi[2] = {highA + i, highB + i};
            processWholeBlocks(pair, 2, in, lo, hi);
            i += blockLength;
        }
        else
        {
            // One pass fills the tails of both channels and clears both flags, so the
            // processSample calls below find nothing pending.
            if (a.tailsPending)
                computeTailsFor(pair, 2);
            const int r = std::min(n - i, blockLength - a.positionInBlock);
            if (a.processSteadyRun(inA + i, lowA + i, highA + i, r))
            {
                b.processSteadyRun(inB + i, lowB + i, highB + i, r);
                i += r;
                continue;
            }
            a.processSample(inA[i], lowA[i], highA[i]);
            b.processSample(inB[i], lowB[i], highB[i]);
            ++i;
        }
    }
}

// Transforms the previous and the current block together, older half first. The result is copied
// out of the FFT's own buffer because the next inverse transform overwrites it.
void LinearPhaseSplitter::transformHistory(float* row) noexcept
{
    std::copy(history.begin(), history.end(), fft->time());
    fft->forward();
    const auto* bins = fft->spectrum();
    for (int j = 0; j < numBins; ++j)
    {
        row[j] = bins[j].real();
        row[numBins + j] = bins[j].imag();
    }
}

void LinearPhaseSplitter::finishBlock(const float* newestSpectrum) noexcept
{
    // Closes a block: push its spectrum, slide the window, move the position, then mark the tails
    // as due. The position has to move first because the tails are computed with the kernels of
    // the block to come.
    positionInBlock = 0;
    if (numPartitions > 0)
    {
        // The ring runs backwards, so that row newestRow + p is p blocks old. With 4 partitions,
        // row 0 is followed by row 3, and p = 1 then finds row 0 again. Adding numPartitions - 1
        // avoids a negative remainder, and the check above avoids a division by zero for kernels
        // without a tail.
        newestRow = (newestRow + numPartitions - 1) % numPartitions;
        std::copy(newestSpectrum, newestSpectrum + rowSize, spectra.begin() + (ptrdiff_t)newestRow * rowSize);
    }
    // The second half keeps its old samples; they are overwritten in order before the head reads
    // reach them.
    std::copy(history.begin() + blockLength, history.end(), history.begin());

    updatePosition();
    // Only marked, not computed: if the next call brings a whole block, processWholeBlocks makes
    // these tails unnecessary.
    tailsPending = true;
}

void LinearPhaseSplitter::computeTails() noexcept
{
    LinearPhaseSplitter* self[1] = {this};
    computeTailsFor(self, 1);
}

// Fills tailOut for the block that is about to start, using only blocks that are already complete.
void LinearPhaseSplitter::computeTailsFor(LinearPhaseSplitter* const* s, int count) noexcept
{
    const auto& first = *s[0];
    // At rest a single pass is enough, with either the blended spectra or the one kernel at a
    // whole position; a move needs one pass per active kernel.
    const int last = first.moving ? first.highest : first.lowest;
    for (int k = first.lowest; k <= last; ++k)
    {
        float* outLow[2] = {};
        float* outHigh[2] = {};
        for (int c = 0; c < count; ++c)
        {
            s[c]->tailsPending = false;
            outLow[c] = s[c]->tailOut.data() + (size_t)(k - first.lowest) * 2 * blockLength;
            outHigh[c] = outLow[c] + blockLength;
        }
        convolveChannels(s, count, k, !first.moving && first.lowest != first.highest, nullptr, outLow,
                         outHigh);
    }
    for (int c = 0; c < count; ++c)
        s[c]->tailsPending = false;
}

void LinearPhaseSplitter::updatePosition() noexcept
{
    blockStart = current;
    blockEnd = current + juce::jlimit(-maxStepPerBlock, maxStepPerBlock, target - current);
    current = blockEnd;
    lowest = std::max(0, (int)std::floor(std::min(blockStart, blockEnd)));
    // A move from 1.8 to 2.3 touches kernels 1, 2 and 3. Three is the limit, which keeps the slot
    // index k - lowest at 2 or below.
    highest = std::min({12, (int)std::ceil(std::max(blockStart, blockEnd)), lowest + 2});
    moving = blockEnd != blockStart;
    if (!moving)
    {
        blendHeads();
        // At a whole position the table's own spectra are used directly, so the blended ones may
        // stay at an earlier position.
        if (lowest != highest)
            blendSpectra();
    }
}

// Mixes the time-domain heads for a steady position: at 3.4, kernel 3 counts 0.6 and kernel 4
// counts 0.4. The early return makes this free in blocks where the position has not changed.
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

// The frequency-domain counterpart of blendHeads. Convolution is linear, so mixing the kernels
// once gives the mix of their outputs, and a steady fractional position costs one convolution
// instead of two.
void LinearPhaseSplitter::blendSpectra() noexcept
{
    if (blendedSpectraFor == current)
        return;
    blendedSpectraFor = current;
    std::fill(blendedTails.begin(), blendedTails.end(), 0.0f);
    std::fill(blendedHeadSpectra.begin(), blendedHeadSpectra.end(), 0.0f);
    const auto accumulate = [](float w, const float* src, float* dst)
    {
        for (int j = 0; j < rowSize; ++j)
            dst[j] += w * src[j];
    };
    for (int k = lowest; k <= highest; ++k)
    {
        const float w = std::max(0.0f, 1.0f - std::abs(current - (float)k));
        for (int f = 0; f < 2; ++f)
        {
            accumulate(w, table->headSpectrum(k, (Filter)f), blendedHeadSpectra.data() + (size_t)f * rowSize);
            // All low-pass partitions come first, then all high-pass ones; convolveChannels finds
            // the high-pass row p at numPartitions + p.
            for (int p = 0; p < numPartitions; ++p)
                accumulate(w, table->tailReal(k, (Filter)f, p),
                           blendedTails.data() + ((size_t)f * (size_t)numPartitions + (size_t)p) * rowSize);
        }
    }
}

void LinearPhaseSplitter::convolveBlock(int kernel, bool blended, const float* headInput, float* outLow,
                                        float* outHigh) noexcept
{
    LinearPhaseSplitter* self[1] = {this};
    const float* heads[1] = {headInput};
    float* lows[1] = {outLow};
    float* highs[1] = {outHigh};
    convolveChannels(self, 1, kernel, blended, headInput != nullptr ? heads : nullptr, lows, highs);
}

// Sums kernel spectra times input spectra and transforms the sums back into one block of low and
// high output per channel. With headInputs null the result is the tail alone; otherwise it is the
// complete output. When blended is set, kernel is ignored.
void LinearPhaseSplitter::convolveChannels(LinearPhaseSplitter* const* s, int count, int kernel, bool blended,
                                           const float* const* headInputs, float* const* outLow,
                                           float* const* outHigh) noexcept
{
    // Every channel is in step with the first: same table, position and history ring index.
    const auto& first = *s[0];
    // The plain routines add to what is there, and the vector routine writes nothing to most bins
    // when there are no terms, so both depend on this clearing.
    for (int c = 0; c < count; ++c)
        std::fill(s[c]->acc.begin(), s[c]->acc.end(), 0.0f);

    // The vector path gathers the terms first and runs them bin group by bin group (see multiplyAddTermsV3).
    const bool gather = vector::takeV3() && builtWithVectorPaths;
    int numTerms = 0;
    const auto multiplyAdd = [&](const float* low, const float* high, const float* const* x)
    {
        if (gather)
        {
            // The list lives in the first channel's scratch space. It holds pointers only, so the
            // spectra must stay unchanged until multiplyAddTermsV3 has run below.
            const float** t = s[0]->terms.data() + 4 * numTerms++;
            t[0] = low;
            t[1] = high;
            t[2] = x[0];
            t[3] = count == 2 ? x[1] : nullptr;
        }
        else if (count == 2)
            multiplyAddTwoChannels(s[0]->acc.data(), s[1]->acc.data(), low, high, x[0], x[1]);
        else
        {
            float* a = s[0]->acc.data();
            multiplyAddPair(a, a + numBins, a + 2 * numBins, a + 3 * numBins, low, high, x[0]);
        }
    };

    if (headInputs != nullptr)
    {
        if (blended)
            multiplyAdd(first.blendedHeadSpectra.data(), first.blendedHeadSpectra.data() + rowSize,
                        headInputs);
        else
            multiplyAdd(first.table->headSpectrum(kernel, SplitterKernelTable::lowPass),
                        first.table->headSpectrum(kernel, SplitterKernelTable::highPass), headInputs);
    }
    const int partitions = first.numPartitions;
    for (int p = 0; p < partitions; ++p)
    {
        // Tail partition p meets the window from p blocks before the newest. With 4 partitions and
        // newestRow 3, the rows are read in the order 3, 0, 1, 2.
        const auto row = (size_t)((first.newestRow + p) % partitions) * rowSize;
        const float* x[2] = {s[0]->spectra.data() + row, count == 2 ? s[1]->spectra.data() + row : nullptr};
        if (blended)
            multiplyAdd(first.blendedTails.data() + (size_t)p * rowSize,
                        first.blendedTails.data() + ((size_t)partitions + (size_t)p) * rowSize, x);
        else
            multiplyAdd(first.table->tailReal(kernel, SplitterKernelTable::lowPass, p),
                        first.table->tailReal(kernel, SplitterKernelTable::highPass, p), x);
    }
#if defined(BOOMCURL_HAS_VECTOR_CLONES)
    if (gather)
        multiplyAddTermsV3(s[0]->terms.data(), numTerms, s[0]->acc.data(),
                           count == 2 ? s[1]->acc.data() : nullptr);
#endif

    for (int c = 0; c < count; ++c)
    {
        const float* a = s[c]->acc.data();
        s[c]->inverseTransform(a, a + numBins, outLow[c]);
        s[c]->inverseTransform(a + 2 * numBins, a + 3 * numBins, outHigh[c]);
    }
}

// Copies the sums into the FFT's spectrum buffer, replacing what an earlier transform left there,
// and leaves the caller's accumulators as they are.
void LinearPhaseSplitter::inverseTransform(const float* re, const float* im, float* out) noexcept
{
    auto* bins = fft->spectrum();
    for (int j = 0; j < numBins; ++j)
        bins[j] = {re[j], im[j]};
    fft->inverse();
    // The inverse is not normalised; of the circular result only the second half is the linear convolution.
    constexpr float scale = 1.0f / (float)fftSize;
    const float* time = fft->time();
    for (int i = 0; i < blockLength; ++i)
        out[i] = time[blockLength + i] * scale;
}
} // namespace boomcurl
