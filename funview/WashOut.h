#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace bchw::washout
{
// Box blur of a w x h float field, in place: horizontal then vertical, window 2r + 1 with equal weights,
// samples beyond the edges taken from the nearest edge pixel. Running sums: the cost does not depend on r.
void boxBlur(std::vector<float>& field, int w, int h, int radius, std::vector<float>& scratch);

// The two blur radii at a drawing scale: the near mean's and the flat background level's, in pixels.
struct Radii
{
    int nearMean, flatLevel;
};
Radii radiiAt(float scale) noexcept;

// Detail compression of a luminance difference d from the surface's level: up to 5 levels it passes, beyond
// that only a quarter of the excess is kept.
float compressDetail(float d) noexcept;

// For luminance y (w x h, 0..255): the correction z per pixel that compresses the detail against the flat
// surface around it.
void detailCorrection(const std::vector<float>& y, int w, int h, Radii radii, std::vector<float>& z);

// How much of the wash-out covers the panel point (x, y) for a large knob at (cx, cy): 1 on the knob and
// its value text, fading to 0 over 14 units.
float coverage(float x, float y, float cx, float cy) noexcept;

// The picture's bounds for a large knob at (cx, cy) on a background picture of the given pixel size at
// drawing scale s, in pixels (empty when the knob lies outside).
juce::Rectangle<int> pixelBounds(float cx, float cy, float scale, int imageWidth, int imageHeight) noexcept;

// The wash-out picture (premultiplied ARGB) of the large knob at (cx, cy) from the background picture made
// at drawing scale s; place receives its bounds in panel units. Invalid when the knob lies outside.
juce::Image make(const juce::Image& background, float scale, float cx, float cy,
                 juce::Rectangle<float>& place);
} // namespace bchw::washout
