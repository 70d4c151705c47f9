#include "engine/FoldShaper.h"
#include "engine/VectorClones.h"

#include <algorithm>
#include <cmath>

#if defined(BOOMCURL_HAS_VECTOR_CLONES)
#include <immintrin.h>
#endif

namespace boomcurl
{
namespace
{
constexpr float inputTrim = 1.156f;
// Unevenly spaced breakpoints used for nine folds. They must keep rising from 0 to 1, since the
// segment searches and slopes rely on that order.
constexpr std::array<float, 10> fixedNineFolds = {0.0f,  0.15f, 0.25f, 0.38f, 0.45f,
                                                  0.55f, 0.63f, 0.74f, 0.86f, 1.0f};
} // namespace

FoldShaper::FoldShaper() noexcept
{
    // A usable curve from the start; the first configure rebuilds it for its own fold count.
    setDepth(0.0f);
    build(9.0f);
}

// Stays at 9 up to 80 percent, then climbs linearly to 15 at 100: 90 percent gives 9 + 6 * 0.1 /
// 0.2 = 12.
float FoldShaper::foldCountFor(float amountPercent) noexcept
{
    const float a = amountPercent / 100.0f;
    return a <= 0.8f ? 9.0f : 9.0f + 6.0f * (a - 0.8f) / 0.2f;
}

// Reaches full depth at 80 percent, exactly where foldCountFor begins to add folds; 40 percent
// gives 0.5.
float FoldShaper::depthFor(float amountPercent) noexcept
{
    return std::min(amountPercent / 100.0f / 0.8f, 1.0f);
}

void FoldShaper::setDepth(float d) noexcept
{
    d = std::clamp(d, 0.0f, 1.0f);
    // The stored depth starts at -1, outside the clamped range, so the constructor's call gets
    // past this test and fills in the scales.
    if (d == depth)
        return;
    depth = d;
    // At depth 0.5 the linear stretch ends at 0.25 and the unipolar scale is 0.0625^0.5 = 0.25. At
    // depth 1 the stretch vanishes and both scales become 1.
    linearEnd = (1.0f - d) * (1.0f - d);
    inputScaleUnipolar = std::pow(0.0625f, 1.0f - d);
    inputScaleBipolar = std::pow(0.00625f, std::pow(1.0f - d, 1.5f));
}

void FoldShaper::configure(float foldCount, float driveFactor, bool bipolar) noexcept
{
    bipolarMode = bipolar;
    // Drive doubles as the ceiling of the scaled input, so holding it at 1 or more keeps the whole
    // curve reachable.
    drive = std::max(driveFactor, 1.0f);
    float n = std::clamp(foldCount, 1.0f, 21.0f);
    rangeScaleBipolar = 1.0f;
    if (bipolar && n > 9.0f)
    {
        // Bipolar mode keeps nine folds on the curve and widens the input range instead: 15 folds
        // become 9 with a range scale of 1.667, and the excess is reflected back over the curve.
        rangeScaleBipolar = n / 9.0f;
        n = 9.0f;
    }
    // The count in use starts at 0, below the clamp's minimum, so the first configure always
    // builds.
    if (n == foldCountInUse)
        return;
    foldCountInUse = n;
    build(n);
}

void FoldShaper::build(float n) noexcept
{
    // For n = 12 this gives f = 11 and g = 0.5, halfway between the 11-fold and 13-fold layouts.
    const int f = 2 * (int)std::floor((n - 1.0f) / 2.0f) + 1; // largest odd integer not above n
    const float g = f == 21 ? 0.0f : (n - (float)f) / 2.0f;

    std::array<float, maxPoints> base{};
    for (int i = 0; i <= f; ++i)
        base[(size_t)i] = f == 9 ? fixedNineFolds[(size_t)i] : (float)i / (float)f;

    if (g > 0.0f)
    {
        // Two extra points start stacked at the right end and spread out as g grows, while the
        // rest slide towards even spacing over f + 2 folds. From nine folds up, the layout
        // therefore moves without a jump as the count passes each odd number.
        base[(size_t)f + 1] = base[(size_t)f + 2] = 1.0f;
        numPoints = f + 3;
        for (int i = 0; i < numPoints; ++i)
            xs[(size_t)i] = (1.0f - g) * base[(size_t)i] + g * ((float)i / (float)(f + 2));
    }
    else
    {
        numPoints = f + 1;
        for (int i = 0; i < numPoints; ++i)
            xs[(size_t)i] = base[(size_t)i];
    }

    // The number of points is even in both cases, so the curve starts at 1 and ends at 0.
    for (int i = 0; i < numPoints; ++i)
        ys[(size_t)i] = i % 2 == 0 ? 1.0f : 0.0f;
    for (int j = 0; j + 1 < numPoints; ++j)
    {
        const float width = xs[(size_t)j + 1] - xs[(size_t)j];
        // Breakpoints can coincide when g is tiny; a zero slope avoids dividing by zero width.
        slopes[(size_t)j] = width <= 1e-9f ? 0.0f : (ys[(size_t)j + 1] - ys[(size_t)j]) / width;
    }
    for (int c = 0; c < searchCells; ++c)
    {
        int j = 0;
        // Stores the segment holding the cell's left edge, from which curve() walks to the exact
        // one. With nine folds, cell 16 starts at 0.25 and stores segment 2.
        while (!(j + 2 >= numPoints || (float)c / searchCells < xs[(size_t)j + 1]))
            ++j;
        searchTable[(size_t)c] = (std::uint8_t)j;
    }
    // The curve's output for zero input, subtracted later so that silence stays at zero even when
    // the breakpoints are not symmetric about 0.5.
    bipolarOffset = 2.0f * curve(0.5f) - 1.0f;
}

float FoldShaper::processBipolar(float x, float inputScale) const noexcept
{
    // Negated so that NaN is caught along with infinities and huge values.
    if (!(std::abs(x) < 1e30f))
        return 0.0f;
    const float limit = rangeScaleBipolar * drive;
    float e = std::clamp(x * inputScale, -limit, limit);
    if (std::abs(e) > 1.0f)
    {
        // Reflects the excess back into -1 to 1 as a triangle wave: 1.5 gives w = 2.5, then 1.5,
        // hence 0.5. A negative fmod remainder is first shifted up by one period.
        float w = std::fmod(e + 1.0f, 4.0f);
        if (w < 0.0f)
            w += 4.0f;
        if (w > 2.0f)
            w = 4.0f - w;
        e = w - 1.0f;
    }
    return 2.0f * curve((e + 1.0f) / 2.0f) - 1.0f - bipolarOffset;
}

float FoldShaper::processUnipolar(float x, float inputScale) const noexcept
{
    const float magnitude = std::abs(x);
    // NaN also fails this comparison and gives 0. The threshold matters at full depth, where the
    // curve starts at 1 and the tiniest input would otherwise jump to full level.
    if (!(magnitude > 1e-4f))
        return 0.0f;
    float m = magnitude * inputScale;
    float c;
    // Input at or beyond the drive takes the curve's end value; this precedes the reflection,
    // which would otherwise bring it back into the folds.
    if (m >= drive)
        c = ys[(size_t)numPoints - 1];
    else
    {
        if (m >= 1.0f)
        {
            m = std::fmod(m, 2.0f);
            if (m > 1.0f)
                m = 2.0f - m;
        }
        c = shape(m);
    }
    return x < 0.0f ? -c : c;
}

float FoldShaper::process(float x) const noexcept
{
    if (bipolarMode)
        return processBipolar(x, inputTrim * (depth < 1.0f ? inputScaleBipolar : 1.0f) * rangeScaleBipolar);
    return processUnipolar(x, inputTrim * (depth < 1.0f ? inputScaleUnipolar : 1.0f));
}

namespace
{
// The block transfer in three passes over short runs of samples, each written so that the compiler
// vectorises it: the curve argument and the samples that need no curve, the breakpoint segment of each
// argument by counting the breakpoints at or below it, and the interpolation. Every operation is the one
// the per-sample transfer does (the remainders are exact, as fmod is), so the values are the same.
constexpr int runLength = 64;

// Borrowed pointers into the shaper's own arrays; findSegments needs at least two points, which
// build provides.
struct CurveTables
{
    const float* xs;
    const float* ys;
    const float* slopes;
    int numPoints;
};

// Curve arguments in v (0 where no curve is needed, with the value to use in direct instead); the kinds.
enum Kind : int
{
    directValue = 0,
    onCurve = 1,
    silence = 2
};

struct UnipolarArgs
{
    float scale, drive, linearEnd;
    bool shaped; // depth below 1: a linear stretch up to linearEnd, then the curve
    float top;
};

// Written without branches (every candidate computed, then selected) so that it vectorises.
template <bool shaped>
inline void unipolarArgumentsFor(const float* __restrict x, float* __restrict v, float* __restrict direct,
                                 int* __restrict kind, int n, UnipolarArgs u) noexcept
{
    const float a = u.linearEnd;
    const float invWidth = 1.0f - a;
    // At depth 0 the width is zero and the division below yields no usable argument, but this flag
    // makes every sample take the linear value instead.
    const bool stretchOnly = invWidth < 1e-6f;
    for (int i = 0; i < n; ++i)
    {
        const float magnitude = std::abs(x[i]);
        const float m0 = magnitude * u.scale;
        const float r = m0 - 2.0f * std::trunc(m0 * 0.5f); // fmod(m0, 2), exactly
        const float folded = r > 1.0f ? 2.0f - r : r;
        const float m = m0 >= 1.0f ? folded : m0;
        const bool silent = !(magnitude > 1e-4f);
        const bool top = m0 >= u.drive;
        bool curve = !(silent | top);
        float arg = m, value = 0.0f;
        if (shaped)
        {
            // Bitwise operators evaluate both sides, which keeps the loop free of branches.
            const bool linear = (m < a) | stretchOnly;
            const float stretched = m / a;
            value = stretched < 1.0f ? stretched : 1.0f;
            arg = (m - a) / invWidth;
            curve = curve & !linear;
        }
        value = top ? u.top : value;
        value = silent ? 0.0f : value;
        v[i] = curve ? arg : 0.0f;
        direct[i] = value;
        kind[i] = silent ? silence : curve ? onCurve : directValue;
    }
}

BOOMCURL_VECTOR_CLONES void unipolarArguments(const float* __restrict x, float* __restrict v,
                                              float* __restrict direct, int* __restrict kind, int n,
                                              UnipolarArgs u) noexcept
{
    if (u.shaped)
        unipolarArgumentsFor<true>(x, v, direct, kind, n, u);
    else
        unipolarArgumentsFor<false>(x, v, direct, kind, n, u);
}

struct BipolarArgs
{
    float scale, limit;
};

BOOMCURL_VECTOR_CLONES void bipolarArguments(const float* __restrict x, float* __restrict v,
                                             int* __restrict kind, int n, BipolarArgs b) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const bool finite = std::abs(x[i]) < 1e30f;
        const float e0 = std::min(std::max(x[i] * b.scale, -b.limit), b.limit);
        const float y = e0 + 1.0f;
        const float r = y - 4.0f * std::trunc(y * 0.25f); // fmod(y, 4), exactly
        const float w0 = r < 0.0f ? r + 4.0f : r;
        const float w = w0 > 2.0f ? 4.0f - w0 : w0;
        const float e = std::abs(e0) > 1.0f ? w - 1.0f : e0;
        // Rejected samples get argument 0, so the later passes still work on an ordinary number.
        v[i] = finite ? (e + 1.0f) / 2.0f : 0.0f;
        kind[i] = finite ? onCurve : silence;
    }
}

// Each argument's segment: the breakpoint, value and slope of the last breakpoint at or below it (the
// breakpoints rise, so this is the segment the search of the per-sample curve finds), picked by selects.
struct Segments
{
    float x[runLength], y[runLength], slope[runLength];
};

BOOMCURL_VECTOR_CLONES void findSegments(const float* __restrict v, Segments& __restrict s, int n,
                                         CurveTables t) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        s.x[i] = t.xs[0];
        s.y[i] = t.ys[0];
        s.slope[i] = t.slopes[0];
    }
    // Stops before the last breakpoint, which begins no segment. Later edges overwrite earlier
    // ones: for 0.4 with nine folds, 0.15, 0.25 and 0.38 match in turn and 0.38 remains.
    for (int k = 1; k + 1 < t.numPoints; ++k)
    {
        const float edge = t.xs[k], value = t.ys[k], slope = t.slopes[k];
        for (int i = 0; i < n; ++i)
        {
            const bool above = v[i] >= edge;
            s.x[i] = above ? edge : s.x[i];
            s.y[i] = above ? value : s.y[i];
            s.slope[i] = above ? slope : s.slope[i];
        }
    }
}

inline float onCurveValue(const Segments& s, int i, float v, float last) noexcept
{
    const float onSegment = s.y[i] + (v - s.x[i]) * s.slope[i];
    // Mirrors the early return in curve(): the end value is used exactly, without interpolation
    // rounding.
    return v >= 1.0f ? last : onSegment;
}

// The interpolation and the output, from the kinds, arguments and segments of the passes before.
BOOMCURL_VECTOR_CLONES void unipolarOutput(float* __restrict x, const float* __restrict v,
                                           const float* __restrict direct, const int* __restrict kind,
                                           const Segments& __restrict s, int n, float last) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float curve = onCurveValue(s, i, v[i], last);
        const float c = kind[i] == onCurve ? curve : direct[i];
        // The sign comes from x, which still holds the input because the earlier passes only read
        // it.
        const float signedValue = x[i] < 0.0f ? -c : c;
        x[i] = kind[i] == silence ? 0.0f : signedValue;
    }
}

BOOMCURL_VECTOR_CLONES void bipolarOutput(float* __restrict x, const float* __restrict v,
                                          const int* __restrict kind, const Segments& __restrict s, int n,
                                          float last, float offset) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float value = 2.0f * onCurveValue(s, i, v[i], last) - 1.0f - offset;
        x[i] = kind[i] == onCurve ? value : 0.0f;
    }
}

#if defined(BOOMCURL_HAS_VECTOR_CLONES)
// The block transfer in one pass over eight samples at a time with AVX2, everything in registers: the curve
// argument, the segment (the count of breakpoints at or below the argument, the same segment the passes
// above and the per-sample search find), its breakpoint and slope by permutes from the tables held in up to
// three registers, and the output. The same operations in the same order as the per-sample transfer, with
// no fused multiply-adds, so the values are exactly those of process().
namespace v3
{
struct Curve
{
    __m256 x[3], slope[3];
    const float* edges; // breakpoints 1 .. numPoints - 2: the arguments at or above them move a segment on
    const float* slopes;
    int numEdges;
    __m256 last;
};

// Up to 8, 16 or 24 breakpoints: the segment index picks from one, two or three registers.
// The curve is 1 at even breakpoints and 0 at odd ones: its value at the segment's start by a permute of
// this pattern (eight is even, so the low three bits of the index give its parity).
BOOMCURL_X86_64_V3 inline __m256 startValue(__m256i j) noexcept
{
    return _mm256_permutevar8x32_ps(_mm256_setr_ps(1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f), j);
}

template <int registers, int edges>
BOOMCURL_X86_64_V3 inline __m256 curveAt(__m256 v, const Curve& c) noexcept
{
    __m256 x, slope, y;
    if constexpr (registers == 2 && edges == 8)
    {
        // Ten breakpoints: a binary search over breakpoints 0 to 7 in the first register, then the last
        // segment (from breakpoint 8) for the arguments at or above it. The same segment as the count.
        __m256i j = _mm256_and_si256(
            _mm256_castps_si256(_mm256_cmp_ps(v, _mm256_broadcast_ss(c.edges + 3), _CMP_GE_OQ)),
            _mm256_set1_epi32(4));
        for (int step : {2, 1})
        {
            const __m256i probe = _mm256_add_epi32(j, _mm256_set1_epi32(step));
            const __m256 above = _mm256_cmp_ps(v, _mm256_permutevar8x32_ps(c.x[0], probe), _CMP_GE_OQ);
            j = _mm256_blendv_epi8(j, probe, _mm256_castps_si256(above));
        }
        const __m256 lastSegment = _mm256_cmp_ps(v, _mm256_broadcast_ss(c.edges + 7), _CMP_GE_OQ);
        x = _mm256_blendv_ps(_mm256_permutevar8x32_ps(c.x[0], j), _mm256_broadcast_ss(c.edges + 7),
                             lastSegment);
        slope = _mm256_blendv_ps(_mm256_permutevar8x32_ps(c.slope[0], j), _mm256_broadcast_ss(c.slopes + 8),
                                 lastSegment);
        y = _mm256_blendv_ps(startValue(j), _mm256_set1_ps(1.0f), lastSegment);
    }
    else
    {
        __m256i j = _mm256_setzero_si256();
        const int count = edges >= 0 ? edges : c.numEdges;
        for (int k = 0; k < count; ++k)
            j = _mm256_sub_epi32(
                j, _mm256_castps_si256(_mm256_cmp_ps(v, _mm256_broadcast_ss(c.edges + k), _CMP_GE_OQ)));
        x = _mm256_permutevar8x32_ps(c.x[0], j);
        slope = _mm256_permutevar8x32_ps(c.slope[0], j);
        if constexpr (registers > 1)
        {
            const __m256 second = _mm256_castsi256_ps(_mm256_cmpgt_epi32(j, _mm256_set1_epi32(7)));
            x = _mm256_blendv_ps(x, _mm256_permutevar8x32_ps(c.x[1], j), second);
            slope = _mm256_blendv_ps(slope, _mm256_permutevar8x32_ps(c.slope[1], j), second);
        }
        if constexpr (registers > 2)
        {
            const __m256 third = _mm256_castsi256_ps(_mm256_cmpgt_epi32(j, _mm256_set1_epi32(15)));
            x = _mm256_blendv_ps(x, _mm256_permutevar8x32_ps(c.x[2], j), third);
            slope = _mm256_blendv_ps(slope, _mm256_permutevar8x32_ps(c.slope[2], j), third);
        }
        y = startValue(j);
    }
    const __m256 onSegment = _mm256_add_ps(y, _mm256_mul_ps(_mm256_sub_ps(v, x), slope));
    return _mm256_blendv_ps(onSegment, c.last, _mm256_cmp_ps(v, _mm256_set1_ps(1.0f), _CMP_GE_OQ));
}

BOOMCURL_X86_64_V3 inline __m256 absolute(__m256 x) noexcept
{
    return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), x);
}

// fmod(x, period) with a power-of-two period, exactly: the remainder is representable, so the fused
// multiply-add rounds it as the separate operations would.
BOOMCURL_X86_64_V3 inline __m256 remainder(__m256 x, float period) noexcept
{
    const __m256 whole = _mm256_round_ps(_mm256_mul_ps(x, _mm256_set1_ps(1.0f / period)),
                                         _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    return _mm256_fnmadd_ps(_mm256_set1_ps(period), whole, x);
}

template <int registers, int edges, bool shaped>
BOOMCURL_X86_64_V3 inline __m256 unipolar(__m256 x, const Curve& c, const UnipolarArgs& u) noexcept
{
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 magnitude = absolute(x);
    const __m256 m0 = _mm256_mul_ps(magnitude, _mm256_set1_ps(u.scale));
    // Below 1 the remainder is m0 itself, so the fold needs no test of m0.
    const __m256 r = remainder(m0, 2.0f);
    const __m256 m =
        _mm256_blendv_ps(r, _mm256_sub_ps(_mm256_set1_ps(2.0f), r), _mm256_cmp_ps(r, one, _CMP_GT_OQ));
    const __m256 audible = _mm256_cmp_ps(magnitude, _mm256_set1_ps(1e-4f), _CMP_GT_OQ);
    const __m256 top = _mm256_cmp_ps(m0, _mm256_set1_ps(u.drive), _CMP_GE_OQ);
    __m256 curve;
    if constexpr (shaped)
    {
        // One division for both sides: m / a on the linear stretch, (m - a) / (1 - a) on the curve.
        const __m256 a = _mm256_set1_ps(u.linearEnd);
        const __m256 linear = 1.0f - u.linearEnd < 1e-6f ? _mm256_castsi256_ps(_mm256_set1_epi32(-1))
                                                         : _mm256_cmp_ps(m, a, _CMP_LT_OQ);
        const __m256 q = _mm256_div_ps(_mm256_blendv_ps(_mm256_sub_ps(m, a), m, linear),
                                       _mm256_blendv_ps(_mm256_set1_ps(1.0f - u.linearEnd), a, linear));
        curve = _mm256_blendv_ps(curveAt<registers, edges>(q, c), _mm256_min_ps(q, one), linear);
    }
    else
        curve = curveAt<registers, edges>(m, c);
    const __m256 value = _mm256_blendv_ps(curve, _mm256_set1_ps(u.top), top);
    // With the sign of x (negative x gives -value, as the per-sample transfer's -c does); silence is +0.
    const __m256 signedValue = _mm256_xor_ps(value, _mm256_and_ps(x, _mm256_set1_ps(-0.0f)));
    return _mm256_and_ps(signedValue, audible);
}

template <int registers, int edges>
BOOMCURL_X86_64_V3 inline __m256 bipolar(__m256 x, const Curve& c, const BipolarArgs& b,
                                         float offset) noexcept
{
    const __m256 one = _mm256_set1_ps(1.0f), two = _mm256_set1_ps(2.0f), four = _mm256_set1_ps(4.0f),
                 zero = _mm256_setzero_ps();
    const __m256 finite = _mm256_cmp_ps(absolute(x), _mm256_set1_ps(1e30f), _CMP_LT_OQ);
    const __m256 limit = _mm256_set1_ps(b.limit);
    const __m256 e0 = _mm256_min_ps(
        _mm256_max_ps(_mm256_mul_ps(x, _mm256_set1_ps(b.scale)), _mm256_sub_ps(zero, limit)), limit);
    const __m256 r = remainder(_mm256_add_ps(e0, one), 4.0f);
    const __m256 w0 = _mm256_blendv_ps(r, _mm256_add_ps(r, four), _mm256_cmp_ps(r, zero, _CMP_LT_OQ));
    const __m256 w = _mm256_blendv_ps(w0, _mm256_sub_ps(four, w0), _mm256_cmp_ps(w0, two, _CMP_GT_OQ));
    const __m256 e =
        _mm256_blendv_ps(e0, _mm256_sub_ps(w, one), _mm256_cmp_ps(absolute(e0), one, _CMP_GT_OQ));
    const __m256 v = _mm256_and_ps(_mm256_mul_ps(_mm256_add_ps(e, one), _mm256_set1_ps(0.5f)), finite);
    const __m256 out = _mm256_sub_ps(_mm256_sub_ps(_mm256_mul_ps(two, curveAt<registers, edges>(v, c)), one),
                                     _mm256_set1_ps(offset));
    return _mm256_and_ps(out, finite);
}

// Eight samples at a time; the last few through a padded copy.
template <typename Transfer>
BOOMCURL_X86_64_V3 inline void eachEight(float* samples, int n, Transfer transfer) noexcept
{
    int i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(samples + i, transfer(_mm256_loadu_ps(samples + i)));
    for (; i < n; i += 8)
    {
        alignas(32) float rest[8] = {};
        const int count = std::min(8, n - i);
        std::copy(samples + i, samples + i + count, rest);
        _mm256_store_ps(rest, transfer(_mm256_load_ps(rest)));
        std::copy(rest, rest + count, samples + i);
    }
}

template <int registers, int edges>
BOOMCURL_X86_64_V3 void transfer(float* samples, int n, const Curve& c, bool bipolarMode, bool shaped,
                                 const UnipolarArgs& u, const BipolarArgs& b, float offset) noexcept
{
    if (bipolarMode)
        eachEight(samples, n,
                  [&](__m256 x) BOOMCURL_X86_64_V3 { return bipolar<registers, edges>(x, c, b, offset); });
    else if (shaped)
        eachEight(samples, n,
                  [&](__m256 x) BOOMCURL_X86_64_V3 { return unipolar<registers, edges, true>(x, c, u); });
    else
        eachEight(samples, n,
                  [&](__m256 x) BOOMCURL_X86_64_V3 { return unipolar<registers, edges, false>(x, c, u); });
}
struct Tables
{
    const float *xs, *slopes;
    int numPoints;
    bool bipolarMode, shaped;
};

BOOMCURL_X86_64_V3 void transferBlock(float* samples, int n, Tables t, const UnipolarArgs& u,
                                      const BipolarArgs& b, float offset) noexcept
{
    Curve c;
    for (int r = 0; r < 3; ++r)
    {
        c.x[r] = _mm256_loadu_ps(t.xs + 8 * r);
        c.slope[r] = _mm256_loadu_ps(t.slopes + 8 * r);
    }
    c.edges = t.xs + 1;
    c.slopes = t.slopes;
    c.numEdges = t.numPoints - 2;
    c.last = _mm256_set1_ps(u.top);
    // The segment index runs up to numPoints - 2.
    // The fixed nine-fold list (every bipolar curve, and every unipolar one up to `amount` 80) with its
    // count of breakpoints known.
    if (t.numPoints == 10)
        transfer<2, 8>(samples, n, c, t.bipolarMode, t.shaped, u, b, offset);
    else if (t.numPoints - 2 < 8)
        transfer<1, -1>(samples, n, c, t.bipolarMode, t.shaped, u, b, offset);
    else if (t.numPoints - 2 < 16)
        transfer<2, -1>(samples, n, c, t.bipolarMode, t.shaped, u, b, offset);
    else
        transfer<3, -1>(samples, n, c, t.bipolarMode, t.shaped, u, b, offset);
}
} // namespace v3
#endif
} // namespace

void FoldShaper::processBlock(float* samples, int n) const noexcept
{
    const float unipolarScale = inputTrim * (depth < 1.0f ? inputScaleUnipolar : 1.0f);
    const float bipolarScale = inputTrim * (depth < 1.0f ? inputScaleBipolar : 1.0f) * rangeScaleBipolar;
    const UnipolarArgs unipolarArgs{unipolarScale, drive, linearEnd, depth < 1.0f, ys[(size_t)numPoints - 1]};
    const BipolarArgs bipolarArgs{bipolarScale, rangeScaleBipolar * drive};
#if defined(BOOMCURL_HAS_VECTOR_CLONES)
    if (vector::takeV3())
    {
        v3::transferBlock(samples, n, {xs.data(), slopes.data(), numPoints, bipolarMode, depth < 1.0f},
                          unipolarArgs, bipolarArgs, bipolarOffset);
        return;
    }
#endif
    const CurveTables tables{xs.data(), ys.data(), slopes.data(), numPoints};
    alignas(32) float v[runLength];
    alignas(32) float direct[runLength];
    alignas(32) int kind[runLength];
    Segments segment;
    const float last = ys[(size_t)numPoints - 1];

    for (int start = 0; start < n; start += runLength)
    {
        const int len = std::min(runLength, n - start);
        float* x = samples + start;
        if (bipolarMode)
        {
            BOOMCURL_VECTOR_CALL(bipolarArguments)(x, v, kind, len, bipolarArgs);
            BOOMCURL_VECTOR_CALL(findSegments)(v, segment, len, tables);
            BOOMCURL_VECTOR_CALL(bipolarOutput)(x, v, kind, segment, len, last, bipolarOffset);
        }
        else
        {
            BOOMCURL_VECTOR_CALL(unipolarArguments)(x, v, direct, kind, len, unipolarArgs);
            BOOMCURL_VECTOR_CALL(findSegments)(v, segment, len, tables);
            BOOMCURL_VECTOR_CALL(unipolarOutput)(x, v, direct, kind, segment, len, last);
        }
    }
}
} // namespace boomcurl
