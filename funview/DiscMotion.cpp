/*
 * Turns the sound's energy, the wavefold amount and the frame time into light levels, a disc angle
 * and a set of light colours. Nearly all values approach their targets by exponential glides, and
 * small remainders are set to exactly zero so that the disc can come to rest. The spin is either
 * driven by the amount or braking towards a whole turn. The colours are read from a table built
 * from the disc's print, at an angle that follows the displayed rotation, so the spin has to be
 * updated before them.
 */
#include "funview/DiscMotion.h"

#include <algorithm>
#include <cmath>

namespace bchw
{
namespace
{
constexpr double twoPi = 6.283185307179586;

// The cap of 0.1 s keeps a stalled frame from making the disc jump; a time that is not finite
// counts as no time.
double clampDt(double dt)
{
    return std::isfinite(dt) ? std::clamp(dt, 0.0, 0.1) : 0.0;
}

// x moves towards y by the share 1 - e^(-dt / tau).
template <typename T>
void glide(T& x, T y, double dt, double tau)
{
    // For a fixed target, two half steps land where one whole step does, so the pace doesn't
    // depend on the frame rate. After tau seconds 63% of the way is done.
    x += (T)((y - x) * (1.0 - std::exp(-dt / tau)));
}

double smoothstep(double x)
{
    x = std::clamp(x, 0.0, 1.0);
    return x * x * (3.0 - 2.0 * x);
}

double frac(double x)
{
    // Using floor keeps negative input in range: -0.25 gives 0.75.
    return x - std::floor(x);
}
} // namespace

void DiscMotion::updateLights(float soundEnergy, double dt)
{
    // A NaN let into the glides would stay there for good, so it counts as silence.
    const float e = std::isfinite(soundEnergy) ? soundEnergy : 0.0f;
    glide(fastLight, e, dt, e > fastLight ? 1.0 / 30.0 : 1.0 / 7.0);
    // Follows the fast light just updated, not the energy, so it lags behind both rises and falls.
    glide(slowLight, fastLight, dt, fastLight > slowLight ? 1.0 / 12.0 : 1.0 / 3.5);
    reflectionPhase += 0.1 * dt;
}

// Zeroes all that isMoving() looks at. The kick and the previous amount are left to the caller.
void DiscMotion::stopSpin() noexcept
{
    turnAngle = speed = displayAngle = displaySpeed = 0.0;
    soft1 = soft2 = blend1 = blend2 = 0.0;
    braking = false;
}

void DiscMotion::updateSpin(double dt, double amountDisplay, bool spinOn)
{
    dt = clampDt(dt);
    if (!std::isfinite(amountDisplay))
        amountDisplay = 0.0;
    if (!spinOn)
    {
        stopSpin();
        kick = 0.0;
        return;
    }
    const double e = std::clamp(amountDisplay / 100.0, 0.0, 1.0);
    // Turns per second, growing exponentially: amount 50 gives about 0.53 and amount 100 about 7.
    // Up to amount 0.05 there is no drive.
    const double drive = e > 0.0005 ? (std::exp(5.0 * e) - 1.0) * 0.0475 : 0.0;

    // A negative previous amount means there was none yet, so the first call gives no kick.
    const double rise = previousAmount < 0.0 ? 0.0 : (amountDisplay - previousAmount) / 100.0;
    previousAmount = amountDisplay;

    // Only raises add: going from 0 to 50 in one step adds 2, before the cap of 6 and the decay.
    // The decay is slower while the disc is driven.
    kick = std::min(kick + 4.0 * std::max(rise, 0.0), 6.0) * std::exp(-dt / (drive > 0.0 ? 1.4 : 0.6));
    if (kick < 0.001)
        kick = 0.0;

    // Any drive or a noticeable change of the amount, up or down, ends braking, and the spin goes
    // on from its current speed.
    if (braking && (drive > 0.0 || std::abs(rise) > 1e-5))
        braking = false;
    double target, tau1;
    if (braking)
        target = 0.0, tau1 = 0.15;
    else
    {
        // The soft display speed is unused up to amount 28 and fully wanted from 65; amount 46.5
        // gives one half.
        target = smoothstep((e - 0.28) / 0.37);
        tau1 = blend1 < target ? 0.2 : 0.35;
    }
    glide(blend1, target, dt, tau1);
    glide(blend2, blend1, dt, braking || blend1 > blend2 ? 0.15 : 0.35);
    if (target <= 0.0 && blend1 < 1e-4 && blend2 < 1e-4)
        blend1 = blend2 = 0.0;

    if (!braking)
    {
        const double driven = kick + drive;
        glide(speed, driven, dt, speed < driven ? 0.5 : 0.75);
        turnAngle += speed * dt;

        // Equal to the true speed up to 0.118 turns per second, then bending smoothly towards a
        // limit of 0.175, with no step in value or slope at the join.
        const double soft =
            speed <= 0.118 ? speed : 0.118 + 0.057 * (1.0 - std::exp(-(speed - 0.118) / 0.057));
        glide(soft1, soft, dt, soft > soft1 ? 0.6 : 1.2);
        glide(soft2, soft1, dt, soft2 < soft1 ? 0.3 : 0.6);

        // A blend of 0 shows the true speed, 1 the soft one.
        displaySpeed = std::max(0.0, speed + (soft2 - speed) * blend2);
        displayAngle += displaySpeed * dt;

        // Braking waits until the drive is gone and the kick is small beside the speed. A disc at
        // rest but not upright also qualifies, through its angle.
        if (drive <= 0.0 && speed < 1.2 && kick < 0.25 * speed + 0.02 && (speed > 0.0 || displayAngle != 0.0))
        {
            braking = true;
            kick = 0.0;
            deceleration = 0.9;
            // The floor of 0.6 lets even a nearly still disc reach its whole turn.
            brakingTopSpeed = std::max(0.6, speed);
            // The first whole turn that leaves room to stop from the top speed.
            const double distance = brakingTopSpeed * brakingTopSpeed / (2.0 * deceleration);
            brakingTarget = std::ceil(displayAngle);
            // From 1.2 turns per second stopping takes 1.44 / 1.8 = 0.8 turns, so at angle 0.5 the
            // target moves from 1 to 2.
            while (brakingTarget - displayAngle < distance)
                brakingTarget += 1.0;
        }
    }
    else
    {
        const double remaining = brakingTarget - displayAngle;
        // The highest speed from which the constant deceleration still ends on the target: 0.2
        // turns left allow 0.6 turns per second.
        const double stopping = std::sqrt(2.0 * deceleration * std::max(remaining, 0.0));
        const double towards = std::min(stopping, brakingTopSpeed);
        if (speed < towards)
            glide(speed, towards, dt, 0.4);
        else
            speed = towards;
        turnAngle += speed * dt;
        displaySpeed = std::clamp(speed + (soft2 - speed) * blend2, 0.0, stopping);
        // Limiting the step to what remains keeps the disc from running past the target.
        displayAngle += std::min(displaySpeed * dt, remaining);
        if (brakingTarget - displayAngle <= 1e-6 || stopping <= 1e-4)
        {
            stopSpin(); // on a whole turn: the print stands upright again
            return;
        }
    }

    turnAngle -= std::floor(turnAngle);
    const double whole = std::floor(displayAngle);
    displayAngle -= whole;
    // The target drops the same whole turns as the angle, so the distance left is unchanged: 1.25
    // and 2 become 0.25 and 1.
    brakingTarget -= whole;
}

juce::Colour DiscMotion::getLightColour(int index) const noexcept
{
    if (!lightsSet || index < 0 || index >= lightCount)
        return juce::Colours::transparentBlack;
    const auto& c = lights[(size_t)index];
    return juce::Colour::fromFloatRGBA(c[0], c[1], c[2], 1.0f);
}

void DiscMotion::updateColours(double dt, double amountDisplay, const juce::Image& discArt)
{
    dt = clampDt(dt);
    if (colourTable.empty())
        colourTable = buildColourTable(discArt);
    const double e = std::isfinite(amountDisplay) ? std::clamp(amountDisplay / 100.0, 0.0, 1.0) : 0.0;

    const float tintTarget = (float)(0.9 * smoothstep((e - 0.04) / 0.96));
    glide(tint, tintTarget, dt, 0.6);
    if (tintTarget == 0.0f && tint < 1e-4f)
        tint = 0.0f;

    double delta = displayAngle - lastColourAngle;
    // Takes the short way round where the angle wraps: 0.98 to 0.01 counts as +0.03, not -0.97.
    delta -= std::floor(delta + 0.5);
    colourPhase = frac(colourPhase + 0.4 * delta);
    lastColourAngle = displayAngle;

    // Directions from the disc's centre as fractions of a turn, y down. The lamp at (826, 34) lies
    // (376, -214) from the centre at (450, 248).
    static const double meterAngle = std::atan2(224.5, 244.0) / twoPi;
    static const double lampAngle = std::atan2(-214.0, 376.0) / twoPi;

    for (int i = 0; i < lightCount; ++i)
    {
        const bool lamp = i == lampLight;
        // The table has only columns 0 to 21, so the lamp, light 22, has to borrow one.
        const int column = lamp ? 16 : i;
        const double angle = (lamp ? lampAngle : meterAngle) - colourPhase;
        // Bin centres lie at half steps, hence the 0.5. Angle 0 gives -0.5, which blends bins 255
        // and 0 equally across the seam.
        const double p = frac(angle) * colourBins - 0.5;
        const double fl = std::floor(p);
        const int a = ((int)fl % colourBins + colourBins) % colourBins, b = (a + 1) % colourBins;
        const float w = (float)(p - fl);
        juce::uint8 rgb[3];
        for (int ch = 0; ch < 3; ++ch)
        {
            const float va = colourTable[((size_t)a * colourColumns + (size_t)column) * 3 + (size_t)ch];
            const float vb = colourTable[((size_t)b * colourColumns + (size_t)column) * 3 + (size_t)ch];
            const float v = va + (vb - va) * w;
            rgb[ch] = v <= 0.0f ? 0 : v >= 1.0f ? 255 : (juce::uint8)std::lround(v * 255.0f);
        }
        float hue, saturation, brightness;
        juce::Colour(rgb[0], rgb[1], rgb[2]).getHSB(hue, saturation, brightness);
        // Only the hue survives unchanged: brightness is full and saturation is compressed below
        // 0.75. Grey print gives white, and saturation 0.5 becomes about 0.71.
        const auto target =
            juce::Colour::fromHSV(hue, 0.75f * (1.0f - std::exp(-6.0f * saturation)), 1.0f, 1.0f);
        const float t[3] = {target.getFloatRed(), target.getFloatGreen(), target.getFloatBlue()};
        auto& light = lights[(size_t)i];
        for (int ch = 0; ch < 3; ++ch)
        {
            // The first update sets the colours directly, so they don't fade in from black.
            if (!lightsSet)
                light[(size_t)ch] = t[ch];
            else
                glide(light[(size_t)ch], t[ch], dt, 0.6);
        }
    }
    lightsSet = true;
}

std::vector<float> DiscMotion::buildColourTable(const juce::Image& discArt)
{
    const size_t cells = (size_t)colourBins * colourColumns;
    std::vector<float> table(cells * 3, 1.0f);
    if (!discArt.isValid())
        return table;

    const auto art = discArt.convertedToFormat(juce::Image::ARGB);
    const juce::Image::BitmapData pixels(art, juce::Image::BitmapData::readOnly);
    const int width = art.getWidth(), height = art.getHeight();
    // The tiny starting weights keep the division below from dividing by zero.
    std::vector<double> sums(cells * 3, 0.0), weights(cells, 1e-9);

    for (int c = 0; c < colourBins; ++c)
        for (int j = -2; j <= 2; ++j)
        {
            // Five rays half a bin apart reach one bin to either side of the centre, so
            // neighbouring bins share samples.
            const double h = twoPi * (c + 0.5 + 0.5 * j) / colourBins;
            const double cosH = std::cos(h), sinH = std::sin(h);
            for (double u = 72.0; u <= 176.0; u += 0.5)
            {
                const int px = std::clamp((int)(2.0 * u * cosH + width / 2.0), 0, width - 1);
                const int py = std::clamp((int)(2.0 * u * sinH + width / 2.0), 0, height - 1);
                const auto colour = pixels.getPixelColour(px, py); // unpremultiplied
                const double r = colour.getFloatRed(), g = colour.getFloatGreen(), b = colour.getFloatBlue();
                const double alpha = colour.getFloatAlpha();
                const double chroma = std::max({r, g, b}) - std::min({r, g, b});
                const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
                const double lit = chroma * std::max(luma - 0.2, 0.0);
                // Bright, colourful pixels dominate. Grey or dark ones keep a trace of weight, so
                // a cell with nothing else still averages their colour.
                const double weight = alpha * lit * lit + 1e-7;

                // Radius 76 falls on column 0 and radius 172 on column 21.
                const double x = (u - 76.0) / 96.0 * 21.0;
                const int n = (int)x;
                // Each sample spreads over nearby columns by a Gaussian, cut off where it is
                // negligible: x = 10.5 reaches columns 6 to 15.
                for (int i = n >= 5 ? n - 4 : 0; i <= std::min(n + 5, colourColumns - 1); ++i)
                {
                    const double f = std::exp(-0.5 * ((x - i) / 1.2) * ((x - i) / 1.2)) * weight;
                    const size_t cell = (size_t)c * colourColumns + (size_t)i;
                    sums[cell * 3] += f * r;
                    sums[cell * 3 + 1] += f * g;
                    sums[cell * 3 + 2] += f * b;
                    weights[cell] += f;
                }
            }
        }
    for (size_t cell = 0; cell < cells; ++cell)
        for (int ch = 0; ch < 3; ++ch)
            table[cell * 3 + (size_t)ch] = (float)(sums[cell * 3 + (size_t)ch] / weights[cell]);

    // Twice around the circle: each bin the mean of the 11 bins centred on it.
    std::vector<float> smoothed(table.size());
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int c = 0; c < colourBins; ++c)
            for (int k = 0; k < colourColumns * 3; ++k)
            {
                float sum = 0.0f;
                // Adding colourBins before the remainder keeps the index from going negative, so
                // the mean runs across the seam.
                for (int o = -5; o <= 5; ++o)
                    sum += table[(size_t)((c + o + colourBins) % colourBins) * colourColumns * 3 + (size_t)k];
                smoothed[(size_t)c * colourColumns * 3 + (size_t)k] = sum / 11.0f;
            }
        // The second pass then reads the first one's result; averaging in place would mix old and
        // new bins.
        table.swap(smoothed);
    }
    return table;
}
} // namespace bchw
