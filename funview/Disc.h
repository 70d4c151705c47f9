#pragma once

#include "funview/DiscMotion.h"
#include "funview/DiscRenderer.h"
#include "funview/DiscRings.h"

namespace bchw
{
// The panel's compact disc as a whole: the sound rings, the motion and lights, and the renderer, with the
// panel's per-tick order (feed and light levels, then spin and colours, then the render decision) and its
// two switches. Message thread only, apart from the renderer's pool jobs.
class Disc
{
public:
    Disc(juce::ThreadPool* pool, int slices) : renderer(pool, slices) {}

    void setArt(const juce::Image& discArt);
    const juce::Image& getArt() const noexcept { return art; }

    void setReflectionsOn(bool on) noexcept { reflectionsOn = on; }
    void setSpinOn(bool on) noexcept { spinOn = on; }
    bool areReflectionsOn() const noexcept { return reflectionsOn; }
    bool isSpinOn() const noexcept { return spinOn; }

    // Tick, after the display ring's write index was read: feeds the rings (while the reflections are on)
    // and updates the light levels and the reflection phase.
    void feed(const boomcurl::DisplayRing& ring, double dt, bool audioPresent);
    // Tick: spin and light colours.
    void updateMotion(double dt, double amountDisplay);
    // Tick: renders when the reflections are active or the disc moves, else drops the rendered picture.
    // True when the panel must repaint.
    bool renderFrame(double amountDisplay, double modeDisplay, float scale);

    // Reflections on, amount above 0.05 and sound present.
    bool reflectionsActive(double amountDisplay) const noexcept;
    // Any ring level above threshold (ring levels count only while the reflections are on).
    bool soundLevelAbove(float threshold) const noexcept;

    // Paint: makes the disc for this drawing scale. A rendered picture that a new scale drops is rendered
    // again from the same frame at the new scale, so no paint shows the plain disc in its place.
    void prepare(float scale);
    // Paint: the rendered picture while rendered, else the disc scaled for this drawing scale.
    const juce::Image& pictureFor(float scale);
    // Paint: hands the renderer what lies beneath and above the disc (see DiscRenderer::setBackdrop). A
    // rendered picture that the change drops is rendered again from the same frame, so no paint shows the
    // plain disc in its place.
    void setBackdrop(const juce::Image& under, const juce::Image& above = {});

    DiscMotion motion;
    DiscRings rings;
    DiscRenderer renderer;

private:
    juce::Image art;
    bool reflectionsOn = true, spinOn = true;
    DiscRenderer::Frame lastFrame; // of the last render

    void renderAgain(float scale);
};
} // namespace bchw
