/*
 * Builds the soft-edged patch that, laid over a large knob and its value text, tones down the
 * markings printed in the background there. make() reads the background's pixels around the knob,
 * detailCorrection() derives from their luminance a shift towards the local surface level, and
 * coverage() decides how opaque each pixel is. Distances are panel units until radiiAt() and
 * pixelBounds() turn them into pixels.
 */
#include "funview/WashOut.h"

#include <algorithm>
#include <cmath>

namespace bchw::washout
{
namespace
{
// One pass of the running-sum box filter along n samples spaced by stride, from src into dst.
void blurLine(const float* src, float* dst, int n, int stride, int r)
{
    const float weight = 1.0f / (float)(2 * r + 1);
    const auto at = [&](int i) { return src[(size_t)std::clamp(i, 0, n - 1) * (size_t)stride]; };
    // The window around sample 0, edges repeated, at a cost bounded by the line's length whatever the
    // radius: taps -r..0 are all src[0], taps 1..r the samples themselves up to the last one, which stands
    // in for the taps past the end.
    const int inside = std::min(r, n - 1);
    // With n = 3 and r = 4 the first sample counts 5 times, samples 1 and 2 once each and the last
    // one 2 more times: 9 taps, or 2r + 1. Doubles keep rounding errors from building up as the
    // sum slides along.
    double sum = (double)(r + 1) * (double)at(0) + (double)std::max(0, r - n + 1) * (double)at(n - 1);
    for (int k = 1; k <= inside; ++k)
        sum += at(k);
    for (int i = 0; i < n; ++i)
    {
        dst[(size_t)i * (size_t)stride] = (float)(sum * weight);
        // Moves the window on by one sample. It still reads samples behind i, so src and dst must
        // not overlap.
        sum += (double)at(i + r + 1) - (double)at(i - r);
    }
}

float smoothstep(float x) noexcept
{
    return x * x * (3.0f - 2.0f * x);
}
} // namespace

// Blurs the rows into scratch and then the columns back into field, which must hold at least w * h
// values. A radius of 0 leaves the field as it is.
void boxBlur(std::vector<float>& field, int w, int h, int radius, std::vector<float>& scratch)
{
    if (w <= 0 || h <= 0 || radius <= 0)
        return;
    scratch.resize(field.size());
    for (int y = 0; y < h; ++y)
        blurLine(field.data() + (size_t)y * (size_t)w, scratch.data() + (size_t)y * (size_t)w, w, 1, radius);
    for (int x = 0; x < w; ++x)
        blurLine(scratch.data() + x, field.data() + x, h, w, radius);
}

Radii radiiAt(float scale) noexcept
{
    // At scale 1.5 this gives 12 and 68 pixels, as 67.5 rounds up.
    return {(int)std::lround(8.0f * scale), (int)std::lround(45.0f * scale)};
}

float compressDetail(float d) noexcept
{
    const float m = std::abs(d);
    if (m <= 5.0f)
        return d;
    // Beyond 5 only a quarter of the excess remains, with the sign kept: 13 becomes 7 and -13
    // becomes -7. At 5 both branches agree, so there is no step.
    return std::copysign(5.0f + (m - 5.0f) * 0.25f, d);
}

void detailCorrection(const std::vector<float>& y, int w, int h, Radii radii, std::vector<float>& z)
{
    const size_t n = (size_t)std::max(0, w) * (size_t)std::max(0, h);
    z.assign(n, 0.0f);
    if (n == 0)
        return;
    std::vector<float> scratch, nearMean(y.begin(), y.begin() + (std::ptrdiff_t)n);
    boxBlur(nearMean, w, h, radii.nearMean, scratch);

    std::vector<float> flat(n), flatLevel(n);
    for (size_t i = 0; i < n; ++i)
    {
        // Pixels that stand out from their near mean, such as markings, are left out so that they
        // do not pull the surface level towards themselves.
        flat[i] = std::abs(y[i] - nearMean[i]) < 6.0f ? 1.0f : 0.0f;
        flatLevel[i] = flat[i] * y[i];
    }
    boxBlur(flat, w, h, radii.flatLevel, scratch);
    // Blurring the mask and the masked values alike and then dividing gives the mean of the flat
    // pixels alone. With four flat pixels of 200 and a mark of 80 under five taps, 160 / 0.8 =
    // 200, where a plain mean would give 176.
    boxBlur(flatLevel, w, h, radii.flatLevel, scratch);

    for (size_t i = 0; i < n; ++i)
    {
        // With hardly any flat pixel in reach the quotient would be meaningless, so the near mean
        // stands in.
        const float level = flat[i] > 0.001f ? flatLevel[i] / flat[i] : nearMean[i];
        const float d = y[i] - level;
        // Stores the change, not the new value: 80 on a level of 200 has d = -120, compressed to
        // -33.75, so z is +86.25.
        z[i] = compressDetail(d) - d;
    }
}

float coverage(float x, float y, float cx, float cy) noexcept
{
    // Full within 58 units of the knob's centre, fading to nothing at 72.
    const float knob = smoothstep(std::clamp((72.0f - std::hypot(x - cx, y - cy)) / 14.0f, 0.0f, 1.0f));
    // dx and dy are the distances to the value text's box and are 0 inside it; the cover fades out
    // over 14 units around it.
    const float dx = std::max({cx + 74.0f - x, 0.0f, x - (cx + 158.0f)});
    const float dy = std::max({cy - 22.0f - y, 0.0f, y - (cy + 22.0f)});
    const float label = smoothstep(std::clamp(1.0f - std::hypot(dx, dy) / 14.0f, 0.0f, 1.0f));
    // The larger of the two, not their sum, so that the cover stays within 1 where knob and label
    // overlap.
    return std::max(knob, label);
}

juce::Rectangle<int> pixelBounds(float cx, float cy, float scale, int imageWidth, int imageHeight) noexcept
{
    // The knob square (cx - 72 .. cx + 72) joined with the value text's box grown by 14 (cx + 60 .. cx + 172,
    // cy - 36 .. cy + 36).
    const double s = scale;
    const int left = (int)std::floor((cx - 72.0) * s), top = (int)std::floor((cy - 72.0) * s);
    const int right = (int)std::ceil((cx + 172.0) * s), bottom = (int)std::ceil((cy + 72.0) * s);
    const auto bounds = juce::Rectangle<int>::leftTopRightBottom(left, top, right, bottom)
                            .getIntersection({0, 0, imageWidth, imageHeight});
    return bounds.getWidth() >= 1 && bounds.getHeight() >= 1 ? bounds : juce::Rectangle<int>();
}

juce::Image make(const juce::Image& background, float scale, float cx, float cy,
                 juce::Rectangle<float>& place)
{
    // Cleared first, so that each early return leaves an empty place along with the invalid image.
    place = {};
    if (!background.isValid() || !(scale > 0.0f))
        return {};
    const auto bounds = pixelBounds(cx, cy, scale, background.getWidth(), background.getHeight());
    if (bounds.isEmpty())
        return {};
    const int w = bounds.getWidth(), h = bounds.getHeight();
    // Derived from the whole-pixel bounds, so the patch lies exactly over the background pixels it
    // was computed from.
    place = bounds.toFloat() / scale;

    // The surface's colours (unpremultiplied) and luminance.
    const size_t n = (size_t)w * (size_t)h;
    std::vector<juce::PixelRGB> colour(n);
    std::vector<float> luminance(n);
    {
        auto source = background; // the same pixels; the reader wants a non-const handle
        const juce::Image::BitmapData src(source, bounds.getX(), bounds.getY(), w, h,
                                          juce::Image::BitmapData::readOnly);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                auto c = src.getPixelColour(x, y); // unpremultiplied
                if (background.getFormat() == juce::Image::SingleChannel)
                    c = juce::Colour::greyLevel(c.getFloatAlpha()); // one channel counts as grey
                auto& p = colour[(size_t)y * (size_t)w + (size_t)x];
                p.setARGB(255, c.getRed(), c.getGreen(), c.getBlue());
                luminance[(size_t)y * (size_t)w + (size_t)x] =
                    0.2126f * c.getRed() + 0.7152f * c.getGreen() + 0.0722f * c.getBlue();
            }
    }
    std::vector<float> z;
    detailCorrection(luminance, w, h, radiiAt(scale), z);

    juce::Image out(juce::Image::ARGB, w, h, true);
    const juce::Image::BitmapData dst(out, juce::Image::BitmapData::writeOnly);
    const float inv = 1.0f / scale;
    for (int y = 0; y < h; ++y)
    {
        // Coverage is taken at the pixel's centre, converted back to panel units.
        const float py = ((float)(bounds.getY() + y) + 0.5f) * inv;
        auto* row = reinterpret_cast<juce::PixelARGB*>(dst.getLinePointer(y));
        for (int x = 0; x < w; ++x)
        {
            const float q = coverage(((float)(bounds.getX() + x) + 0.5f) * inv, py, cx, cy);
            const size_t i = (size_t)y * (size_t)w + (size_t)x;
            // All three channels get the same shift. The clamp comes before the multiplication by
            // q, so no premultiplied channel exceeds alpha: 240 with a shift of 30 stops at 255,
            // and at q = 0.5 both it and alpha become 128.
            const auto channel = [&](juce::uint8 c)
            { return (juce::uint8)std::lround(std::clamp((float)c + z[i], 0.0f, 255.0f) * q); };
            row[x].setARGB((juce::uint8)std::lround(255.0f * q), channel(colour[i].getRed()),
                           channel(colour[i].getGreen()), channel(colour[i].getBlue()));
        }
    }
    return out;
}
} // namespace bchw::washout
