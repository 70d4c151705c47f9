/*
 * Computes a make-up level by interpolating tables over amount and squash, with one table set per
 * fold mode. The base gain depends on amount alone; a correction for squash and drive is added to
 * it and fades out as amount nears 80 %. The function keeps no state, so equal inputs give equal
 * results.
 */
#include "engine/WetGain.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace boomcurl
{
namespace
{
struct Tables
{
    std::array<float, 11> t;   // index 1..10: amount 10 % .. 100 % (index 0 unused)
    // The last entry of both squash rows is zero, so the correction reaches zero just where the 80
    // % branch stops applying it.
    std::array<float, 9> r50;  // amount 0 % .. 80 %, at squash 50
    std::array<float, 9> r100; // at squash 100
    float zeroDepthAttenuationDb;
};

constexpr Tables unipolar{{0.0f, 24.7f, 19.0f, 12.8f, 7.5f, 4.9f, 2.2f, 0.7f, 0.0f, 0.4f, 0.5f},
                          {0.0f, -1.9f, -3.6f, -2.5f, -0.1f, 0.0f, 1.1f, 1.3f, 0.0f},
                          {0.0f, -2.5f, -4.0f, -1.9f, 0.6f, 1.2f, 2.3f, 2.1f, 0.0f},
                          -15.2f};
constexpr Tables bipolarTables{{0.0f, 23.6f, 15.5f, 9.0f, 6.1f, 3.4f, 2.0f, 0.7f, 0.0f, -0.1f, -0.4f},
                               {0.0f, -1.4f, -0.9f, 2.5f, 3.0f, 3.7f, 2.5f, 1.4f, 0.0f},
                               {0.0f, -1.5f, 0.3f, 4.1f, 4.7f, 4.7f, 3.1f, 1.7f, 0.0f},
                               -15.2f - 2.1f};

constexpr std::array<float, 5> squashMakeUp = {0.0f, 2.8f, 11.3f, 21.6f, 32.5f}; // at squash 0, 25, .. 100
} // namespace

float wetGainDb(float amountPercent, float squashPercent, float driveDb, bool bipolar) noexcept
{
    const auto& tables = bipolar ? bipolarTables : unipolar;
    const float a = amountPercent / 100.0f;
    const float q = squashPercent;
    // Depth reaches 1 at 80 % amount and stays there.
    const float d = std::min(a / 0.8f, 1.0f);

    // 1. What the squash compressor adds at this setting.
    const float p = std::clamp(q, 0.0f, 100.0f) / 25.0f;
    // Capped at 3 so that i + 1 stays inside the table at full squash. Squash 60 gives p = 2.4, i
    // = 2 and ms = 15.42 dB.
    const int i = std::min((int)std::floor(p), 3);
    const float ms =
        squashMakeUp[(size_t)i] + (squashMakeUp[(size_t)i + 1] - squashMakeUp[(size_t)i]) * (p - (float)i);

    // 2. Squash correction below 80 % amount.
    float cq = 0.0f;
    if (a < 0.8f && q > 0.0f)
    {
        const float o = 10.0f * a;
        const int j = std::min((int)std::floor(o), 7);
        const float t = std::clamp(q, 0.0f, 100.0f);
        const float r50 =
            tables.r50[(size_t)j] + (tables.r50[(size_t)j + 1] - tables.r50[(size_t)j]) * (o - (float)j);
        const float r100 =
            tables.r100[(size_t)j] + (tables.r100[(size_t)j + 1] - tables.r100[(size_t)j]) * (o - (float)j);
        // Interpolates from zero through the squash 50 row to the squash 100 row. In unipolar
        // mode, amount 35 % and squash 60 give r50 = -1.3, r100 = -0.65 and cq = -1.17 dB.
        cq = t <= 50.0f ? t * r50 / 50.0f : r50 + (r100 - r50) * (t - 50.0f) / 50.0f;
    }
    // 3. Towards zero depth the folder is linear: undo the squash make-up and the drive.
    cq -= (q * 0.5f + driveDb - ms) * (1.0f - d);

    // 4. Base compensation from the amount table; below 10 % from the chain's fixed gains at zero depth.
    const float o2 = 10.0f * std::clamp(a, 0.0f, 1.0f);
    // The cap makes 100 % use k = 9 with a fraction of 1, which yields entry 10.
    const int k = std::min((int)std::floor(o2), 9);
    float c;
    if ((int)std::floor(o2) >= 1)
        c = tables.t[(size_t)k];
    else
    {
        // Stands in for the unused table entry 0: about 30.04 dB in unipolar mode, so 5 % amount
        // lands halfway to 24.7, at 27.37 dB before the correction.
        const double v = std::pow(10.0, 0.301) * 1.156 * 0.0625;
        const double w = std::pow(10.0, 0.195) * 0.8;
        const double att = std::pow(10.0, tables.zeroDepthAttenuationDb / 20.0);
        c = (float)(-20.0 * std::log10(std::max(1e-9, att * w * v)));
    }
    // 5.
    return c + (tables.t[(size_t)k + 1] - c) * (o2 - (float)k) + cq;
}
} // namespace boomcurl
