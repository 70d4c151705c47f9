#pragma once

#include <cmath>
#include <cstdint>

// Float samples to integers of `bits` bits (16 or 24), with triangular (TPDF) dither of +-1 least
// significant bit added before rounding, so that what lies below one step becomes noise instead of
// distortion. Exact zeros stay exact zeros: digital silence stays digital silence. Non-finite values
// become 0. The result is left-justified in 32 bits, as the framework's writers take integer samples.
class TpdfQuantiser
{
public:
    explicit TpdfQuantiser(int bitsToUse, std::uint64_t seed = 0x9E3779B97F4A7C15ULL) noexcept
        : bits(bitsToUse), scale(std::ldexp(1.0, bitsToUse - 1)), state(seed | 1)
    {
    }

    std::int32_t operator()(float x) noexcept
    {
        if (x == 0.0f || !std::isfinite(x))
            return 0;
        const double dithered = (double)x * scale + (uniform() - uniform());
        const double q = std::fmax(-scale, std::fmin(scale - 1.0, std::nearbyint(dithered)));
        return (std::int32_t)q * (std::int32_t)(1u << (32 - bits));
    }

    // The integer step of a left-justified result, for reading it back.
    double stepsPerUnit() const noexcept { return scale; }

private:
    // Uniform in [0, 1) from a 64-bit xorshift generator.
    double uniform() noexcept
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return (double)(state >> 11) * (1.0 / 9007199254740992.0);
    }

    int bits;
    double scale;
    std::uint64_t state;
};
