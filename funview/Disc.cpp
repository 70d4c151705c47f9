#include "funview/Disc.h"

namespace bchw
{
void Disc::setArt(const juce::Image& discArt)
{
    art = discArt;
    renderer.setArt(discArt);
}

void Disc::feed(const boomcurl::DisplayRing& ring, double dt, bool audioPresent)
{
    if (reflectionsOn)
        rings.feed(ring, dt, audioPresent);
    // The sound's energy lights the disc only while the reflections are on: otherwise nothing of the
    // sound is shown and the panel can idle.
    motion.updateLights(reflectionsOn ? rings.getEnergy() : 0.0f, dt);
}

void Disc::updateMotion(double dt, double amountDisplay)
{
    motion.updateSpin(dt, amountDisplay, spinOn);
    motion.updateColours(dt, amountDisplay, art);
}

bool Disc::soundLevelAbove(float threshold) const noexcept
{
    return reflectionsOn && rings.anyLevelAbove(threshold);
}

bool Disc::reflectionsActive(double amountDisplay) const noexcept
{
    return reflectionsOn && amountDisplay > 0.05 &&
           (rings.anyLevelAbove(1e-5f) || motion.getFastLight() > 1e-4f);
}

bool Disc::renderFrame(double amountDisplay, double modeDisplay, float scale)
{
    const bool active = reflectionsActive(amountDisplay);
    if (active || motion.isMoving())
    {
        DiscRenderer::Frame frame;
        frame.scale = scale;
        frame.amountDisplay = amountDisplay;
        frame.modeDisplay = modeDisplay;
        frame.slowLight = motion.getSlowLight();
        frame.reflectionPhase = motion.getReflectionPhase();
        frame.displayAngle = motion.getDisplayAngle();
        frame.speed = motion.getSpeed();
        frame.active = active;
        lastFrame = frame;
        renderer.render(frame, rings);
        return true;
    }
    if (renderer.isRendered())
    {
        renderer.clearRendered();
        return true;
    }
    return false;
}

void Disc::renderAgain(float scale)
{
    lastFrame.scale = scale;
    renderer.render(lastFrame, rings);
}

void Disc::setBackdrop(const juce::Image& under, const juce::Image& above)
{
    const bool wasRendered = renderer.isRendered();
    renderer.setBackdrop(under, above);
    if (wasRendered && !renderer.isRendered())
        renderAgain(lastFrame.scale);
}

void Disc::prepare(float scale)
{
    // The tick renders at the scale of the last paint: the first paint at a new one comes here with a
    // picture made for the old.
    const bool wasRendered = renderer.isRendered();
    renderer.prepare(scale);
    if (wasRendered && !renderer.isRendered())
        renderAgain(scale);
}

const juce::Image& Disc::pictureFor(float scale)
{
    prepare(scale);
    return renderer.getPicture();
}
} // namespace bchw
