#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

namespace bchw
{
// The disc's motion and its lights: two light levels that follow the sound, the reflection phase, the spin
// that the wavefold drives (with a kick on quick raises, a soft display speed for fast spinning and braking
// onto a whole turn), and the 23 light colours (22 meter columns, then the soft-clip lamp) picked from the
// disc's print at the point that faces them. Message thread only; every step takes the frame time.
class DiscMotion
{
public:
    static constexpr int colourBins = 256, colourColumns = 22, lightCount = 23, lampLight = 22;

    // Per tick, in this order: the light levels, the spin, the colours.
    void updateLights(float soundEnergy, double dt);
    void updateSpin(double dt, double amountDisplay, bool spinOn);
    // The colour table is built from discArt on the first call (an invalid image gives a white table).
    void updateColours(double dt, double amountDisplay, const juce::Image& discArt);

    // Lever moves turn the reflections too.
    void advanceReflectionPhase(double radians) { reflectionPhase += radians; }

    double getDisplayAngle() const noexcept { return displayAngle; } // turns, 0..1
    double getDisplaySpeed() const noexcept { return displaySpeed; } // turns per second
    double getTurnAngle() const noexcept { return turnAngle; }       // turns, 0..1
    double getSpeed() const noexcept { return speed; }               // true speed, turns per second
    double getKick() const noexcept { return kick; }
    double getBlend() const noexcept { return blend2; }
    bool isBraking() const noexcept { return braking; }
    double getBrakingTarget() const noexcept { return brakingTarget; }
    float getFastLight() const noexcept { return fastLight; }
    float getSlowLight() const noexcept { return slowLight; }
    double getReflectionPhase() const noexcept { return reflectionPhase; }
    bool isMoving() const noexcept
    {
        return speed > 0.0 || turnAngle != 0.0 || displaySpeed > 0.0 || displayAngle != 0.0;
    }

    // The light colours (transparent until the first colour update) and the tint amount 0..0.9.
    juce::Colour getLightColour(int index) const noexcept;
    float getTint() const noexcept { return tint; }
    double getColourPhase() const noexcept { return colourPhase; }

    // The colour table: colourBins x colourColumns x (R, G, B), 0..1; empty until built.
    const std::vector<float>& getColourTable() const noexcept { return colourTable; }
    static std::vector<float> buildColourTable(const juce::Image& discArt);

private:
    float fastLight = 0.0f, slowLight = 0.0f;
    double reflectionPhase = 0.0;

    double kick = 0.0, previousAmount = -1.0;
    double turnAngle = 0.0, speed = 0.0, displayAngle = 0.0, displaySpeed = 0.0;
    double soft1 = 0.0, soft2 = 0.0, blend1 = 0.0, blend2 = 0.0;
    bool braking = false;
    double brakingTarget = 0.0, deceleration = 0.0, brakingTopSpeed = 0.0;

    std::vector<float> colourTable;
    // Kept as floats: 8-bit colours would stop their glides short of the target.
    std::array<std::array<float, 3>, lightCount> lights{};
    bool lightsSet = false;
    float tint = 0.0f;
    double colourPhase = 0.0, lastColourAngle = 0.0;

    void stopSpin() noexcept;
};
} // namespace bchw
