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

    // Read-outs for tests and the display.
    int getNumPoints() const noexcept { return numPoints; }
    float getPoint(int i) const noexcept { return xs[(std::size_t)i]; }
    float getBipolarRangeScale() const noexcept { return rangeScaleBipolar; }
    float getFoldCountInUse() const noexcept { return foldCountInUse; }
    float curve(float v) const noexcept;

    // Fold count and depth for an `amount` in percent.
    static float foldCountFor(float amountPercent) noexcept;
    static float depthFor(float amountPercent) noexcept;

private:
    void build(float foldCount) noexcept;
    float shape(float m) const noexcept;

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
