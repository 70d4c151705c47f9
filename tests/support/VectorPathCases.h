#pragma once

// The inputs a stage's vector path is compared with its plain path on, and a runner that computes a
// stage's output once on each path from the same input.
#include "engine/VectorClones.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vectorpaths
{
// Whether there is a vector path to compare here (else the tests skip).
inline bool available() noexcept
{
    return boomcurl::vector::builtWithClones() && boomcurl::vector::processorHasX86_64_v3();
}

struct SignalCase
{
    const char* what;
    float peak; // the largest magnitude the case produces
    int kind;
};

// Random, silence, full scale (every sample ±1), denormal-sized and a unit impulse at the start (each output
// is then one product, the same on every path, until the response reaches the parts that go through
// transforms). None of these stages sees non-finite
// values: the engine takes them as silence on entry and the folder puts out 0 for them.
inline const std::vector<SignalCase>& signalCases()
{
    static const std::vector<SignalCase> cases = {{"random", 0.5f, 0},
                                                  {"silence", 0.0f, 1},
                                                  {"full scale", 1.0f, 2},
                                                  {"denormal-sized", 1.0e-39f, 3},
                                                  {"impulse", 1.0f, 4}};
    return cases;
}

inline std::vector<float> signal(const SignalCase& c, int n, int seed)
{
    juce::Random random(seed);
    std::vector<float> x((size_t)n, 0.0f);
    if (c.kind == 4 && n > 0)
        x[0] = 1.0f;
    for (auto& v : x)
    {
        const float u = random.nextFloat() - 0.5f;
        switch (c.kind)
        {
        case 0:
            v = u;
            break;
        case 2:
            v = u < 0.0f ? -1.0f : 1.0f;
            break;
        case 3:
            v = u * 2.0e-39f;
            break;
        default:
            break;
        }
    }
    return x;
}

// compute() on the plain paths and on the vector paths, with denormals flushed as the engine runs.
template <typename Compute>
auto onBothPaths(Compute compute)
{
    const juce::ScopedNoDenormals noDenormals;
    const boomcurl::vector::KeepChoice keep;
    boomcurl::vector::forcePlain(true);
    auto plain = compute();
    boomcurl::vector::forcePlain(false);
    auto fast = compute();
    return std::make_pair(std::move(plain), std::move(fast));
}

inline double maxDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    double d = a.size() == b.size() ? 0.0 : INFINITY;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        d = std::max(d, (double)std::abs(a[i] - b[i]));
    return d;
}

// Unit roundoff of 32-bit floats.
constexpr double roundoff = 1.0 / 16777216.0;
} // namespace vectorpaths
