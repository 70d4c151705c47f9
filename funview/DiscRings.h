#pragma once

#include "engine/DisplayRing.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace bchw
{
// The sound laid around the disc: 22 concentric rings (7 inner ones showing the folded high part, 15 outer
// ones the low part), each an oscilloscope-like snapshot of the display ring taken at a rising zero crossing
// of the raw low band, older the further out it sits. From the rings come the sound energy that lights the
// disc and a smooth height field over the ring area with its radial slope, which bends the reflections.
class DiscRings
{
public:
    static constexpr int count = 22, innerCount = 7, bins = 256, rows = 64;

    struct Ring
    {
        int kind = 0;  // 0 inner (high part), 1 outer (low part)
        int index = 0; // within its kind
        float radius = 0.0f, amplitude = 0.0f;
        double window = 0.0; // seconds: a length in samples rounds from it as it should at every rate
        std::array<float, bins> shown{}, snapshot{}, clipped{};
        float level = 0.0f;
    };

    // How far back the rings read: a margin short of the display ring's history, for the samples the audio
    // thread may be writing over the oldest ones while the rings are fed.
    static constexpr std::int64_t history = boomcurl::DisplayRing::size - 4096;
    // The time between two neighbouring snapshots of one kind of ring (seconds, 28 ms) at a sample rate:
    // shorter at the high rates where that kind's outermost ring would otherwise reach back beyond the
    // history.
    static double delayStep(int kind, double rate) noexcept;

    DiscRings();

    // Per tick while the reflections are on: takes new snapshots from the ring and glides towards them.
    void feed(const boomcurl::DisplayRing& ring, double dt, bool audioPresent);
    float getEnergy() const noexcept { return energy; }
    bool anyLevelAbove(float threshold) const noexcept;
    const Ring& getRing(int i) const noexcept { return rings[(std::size_t)i]; }

    // Builds the height field from the shown waveforms: rows x bins pairs of (value, radial slope), units.
    void buildHeightField();
    const float* getHeightTable() const noexcept { return table.data(); }
    bool hasHeightTable() const noexcept { return tableBuilt; }
    float rowWeight(int row, int ring) const noexcept { return weights[(std::size_t)(row * count + ring)]; }

private:
    std::array<Ring, count> rings;
    std::vector<float> weights;        // rows x count
    std::vector<float> field, scratch; // rows x bins
    std::vector<float> table;          // rows x bins x 2
    std::array<float, bins> smoothed{};
    float energy = 0.0f;
    bool tableBuilt = false;
};
} // namespace bchw
