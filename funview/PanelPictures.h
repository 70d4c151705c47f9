#pragma once

#include "funview/Art.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <memory>

namespace bchw
{
// The panel's static content, rendered once per drawing scale and look-and-feel generation: the background
// (art, disc platter, knob scales, lever scale), the hub laid over the spinning disc and, per large knob, the
// wash-out that flattens the knob's printed markings while the wavefold is off. Every picture is made at
// device resolution for its scale, so drawing it at its place through a context of that scale needs no
// resampling. Message thread only. In paint:
//     pictures.update(PanelPictures::drawingScale(g), bcui::colourGeneration(), getWidth(), getHeight());
//     PanelPictures::draw(g, pictures.background()); ... PanelPictures::draw(g, pictures.washOut(k), a);
class PanelPictures
{
public:
    static constexpr size_t numKnobs = layout::knobs.size();
    static constexpr size_t numLargeKnobs = 3;
    using Ranges = std::array<juce::NormalisableRange<float>, numKnobs>; // in the panel's control order

    struct Picture
    {
        juce::Image image;
        juce::Rectangle<float> place; // panel units
        float scale = 1.0f;           // pixels per panel unit

        bool isValid() const noexcept { return image.isValid(); }
    };

    // art may be null (the background then holds only its plain fill and what is drawn over it).
    PanelPictures(std::shared_ptr<const Art> art, const Ranges& ranges);

    // The knobs' parameter ranges from the plug-in's parameter tree (an unknown id keeps 0..1).
    static Ranges rangesOf(const juce::AudioProcessorValueTreeState& tree);

    // The drawing scale for a context: its physical pixel scale, clamped to 1..2.
    static float drawingScale(const juce::Graphics& g);

    // Rebuilds the pictures when the scale, the generation or the panel's size differs from what they were
    // made for, or there is no background yet; true when it did. A panel of zero size makes nothing.
    bool update(float scale, std::uint32_t generation, int panelWidth = 900, int panelHeight = 500);
    bool needsUpdate(float scale, std::uint32_t generation, int panelWidth = 900,
                     int panelHeight = 500) const;

    const Picture& background() const noexcept { return backgroundPicture; }
    const Picture& hub() const noexcept { return hubPicture; }
    const Picture& washOut(size_t largeKnob) const noexcept
    {
        return washOuts[juce::jmin(largeKnob, numLargeKnobs - 1)];
    }

    float getScale() const noexcept { return builtScale; }
    std::uint32_t getGeneration() const noexcept { return builtGeneration; }

    // Draws a picture at its place with the given opacity (nothing for a missing one). Through a context of
    // the picture's scale the pixels land one to one, without resampling.
    static void draw(juce::Graphics& g, const Picture& picture, float opacity = 1.0f);
    // The same within the panel rectangle area alone. Where the part's pixels land one to one it draws the
    // part of the picture alone: the framework clips a picture it draws through an outline of the picture's
    // whole area, which for a small part of a large picture costs more than the drawing.
    static void drawPart(juce::Graphics& g, const Picture& picture, juce::Rectangle<int> area);

    // The hub's square: everything it draws lies within 60 units of the disc's centre.
    static juce::Rectangle<float> hubArea() noexcept;

private:
    void makeBackground(int width, int height);
    void makeHub();

    std::shared_ptr<const Art> art;
    Ranges ranges;
    Picture backgroundPicture, hubPicture;
    std::array<Picture, numLargeKnobs> washOuts;
    float builtScale = 0.0f;
    std::uint32_t builtGeneration = 0;
    int builtWidth = 0, builtHeight = 0;
};
} // namespace bchw
