#include "engine/FoldShaper.h"
#include "engine/VectorClones.h"

#include <algorithm>
#include <cmath>

namespace boomcurl
{
namespace
{
constexpr float inputTrim = 1.156f;
constexpr std::array<float, 10> fixedNineFolds = {0.0f,  0.15f, 0.25f, 0.38f, 0.45f,
                                                  0.55f, 0.63f, 0.74f, 0.86f, 1.0f};
} // namespace

FoldShaper::FoldShaper() noexcept
{
    // A usable curve from the start; the first configure rebuilds it for its own fold count.
    setDepth(0.0f);
    build(9.0f);
}

float FoldShaper::foldCountFor(float amountPercent) noexcept
{
    const float a = amountPercent / 100.0f;
    return a <= 0.8f ? 9.0f : 9.0f + 6.0f * (a - 0.8f) / 0.2f;
}

float FoldShaper::depthFor(float amountPercent) noexcept
{
    return std::min(amountPercent / 100.0f / 0.8f, 1.0f);
}

void FoldShaper::setDepth(float d) noexcept
{
    d = std::clamp(d, 0.0f, 1.0f);
    if (d == depth)
        return;
    depth = d;
    linearEnd = (1.0f - d) * (1.0f - d);
    inputScaleUnipolar = std::pow(0.0625f, 1.0f - d);
    inputScaleBipolar = std::pow(0.00625f, std::pow(1.0f - d, 1.5f));
}

void FoldShaper::configure(float foldCount, float driveFactor, bool bipolar) noexcept
{
    bipolarMode = bipolar;
    drive = std::max(driveFactor, 1.0f);
    float n = std::clamp(foldCount, 1.0f, 21.0f);
    rangeScaleBipolar = 1.0f;
    if (bipolar && n > 9.0f)
    {
        rangeScaleBipolar = n / 9.0f;
        n = 9.0f;
    }
    if (n == foldCountInUse)
        return;
    foldCountInUse = n;
    build(n);
}

void FoldShaper::build(float n) noexcept
{
    const int f = 2 * (int)std::floor((n - 1.0f) / 2.0f) + 1; // largest odd integer not above n
    const float g = f == 21 ? 0.0f : (n - (float)f) / 2.0f;

    std::array<float, maxPoints> base{};
    for (int i = 0; i <= f; ++i)
        base[(size_t)i] = f == 9 ? fixedNineFolds[(size_t)i] : (float)i / (float)f;

    if (g > 0.0f)
    {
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

    for (int i = 0; i < numPoints; ++i)
        ys[(size_t)i] = i % 2 == 0 ? 1.0f : 0.0f;
    for (int j = 0; j + 1 < numPoints; ++j)
    {
        const float width = xs[(size_t)j + 1] - xs[(size_t)j];
        slopes[(size_t)j] = width <= 1e-9f ? 0.0f : (ys[(size_t)j + 1] - ys[(size_t)j]) / width;
    }
    for (int c = 0; c < searchCells; ++c)
    {
        int j = 0;
        while (!(j + 2 >= numPoints || (float)c / searchCells < xs[(size_t)j + 1]))
            ++j;
        searchTable[(size_t)c] = (std::uint8_t)j;
    }
    bipolarOffset = 2.0f * curve(0.5f) - 1.0f;
}

float FoldShaper::processBipolar(float x, float inputScale) const noexcept
{
    if (!(std::abs(x) < 1e30f))
        return 0.0f;
    const float limit = rangeScaleBipolar * drive;
    float e = std::clamp(x * inputScale, -limit, limit);
    if (std::abs(e) > 1.0f)
    {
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
    if (!(magnitude > 1e-4f))
        return 0.0f;
    float m = magnitude * inputScale;
    float c;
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
} // namespace

void FoldShaper::processBlock(float* samples, int n) const noexcept
{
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
            const float scale = inputTrim * (depth < 1.0f ? inputScaleBipolar : 1.0f) * rangeScaleBipolar;
            BOOMCURL_VECTOR_CALL(bipolarArguments)
            (x, v, kind, len, BipolarArgs{scale, rangeScaleBipolar * drive});
            BOOMCURL_VECTOR_CALL(findSegments)(v, segment, len, tables);
            BOOMCURL_VECTOR_CALL(bipolarOutput)(x, v, kind, segment, len, last, bipolarOffset);
        }
        else
        {
            const float scale = inputTrim * (depth < 1.0f ? inputScaleUnipolar : 1.0f);
            BOOMCURL_VECTOR_CALL(unipolarArguments)
            (x, v, direct, kind, len,
             UnipolarArgs{scale, drive, linearEnd, depth < 1.0f, ys[(size_t)numPoints - 1]});
            BOOMCURL_VECTOR_CALL(findSegments)(v, segment, len, tables);
            BOOMCURL_VECTOR_CALL(unipolarOutput)(x, v, direct, kind, segment, len, last);
        }
    }
}
} // namespace boomcurl
