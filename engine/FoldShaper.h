#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace boomcurl
{
// The wavefolder: a zig-zag breakpoint curve between 0 and 1, applied either to the magnitude (unipolar)
// or across the whole signal range (bipolar). Shared by both channels; it holds no per-channel state.
class FoldShaper
{
public:
    static constexpr int maxPoints = 24;
    static constexpr int searchCells = 64;

    FoldShaper() noexcept;

    void setDepth(float depth) noexcept;
    void configure(float foldCount, float driveFactor, bool bipolar) noexcept;
    float process(float x) const noexcept;
    // The transfer over a whole block of (oversampled) samples, in place: the same values as process().
    void processBlock(float* samples, int n) const noexcept;

    // Read-outs for tests and the display.
    int getNumPoints() const noexcept { return numPoints; }
    float getPoint(int i) const noexcept { return xs[(std::size_t)i]; }
    float getBipolarRangeScale() const noexcept { return rangeScaleBipolar; }
    float getFoldCountInUse() const noexcept { return foldCountInUse; }
    float curve(float v) const noexcept
    {
        if (v >= 1.0f)
            return ys[(std::size_t)numPoints - 1];
        int j = searchTable[(std::size_t)(v * searchCells < searchCells - 1 ? (int)(v * searchCells)
                                                                            : searchCells - 1)];
        while (j > 0 && v < xs[(std::size_t)j])
            --j;
        while (j + 2 < numPoints && v >= xs[(std::size_t)j + 1])
            ++j;
        return ys[(std::size_t)j] + (v - xs[(std::size_t)j]) * slopes[(std::size_t)j];
    }

    // Fold count and depth for an `amount` in percent.
    static float foldCountFor(float amountPercent) noexcept;
    static float depthFor(float amountPercent) noexcept;

private:
    void build(float foldCount) noexcept;
    float shape(float m) const noexcept
    {
        if (depth < 1.0f)
        {
            const float a = linearEnd;
            if (m < a || 1.0f - a < 1e-6f)
                return m / a < 1.0f ? m / a : 1.0f;
            return curve((m - a) / (1.0f - a));
        }
        return curve(m);
    }
    float processUnipolar(float x, float inputScale) const noexcept;
    float processBipolar(float x, float inputScale) const noexcept;

    bool bipolarMode = false;
    float foldCountInUse = 0.0f;
    float drive = 1.0f;
    float bipolarOffset = 0.0f;
    float depth = -1.0f;
    float linearEnd = 1.0f;
    float inputScaleUnipolar = 0.0625f;
    float inputScaleBipolar = 0.00625f;
    float rangeScaleBipolar = 1.0f;
    int numPoints = 0;
    std::array<float, maxPoints> xs{}, ys{}, slopes{};
    std::array<std::uint8_t, searchCells> searchTable{};
};
} // namespace boomcurl
