#pragma once

#include <cmath>

namespace boomcurl
{
// A second-order section in 64-bit floats, transposed direct form II.
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;

    double process(double x) noexcept
    {
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    // The same section with fused multiply-adds (for the x86-64-v3 paths, where they are instructions):
    // it differs from process() in the last bits of its 64-bit states only.
    double processFused(double x) noexcept
    {
        const double y = std::fma(b0, x, s1);
        s1 = std::fma(-a1, y, std::fma(b1, x, s2));
        s2 = std::fma(-a2, y, b2 * x);
        return y;
    }

    void clear() noexcept { s1 = s2 = 0.0; }

    void setCoefficients(const Biquad& c) noexcept
    {
        b0 = c.b0;
        b1 = c.b1;
        b2 = c.b2;
        a1 = c.a1;
        a2 = c.a2;
    }

    // Low-pass and high-pass sections for a cutoff w0 = 2π·f/r and quality factor q.
    static Biquad lowPass(double w0, double q) noexcept
    {
        const double c = std::cos(w0), alpha = std::sin(w0) / (2.0 * q), norm = 1.0 + alpha;
        Biquad s;
        s.b0 = s.b2 = (1.0 - c) / 2.0 / norm;
        s.b1 = (1.0 - c) / norm;
        s.a1 = -2.0 * c / norm;
        s.a2 = (1.0 - alpha) / norm;
        return s;
    }

    static Biquad highPass(double w0, double q) noexcept
    {
        const double c = std::cos(w0), alpha = std::sin(w0) / (2.0 * q), norm = 1.0 + alpha;
        Biquad s;
        s.b0 = s.b2 = (1.0 + c) / 2.0 / norm;
        s.b1 = -(1.0 + c) / norm;
        s.a1 = -2.0 * c / norm;
        s.a2 = (1.0 - alpha) / norm;
        return s;
    }
};
} // namespace boomcurl
