#pragma once

#include "engine/PeakCompressor.h"
#include "engine/ToneFilter.h"

#include <array>

// The sub-block chain around the folder as block stages: the per-sample recursions (DC blocker, tone
// filters, compressor envelopes) in one pass each, both channels side by side, and the gain, mix and clip
// arithmetic in passes that vectorise. Each stage has its plain version and a vector one (an
// auto-vectorised twin, or AVX2 by hand where the curve needs tanh); the plain versions give exactly the
// values of the per-sample chain.
namespace boomcurl::chain
{
constexpr int maxChannels = 2;

// The fixed output compressor after the tone filters.
constexpr PeakCompressor::Settings outputCompressorSettings{5.4f, 4.0f, 6.0f, 3.9f, 0.001, 0.15};

// Non-finite samples become 0 (a NaN or infinity would sit in every filter and delay line).
void sanitise(float* x, int n) noexcept;
// The largest magnitude, at least 0.
float peakOf(const float* x, int n) noexcept;
// x[i] -= y[i].
void subtract(float* x, const float* y, int n) noexcept;

// Where depth[i] < 1: fold[i] = (1 - depth[i]) * blendFrom[i] + depth[i] * fold[i].
void blendByDepth(float* fold, const float* blendFrom, const float* depth, int n) noexcept;

// The largest magnitude across one or two channels, per sample (b may be null).
void peakAcross(const float* a, const float* b, float* peak, int n) noexcept;

// gain[i] = (useCompressor ? gain[i] : 1) * inputGain[i]; then every channel's x[i] *= gain[i].
void applySquashAndDrive(float* const* x, int channels, float* gain, const float* inputGain,
                         bool useCompressor, int n) noexcept;

// The folded path's filters and the output compressor's detector, per sample: DC blocker (its strength
// blended by the depth), tone set A on the folded path, tone set B on the dry high band (dry - low), the
// largest tone-filtered magnitude across channels into the output compressor's envelope.
struct DcBlocker
{
    float coefficient = 0.999f;
    std::array<float, maxChannels> previousIn{}, previousOut{};
};
struct FilterBlock
{
    const float* folded[maxChannels];
    const float* low[maxChannels];
    const float* dry[maxChannels];
    const float* depth;
    float* z[maxChannels];       // tone-filtered folded path
    float* dryTone[maxChannels]; // tone-filtered dry high band
    float* envelope;             // the output compressor's envelope, per sample
};
void filterFoldedPath(const FilterBlock& b, int channels, int n, DcBlocker& dc, ToneFilter& toneFolded,
                      ToneFilter& toneDry, PeakCompressor& compressor) noexcept;

// The output: compressor gain, soft limit, wet scaling, fold-on crossfade, sub, mix, output gain, safety
// clip, bypass and mode-switch gain, and the display sums (already divided by the channel count).
struct OutputBlock
{
    const float* z[maxChannels];
    const float* dryTone[maxChannels];
    const float* low[maxChannels];
    const float* dry[maxChannels];
    float* out[maxChannels];
    const float* compressorGain;
    const float *foldOn, *wetGain, *sub, *mix, *output, *bypass;
    const float* switchGain; // null while no switch gain applies
    float* highPart;
    float* lowPart;
    float* rawLow;
    float outputScale;
    bool safety;
};
void mixOutput(const OutputBlock& b, int channels, int n) noexcept;

// The soft limit of one sample: |v| up to the knee passes, above it knee + range * tanh((|v| - knee) / range)
// with v's sign.
float softLimit(float v, float knee, float range) noexcept;
} // namespace boomcurl::chain
