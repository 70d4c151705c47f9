#include "funview/DiscRings.h"

#include <algorithm>
#include <cmath>

namespace bchw
{
namespace
{
constexpr double innerWindow = 0.06, outerWindow = 0.03, ringStep = 0.028;

// The snapshot's length in samples, and how far before it the trigger is looked for.
std::int64_t windowLength(double window, double rate)
{
    return std::clamp<std::int64_t>(std::lround(window * rate), 16, 16384);
}

std::int64_t triggerLookBack(double rate)
{
    return std::lround(0.0427 * rate);
}

// Circular box smoothing over 2 * half + 1 bins, divided by that count; n is a power of two.
template <int n>
void boxAround(const float* in, float* out, int half)
{
    static_assert((n & (n - 1)) == 0, "the bins wrap with a mask");
    float sum = 0.0f;
    for (int o = -half; o <= half; ++o)
        sum += in[(o + n) & (n - 1)];
    const float scale = 1.0f / (float)(2 * half + 1);
    for (int k = 0; k < n; ++k)
    {
        out[k] = sum * scale;
        sum += in[(k + half + 1) & (n - 1)] - in[(k - half + n) & (n - 1)];
    }
}
} // namespace

DiscRings::DiscRings()
    : weights((size_t)rows * count), field((size_t)rows * bins), scratch((size_t)rows * bins),
      table((size_t)rows * bins * 2)
{
    for (int i = 0; i < count; ++i)
    {
        auto& r = rings[(size_t)i];
        const bool inner = i < innerCount;
        r.kind = inner ? 0 : 1;
        r.index = inner ? i : i - innerCount;
        r.radius = inner ? 71.0f + 4.9f * (float)r.index : 113.0f + 4.3f * (float)r.index;
        r.amplitude = inner ? 28.0f : 24.0f;
        r.window = inner ? innerWindow : outerWindow;
    }
    for (int b = 0; b < rows; ++b)
    {
        const double c = 64.0 + 118.0 * b / 63.0;
        double sum = 0.0;
        double w[count];
        for (int i = 0; i < count; ++i)
        {
            const double d = (c - rings[(size_t)i].radius) / 8.0;
            w[i] = std::exp(-d * d);
            sum += w[i];
        }
        sum = std::max(sum, 1e-6);
        for (int i = 0; i < count; ++i)
            weights[(size_t)(b * count + i)] = (float)(w[i] / sum);
    }
}

double DiscRings::delayStep(int kind, double rate) noexcept
{
    // The oldest sample a ring reads lies its window, its delay and the trigger's look-back before the
    // write position; the last ring of its kind reaches furthest. Each kind has its own window and number
    // of rings, so the inner rings keep their full step at rates where the outer ones must close up.
    const bool inner = kind == 0;
    const double window = inner ? innerWindow : outerWindow;
    const int last = inner ? innerCount - 1 : count - innerCount - 1;
    const auto room = (double)(history - windowLength(window, rate) - triggerLookBack(rate));
    return std::min(ringStep, std::max(room, 0.0) / ((double)last * rate));
}

bool DiscRings::anyLevelAbove(float threshold) const noexcept
{
    for (const auto& r : rings)
        if (r.level > threshold)
            return true;
    return false;
}

void DiscRings::feed(const boomcurl::DisplayRing& ring, double dt, bool audioPresent)
{
    using boomcurl::DisplayRing;
    const float sr = ring.sampleRate.load(std::memory_order_relaxed);
    // The rate comes from the host: it is held to a plausible range so that the window lengths and delays
    // below stay small whole numbers.
    const double rate = std::isfinite(sr) ? std::clamp((double)sr, 8000.0, 1.0e6) : 8000.0;
    const std::uint32_t p = ring.writeIndex.load(std::memory_order_acquire) & DisplayRing::mask;
    const float h = (float)(1.0 - std::exp(-9.0 * std::clamp(std::isfinite(dt) ? dt : 0.0, 0.0, 1.0)));
    const float* trigger = ring.lanes[DisplayRing::rawLow];
    const auto at = [](std::int64_t position) { return (std::uint32_t)position & DisplayRing::mask; };
    const std::int64_t lookBack = triggerLookBack(rate);
    const std::array<double, 2> steps{delayStep(0, rate), delayStep(1, rate)};

    for (auto& r : rings)
    {
        const std::int64_t length = windowLength(r.window, rate);
        // Each ring's snapshot is older than the one inside it by its kind's step; at the rates where the
        // step is cut short, its rounding is held inside the history too.
        const std::int64_t delay = std::min<std::int64_t>(
            std::llround(r.index * steps[(size_t)r.kind] * rate), history - length - lookBack);
        const std::int64_t start = (std::int64_t)p - length - delay;

        std::int64_t x = start;
        for (std::int64_t j = 0; j < lookBack; ++j)
            if (trigger[at(start - j - 1)] < 0.0f && trigger[at(start - j)] >= 0.0f)
            {
                x = start - j;
                break;
            }

        const float* lane = ring.lanes[r.kind == 0 ? DisplayRing::highPart : DisplayRing::lowPart];
        double squares = 0.0;
        for (int j = 0; j < bins; ++j)
        {
            float best = 0.0f;
            if (audioPresent)
            {
                const std::int64_t from = length * j / bins;
                const std::int64_t to = std::max(length * (j + 1) / bins, from + 1);
                bool finite = true;
                for (std::int64_t s = from; s < to; ++s)
                {
                    const float v = lane[at(x + s)];
                    if (!std::isfinite(v))
                        finite = false;
                    else if (std::abs(v) > std::abs(best))
                        best = v;
                }
                // The largest sample of a bin holding an infinity (or no number) is not finite: the bin
                // shows nothing.
                if (!finite)
                    best = 0.0f;
            }
            r.snapshot[(size_t)j] = best;
            squares += (double)best * best;
        }
        const float levelTarget = (float)std::sqrt(squares / bins);
        // Close the snapshot around the circle: the last bins lean towards the first.
        for (int k = bins - 18; k < bins; ++k)
        {
            const float f = (float)(k - (bins - 18)) / 18.0f;
            r.snapshot[(size_t)k] += (r.snapshot[0] - r.snapshot[(size_t)k]) * f * f;
        }
        for (int k = 0; k < bins; ++k)
            r.shown[(size_t)k] += (r.snapshot[(size_t)k] - r.shown[(size_t)k]) * h;
        r.level += (levelTarget - r.level) * h;
    }

    energy = 0.0f;
    if (audioPresent)
    {
        const std::int64_t n = std::max<std::int64_t>(std::lround(0.0078 * rate), 1);
        double sum = 0.0;
        std::int64_t counted = 0;
        for (std::int64_t j = 1; j <= n; ++j)
        {
            const std::uint32_t k = at((std::int64_t)p - j);
            const double v =
                (double)ring.lanes[DisplayRing::highPart][k] + ring.lanes[DisplayRing::lowPart][k];
            if (std::isfinite(v * v))
            {
                sum += v * v;
                ++counted;
            }
        }
        energy = counted > 0 ? (float)(2.4 * std::sqrt(sum / (double)counted)) : 0.0f;
    }
}

void DiscRings::buildHeightField()
{
    std::fill(field.begin(), field.end(), 0.0f);
    for (int i = 0; i < count; ++i)
    {
        auto& r = rings[(size_t)i];
        const float q = r.kind == 0 ? 0.32f : 0.15f;
        for (int k = 0; k < bins; ++k)
            r.clipped[(size_t)k] = r.amplitude * std::tanh(r.shown[(size_t)k] / q);
        for (int k = 0; k < bins; ++k)
        {
            const auto c = [&](int o) { return r.clipped[(size_t)((k + o + bins) % bins)]; };
            smoothed[(size_t)k] = (c(-2) + 2.0f * c(-1) + 3.0f * c(0) + 2.0f * c(1) + c(2)) / 9.0f;
        }
        for (int b = 0; b < rows; ++b)
        {
            const float w = weights[(size_t)(b * count + i)];
            if (w <= 0.002f)
                continue;
            float* row = field.data() + (size_t)b * bins;
            for (int k = 0; k < bins; ++k)
                row[k] += w * smoothed[(size_t)k];
        }
    }
    for (int b = 0; b < rows; ++b)
    {
        float* row = field.data() + (size_t)b * bins;
        for (int k = 0; k < bins; ++k)
            row[k] = std::clamp(row[k], -42.0f, 42.0f);
        float* tmp = scratch.data() + (size_t)b * bins;
        boxAround<bins>(row, tmp, 4);
        boxAround<bins>(tmp, row, 4);
    }
    for (int b = 0; b < rows; ++b)
    {
        const float* above = field.data() + (size_t)std::min(b + 1, rows - 1) * bins;
        const float* below = field.data() + (size_t)std::max(b - 1, 0) * bins;
        const float* row = field.data() + (size_t)b * bins;
        float* out = table.data() + (size_t)b * bins * 2;
        for (int k = 0; k < bins; ++k)
        {
            out[2 * k] = row[k];
            out[2 * k + 1] = above[k] - below[k];
        }
    }
    tableBuilt = true;
}
} // namespace bchw
