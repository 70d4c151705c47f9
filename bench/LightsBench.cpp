// The meter's 22 columns and the lamp in new colours, as every frame of a spinning disc with sound asks:
// recoloured in place, against drawing each afresh into a new picture. Times per frame of all 23.
#include "funview/PanelPainter.h"
#include "funview/TintedSprite.h"

#include <benchmark/benchmark.h>

#include <array>

namespace
{
// The hue moves 3 degrees per frame and 11 per light, so a light's colour differs from the one it
// had the frame before. Frame 1, light 22 gives 3 + 242 = 245 degrees.
juce::Colour colourAt(int frame, int light)
{
    return juce::Colour::fromHSV((float)((frame * 3 + light * 11) % 360) / 360.0f, 0.6f, 1.0f, 1.0f);
}

// Lights 0 to 21 are the columns and 22 is the lamp; drawLight must split the indices at the same
// place.
juce::Rectangle<float> areaOf(int light)
{
    return light < 22 ? PanelPainter::meterColumnArea(light) : PanelPainter::lampArea();
}

void drawLight(juce::Graphics& g, int light, juce::Colour c, float t)
{
    if (light < 22)
        PanelPainter::drawMeterColumn(g, light, c, t);
    else
        PanelPainter::drawLamp(g, c, t);
}

void LightsRecolouredInPlace(benchmark::State& state)
{
    const float scale = (float)state.range(0) / 100.0f;
    std::array<bchw::TintedSprite, 23> sprites;
    // The drawing callback captures i by value, because the sprite may call it after this loop has
    // ended.
    for (int i = 0; i < 23; ++i)
        sprites[(size_t)i].prepare(
            areaOf(i), scale, [i](juce::Graphics& g, juce::Colour c, float t) { drawLight(g, i, c, t); });
    int frame = 0;
    for (auto _ : state)
    {
        ++frame;
        for (int i = 0; i < 23; ++i)
            sprites[(size_t)i].set(colourAt(frame, i), 0.9f);
        benchmark::DoNotOptimize(sprites[0].getPicture().getPixelAt(3, 3));
    }
}

void LightsDrawnAfresh(benchmark::State& state)
{
    const float scale = (float)state.range(0) / 100.0f;
    int frame = 0;
    for (auto _ : state)
    {
        ++frame;
        for (int i = 0; i < 23; ++i)
        {
            const auto pixels = (areaOf(i) * scale).getSmallestIntegerContainer();
            // Made inside the timed loop, so allocating and clearing the picture counts towards
            // the cost.
            juce::Image sprite(juce::Image::ARGB, pixels.getWidth(), pixels.getHeight(), true);
            juce::Graphics g(sprite);
            // Scales first, then shifts by whole pixels: an area starting at 20.6 after scaling
            // has its picture start at 20 and is drawn from 0.6.
            g.addTransform(
                juce::AffineTransform::scale(scale).translated((float)-pixels.getX(), (float)-pixels.getY()));
            drawLight(g, i, colourAt(frame, i), 0.9f);
            benchmark::DoNotOptimize(sprite.getPixelAt(3, 3));
        }
    }
}
} // namespace

BENCHMARK(LightsRecolouredInPlace)->Arg(100)->Arg(200)->ArgNames({"scale%"})->Unit(benchmark::kMicrosecond);
BENCHMARK(LightsDrawnAfresh)->Arg(100)->Arg(200)->ArgNames({"scale%"})->Unit(benchmark::kMicrosecond);
