#include "engine/FoldShaper.h"

#include <algorithm>
#include <cmath>

namespace boomcurl
{
namespace
{
constexpr float inputTrim = 1.156f;
constexpr std::array<float, 10> fixedNineFolds = {0.0f, 0.15f, 0.25f, 0.38f, 0.45f, 0.55f, 0.63f, 0.74f, 0.86f, 1.0f};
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

float FoldShaper::depthFor(float amountPercent) noexcept { return std::min(amountPercent / 100.0f / 0.8f, 1.0f); }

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

void FoldShaper::processBlock(float* samples, int n) const noexcept
{
    if (bipolarMode)
    {
        const float scale = inputTrim * (depth < 1.0f ? inputScaleBipolar : 1.0f) * rangeScaleBipolar;
        for (int i = 0; i < n; ++i)
            samples[i] = processBipolar(samples[i], scale);
    }
    else
    {
        const float scale = inputTrim * (depth < 1.0f ? inputScaleUnipolar : 1.0f);
        for (int i = 0; i < n; ++i)
            samples[i] = processUnipolar(samples[i], scale);
    }
}
} // namespace boomcurl
